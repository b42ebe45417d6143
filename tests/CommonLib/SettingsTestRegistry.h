// Direct registry access for the settings tests, by full value path.
#pragma once

#include <string>

#include "Afx.h"
#include "WinReg.h"

namespace testreg {

// Splits a full value path into hive, key and value name, accepting only HKEY_LOCAL_MACHINE in any
// letter case. For example, "HKEY_LOCAL_MACHINE\Software\V\X" gives key "Software\V" and name "X".
// A path with one separator gives an empty key, and a path with no separator fails.
inline bool Split(const CString& path, HKEY& hive, CString& key, CString& name)
{
    int first = path.Find('\\');
    int last = path.ReverseFind('\\');
    if (first < 0 || path.Left(first).CompareNoCase("HKEY_LOCAL_MACHINE") != 0)
        return false;
    hive = HKEY_LOCAL_MACHINE;
    key = last > first ? path.Mid(first + 1, last - first - 1) : CString();
    name = path.Mid(last + 1);
    return true;
}

// Queries twice: the first call reports the size, and the second fills a buffer of that size. The
// key is closed whether or not the queries succeed.
inline bool Query(const CString& path, DWORD& type, std::string& data)
{
    HKEY hive, key;
    CString keyPath, name;
    if (!Split(path, hive, keyPath, name) || RegOpenKeyEx(hive, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    bool ok = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    data.assign(size, '\0');
    ok =
        ok && RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// RegCreateKeyEx creates any missing keys along the path, so a write needs no prior set-up.
inline bool Set(const CString& path, DWORD type, const void* data, DWORD size)
{
    HKEY hive, key;
    CString keyPath, name;
    if (!Split(path, hive, keyPath, name)
        || RegCreateKeyEx(hive, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr)
            != ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// A REG_DWORD value.
inline bool GetDword(DWORD& value, const CString& path)
{
    DWORD type = 0;
    std::string data;
    // Only a REG_DWORD of exactly four bytes is accepted.
    if (!Query(path, type, data) || type != REG_DWORD || data.size() != 4)
        return false;
    // The bytes are joined least significant first. For example, bytes 01 02 00 00 give 0x201.
    value = static_cast<DWORD>(static_cast<BYTE>(data[0])) | static_cast<DWORD>(static_cast<BYTE>(data[1])) << 8
        | static_cast<DWORD>(static_cast<BYTE>(data[2])) << 16 | static_cast<DWORD>(static_cast<BYTE>(data[3])) << 24;
    return true;
}

// A REG_SZ value, without its terminating zero.
inline bool GetString(CString& text, const CString& path)
{
    DWORD type = 0;
    std::string data;
    // The stored data must end in a zero. Any other type fails, including REG_EXPAND_SZ written by
    // SetString with expand set.
    if (!Query(path, type, data) || type != REG_SZ || data.empty() || data.back() != '\0')
        return false;
    data.pop_back();
    text = CString(data);
    return true;
}

inline bool GetBinary(CByteArray& bytes, const CString& path)
{
    DWORD type = 0;
    std::string data;
    if (!Query(path, type, data) || type != REG_BINARY)
        return false;
    // Any REG_BINARY length is accepted, including zero bytes.
    bytes.vec().assign(data.begin(), data.end());
    return true;
}

inline bool SetDword(const CString& path, DWORD value)
{
    // The bytes are laid out least significant first, the same order that GetDword joins them in.
    BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                    static_cast<BYTE>(value >> 24)};
    return Set(path, REG_DWORD, data, 4);
}

inline bool SetString(const CString& path, const CString& text, bool expand = false)
{
    // The length counts the terminating zero, which GetString requires before it strips it.
    return Set(path, expand ? REG_EXPAND_SZ : REG_SZ, text.GetString(), static_cast<DWORD>(text.GetLength() + 1));
}

} // namespace testreg
