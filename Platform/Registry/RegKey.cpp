/*
 * Carries out the owning key handle's Reg* calls and the two lookups in the table of root names.
 * Open and Create hand the API the handle's Out(), so any key already held is closed before the
 * new one is written into it.
 */
#include "RegKey.h"

#include "AfxText.h"

namespace {

const RegRootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},     {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},   {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
};

} // namespace

void CRegKeyHandle::Close()
{
    if (m_key)
        RegCloseKey(m_key);
    m_key = nullptr;
}

LSTATUS CRegKeyHandle::Open(HKEY parent, const char* subKey, REGSAM access)
{
    return RegOpenKeyEx(parent, subKey, 0, access, Out());
}

LSTATUS CRegKeyHandle::Create(HKEY parent, const char* subKey, REGSAM access, DWORD* disposition)
{
    // Lets a caller pass no disposition, since RegCreateKeyEx is always given somewhere to write
    // one.
    DWORD ignored = 0;
    return RegCreateKeyEx(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, Out(),
                          disposition ? disposition : &ignored);
}

LSTATUS CRegKeyHandle::SetString(const char* name, const std::string& text, DWORD type)
{
    // The size counts the terminating zero, so "abc" is stored as 4 bytes.
    return RegSetValueEx(m_key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
}

const RegRootName* FindRegRoot(std::string_view name, bool allowAbbreviation)
{
    // The short name is tried only when allowed, so "hkcu" matches only with allowAbbreviation
    // set.
    for (const RegRootName& r : kRoots)
        if (AfxText::EqualNoCase(name, r.full) || (allowAbbreviation && AfxText::EqualNoCase(name, r.abbrev)))
            return &r;
    return nullptr;
}

const char* RegRootFullName(HKEY root)
{
    for (const RegRootName& r : kRoots)
        if (r.key == root)
            return r.full;
    return nullptr;
}
