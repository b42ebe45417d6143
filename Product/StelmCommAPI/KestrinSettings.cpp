#include "KestrinSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "RegKey.h"
#include "WinError.h"
#include "ZarnPrefix.h"

namespace KestrinSettings {

namespace {

const MorlApiStatus kSettingTypeMismatch = static_cast<MorlApiStatus>(-234);

// The rights the permission bits give the effective user, root included.
bool Grants(const struct stat& st, mode_t ownerBits)
{
    mode_t bits;
    if (st.st_uid == geteuid())
        bits = (st.st_mode >> 6) & 7;
    else if (st.st_gid == getegid())
        bits = (st.st_mode >> 3) & 7;
    else
        bits = st.st_mode & 7;
    return (bits & ownerBits) == ownerBits;
}

struct ValuePath {
    HKEY root = nullptr;
    std::string key;
    std::string name;
};

// "ROOT\key\...\name"; false when the root is unknown or a part is missing.
bool Split(const CString& text, ValuePath& path)
{
    const std::string& s = text.str();
    const size_t first = s.find('\\');
    const size_t last = s.rfind('\\');
    if (first == std::string::npos || last == first)
        return false;
    const RegRootName* root = FindRegRoot(std::string_view(s).substr(0, first), true);
    if (!root)
        return false;
    path.root = root->key;
    path.key = s.substr(first + 1, last - first - 1);
    path.name = s.substr(last + 1);
    return !path.key.empty();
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
    const std::string file = ZarnPrefix::Root() + "/registry.db";
    struct stat st;
    if (::stat(file.c_str(), &st) != 0)
        return errno == ENOENT ? MORL_SUCCESS : (errno == EACCES ? MORL_ACCESS_DENIED : MORL_SERVICE_UNREACHABLE);
    return Grants(st, 6) ? MORL_SUCCESS : MORL_ACCESS_DENIED;
}

namespace {

// The service may use the registry, and the path names a value.
MorlApiStatus Prepare(const CString& valuePath, ValuePath& path)
{
    const MorlApiStatus status = CheckAccess();
    if (status != MORL_SUCCESS)
        return status;
    return Split(valuePath, path) ? MORL_SUCCESS : MORL_SETTING_UNKNOWN;
}

} // namespace

MorlApiStatus Get(const CString& valuePath, Kind kind, std::string& value)
{
    ValuePath path;
    const MorlApiStatus status = Prepare(valuePath, path);
    if (status != MORL_SUCCESS)
        return status;
    CRegKeyHandle key;
    LONG rc = key.Open(path.root, path.key.c_str(), KEY_QUERY_VALUE);
    if (rc != ERROR_SUCCESS)
        return FromRegistry(rc, MORL_SETTING_READ_FAILED);
    DWORD type = 0;
    DWORD size = 0;
    rc = RegQueryValueEx(key.Get(), path.name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data;
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        data.resize(size);
        rc = RegQueryValueEx(key.Get(), path.name.c_str(), nullptr, &type, data.data(), &size);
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
    ValuePath path;
    const MorlApiStatus status = Prepare(valuePath, path);
    if (status != MORL_SUCCESS)
        return status;
    CRegKeyHandle key;
    LONG rc = key.Create(path.root, path.key.c_str(), KEY_SET_VALUE);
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
    rc = RegSetValueEx(key.Get(), path.name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    if (rc == ERROR_SUCCESS)
        return MORL_SUCCESS;
    return rc == ERROR_ACCESS_DENIED ? MORL_ACCESS_DENIED : MORL_SETTING_WRITE_FAILED;
}

} // namespace KestrinSettings
