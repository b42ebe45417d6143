// Local accounts and groups kept in the prefix's registry:
//   HKLM\SAM\SAM\Domains\Account\Users\Names\<user>     values of the account
//   HKLM\SAM\SAM\Domains\Account\Aliases\Names\<group>  Comment, BuiltIn
//                                        ...\Members\<user>
// User and group names share one name space, as on Windows.
#include <crypt.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AccountsTestSeam.h"
#include "AfxString.h"
#include "AfxText.h"
#include "RegKey.h"
#include "RegTransaction.h"
#include "SysInfo.h"
#include "WinReg.h"
#include "ZarnAccounts.h"

namespace ZarnAccounts {

// Every path here is relative to HKEY_LOCAL_MACHINE; Open and Create below always pass that root.
const char* const kUsersKey = "SAM\\SAM\\Domains\\Account\\Users\\Names";
const char* const kAliasesKey = "SAM\\SAM\\Domains\\Account\\Aliases\\Names";
// ProcessIsAdministrator and NetUserGetInfo test membership of this group's key.
const char* const kAdministratorsGroup = "Administrators";

} // namespace ZarnAccounts

using namespace ZarnAccounts;

namespace {

// Longest name, comment and password the stand-in keeps (a registry key name
// holds at most 255 characters).
constexpr size_t kMaxName = 255;
constexpr size_t kMaxComment = 255;
// All limits are compared with Length, a count of wide characters taken before the text is
// narrowed to UTF-8.
constexpr size_t kMaxPassword = 256;
constexpr size_t kMaxPath = 259;

struct BuiltIn {
    const char* name;
    const char* comment;
};
// EnsureBuiltIns creates each of these groups with its comment and BuiltIn set to 1, which
// NetLocalGroupDel uses to refuse deleting them.
const BuiltIn kBuiltIns[] = {
    {"Administrators", "Administrators have complete and unrestricted access to the computer/domain"},
    {"Users",
     "Users are prevented from making accidental or intentional system-wide changes and can run most applications"},
};

// Taken by each account call before it reads or writes the account keys, so a check such as "the
// name is free" and the write that relies on it are not interleaved with another thread of this
// process.
std::recursive_mutex g_lock;

using Key = CRegKeyHandle;

// Join(kUsersKey, "bob") gives kUsersKey + "\\bob"; the name is not checked here, so callers pass
// names ValidName has accepted, and those hold no backslash that could reach a deeper key.
std::string Join(const char* base, const std::string& name)
{
    return std::string(base) + "\\" + name;
}

// Returns the registry status instead of a bool so callers can pass it on as a NET_API_STATUS;
// read-only access by default.
LONG Open(const std::string& path, Key& key, REGSAM access = KEY_READ)
{
    return RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key.Out());
}

// Opens the key when it already exists and creates it otherwise, with full access; the disposition
// tells the two cases apart, which is how the add calls detect a name already taken.
LONG Create(const std::string& path, Key& key, DWORD* disposition = nullptr)
{
    DWORD d = 0;
    LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                             nullptr, key.Out(), &d);
    if (disposition)
        *disposition = d;
    return rc;
}

// A key that exists but cannot be opened for reading counts as missing.
bool Exists(const std::string& path)
{
    Key k;
    return Open(path, k) == ERROR_SUCCESS;
}

// The size includes the terminating zero, so "ab" is stored as 3 bytes.
LONG SetString(HKEY key, const char* name, const std::string& value)
{
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
}

LONG SetDword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::string GetString(HKEY key, const char* name)
{
    DWORD type = 0, size = 0;
    // The first query only learns type and size; a missing value, a type other than REG_SZ or a
    // size of 0 gives an empty string.
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return std::string();
    std::string value(size, '\0');
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
        return std::string();
    // The second query may report fewer bytes than the first; the text is then cut at its first
    // zero, so a stored "abc" of 4 bytes with its terminator becomes "abc".
    value.resize(std::min<size_t>(size, value.size()));
    value.resize(strnlen(value.c_str(), value.size()));
    return value;
}

// Returns fallback for a missing value or any type but REG_DWORD; NetUserGetInfo relies on this to
// default Priv to USER_PRIV_USER and Flags to UF_SCRIPT.
DWORD GetDword(HKEY key, const char* name, DWORD fallback = 0)
{
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS
        || type != REG_DWORD)
        return fallback;
    return value;
}

