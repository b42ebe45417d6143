/*
 * Returns a copy of the recorded help calls, or clears them, and holds the seam's lock while doing
 * either.
 */
#include "HtmlHelpTestSeam.h"

namespace HtmlHelp {

std::vector<Call> Calls()
{
    HtmlHelpTestSeam& seam = HtmlHelpTestSeam::Get();
    std::lock_guard<std::mutex> guard(seam.lock);
    return seam.calls;
}

void ClearCalls()
{
    HtmlHelpTestSeam& seam = HtmlHelpTestSeam::Get();
    std::lock_guard<std::mutex> guard(seam.lock);
    seam.calls.clear();
}

} // namespace HtmlHelp
