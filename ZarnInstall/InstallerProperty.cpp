#include "InstallerProperty.h"

#include <vector>

UINT GetInstallerProperty(MSIHANDLE hInstall, LPCSTR name, CString& value, DWORD bufferSize)
{
    std::vector<char> buffer(bufferSize ? bufferSize : 1, '\0');
    DWORD size = bufferSize;
    const UINT result = MsiGetPropertyA(hInstall, name, buffer.data(), &size);
    if (result != ERROR_SUCCESS) {
        // The installer's own code: the thread's last error may well be 0 here,
        // and a failed read must never look like success.
        value.Empty();
        SetLastError(result);
        return result;
    }
    value = CString(buffer.data(), static_cast<int>(size));
    return ERROR_SUCCESS;
}
