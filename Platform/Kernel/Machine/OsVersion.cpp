/*
 * Implements GetVersionEx from registry values. It first reads the NT CurrentVersion key, then the
 * Windows CurrentVersion key, and falls back to a fixed profile when neither is present. ReadText
 * fetches one string value, and ParseVersion splits a dotted version into the structure's number
 * fields.
 */
#include "OsVersion.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "RegKey.h"
#include "WinError.h"

namespace {

bool ReadText(const char* keyPath, const char* name, std::string& text)
{
    CRegKeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_READ) != ERROR_SUCCESS)
        return false;
    // The buffer starts zeroed and the size passed leaves its last byte free, so the text is
    // always terminated; strnlen then drops the stored terminator.
    char buffer[256] = {};
    DWORD type = 0, size = sizeof buffer - 1;
    if (RegQueryValueEx(key.Get(), name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) != ERROR_SUCCESS
        || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    text.assign(buffer, strnlen(buffer, size));
    return true;
}

// "major.minor[.build]"; the parts that are missing stay as they are.
void ParseVersion(const std::string& text, OSVERSIONINFOA& info)
{
    // strtoul leaves end at the first character it did not use. For "4.10.1998" this gives 4, 10
    // and 1998; for "6" only the major part is set.
    char* end = nullptr;
    info.dwMajorVersion = static_cast<DWORD>(std::strtoul(text.c_str(), &end, 10));
    if (end && *end == '.') {
        info.dwMinorVersion = static_cast<DWORD>(std::strtoul(end + 1, &end, 10));
        if (end && *end == '.')
            info.dwBuildNumber = static_cast<DWORD>(std::strtoul(end + 1, &end, 10));
    }
}

} // namespace

BOOL GetVersionEx(LPOSVERSIONINFOA info)
{
    // The size member must be exactly this structure's size; anything else, or a null pointer,
    // fails with ERROR_INVALID_PARAMETER.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD size = info->dwOSVersionInfoSize;
    // Zeroing first leaves every field that is not read at 0 and keeps szCSDVersion terminated;
    // the size member is then restored.
    std::memset(info, 0, sizeof *info);
    info->dwOSVersionInfoSize = size;
    std::string text;
    if (ReadText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", text)) {
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        ParseVersion(text, *info);
        // A CurrentBuildNumber value overrides any build part parsed from CurrentVersion.
        if (ReadText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", text))
            info->dwBuildNumber = static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
        if (ReadText("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CSDVersion", text))
            std::strncpy(info->szCSDVersion, text.c_str(), sizeof info->szCSDVersion - 1);
    } else if (ReadText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", text)) {
        info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
        ParseVersion(text, *info);
    } else {
        // Neither key was readable, so the fixed profile described in the header is used.
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        info->dwMajorVersion = 5;
        info->dwMinorVersion = 1;
        info->dwBuildNumber = 2600;
        std::strcpy(info->szCSDVersion, "Service Pack 3");
    }
    return TRUE;
}
