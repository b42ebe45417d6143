/*
 * Keeps the installer sessions of the process in one map from handle to property map, guarded by a
 * single mutex, together with the user-interface port the host sets. The host opens and closes
 * sessions through the ZMsi calls, while custom actions read and write properties through the C
 * entry points with the handle they were given. Every one of these calls takes the lock, so the
 * host and its actions may run on different threads. NoteUndo stands apart: it touches no session
 * and appends to the file the undo variable names.
 */
#include "Msi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "MsiHost.h"
#include "MsiUndo.h"
#include "UiPort.h"
#include "WinError.h"

namespace {

// A handle is valid exactly while it is a key of properties. The inner maps order names by byte
// value, which makes names case-sensitive and returns Properties sorted.
struct Sessions {
    std::mutex lock;
    // Starts at 1 so that 0 is not handed out.
    MSIHANDLE next = 1;
    std::map<MSIHANDLE, std::map<std::string, std::string>> properties;
    std::shared_ptr<IUiPort> ui;
};

Sessions& GetSessions()
{
    static Sessions* sessions = new Sessions; // custom actions may still run from static destructors
    return *sessions;
}

} // namespace

extern "C" UINT WINAPI MsiGetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPSTR szValueBuf, LPDWORD pcchValueBuf)
{
    Sessions& s = GetSessions();
    std::lock_guard<std::mutex> guard(s.lock);
    // The handle is checked before the arguments, so a bad handle together with bad arguments
    // reports ERROR_INVALID_HANDLE.
    auto session = s.properties.find(hInstall);
    if (session == s.properties.end())
        return ERROR_INVALID_HANDLE;
    if (!szName || (szValueBuf && !pcchValueBuf))
        return ERROR_INVALID_PARAMETER;
    auto it = session->second.find(szName);
    const std::string value = it == session->second.end() ? std::string() : it->second;
    const DWORD length = static_cast<DWORD>(value.size());
    if (!szValueBuf) {
        if (pcchValueBuf)
            *pcchValueBuf = length;
        return ERROR_SUCCESS;
    }
    const DWORD size = *pcchValueBuf;
    *pcchValueBuf = length;
    // Take a value "abc", length 3. A size of 4 copies the three bytes and a NUL and succeeds. A
    // size of 3 copies "ab" and a NUL and returns ERROR_MORE_DATA. A size of 0 writes nothing. In
    // each case *pcchValueBuf ends as 3.
    if (size > length) {
        std::memcpy(szValueBuf, value.data(), length);
        szValueBuf[length] = '\0';
        return ERROR_SUCCESS;
    }
    if (size > 0) {
        std::memcpy(szValueBuf, value.data(), size - 1);
        szValueBuf[size - 1] = '\0';
    }
    return ERROR_MORE_DATA;
}

extern "C" UINT WINAPI MsiSetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPCSTR szValue)
{
    Sessions& s = GetSessions();
    std::lock_guard<std::mutex> guard(s.lock);
    auto session = s.properties.find(hInstall);
    if (session == s.properties.end())
        return ERROR_INVALID_HANDLE;
    if (!szName || !*szName)
        return ERROR_INVALID_PARAMETER;
    if (!szValue || !*szValue)
        session->second.erase(szName);
    else
        session->second[szName] = szValue;
    return ERROR_SUCCESS;
}

namespace ZMsi {

MSIHANDLE OpenSession()
{
    Sessions& s = GetSessions();
    std::lock_guard<std::mutex> guard(s.lock);
    MSIHANDLE h = s.next++;
    // Once next wraps past its largest value the handle would be 0, so one more is taken.
    if (h == 0) // wrapped around
        h = s.next++;
    // Creating the empty property map is what makes the handle valid.
    s.properties[h];
    return h;
}

bool CloseSession(MSIHANDLE hInstall)
{
    Sessions& s = GetSessions();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.properties.erase(hInstall) == 1;
}

std::vector<std::pair<std::string, std::string>> Properties(MSIHANDLE hInstall)
{
    Sessions& s = GetSessions();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<std::pair<std::string, std::string>> result;
    auto session = s.properties.find(hInstall);
    if (session != s.properties.end())
        result.assign(session->second.begin(), session->second.end());
    return result;
}

void SetUiPort(std::shared_ptr<IUiPort> port)
{
    Sessions& s = GetSessions();
    std::lock_guard<std::mutex> guard(s.lock);
    s.ui = std::move(port);
}

std::shared_ptr<IUiPort> GetUiPort()
{
    Sessions& s = GetSessions();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.ui;
}

} // namespace ZMsi

bool ZMsi::NoteUndo(const std::string& commandLine, const std::string& alreadyUndone)
{
    const char* file = std::getenv(kUndoVariable);
    if (!file || !*file)
        return true;
    // A tab would split the command line from its answer and a line break would end the note
    // early, so either makes the line unreadable.
    if ((commandLine + alreadyUndone).find_first_of("\t\r\n") != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    // O_APPEND puts every note at the end even with several writers, and O_NOFOLLOW makes the open
    // fail when the file's last component is a symbolic link. A new file gets mode 0600.
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string line = commandLine + "\t" + alreadyUndone + "\n";
    // The whole line goes out in one write and is then flushed with fsync, and a short write
    // counts as a failure. For example, NoteUndo("cmd", "gone") appends "cmd\tgone\n".
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}
