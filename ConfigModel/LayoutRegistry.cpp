/*
 * Wraps the MswRegistry calls behind full textual paths. Each call first splits the path into
 * hive, subkey and, for value paths, a value name. Readers and OpenKey only open keys that already
 * exist. CreateKey, SetDword and SetString create the key before writing. A path that names only a
 * hive fails before any registry call.
 */
#include "LayoutRegistry.h"

#include "RegPath.h"

namespace {

// A full path of a key below a hive (full hive names only), never the hive
// itself: layouts keep nothing at a hive's root.
bool SplitBelowHive(const CString& path, unsigned form, RegPath& parts)
{
    // A parse success with an empty subKey means the path named a bare hive, so it is rejected.
    return ParseRegPath(path.str(), form, parts) && !parts.subKey.IsEmpty();
}

} // namespace

namespace LayoutRegistry {

bool OpenKey(const CString& keyPath, CRegKeyHandle& key)
{
    RegPath path;
    return SplitBelowHive(keyPath, REG_PATH_KEY, path) && MswRegistry::OpenKey(path.root, path.subKey, key);
}

bool CreateKey(const CString& keyPath, CRegKeyHandle& key)
{
    RegPath path;
    return SplitBelowHive(keyPath, REG_PATH_KEY, path) && MswRegistry::CreateKey(path.root, path.subKey, key);
}

bool CreateKey(const CString& keyPath)
{
    CRegKeyHandle key;
    // This overload serves callers that only need the key to exist; the handle is not returned.
    return CreateKey(keyPath, key);
}

bool KeyExists(const CString& keyPath)
{
    CRegKeyHandle key;
    // Any failure to open reports false, not only a missing key.
    return OpenKey(keyPath, key);
}

bool ListSubkeys(CStringArray& names, const CString& keyPath)
{
    CRegKeyHandle key;
    // When the open fails, ListSubkeys is never called and names is left as it was.
    return OpenKey(keyPath, key) && MswRegistry::ListSubkeys(key.Get(), names);
}

bool ListValues(CStringArray& names, const CString& keyPath)
{
    CRegKeyHandle key;
    return OpenKey(keyPath, key) && MswRegistry::ListValues(key.Get(), names);
}

bool GetDword(DWORD& value, const CString& valuePath)
{
    RegPath path;
    CRegKeyHandle key;
    // The key is opened rather than created, so a read never adds a key to the registry.
    return SplitBelowHive(valuePath, REG_PATH_VALUE, path) && MswRegistry::OpenKey(path.root, path.subKey, key)
        && MswRegistry::ReadDword(key.Get(), path.valueName, value);
}

bool GetString(CString& text, const CString& valuePath)
{
    RegPath path;
    CRegKeyHandle key;
    return SplitBelowHive(valuePath, REG_PATH_VALUE, path) && MswRegistry::OpenKey(path.root, path.subKey, key)
        && MswRegistry::ReadString(key.Get(), path.valueName, text);
}

bool DeleteKeyTree(const CString& keyPath)
{
    RegPath path;
    // A key path that ends in a backslash is refused before any deletion.
    return SplitBelowHive(keyPath, REG_PATH_KEY, path) && !path.trailingBackslash
        && MswRegistry::DeleteKeyTree(path.root, path.subKey);
}

bool SetDword(const CString& valuePath, DWORD value)
{
    RegPath path;
    CRegKeyHandle key;
    // The key is created or opened first, so setting a value under a new key path succeeds in one
    // call.
    return SplitBelowHive(valuePath, REG_PATH_VALUE, path) && MswRegistry::CreateKey(path.root, path.subKey, key)
        && MswRegistry::WriteDword(key.Get(), path.valueName, value);
}

bool SetString(const CString& valuePath, const CString& text)
{
    RegPath path;
    CRegKeyHandle key;
    return SplitBelowHive(valuePath, REG_PATH_VALUE, path) && MswRegistry::CreateKey(path.root, path.subKey, key)
        && MswRegistry::WriteString(key.Get(), path.valueName, text);
}

} // namespace LayoutRegistry