std::vector<std::string> SubKeys(HKEY key)
{
    std::vector<std::string> names;
    // Enumerates from index 0 until the first call that does not succeed, so the list ends at that
    // point.
    for (DWORD i = 0;; ++i) {
        char name[ZARN_REG_MAX_KEY_NAME + 1];
        // len goes in as the buffer size and comes back as the name's length without its zero,
        // which emplace_back uses.
        DWORD len = sizeof name;
        if (RegEnumKeyEx(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    return names;
}

// The built-in groups exist on every machine.
void EnsureBuiltIns()
{
    for (const BuiltIn& b : kBuiltIns) {
        Key k;
        DWORD disposition = 0;
        // Only a newly created key gets Comment and BuiltIn, so an existing group's values are
        // left as they are; the account calls run this under g_lock before they look at any group.
        if (Create(Join(kAliasesKey, b.name), k, &disposition) == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY) {
            SetString(k.Get(), "Comment", b.comment);
            SetDword(k.Get(), "BuiltIn", 1);
        }
    }
}

// Null counts as length 0, so an absent optional text passes every length check.
size_t Length(LPCWSTR text)
{
    return text ? wcslen(text) : 0;
}

// Windows refuses these characters in account and group names.
bool ValidName(const std::wstring& name)
{
    // Refuses empty and over-long names, control characters, the forbidden characters, and names
    // of only dots and blanks such as "..." or " . "; callers check for null first, since the
    // wstring cannot be built from null.
    if (name.empty() || name.size() > kMaxName)
        return false;
    static const wchar_t kForbidden[] = L"\"/\\[]:|<>+=;,?*@";
    bool onlyDotsAndBlanks = true;
    for (wchar_t c : name) {
        if (c < 32 || c == 127 || wcschr(kForbidden, c))
            return false;
        if (c != L'.' && c != L' ')
            onlyDotsAndBlanks = false;
    }
    return !onlyDotsAndBlanks;
}

std::string UserPath(const std::string& name)
{
    return Join(kUsersKey, name);
}
std::string GroupPath(const std::string& name)
{
    return Join(kAliasesKey, name);
}

bool UserExists(const std::string& name)
{
    return Exists(UserPath(name));
}
bool GroupExists(const std::string& name)
{
    return Exists(GroupPath(name));
}

// A membership is a key named after the user under the group's Members key;
// NetLocalGroupAddMembers creates it without values.
bool IsMember(const std::string& group, const std::string& user)
{
    return Exists(GroupPath(group) + "\\Members\\" + user);
}

// A null prefix and null random bytes leave the choice of method and the salt's randomness to the
// crypt library; an empty result, from a failed salt or a hash starting with '*', makes NetUserAdd
// return NERR_InternalError.
std::string HashPassword(const std::string& password)
{
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt))
        return std::string();
    // crypt_r needs its work area zeroed before first use; it is heap allocated and freed when the
    // function returns.
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* hash = crypt_r(password.c_str(), salt, data.get());
    if (!hash || hash[0] == '*')
        return std::string();
    return hash;
}

// Packs a result and its texts into one block that NetApiBufferFree releases.
class Packer {
public:
    explicit Packer(size_t fixedSize) : m_fixed(fixedSize) {}
    void Add(const std::wstring& text) { m_texts.push_back(text); }
    // Allocates the block; Text(i) then gives the copy of the i-th text.
    BYTE* Allocate()
    {
        // Layout is the fixed structure, rounded up to wchar_t alignment, then every text with its
        // zero; with a 4-byte wchar_t, fixed size 8 and texts "ab" and "" give 8 + 12 + 4 = 24
        // bytes.
        size_t total = m_fixed;
        total = (total + alignof(wchar_t) - 1) / alignof(wchar_t) * alignof(wchar_t);
        m_textStart = total;
        for (const auto& t : m_texts)
            total += (t.size() + 1) * sizeof(wchar_t);
        // calloc zeroes the fixed part, so any structure field the caller does not set reads 0 or
        // null, and one free releases structure and texts together.
        m_block = static_cast<BYTE*>(std::calloc(1, total));
        if (!m_block)
            return nullptr;
        size_t at = m_textStart;
        for (const auto& t : m_texts) {
            auto* p = reinterpret_cast<wchar_t*>(m_block + at);
            std::wmemcpy(p, t.c_str(), t.size() + 1);
            m_ptrs.push_back(p);
            at += (t.size() + 1) * sizeof(wchar_t);
        }
        return m_block;
    }
    // Valid only after Allocate succeeded; i is the text's position in Add order.
    LPWSTR Text(size_t i) const { return m_ptrs[i]; }

private:
    size_t m_fixed;
    size_t m_textStart = 0;
    std::vector<std::wstring> m_texts;
    std::vector<LPWSTR> m_ptrs;
    BYTE* m_block = nullptr;
};

// Splits "DOMAIN\name" and checks that the domain is this machine.
bool LocalMemberName(LPCWSTR domainAndName, std::string& user)
{
    // Only the part before the first backslash is the domain: with this machine named HOST,
    // "HOST\\bob" gives "bob", "OTHER\\bob" is refused, a bare "bob" counts as local, and
    // "HOST\\a\\b" fails ValidName on its second backslash.
    if (!domainAndName || !*domainAndName)
        return false;
    std::wstring text(domainAndName);
    size_t slash = text.find(L'\\');
    if (slash != std::wstring::npos) {
        std::string domain = Narrow(text.substr(0, slash).c_str());
        if (strcasecmp(domain.c_str(), ComputerName().c_str()) != 0)
            return false;
        text = text.substr(slash + 1);
    }
    if (!ValidName(text))
        return false;
    user = Narrow(text.c_str());
    return true;
}

} // namespace

