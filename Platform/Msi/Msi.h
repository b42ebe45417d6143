// Windows Installer stand-in: the property calls a custom action makes on the
// running installation. One shared library (libzmsi) serves the setup host
// and every custom action library it loads, so both see the same sessions.
#pragma once

#include <cstdint>

#include "WinTypes.h"

#ifndef WINAPI
#define WINAPI
#endif

// The installation handle Windows Installer passes to a custom action.
typedef uint32_t MSIHANDLE;

extern "C" {

// Reads a property of the installation. *pcchValueBuf holds the buffer's size
// in characters (terminating NUL included); on return it holds the value's
// length without the NUL. A missing property reads as "". A buffer that is
// too small gets as much as fits (NUL-terminated) and ERROR_MORE_DATA. With
// no buffer, only the length is returned.
UINT WINAPI MsiGetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPSTR szValueBuf, LPDWORD pcchValueBuf);

// Sets a property; a null or empty value removes it. Names are case-sensitive.
UINT WINAPI MsiSetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPCSTR szValue);

} // extern "C"
