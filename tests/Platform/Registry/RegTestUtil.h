// Small helpers of the registry tests.
#pragma once

#include <string>

#include "WinReg.h"

namespace regtest {

// Writes the text with its terminator, so "one" becomes 4 bytes. The type parameter lets the same
// helper write REG_EXPAND_SZ or any other type number.
inline LONG SetSz(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ)
{
    return RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
}

inline LONG SetDword(HKEY key, const char* name, DWORD v)
{
    // Four bytes in host byte order, which the tests read back as "\x07\0\0\0" for 7.
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// The value's bytes, or "<error N>".
inline std::string Get(HKEY key, const char* name, DWORD* type = nullptr)
{
    // The first query, with no buffer, only learns the size and type. The second fills a buffer of
    // that size. A failure in either call comes back as "<error N>" with N in decimal, so a
    // missing value reads "<error 2>".
    DWORD size = 0;
    LONG e = RegQueryValueEx(key, name, nullptr, type, nullptr, &size);
    if (e != ERROR_SUCCESS)
        return "<error " + std::to_string(e) + ">";
    std::string data(size, '\0');
    e = RegQueryValueEx(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (e != ERROR_SUCCESS)
        return "<error " + std::to_string(e) + ">";
    // Trimmed to the size the second call reports.
    data.resize(size);
    return data;
}

// Returns nullptr on any failure instead of an error code, so callers compare against nullptr. The
// key is opened with full access.
inline HKEY Create(HKEY root, const char* path)
{
    HKEY k = nullptr;
    if (RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return k;
}

inline std::vector<std::string> Subkeys(HKEY key)
{
    std::vector<std::string> out;
    for (DWORD i = 0;; ++i) {
        // 256 bytes hold a 255-character key name plus its terminator. On success cch is the
        // length without the terminator, so the string keeps the name's exact length.
        char name[256];
        DWORD cch = sizeof name;
        // Any failure ends the list, ERROR_NO_MORE_ITEMS at the end included.
        if (RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out.emplace_back(name, cch);
    }
    return out;
}

inline std::vector<std::string> ValueNames(HKEY key)
{
    std::vector<std::string> out;
    for (DWORD i = 0;; ++i) {
        // Sized for long value names; the tests write names of 300 characters.
        char name[16384];
        DWORD cch = sizeof name;
        if (RegEnumValue(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out.emplace_back(name, cch);
    }
    return out;
}

} // namespace regtest
