/*
 * Renders a registry key tree under HKEY_LOCAL_MACHINE as text so that tests can compare whole
 * layouts. DumpKey starts DumpTree with an empty relative path. DumpTree opens the key through
 * OpenFull and writes a bracketed header. It then writes one line per value, formatted by Data,
 * gathers the subkey names, closes the key and recurses into each subkey in enumeration order. A
 * path outside that hive, or a key that fails to open, adds nothing to the output.
 */
#include "LayoutTestSupport.h"

#include <cstring>
#include <vector>

#include "WinReg.h"

namespace {

// Accepts only paths that begin with the hive prefix, compared ignoring case. It strips the prefix
// and opens the rest for reading. On false, key is left unset.
bool OpenFull(const CString& keyPath, HKEY& key)
{
    const CString hive = "HKEY_LOCAL_MACHINE\\";
    if (keyPath.Left(hive.GetLength()).CompareNoCase(hive) != 0)
        return false;
    return RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.Mid(hive.GetLength()), 0, KEY_READ, &key) == ERROR_SUCCESS;
}

// A 4-byte REG_DWORD prints in decimal, and a NUL-terminated REG_SZ prints quoted without its
// terminator. Anything else, including an empty REG_SZ, prints as hex; for example, type 3 with
// bytes 0A FF gives "TYPE3:0aff".
std::string Data(DWORD type, const std::vector<BYTE>& data, DWORD size)
{
    if (type == REG_DWORD && size == 4) {
        DWORD v;
        memcpy(&v, data.data(), 4);
        return "REG_DWORD:" + std::to_string(v);
    }
    if (type == REG_SZ && size > 0 && data[size - 1] == 0)
        return "REG_SZ:\"" + std::string(reinterpret_cast<const char*>(data.data()), size - 1) + "\"";
    static const char* hex = "0123456789abcdef";
    std::string out = "TYPE" + std::to_string(type) + ":";
    for (DWORD i = 0; i < size; ++i) {
        out += hex[data[i] >> 4];
        out += hex[data[i] & 15];
    }
    return out;
}

void DumpTree(const CString& keyPath, const std::string& relative, std::string& out)
{
    HKEY key;
    if (!OpenFull(keyPath, key))
        return;
    out += "[" + relative + "]\n";
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLength = sizeof name, type = 0, size = 0;
        // This first call passes no data buffer, so it only learns the data size. The loop ends at
        // the first status that isn't success.
        if (RegEnumValue(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        // The extra byte keeps the buffer non-empty even when size is 0.
        std::vector<BYTE> data(size + 1);
        // The first call overwrote nameLength with the actual name length, so the buffer size must
        // be restored before the second call.
        nameLength = sizeof name;
        RegEnumValue(key, i, name, &nameLength, nullptr, &type, data.data(), &size);
        out += "  " + std::string(name, nameLength) + " = " + Data(type, data, size) + "\n";
    }
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name, length);
    }
    // The key is closed before recursing, so open handles don't pile up with the tree's depth.
    RegCloseKey(key);
    for (const std::string& s : subkeys)
        DumpTree(keyPath + "\\" + s.c_str(), relative.empty() ? s : relative + "\\" + s, out);
}

} // namespace

namespace ztest {

std::string DumpKey(const CString& keyPath)
{
    std::string out;
    DumpTree(keyPath, "", out);
    return out;
}

} // namespace ztest
