/*
 * Implements GetComputerNameEx and GetUserName on top of gethostname and the password database,
 * and both share Hand for the Win32 buffer-size protocol.
 */
#include "SysInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "WinError.h"

namespace {

// Copies the name when it fits; else the length needed with the terminator.
BOOL Hand(const std::string& name, LPSTR buffer, LPDWORD size, bool countTerminator)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The name needs name.size()+1 bytes. Example: "host" with *size 4 fails and sets *size to 5;
    // with *size 5 it copies 5 bytes and returns a length of 4, or 5 when the terminator counts.
    if (!buffer || *size <= name.size()) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size() + (countTerminator ? 1 : 0));
    return TRUE;
}

} // namespace

BOOL GetComputerNameEx(COMPUTER_NAME_FORMAT format, LPSTR buffer, LPDWORD size)
{
    if (format != ComputerNameDnsHostname) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The buffer is zero-filled and one byte longer than gethostname may write, so a truncated
    // name stays terminated.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, HOST_NAME_MAX) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return Hand(host, buffer, size, false);
}

BOOL GetUserName(LPSTR buffer, LPDWORD size)
{
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> scratch(hint > 0 ? static_cast<size_t>(hint) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(::geteuid(), &entry, scratch.data(), scratch.size(), &found);
        // The scratch buffer doubles on ERANGE up to 1 MiB; past that, ERANGE falls through as an
        // error.
        if (rc == ERANGE && scratch.size() < (1u << 20)) {
            scratch.resize(scratch.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !found->pw_name) {
            // A missing entry with no error code is reported as ERROR_NONE_MAPPED.
            SetLastError(rc != 0 ? Win32ErrorFromErrno(rc) : ERROR_NONE_MAPPED);
            return FALSE;
        }
        return Hand(found->pw_name, buffer, size, true);
    }
}