// ---- ZarnAccounts ----

namespace ZarnAccounts {

std::string ComputerName()
{
    // size goes in as the buffer size; the name is upper-cased byte by byte, and an empty string
    // means it could not be read.
    char name[MAX_PATH + 1] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameEx(ComputerNameDnsHostname, name, &size))
        return std::string();
    std::string n(name);
    for (char& c : n)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return n;
}

bool IsLocalServer(LPCWSTR server)
{
    // Null or empty is always local, even when ComputerName fails.
    if (!server || !*server)
        return true;
    std::wstring s(server);
    // A leading "\\\\" is dropped before comparing; "\\\\" alone leaves an empty name, which is
    // not local.
    if (s.compare(0, 2, L"\\\\") == 0)
        s = s.substr(2);
    std::string name = Narrow(s.c_str());
    return !name.empty() && strcasecmp(name.c_str(), ComputerName().c_str()) == 0;
}

bool ProcessIsAdministrator(const char* userName)
{
    // The effective uid comes from the seam when a test set one, otherwise geteuid; the seam lock
    // is released before g_lock is taken, so the two are never held together here.
    unsigned uid;
    {
        AccountsTestSeam& seam = AccountsTestSeam::Get();
        std::lock_guard<std::mutex> g(seam.lock);
        uid = seam.effectiveUid ? *seam.effectiveUid : static_cast<unsigned>(geteuid());
    }
    // Uid 0 is administrator without any account lookup.
    if (uid == 0)
        return true;
    if (!userName || !*userName || !ValidName(Widen(userName)))
        return false;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    EnsureBuiltIns();
    // Both the account and its Administrators membership key must exist; a membership key without
    // its account does not count.
    return UserExists(userName) && IsMember(kAdministratorsGroup, userName);
}

} // namespace ZarnAccounts

AccountsTestSeam& AccountsTestSeam::Get()
{
    static AccountsTestSeam seam;
    return seam;
}

namespace ZarnAccounts {

// Byte text that is not UTF-8 is read as Windows-1252, as Windows reads
// "ANSI" text; wide text that is not Unicode narrows to an empty text, which
// no name check lets through.
std::wstring Widen(const char* text)
{
    // Null or a failed conversion gives an empty text; otherwise each code point becomes one
    // wchar_t.
    std::u32string wide;
    if (!text || !AfxText::Utf8ToUtf32(AfxText::AnsiFileTextToUtf8(text), &wide))
        return std::wstring();
    return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const wchar_t* text)
{
    std::string out;
    if (!text)
        return out;
    // Each wchar_t is taken as one UTF-32 code point; a failed conversion clears the output.
    const std::wstring_view wide(text);
    if (!AfxText::Utf32ToUtf8(std::u32string(wide.begin(), wide.end()), &out))
        out.clear();
    return out;
}

} // namespace ZarnAccounts

