/*
 * Splits a path by taking the value name after the last backslash, then dropping at most one
 * trailing backslash, then looking up the first part as a root.
 */
#include "RegPath.h"

#include "RegKey.h"

bool ParseRegPath(std::string_view text, unsigned form, RegPath& path)
{
    std::string_view keyPath = text;
    std::string_view valueName;
    if (form & REG_PATH_VALUE) {
        const size_t last = text.rfind('\\');
        if (last == std::string_view::npos)
            return false;
        keyPath = text.substr(0, last);
        valueName = text.substr(last + 1);
    }
    const bool trailing = !keyPath.empty() && keyPath.back() == '\\';
    if (trailing)
        keyPath.remove_suffix(1);
    // Reached only after one backslash was dropped: "HKLM\A\\" leaves "HKLM\A\", which still ends
    // in one, so it is refused.
    if (trailing && !keyPath.empty() && keyPath.back() == '\\')
        return false;
    const size_t first = keyPath.find('\\');
    const RegRootName* root = FindRegRoot(keyPath.substr(0, first), (form & REG_PATH_SHORT_ROOTS) != 0);
    if (!root)
        return false;
    path.root = root->key;
    path.rootName = root->full;
    path.subKey = first == std::string_view::npos ? std::string_view() : keyPath.substr(first + 1);
    path.valueName = valueName;
    path.trailingBackslash = trailing;
    return true;
}
