// The one way tests reach into the help system: it keeps every call in the
// seam, so that the file and topic can be checked; the readers below are the
// tests' own (defined in the tests' support library).
#pragma once

#include <mutex>
#include <vector>

#include "HtmlHelp.h"

namespace HtmlHelp {
struct Call {
    CString file; // as the caller named it (Windows form)
    CString topic;
    bool owned; // shown over the main window
};
} // namespace HtmlHelp

struct HtmlHelpTestSeam {
    std::mutex lock;
    std::vector<HtmlHelp::Call> calls;

    static HtmlHelpTestSeam& Get();
};

namespace HtmlHelp {
std::vector<Call> Calls();
void ClearCalls();
} // namespace HtmlHelp
