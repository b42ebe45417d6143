// The help system. There is no reader of compiled help files here: the file
// is handed to the desktop's opener when one is installed, and every call is
// kept so that the file and topic can be checked.
#pragma once

#include <functional>
#include <vector>

#include "Afx.h"

namespace HtmlHelp {

struct Call {
    CString file; // as the caller named it (Windows form)
    CString topic;
    bool owned; // shown over the main window
};

// Opens the file (and topic, where the opener can); false when it cannot.
using Opener = std::function<bool(const CString& file, const CString& topic)>;
void SetOpener(Opener opener);

// Displays a topic of a help file; a file that cannot be opened is reported
// with "Unable to open help file <file>." and false is returned.
bool DisplayTopic(bool owned, const CString& file, const CString& topic);

std::vector<Call> Calls();
void ClearCalls();

} // namespace HtmlHelp
