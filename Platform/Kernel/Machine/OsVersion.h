// GetVersionEx over the machine's version profile, kept in the prefix's
// registry where Windows keeps it.
#pragma once

#include "WinTypes.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
} OSVERSIONINFOA, OSVERSIONINFO, *LPOSVERSIONINFOA, *LPOSVERSIONINFO;

// The profile: HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion with
// CurrentVersion ("5.1"), CSDVersion and CurrentBuildNumber for the NT
// platform; without it, the value VersionNumber ("4.10.1998") of
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion names the Windows platform. A prefix with
// neither is Windows NT 5.1, build 2600, "Service Pack 3".
// ERROR_INVALID_PARAMETER when the size member is not the structure's.
BOOL GetVersionEx(LPOSVERSIONINFOA info);
inline BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
    return GetVersionEx(info);
}
