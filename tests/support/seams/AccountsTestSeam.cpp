/*
 * Lets tests set the effective uid, and reads account data from registry keys under
 * HKEY_LOCAL_MACHINE. The data read is a password check against a stored crypt hash, a group's
 * comment and a group's member names. Each reader opens the key formed from a base, a name and a
 * suffix for reading, then takes a REG_SZ value or enumerates the subkeys.
 */
#include "AccountsTestSeam.h"

#include <crypt.h>

#include <cstring>
#include <memory>

#include "RegKey.h"
#include "WinReg.h"
#include "ZarnAccounts.h"

namespace ZarnAccounts {
namespace {

bool OpenAccountKey(const char* base, const char* name, const char* below, CRegKeyHandle& key)
{
    // A null or empty name fails before any registry access, so the base key itself is never
    // opened.
    if (!name || !*name)
        return false;
    const std::string path = std::string(base) + "\\" + name + below;
    return RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

std::string StringValue(HKEY key, const char* name)
{
    char value[1024] = {};
    // One byte is held back so the zeroed buffer stays terminated even when the value fills the
    // rest of it.
    DWORD type = 0, size = sizeof value - 1;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return std::string();
    return value;
}

} // namespace

void SetEffectiveUidForTesting(std::optional<unsigned> uid)
{
    AccountsTestSeam& seam = AccountsTestSeam::Get();
    std::lock_guard<std::mutex> g(seam.lock);
    seam.effectiveUid = uid;
}

bool CheckPassword(const char* userName, const char* password)
{
    CRegKeyHandle key;
    if (!OpenAccountKey(kUsersKey, userName, "", key))
        return false;
    const std::string stored = StringValue(key.Get(), "PasswordHash");
    if (stored.empty())
        return false;
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    // crypt_r takes the method and salt from the stored hash, so a right password gives back the
    // same string; a null password is hashed as empty.
    const char* hash = crypt_r(password ? password : "", stored.c_str(), data.get());
    return hash && stored == hash;
}

std::optional<std::string> GroupComment(const char* groupName)
{
    CRegKeyHandle key;
    if (!OpenAccountKey(kAliasesKey, groupName, "", key))
        return std::nullopt;
    return StringValue(key.Get(), "Comment");
}

std::vector<std::string> GroupMembers(const char* groupName)
{
    std::vector<std::string> members;
    CRegKeyHandle key;
    if (!OpenAccountKey(kAliasesKey, groupName, "\\Members", key))
        return members;
    for (DWORD i = 0;; ++i) {
        char name[ZARN_REG_MAX_KEY_NAME + 1];
        DWORD length = sizeof name;
        if (RegEnumKeyEx(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // Each member subkey name is prefixed with the computer name and a backslash.
        members.push_back(ComputerName() + "\\" + std::string(name, length));
    }
    return members;
}

} // namespace ZarnAccounts
