// Windows for dialog models, found by the dialog's name. A toolkit's port
// asks here before it gives up on a dialog; views register at start-up.
// Dialogs may come from a loaded library: a view knows its model by name.
#pragma once

#include <functional>

#include "UiPort.h"

namespace UiDialogViews {

// Shows the dialog and returns its result (IDOK, IDCANCEL).
using View = std::function<int(CUiDialog&)>;

void Register(const char* dialogName, View view);
// nullptr when no view is registered for the name.
const View* Find(const char* dialogName);

} // namespace UiDialogViews
