#include "KestrinSettings.h"

#include <string>
#include <vector>

#include "RegKey.h"
#include "RegPath.h"
#include "WinError.h"
#include "WinSecurity.h"

namespace KestrinSettings {

namespace {

const MorlApiStatus kSettingTypeMismatch = static_cast<MorlApiStatus>(-234);

// The key whose access list rules Kestrin's use of the registry.
const char kMorlKeyObject[] = "MACHINE\\SOFTWARE\\Vantrell\\Zarn\\MORL";

// The groups of the service's account: it runs as an administrator.
bool IsOwnGroup(PSID sid)
{
    for (WELL_KNOWN_SID_TYPE type :
         {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinAdministratorsSid, WinBuiltinUsersSid}) {
        BYTE own[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof own;
        if (CreateWellKnownSid(type, nullptr, own, &size) && EqualSid(own, sid))
            return true;
    }
    return false;
}

ACCESS_MASK KeyRights(ACCESS_MASK mask)
{
    if (mask & GENERIC_ALL)
        mask |= KEY_ALL_ACCESS;
    if (mask & GENERIC_READ)
        mask |= KEY_READ;
    if (mask & GENERIC_WRITE)
        mask |= KEY_WRITE;
    return mask;
}

// Whether an entry of the access list of a key depth levels above the
// service's key (0: the key itself) applies to that key.
bool Applies(BYTE flags, int depth)
{
    if (depth == 0)
        return !(flags & INHERIT_ONLY_ACE);
    if (!(flags & CONTAINER_INHERIT_ACE))
        return false;
    return depth == 1 || !(flags & NO_PROPAGATE_INHERIT_ACE);
}

// Whether the access list grants the service's groups reading and writing
// values, as an access check walks it: the first entry that denies a wanted
// right decides, entries that grant add up.
bool GrantsReadAndWrite(PACL dacl, int depth)
{
    if (!dacl)
        return true; // no list: open to all
    const ACCESS_MASK wanted = KEY_QUERY_VALUE | KEY_SET_VALUE;
    ACCESS_MASK granted = 0;
    for (DWORD i = 0; i < dacl->AceCount && (granted & wanted) != wanted; ++i) {
        LPVOID entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return false;
        const ACCESS_ALLOWED_ACE* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if (!Applies(ace->Header.AceFlags, depth) || !IsOwnGroup(const_cast<DWORD*>(&ace->SidStart)))
            continue;
        const ACCESS_MASK rights = KeyRights(ace->Mask) & wanted & ~granted;
        if (ace->Header.AceType == ACCESS_DENIED_ACE_TYPE && rights)
            return false;
        if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE)
            granted |= rights;
    }
    return (granted & wanted) == wanted;
}

// "ROOT\key\...\name" (short root names too); false when the root is unknown
// or the path names no key below it.
bool Split(const CString& text, RegPath& path)
{
    return ParseRegPath(text.str(), REG_PATH_VALUE | REG_PATH_SHORT_ROOTS, path) && !path.subKey.IsEmpty();
}

MorlApiStatus FromRegistry(LONG rc, MorlApiStatus otherwise)
{
    switch (rc) {
    case ERROR_SUCCESS:
        return MORL_SUCCESS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return MORL_SETTING_MISSING;
    case ERROR_ACCESS_DENIED:
        return MORL_ACCESS_DENIED;
    default:
        return otherwise;
    }
}

bool KindHolds(Kind kind, DWORD type)
{
    switch (kind) {
    case KIND_DWORD:
        return type == REG_DWORD;
    case KIND_STRING:
        return type == REG_SZ || type == REG_EXPAND_SZ;
    case KIND_BINARY:
        return type == REG_BINARY;
    }
    return false;
}

} // namespace

MorlApiStatus CheckAccess()
{
    // The key, or while it is not made, what it will inherit from the
    // nearest of its parents that exists.
    std::string object = kMorlKeyObject;
    for (int depth = 0;; ++depth) {
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR sd = nullptr;
        const DWORD rc = GetNamedSecurityInfo(object.c_str(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, &dacl, nullptr, &sd);
        if (rc == ERROR_SUCCESS) {
            const bool granted = GrantsReadAndWrite(dacl, depth);
            LocalFree(sd);
            return granted ? MORL_SUCCESS : MORL_ACCESS_DENIED;
        }
        const size_t up = object.rfind('\\');
        if ((rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND) || up == std::string::npos)
            return rc == ERROR_ACCESS_DENIED ? MORL_ACCESS_DENIED : MORL_SERVICE_UNREACHABLE;
        object.erase(up);
    }
}

namespace {

// The service may use the registry, and the path names a value.
MorlApiStatus Prepare(const CString& valuePath, RegPath& path)
{
    const MorlApiStatus status = CheckAccess();
    if (status != MORL_SUCCESS)
        return status;
    return Split(valuePath, path) ? MORL_SUCCESS : MORL_SETTING_UNKNOWN;
}

} // namespace

MorlApiStatus Get(const CString& valuePath, Kind kind, std::string& value)
{
    RegPath path;
    const MorlApiStatus status = Prepare(valuePath, path);
    if (status != MORL_SUCCESS)
        return status;
    CRegKeyHandle key;
    LONG rc = key.Open(path.root, path.subKey, KEY_QUERY_VALUE);
    if (rc != ERROR_SUCCESS)
        return FromRegistry(rc, MORL_SETTING_READ_FAILED);
    DWORD type = 0;
    DWORD size = 0;
    rc = RegQueryValueEx(key.Get(), path.valueName.GetString(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data;
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        data.resize(size);
        rc = RegQueryValueEx(key.Get(), path.valueName.GetString(), nullptr, &type, data.data(), &size);
        if (rc == ERROR_SUCCESS) {
            data.resize(size);
            break;
        }
    }
    if (rc != ERROR_SUCCESS)
        return FromRegistry(rc, MORL_SETTING_READ_FAILED);
    if (!KindHolds(kind, type))
        return kSettingTypeMismatch;
    if (kind == KIND_DWORD && data.size() != sizeof(DWORD))
        return MORL_SETTING_INVALID;
    // A string's bytes less its terminating zero.
    if (kind == KIND_STRING && !data.empty() && data.back() == 0)
        data.pop_back();
    value.assign(data.begin(), data.end());
    return MORL_SUCCESS;
}

MorlApiStatus Set(const CString& valuePath, Kind kind, const std::string& value)
{
    RegPath path;
    const MorlApiStatus status = Prepare(valuePath, path);
    if (status != MORL_SUCCESS)
        return status;
    CRegKeyHandle key;
    LONG rc = key.Create(path.root, path.subKey, KEY_SET_VALUE);
    if (rc != ERROR_SUCCESS)
        return rc == ERROR_ACCESS_DENIED ? MORL_ACCESS_DENIED : MORL_SETTING_WRITE_FAILED;
    std::vector<BYTE> data(value.begin(), value.end());
    DWORD type = REG_BINARY;
    if (kind == KIND_DWORD)
        type = REG_DWORD;
    else if (kind == KIND_STRING) {
        type = REG_SZ;
        data.push_back(0);
    }
    rc = RegSetValueEx(key.Get(), path.valueName.GetString(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    if (rc == ERROR_SUCCESS)
        return MORL_SUCCESS;
    return rc == ERROR_ACCESS_DENIED ? MORL_ACCESS_DENIED : MORL_SETTING_WRITE_FAILED;
}

} // namespace KestrinSettings
