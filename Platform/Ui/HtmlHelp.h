// The help system. There is no reader of compiled help files here: the file
// is handed to the desktop's opener when one is installed.
#pragma once

#include <functional>

#include "Afx.h"

namespace HtmlHelp {

// Opens the file (and topic, where the opener can); false when it cannot.
using Opener = std::function<bool(const CString& file, const CString& topic)>;
void SetOpener(Opener opener);

// Displays a topic of a help file; a file that cannot be opened is reported
// with "Unable to open help file <file>." and false is returned.
bool DisplayTopic(bool owned, const CString& file, const CString& topic);

} // namespace HtmlHelp
