/*
 * Holds one process-wide refresh callback and runs it before any HKEY_LOCAL_MACHINE path at or
 * under SOFTWARE\ODBC, matched without regard to ASCII case. The thread-local flag skips the call
 * while the callback itself runs on this thread, so its own registry opens do not refresh again.
 */
#include "RegView.h"

#include <atomic>
#include <cstring>

#include "WinReg.h"

namespace RegView {

namespace {

std::atomic<RefreshFunction> g_odbcRefresh{nullptr};
thread_local bool t_refreshing = false;

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix) {
        char a = *text, b = *prefix;
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return *text == '\0' || *text == '\\';
}

} // namespace

void SetOdbcRefresh(RefreshFunction refresh)
{
    g_odbcRefresh = refresh;
}

void BeforeAccess(const void* key, const char* subKey)
{
    const RefreshFunction refresh = g_odbcRefresh;
    if (!refresh || t_refreshing || key != static_cast<const void*>(HKEY_LOCAL_MACHINE) || !subKey)
        return;
    if (!StartsWithNoCase(subKey, "SOFTWARE\\ODBC"))
        return;
    t_refreshing = true;
    refresh();
    t_refreshing = false;
}

} // namespace RegView
