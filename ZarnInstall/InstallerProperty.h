// Reading the properties of the running installation.
#pragma once

#include "Afx.h"
#include "Msi.h"

// The buffer size of a property read, in characters with the terminating NUL.
constexpr DWORD kInstallerPropertyBuffer = 260;

// Reads a property into value ("" when it does not exist). Returns 0, or the
// installer call's error code (ERROR_MORE_DATA for a value that does not fit
// the buffer, ERROR_INVALID_HANDLE, ...), which is also made the thread's
// last error. value is empty after a failure.
UINT GetInstallerProperty(MSIHANDLE hInstall, LPCSTR name, CString& value, DWORD bufferSize = kInstallerPropertyBuffer);