// ---- Network management ----

namespace {

void SetParmErr(LPDWORD parmErr, DWORD value)
{
    // Callers reset the index to PARM_ERROR_NONE first, so success or an error with no parameter
    // leaves no earlier index behind.
    if (parmErr)
        *parmErr = value;
}

} // namespace

NET_API_STATUS NetLocalGroupAdd(LPCWSTR server, DWORD level, LPBYTE buf, LPDWORD parmErr)
{
    SetParmErr(parmErr, PARM_ERROR_NONE);
    if (!IsLocalServer(server))
        return NERR_InvalidComputer;
    if (level != 0 && level != 1)
        return ERROR_INVALID_LEVEL;
    if (!buf)
        return ERROR_INVALID_PARAMETER;
    // Level 1 starts with the name like level 0, so the name is read through LOCALGROUP_INFO_0 for
    // both; only level 1 carries a comment.
    LPCWSTR wname = reinterpret_cast<LOCALGROUP_INFO_0*>(buf)->lgrpi0_name;
    LPCWSTR wcomment = level == 1 ? reinterpret_cast<LOCALGROUP_INFO_1*>(buf)->lgrpi1_comment : nullptr;
    // A missing or over-long name reports LOCALGROUP_NAME_PARMNUM; a name of allowed length with
    // forbidden characters gives ERROR_INVALID_ACCOUNT_NAME with no index.
    if (!wname || Length(wname) > kMaxName) {
        SetParmErr(parmErr, LOCALGROUP_NAME_PARMNUM);
        return ERROR_INVALID_PARAMETER;
    }
    if (Length(wcomment) > kMaxComment) {
        SetParmErr(parmErr, LOCALGROUP_COMMENT_PARMNUM);
        return ERROR_INVALID_PARAMETER;
    }
    if (!ValidName(wname))
        return ERROR_INVALID_ACCOUNT_NAME;

    std::lock_guard<std::recursive_mutex> g(g_lock);
    EnsureBuiltIns();
    std::string name = Narrow(wname);
    // A user of the same name blocks the group, since users and groups share names.
    if (UserExists(name))
        return NERR_UserExists;
    // The group lands whole or not at all.
    CRegTransaction transaction;
    if (transaction.Status() != ERROR_SUCCESS)
        return static_cast<NET_API_STATUS>(transaction.Status());
    Key k;
    DWORD disposition = 0;
    LONG rc = Create(GroupPath(name), k, &disposition);
    if (rc != ERROR_SUCCESS)
        return static_cast<NET_API_STATUS>(rc);
    // An existing key means the group is already there; its values are left untouched.
    if (disposition != REG_CREATED_NEW_KEY)
        return ERROR_ALIAS_EXISTS;
    // A null comment narrows to "", so a level-0 group still gets an empty Comment value.
    rc = SetString(k.Get(), "Comment", Narrow(wcomment));
    if (rc != ERROR_SUCCESS)
        return static_cast<NET_API_STATUS>(rc);
    k.Close();
    return static_cast<NET_API_STATUS>(transaction.Commit());
}

NET_API_STATUS NetLocalGroupDel(LPCWSTR server, LPCWSTR groupName)
{
    if (!IsLocalServer(server))
        return NERR_InvalidComputer;
    if (!groupName)
        return ERROR_INVALID_PARAMETER;
    // A name ValidName refuses cannot name a stored group, so it reports not found rather than a
    // parameter error.
    if (!ValidName(groupName))
        return NERR_GroupNotFound;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    EnsureBuiltIns();
    std::string name = Narrow(groupName);
    Key k;
    if (Open(GroupPath(name), k) != ERROR_SUCCESS)
        return NERR_GroupNotFound;
    // Groups marked BuiltIn cannot be deleted; GetDword's fallback 0 lets groups without the value
    // go.
    if (GetDword(k.Get(), "BuiltIn") != 0)
        return ERROR_SPECIAL_ACCOUNT;
    k.Close();
    // Deleting the tree takes the group's Members keys with it; the user accounts are untouched.
    LONG rc = RegDeleteTree(HKEY_LOCAL_MACHINE, GroupPath(name).c_str());
    return rc == ERROR_SUCCESS ? NERR_Success : static_cast<NET_API_STATUS>(rc);
}

