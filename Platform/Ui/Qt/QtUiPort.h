// The UI port answered by real Qt windows: message boxes, and each modal
// dialog through the Qt view registered under the dialog's name.
#pragma once

#include <functional>

#include "UiPort.h"

class CQtUiPort : public IUiPort {
public:
    // Shows the dialog modally and returns its result (IDOK, IDCANCEL...). It
    // is called only for dialogs of the name it was registered under.
    using View = std::function<int(CUiDialog& dialog)>;
    // Registers (or replaces) the view of a dialog name. The shell's folder
    // dialog and the file dialog have theirs from the start.
    static void RegisterView(const char* dialogName, View view);

    int ShowMessage(const UiMessage& message) override;
    // Dialogs without a Qt view of their own yet are cancelled.
    int RunDialog(CUiDialog& dialog) override;
};
