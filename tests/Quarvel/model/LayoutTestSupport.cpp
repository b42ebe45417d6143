/*
 * Reads and writes HKEY_LOCAL_MACHINE keys for the layout tests. DumpKey walks a key tree
 * depth-first through a recursive helper, writing each key's values before its subkeys, so two
 * dumps of the same tree can be compared as plain text. Most TestReg functions pass their calls to
 * SystemLayoutRegistry(); DeleteValue alone calls the registry API itself, and GetStringValue
 * wraps GetString to return the text directly.
 */
#include "LayoutTestSupport.h"

#include <cstring>
#include <vector>

#include "WinReg.h"

namespace {

// Only paths that begin with the hive name, matched ignoring case, are opened; any other path
// returns false, and the remainder after the prefix is opened read-only.
bool OpenFull(const CString& keyPath, HKEY& key)
{
    const CString hive = "HKEY_LOCAL_MACHINE\\";
    if (keyPath.Left(hive.GetLength()).CompareNoCase(hive) != 0)
        return false;
    return RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath.Mid(hive.GetLength()), 0, KEY_READ, &key) == ERROR_SUCCESS;
}

// Formats one value: a 4-byte REG_DWORD as decimal, a NUL-terminated REG_SZ quoted without its
// NUL, and anything else as TYPE<n>: with two lowercase hex digits per byte, so type 3 with bytes
// 0x1f 0xa0 gives TYPE3:1fa0.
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
    // Each value is read twice: the first call only reports the data size, then a buffer of size +
    // 1 is made so even an empty value has a valid pointer; the first call also overwrote
    // nameLength, hence its reset below.
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLength = sizeof name, type = 0, size = 0;
        if (RegEnumValue(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(size + 1);
        nameLength = sizeof name;
        RegEnumValue(key, i, name, &nameLength, nullptr, &type, data.data(), &size);
        out += "  " + std::string(name, nameLength) + " = " + Data(type, data, size) + "\n";
    }
    // Subkey names are gathered and the key is closed before recursing, so at most one handle is
    // open at a time during the walk.
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name, length);
    }
    RegCloseKey(key);
    // Relative paths grow from the root: the root prints as [], its child A as [A], and A's child
    // B as [A\\B].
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

namespace TestReg {

bool SetDword(const CString& valuePath, DWORD value)
{
    return SystemLayoutRegistry().SetDword(valuePath, value);
}

bool SetString(const CString& valuePath, const char* text, bool expand)
{
    if (!expand)
        return SystemLayoutRegistry().SetString(valuePath, text);
    return false;
}

bool DeleteValue(const CString& valuePath)
{
    // Splits at the last backslash: for HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\Name the key SOFTWARE\\X
    // is opened for writing, its length being at minus the hive prefix, and Name is deleted.
    int at = valuePath.ReverseFind('\\');
    HKEY key;
    const CString hive = "HKEY_LOCAL_MACHINE\\";
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, valuePath.Mid(hive.GetLength(), at - hive.GetLength()), 0, KEY_SET_VALUE, &key)
        != ERROR_SUCCESS)
        return false;
    bool ok = RegDeleteValue(key, valuePath.Mid(at + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

bool CreateKey(const CString& keyPath)
{
    return SystemLayoutRegistry().CreateKey(keyPath);
}

bool DeleteKeyTree(const CString& keyPath)
{
    return SystemLayoutRegistry().DeleteKeyTree(keyPath);
}

bool KeyExists(const CString& keyPath)
{
    return SystemLayoutRegistry().KeyExists(keyPath);
}

bool ListSubkeys(CStringArray& names, const CString& keyPath)
{
    return SystemLayoutRegistry().ListSubkeys(names, keyPath);
}

bool GetString(CString& text, const CString& valuePath)
{
    return SystemLayoutRegistry().GetString(text, valuePath);
}

CString GetStringValue(const CString& valuePath)
{
    // The success flag from GetString is dropped, so a failed read yields whatever text GetString
    // left, empty if it set none.
    CString text;
    GetString(text, valuePath);
    return text;
}

} // namespace TestReg
