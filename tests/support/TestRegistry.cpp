/*
 * Two layers of registry helpers for tests. The first calls the registry API on an already open
 * HKEY. The second takes a full path and splits it with ParseRegPath into root, subkey and value
 * name. It then opens or creates the key through CRegKeyHandle for a single call, and the handle
 * closes at scope exit. The typed getters go through Query and check type and size before
 * converting, and the typed setters go through Set. EnablePrivilege adjusts this process's token,
 * and FirewallRules reads one firewall list on a separate thread.
 */
#include "TestRegistry.h"

#include <gtest/gtest.h>

#include <thread>

#include "RegKey.h"
#include "RegPath.h"
#include "WinSecurity.h"

namespace ztest::reg {

LONG SetSz(HKEY key, const char* name, const std::string& text, DWORD type)
{
    // The length counts the terminating zero, because string values are stored with it. GetString
    // strips it again.
    return RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
}

LONG SetDword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::string Get(HKEY key, const char* name, DWORD* type)
{
    // The first query passes no buffer and asks only for the size. The second fills a buffer of
    // that size, and resize keeps the count actually returned.
    DWORD size = 0;
    LONG e = RegQueryValueEx(key, name, nullptr, type, nullptr, &size);
    if (e != ERROR_SUCCESS)
        return "<error " + std::to_string(e) + ">";
    std::string data(size, '\0');
    e = RegQueryValueEx(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (e != ERROR_SUCCESS)
        return "<error " + std::to_string(e) + ">";
    data.resize(size);
    return data;
}

HKEY Create(HKEY root, const char* path)
{
    HKEY k = nullptr;
    if (RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return k;
}

std::vector<std::string> Subkeys(HKEY key)
{
    std::vector<std::string> out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // cch goes in as the buffer size and comes back as the name length without its zero.
        // Enumeration ends at the first failure, normally once the index passes the last subkey.
        DWORD cch = sizeof name;
        if (RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out.emplace_back(name, cch);
    }
    return out;
}

std::vector<std::string> ValueNames(HKEY key)
{
    std::vector<std::string> out;
    for (DWORD i = 0;; ++i) {
        // 16384 characters cover the longest value name the registry allows, just as 256 in
        // Subkeys covers the longest key name.
        char name[16384];
        DWORD cch = sizeof name;
        if (RegEnumValue(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        out.emplace_back(name, cch);
    }
    return out;
}

bool Query(const CString& valuePath, DWORD& type, std::string& data)
{
    RegPath path;
    CRegKeyHandle key;
    // Returns false for a malformed path, a key that cannot be opened for reading, or a missing
    // value. type and data mean something only when it returns true.
    if (!ParseRegPath(valuePath.str(), REG_PATH_VALUE, path) || key.Open(path.root, path.subKey, KEY_READ) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    const CString& name = path.valueName;
    if (RegQueryValueEx(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.assign(size, '\0');
    if (RegQueryValueEx(key.Get(), name, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    return true;
}

bool Set(const CString& valuePath, DWORD type, const void* data, DWORD size)
{
    RegPath path;
    CRegKeyHandle key;
    // The key is created when missing (Create, not Open), so Set can write under a fresh path.
    return ParseRegPath(valuePath.str(), REG_PATH_VALUE, path) && key.Create(path.root, path.subKey, KEY_WRITE) == ERROR_SUCCESS
        && RegSetValueEx(key.Get(), path.valueName, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool GetDword(DWORD& value, const CString& valuePath)
{
    DWORD type = 0;
    std::string data;
    if (!Query(valuePath, type, data) || type != REG_DWORD || data.size() != 4)
        return false;
    // The value is assembled little-endian, the registry's order for REG_DWORD, whatever the
    // host's order. For example, bytes 04 03 02 01 give 0x01020304. A value of another type or
    // length gives false.
    value = static_cast<DWORD>(static_cast<BYTE>(data[0])) | static_cast<DWORD>(static_cast<BYTE>(data[1])) << 8
        | static_cast<DWORD>(static_cast<BYTE>(data[2])) << 16 | static_cast<DWORD>(static_cast<BYTE>(data[3])) << 24;
    return true;
}

bool GetString(CString& text, const CString& valuePath)
{
    DWORD type = 0;
    std::string data;
    // Only a string type that ends in its terminating zero is accepted. A value stored without it
    // gives false rather than a cut-off text.
    if (!Query(valuePath, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ) || data.empty()
        || data.back() != '\0')
        return false;
    data.pop_back();
    text = CString(data);
    return true;
}

bool GetBinary(CByteArray& bytes, const CString& valuePath)
{
    DWORD type = 0;
    std::string data;
    if (!Query(valuePath, type, data) || type != REG_BINARY)
        return false;
    bytes.vec().assign(data.begin(), data.end());
    return true;
}

CString GetStringValue(const CString& valuePath)
{
    CString text;
    // The result is ignored, so any failure leaves the empty string.
    GetString(text, valuePath);
    return text;
}

bool SetDword(const CString& valuePath, DWORD value)
{
    // Written byte by byte in the same little-endian order that GetDword reads.
    const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                          static_cast<BYTE>(value >> 24)};
    return Set(valuePath, REG_DWORD, data, 4);
}

bool SetString(const CString& valuePath, const CString& text, bool expand)
{
    // GetLength() + 1 stores the terminating zero too.
    return Set(valuePath, expand ? REG_EXPAND_SZ : REG_SZ, text.GetString(), static_cast<DWORD>(text.GetLength() + 1));
}

bool DeleteValue(const CString& valuePath)
{
    RegPath path;
    CRegKeyHandle key;
    return ParseRegPath(valuePath.str(), REG_PATH_VALUE, path)
        && key.Open(path.root, path.subKey, KEY_SET_VALUE) == ERROR_SUCCESS
        && RegDeleteValue(key.Get(), path.valueName) == ERROR_SUCCESS;
}

bool CreateKey(const CString& keyPath)
{
    RegPath path;
    CRegKeyHandle key;
    return ParseRegPath(keyPath.str(), REG_PATH_KEY, path) && key.Create(path.root, path.subKey, KEY_WRITE) == ERROR_SUCCESS;
}

bool DeleteKeyTree(const CString& keyPath)
{
    RegPath path;
    // RegDeleteTree removes the key together with all its subkeys and values.
    return ParseRegPath(keyPath.str(), REG_PATH_KEY, path) && RegDeleteTree(path.root, path.subKey) == ERROR_SUCCESS;
}

bool KeyExists(const CString& keyPath)
{
    RegPath path;
    CRegKeyHandle key;
    return ParseRegPath(keyPath.str(), REG_PATH_KEY, path) && key.Open(path.root, path.subKey, KEY_READ) == ERROR_SUCCESS;
}

bool ListSubkeys(CStringArray& names, const CString& keyPath)
{
    // Cleared first, so a failed call leaves an empty list.
    names.RemoveAll();
    RegPath path;
    CRegKeyHandle key;
    if (!ParseRegPath(keyPath.str(), REG_PATH_KEY, path) || key.Open(path.root, path.subKey, KEY_READ) != ERROR_SUCCESS)
        return false;
    for (const std::string& name : Subkeys(key.Get()))
        names.Add(CString(name));
    return true;
}

} // namespace ztest::reg

namespace ztest {

void EnablePrivilege(const char* name, bool enable)
{
    HANDLE token;
    // A failing ASSERT returns from this function at once and skips the remaining steps.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    ASSERT_TRUE(LookupPrivilegeValue(nullptr, name, &tp.Privileges[0].Luid));
    tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
    // AdjustTokenPrivileges succeeds even when the privilege is not held. It reports that only
    // through ERROR_NOT_ALL_ASSIGNED in the last error, so both results are checked.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(token);
}

FirewallRuleList FirewallRules(const char* profile, const char* list)
{
    FirewallRuleList rules;
    // The lambda fills rules by reference, and join waits for it before the list is returned. A
    // list key that cannot be opened gives an empty result.
    std::thread([&] {
        const std::string path =
            std::string("SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\") + profile
            + "\\" + list + "\\List";
        CRegKeyHandle key;
        if (key.Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) != ERROR_SUCCESS)
            return;
        for (DWORD i = 0;; ++i) {
            char name[1024];
            BYTE data[1024];
            // One byte is held back so the zero written after the data always fits, even for a
            // value stored without its own terminator. A value larger than the buffer ends the
            // enumeration.
            DWORD nameLen = sizeof name, dataLen = sizeof data - 1, type = 0;
            if (RegEnumValue(key.Get(), i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS)
                break;
            data[dataLen] = 0;
            rules.emplace_back(std::string(name, nameLen), std::string(reinterpret_cast<char*>(data)));
        }
    }).join();
    return rules;
}

} // namespace ztest
