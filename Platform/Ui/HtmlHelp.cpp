/*
 * Records every help request in the test seam, then hands it to the installed opener. A failure,
 * or no opener at all, is reported in a message box.
 */
#include "HtmlHelp.h"

#include <mutex>

#include "HtmlHelpTestSeam.h"
#include "UiPort.h"

HtmlHelpTestSeam& HtmlHelpTestSeam::Get()
{
    static HtmlHelpTestSeam seam;
    return seam;
}

namespace HtmlHelp {

namespace {
std::mutex g_lock;
Opener g_opener;
} // namespace

void SetOpener(Opener opener)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_opener = std::move(opener);
}

bool DisplayTopic(bool owned, const CString& file, const CString& topic)
{
    {
        HtmlHelpTestSeam& seam = HtmlHelpTestSeam::Get();
        std::lock_guard<std::mutex> guard(seam.lock);
        seam.calls.push_back(Call{file, topic, owned});
    }
    Opener opener;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The opener is copied under the lock and called outside it, so the opener may itself call
        // SetOpener.
        opener = g_opener;
    }
    if (opener && opener(file, topic))
        return true;
    AfxMessageBox("Unable to open help file " + file + ".", MB_OK);
    return false;
}

} // namespace HtmlHelp
