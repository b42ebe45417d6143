/*
 * Keeps HKLM\SOFTWARE\ODBC in step with the prefix's odbc.ini and odbcinst.ini. Install registers
 * Refresh as RegView's ODBC hook. Refresh builds a stamp from the prefix root, its generation and
 * each file's inode, size and modification time. When the stamp differs from the last one, Refresh
 * deletes and rebuilds both subtrees through Mirror. A mutex serialises rebuilds across threads,
 * and a thread-local flag makes the rebuild's own registry calls return at once instead of
 * recursing.
 */
#include "OdbcRegistryView.h"

#include <sys/stat.h>

#include <mutex>
#include <string>

#include "OdbcEnvironment.h"
#include "OdbcIni.h"
#include "RegView.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace OdbcRegistryView {

namespace {

std::mutex g_lock;
// The stamp of the last rebuild; empty until the first one, and a built stamp always holds '|', so
// the first Refresh always rebuilds.
std::string g_stamp;
// Per thread, so another thread's Refresh waits on g_lock instead of returning early.
thread_local bool t_busy = false;

std::string FileStamp(const std::string& path)
{
    struct stat st;
    // A missing file stamps as "-", so creating or deleting it also counts as a change.
    if (::stat(path.c_str(), &st) != 0)
        return "-";
    // Inode, size and nanosecond modification time: a file replaced by rename, or rewritten within
    // one second, still gives a new stamp.
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "."
        + std::to_string(st.st_mtim.tv_nsec);
}

bool IsSecret(const std::string& key)
{
    return OdbcIni::EqualNoCase(key, "Password") || OdbcIni::EqualNoCase(key, "PWD");
}

void SetString(HKEY key, const std::string& name, const std::string& value)
{
    RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  static_cast<DWORD>(value.size() + 1));
}

HKEY CreateKey(HKEY parent, const std::string& name)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Rebuilds one subtree from one ini file; listName/listValue give the list key.
void Mirror(const char* subtree, const OdbcIni::File& file, const char* listName, bool dataSources)
{
    const std::string path = std::string("SOFTWARE\\ODBC\\") + subtree;
    // The whole subtree goes first, so sections gone from the file and any registry writes made
    // since vanish.
    RegDeleteTree(HKEY_LOCAL_MACHINE, path.c_str());
    HKEY root = CreateKey(HKEY_LOCAL_MACHINE, path);
    if (!root)
        return;
    HKEY list = CreateKey(root, listName);
    for (const OdbcIni::Section& s : file.sections) {
        // No key for a section with no name, with a backslash (it would make nested keys), with
        // the list key's own name or named "ODBC".
        if (s.name.empty() || s.name.find('\\') != std::string::npos || OdbcIni::EqualNoCase(s.name, listName)
            || OdbcIni::EqualNoCase(s.name, "ODBC"))
            continue;
        HKEY k = CreateKey(root, s.name);
        if (!k)
            continue;
        for (const auto& e : s.entries)
            if (!IsSecret(e.first))
                SetString(k, e.first, e.second);
        RegCloseKey(k);
        if (list) {
            const std::string* driver = s.Find("Driver");
            // A data source [Sales] with Driver=SQL Server lists as Sales = "SQL Server", one
            // without Driver as an empty value; each driver section lists as "Installed".
            SetString(list, s.name, dataSources ? (driver ? *driver : std::string()) : std::string("Installed"));
        }
    }
    if (list)
        RegCloseKey(list);
    RegCloseKey(root);
}

void RefreshHook()
{
    Refresh();
}

} // namespace

void Install()
{
    RegView::SetOdbcRefresh(&RefreshHook);
}

void Refresh()
{
    // The mirror's own registry calls come back through the hook.
    if (t_busy)
        return;
    t_busy = true;
    // t_busy is set before locking: the hook's reentry on this thread then returns before it tries
    // to take the non-recursive mutex again.
    std::lock_guard<std::mutex> guard(g_lock);
    const std::string dsnIni = OdbcEnvironment::SystemIniPath();
    const std::string driverIni = OdbcEnvironment::DriverIniPath();
    // Root and generation are in the stamp, so switching prefix rebuilds even when the files'
    // stamps match.
    const std::string stamp = ZarnPrefix::Root() + "|" + std::to_string(ZarnPrefix::Generation()) + "|"
        + FileStamp(dsnIni) + "|" + FileStamp(driverIni);
    if (stamp == g_stamp) {
        t_busy = false;
        return;
    }
    Mirror("ODBC.INI", OdbcIni::Read(dsnIni), "ODBC Data Sources", true);
    Mirror("ODBCINST.INI", OdbcIni::Read(driverIni), "ODBC Drivers", false);
    g_stamp = stamp;
    t_busy = false;
}

} // namespace OdbcRegistryView