NET_API_STATUS NetLocalGroupAddMembers(LPCWSTR server, LPCWSTR groupName, DWORD level, LPBYTE buf, DWORD totalEntries)
{
    if (!IsLocalServer(server))
        return NERR_InvalidComputer;
    if (level != 3)
        return ERROR_INVALID_LEVEL;
    // A null buffer is accepted only with zero entries, which succeeds without writing anything.
    if (!groupName || (!buf && totalEntries > 0))
        return ERROR_INVALID_PARAMETER;
    if (!ValidName(groupName))
        return NERR_GroupNotFound;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    EnsureBuiltIns();
    std::string group = Narrow(groupName);
    if (!GroupExists(group))
        return NERR_GroupNotFound;

    // Checks every member before adding any.
    auto* entries = reinterpret_cast<LOCALGROUP_MEMBERS_INFO_3*>(buf);
    std::vector<std::string> users;
    // In entry order: a bad or foreign name gives ERROR_NO_SUCH_MEMBER, a group name
    // ERROR_INVALID_MEMBER, an unknown user ERROR_NO_SUCH_MEMBER, and a user already in the group
    // or listed twice ignoring case ERROR_MEMBER_IN_ALIAS, so "bob" then "BOB" fails on the
    // second.
    for (DWORD i = 0; i < totalEntries; ++i) {
        std::string user;
        if (!LocalMemberName(entries[i].lgrmi3_domainandname, user))
            return ERROR_NO_SUCH_MEMBER;
        if (GroupExists(user))
            return ERROR_INVALID_MEMBER;
        if (!UserExists(user))
            return ERROR_NO_SUCH_MEMBER;
        bool repeated = std::any_of(users.begin(), users.end(),
                                    [&](const std::string& u) { return strcasecmp(u.c_str(), user.c_str()) == 0; });
        if (repeated || IsMember(group, user))
            return ERROR_MEMBER_IN_ALIAS;
        users.push_back(user);
    }
    // Reached only when every entry passed; Create makes the Members key as well on the group's
    // first member.
    for (const std::string& user : users) {
        Key k;
        LONG rc = Create(GroupPath(group) + "\\Members\\" + user, k);
        if (rc != ERROR_SUCCESS)
            return static_cast<NET_API_STATUS>(rc);
    }
    return NERR_Success;
}

