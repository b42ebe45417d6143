// Hands help files to the desktop's opener, when one is installed.
#pragma once

#include "Afx.h"

namespace QtHelpOpener {
// The opener the help system uses in the Qt build.
void Install();
// False when the file is missing or no opener is installed.
bool Open(const CString& file, const CString& topic);
} // namespace QtHelpOpener
