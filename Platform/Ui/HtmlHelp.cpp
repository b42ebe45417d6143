#include "HtmlHelp.h"

#include <mutex>

#include "UiPort.h"

namespace HtmlHelp {

namespace {
std::mutex g_lock;
Opener g_opener;
std::vector<Call> g_calls;
} // namespace

void SetOpener(Opener opener)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_opener = std::move(opener);
}

bool DisplayTopic(bool owned, const CString& file, const CString& topic)
{
    Opener opener;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_calls.push_back(Call{file, topic, owned});
        opener = g_opener;
    }
    if (opener && opener(file, topic))
        return true;
    AfxMessageBox("Unable to open help file " + file + ".", MB_OK);
    return false;
}

std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_calls;
}

void ClearCalls()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.clear();
}

} // namespace HtmlHelp