NET_API_STATUS NetUserAdd(LPCWSTR server, DWORD level, LPBYTE buf, LPDWORD parmErr)
{
    SetParmErr(parmErr, PARM_ERROR_NONE);
    if (!IsLocalServer(server))
        return NERR_InvalidComputer;
    if (level != 1)
        return ERROR_INVALID_LEVEL;
    if (!buf)
        return ERROR_INVALID_PARAMETER;
    const auto* info = reinterpret_cast<const USER_INFO_1*>(buf);
    // Each text has its own limit and parm index, and null counts as length 0, so only the name
    // must be present; a 300-character comment sets USER_COMMENT_PARMNUM (7) and fails.
    struct Check {
        LPCWSTR text;
        size_t limit;
        DWORD parm;
    } checks[] = {
        {info->usri1_name, kMaxName, USER_NAME_PARMNUM},
        {info->usri1_password, kMaxPassword, USER_PASSWORD_PARMNUM},
        {info->usri1_home_dir, kMaxPath, USER_HOME_DIR_PARMNUM},
        {info->usri1_comment, kMaxComment, USER_COMMENT_PARMNUM},
        {info->usri1_script_path, kMaxPath, USER_SCRIPT_PATH_PARMNUM},
    };
    for (const Check& c : checks) {
        if (Length(c.text) > c.limit || (c.parm == USER_NAME_PARMNUM && !c.text)) {
            SetParmErr(parmErr, c.parm);
            return ERROR_INVALID_PARAMETER;
        }
    }
    // Privilege must be 0, 1 or 2; any larger value reports USER_PRIV_PARMNUM.
    if (info->usri1_priv > USER_PRIV_ADMIN) {
        SetParmErr(parmErr, USER_PRIV_PARMNUM);
        return ERROR_INVALID_PARAMETER;
    }
    if (!ValidName(info->usri1_name))
        return ERROR_INVALID_ACCOUNT_NAME;

    std::lock_guard<std::recursive_mutex> g(g_lock);
    EnsureBuiltIns();
    std::string name = Narrow(info->usri1_name);
    if (GroupExists(name))
        return NERR_GroupExists;
    // A null password narrows to "" and is hashed like any other; the hash is made before the
    // transaction starts.
    std::string hash = HashPassword(Narrow(info->usri1_password));
    if (hash.empty())
        return NERR_InternalError;

    // The account lands whole or not at all.
    CRegTransaction transaction;
    if (transaction.Status() != ERROR_SUCCESS)
        return static_cast<NET_API_STATUS>(transaction.Status());
    Key k;
    DWORD disposition = 0;
    LONG rc = Create(UserPath(name), k, &disposition);
    if (rc != ERROR_SUCCESS)
        return static_cast<NET_API_STATUS>(rc);
    // An existing key means the name is taken, and its values are left alone.
    if (disposition != REG_CREATED_NEW_KEY)
        return NERR_UserExists;
    const DWORD now = static_cast<DWORD>(std::time(nullptr));
    // All seven writes run before any result is checked, and the first failure in list order is
    // returned before Commit; Flags always gets UF_SCRIPT, so 0x0202 is stored as 0x0203.
    LONG results[] = {
        SetString(k.Get(), "PasswordHash", hash),
        SetDword(k.Get(), "PasswordLastSet", now),
        SetDword(k.Get(), "Priv", info->usri1_priv),
        SetString(k.Get(), "HomeDir", Narrow(info->usri1_home_dir)),
        SetString(k.Get(), "Comment", Narrow(info->usri1_comment)),
        SetDword(k.Get(), "Flags", info->usri1_flags | UF_SCRIPT),
        SetString(k.Get(), "ScriptPath", Narrow(info->usri1_script_path)),
    };
    for (LONG r : results)
        if (r != ERROR_SUCCESS)
            return static_cast<NET_API_STATUS>(r);
    k.Close();
    return static_cast<NET_API_STATUS>(transaction.Commit());
}

NET_API_STATUS NetUserDel(LPCWSTR server, LPCWSTR userName)
{
    if (!IsLocalServer(server))
        return NERR_InvalidComputer;
    if (!userName)
        return ERROR_INVALID_PARAMETER;
    if (!ValidName(userName))
        return NERR_UserNotFound;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    EnsureBuiltIns();
    std::string name = Narrow(userName);
    if (!UserExists(name))
        return NERR_UserNotFound;
    // A new account of the same name must not inherit the old one's groups.
    std::vector<std::string> groups;
    {
        // The group list is read before the transaction; if the aliases key cannot be opened, the
        // list stays empty and no membership is removed.
        Key k;
        if (Open(kAliasesKey, k) == ERROR_SUCCESS)
            groups = SubKeys(k.Get());
    }
    // The memberships go with the account, or nothing goes.
    CRegTransaction transaction;
    if (transaction.Status() != ERROR_SUCCESS)
        return static_cast<NET_API_STATUS>(transaction.Status());
    // Each group's membership key for this user is deleted, then the account key; a failed delete
    // returns before Commit.
    for (const auto& group : groups) {
        if (!IsMember(group, name))
            continue;
        const LONG rc = RegDeleteTree(HKEY_LOCAL_MACHINE, (GroupPath(group) + "\\Members\\" + name).c_str());
        if (rc != ERROR_SUCCESS)
            return static_cast<NET_API_STATUS>(rc);
    }
    LONG rc = RegDeleteTree(HKEY_LOCAL_MACHINE, UserPath(name).c_str());
    if (rc != ERROR_SUCCESS)
        return static_cast<NET_API_STATUS>(rc);
    return static_cast<NET_API_STATUS>(transaction.Commit());
}

