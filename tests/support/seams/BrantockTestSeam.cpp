/*
 * Writes and removes the machine-wide class key for CLSID_Brantock, with a LocalServer32 subkey
 * whose default value names the server program.
 */
#include "BrantockTestSeam.h"

#include <cstring>

#include "Brantock.h"
#include "WinError.h"
#include "WinReg.h"

namespace {

// Where the service step writes the class: the machine's classes.
CString ClassKey()
{
    return "SOFTWARE\\Classes\\CLSID\\" + GuidToRegistryText(CLSID_Brantock);
}

LONG SetText(HKEY key, const char* name, const char* text)
{
    // The byte count includes the terminating null, as REG_SZ data expects.
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                         static_cast<DWORD>(std::strlen(text) + 1));
}

} // namespace

HRESULT BrantockTestSeam::Register()
{
    HKEY cls = nullptr, server = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, ClassKey(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &cls, nullptr);
    // Each step runs only if the one before it succeeded, so rc holds the first failure, and any
    // keys opened so far are still closed.
    if (rc == ERROR_SUCCESS)
        rc = SetText(cls, nullptr, "Brantock Class");
    if (rc == ERROR_SUCCESS)
        rc = RegCreateKeyEx(cls, "LocalServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &server, nullptr);
    if (rc == ERROR_SUCCESS)
        rc = SetText(server, nullptr, "\"C:\\Program Files\\Vantrell\\Zarn\\Bin\\Brantock.exe\"");
    if (server)
        RegCloseKey(server);
    if (cls)
        RegCloseKey(cls);
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

HRESULT BrantockTestSeam::Unregister()
{
    const LONG rc = RegDeleteTree(HKEY_LOCAL_MACHINE, ClassKey());
    // A class key that is already gone counts as success, so a second unregister also returns
    // S_OK.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}