NET_API_STATUS NetUserGetInfo(LPCWSTR server, LPCWSTR userName, DWORD level, LPBYTE* buf)
{
    // Cleared first, so every failure leaves the caller nothing to free.
    if (buf)
        *buf = nullptr;
    if (!IsLocalServer(server))
        return NERR_InvalidComputer;
    // The level is unsigned, so this leaves only 0, 1 and 2.
    if (level > 2)
        return ERROR_INVALID_LEVEL;
    if (!userName || !buf)
        return ERROR_INVALID_PARAMETER;
    if (!ValidName(userName))
        return NERR_UserNotFound;
    std::lock_guard<std::recursive_mutex> g(g_lock);
    EnsureBuiltIns();
    std::string name = Narrow(userName);
    Key k;
    if (Open(UserPath(name), k) != ERROR_SUCCESS)
        return NERR_UserNotFound;

    // As on Windows, membership of Administrators makes the level admin.
    DWORD priv = GetDword(k.Get(), "Priv", USER_PRIV_USER);
    // A Priv value that is missing or not a DWORD reads as USER_PRIV_USER before the membership
    // check.
    if (IsMember(kAdministratorsGroup, name))
        priv = USER_PRIV_ADMIN;
    const DWORD now = static_cast<DWORD>(std::time(nullptr));
    // A missing PasswordLastSet falls back to now and gives age 0, as does a stored time later
    // than now; set 1000 and now 1600 give age 600.
    const DWORD set = GetDword(k.Get(), "PasswordLastSet", now);
    const DWORD age = now >= set ? now - set : 0;

    size_t fixed = level == 0 ? sizeof(USER_INFO_0) : level == 1 ? sizeof(USER_INFO_1) : sizeof(USER_INFO_2);
    Packer p(fixed);
    // Text(i) below uses these positions; the name is the caller's spelling, and position 4 is one
    // empty text shared by four USER_INFO_2 fields.
    p.Add(userName); // 0 name
    p.Add(Widen(GetString(k.Get(), "HomeDir").c_str())); // 1
    p.Add(Widen(GetString(k.Get(), "Comment").c_str())); // 2
    p.Add(Widen(GetString(k.Get(), "ScriptPath").c_str())); // 3
    p.Add(L""); // 4 empty texts
    p.Add(Widen(("\\\\" + ComputerName()).c_str())); // 5 logon server
    // Fields not set below, such as the logon times, counts and logon hours, stay zero or null
    // from calloc.
    BYTE* block = p.Allocate();
    if (!block)
        return ERROR_NOT_ENOUGH_MEMORY;
    if (level == 0) {
        reinterpret_cast<USER_INFO_0*>(block)->usri0_name = p.Text(0);
    } else if (level == 1) {
        auto* u = reinterpret_cast<USER_INFO_1*>(block);
        u->usri1_name = p.Text(0);
        // The password is never returned, only its age.
        u->usri1_password = nullptr;
        u->usri1_password_age = age;
        u->usri1_priv = priv;
        u->usri1_home_dir = p.Text(1);
        u->usri1_comment = p.Text(2);
        u->usri1_flags = GetDword(k.Get(), "Flags", UF_SCRIPT);
        u->usri1_script_path = p.Text(3);
    } else {
        auto* u = reinterpret_cast<USER_INFO_2*>(block);
        u->usri2_name = p.Text(0);
        u->usri2_password = nullptr;
        u->usri2_password_age = age;
        u->usri2_priv = priv;
        u->usri2_home_dir = p.Text(1);
        u->usri2_comment = p.Text(2);
        u->usri2_flags = GetDword(k.Get(), "Flags", UF_SCRIPT);
        u->usri2_script_path = p.Text(3);
        u->usri2_full_name = p.Text(4);
        u->usri2_usr_comment = p.Text(4);
        u->usri2_parms = p.Text(4);
        u->usri2_workstations = p.Text(4);
        u->usri2_acct_expires = TIMEQ_FOREVER;
        u->usri2_max_storage = USER_MAXSTORAGE_UNLIMITED;
        u->usri2_logon_server = p.Text(5);
    }
    *buf = block;
    return NERR_Success;
}

// Every block NetUserGetInfo hands out is one calloc allocation, so one free releases it.
NET_API_STATUS NetApiBufferFree(LPVOID buffer)
{
    std::free(buffer);
    return NERR_Success;
}
