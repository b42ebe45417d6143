/*
 * Tests the local account store behind the Net* group and user calls and the ZarnAccounts helpers,
 * in a PrefixTest fixture. Helper methods build the Win32 info structures from wide-string copies
 * and return the raw status codes. Results are then read back through ZarnAccounts queries,
 * Net*GetInfo, or the registry and files under ZarnPrefix::Root(). The cases cover
 * case-insensitive names, one shared name space for users and groups, length and character limits,
 * server names, salted password hashes, info levels, membership rules, and a process rights check
 * that depends on a uid override.
 */
#include <string>
#include <vector>

#include "AccountsTestSeam.h"
#include "LmAccess.h"
#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnAccounts.h"
#include "ZarnPrefix.h"

using ZarnAccounts::Narrow;
using ZarnAccounts::Widen;

namespace {

class AccountsTest : public PrefixTest {
protected:
    // The uid override is cleared before the base teardown, so a test that sets it can't affect
    // later tests.
    void TearDown() override
    {
        ZarnAccounts::SetEffectiveUidForTesting(std::nullopt);
        PrefixTest::TearDown();
    }

    // LOCALGROUP_INFO_1 holds non-const wide pointers, so the name and comment are copied into
    // local strings whose data() is writable and lives until the call returns.
    static NET_API_STATUS AddGroup(const std::wstring& name, const std::wstring& comment = L"",
                                   LPCWSTR server = nullptr)
    {
        std::wstring n = name, c = comment;
        LOCALGROUP_INFO_1 info{n.data(), c.data()};
        return NetLocalGroupAdd(server, 1, reinterpret_cast<LPBYTE>(&info), nullptr);
    }

    // Fills level 1 with a fixed home directory, a fixed comment and UF_DONT_EXPIRE_PASSWD. A
    // non-null parmErr receives the number of the field that was refused.
    static NET_API_STATUS AddUser(const std::wstring& name, const std::wstring& password = L"pw",
                                  DWORD priv = USER_PRIV_USER, LPCWSTR server = nullptr, DWORD* parmErr = nullptr)
    {
        std::wstring n = name, p = password, home = L"C:\\Users\\x", comment = L"a comment";
        USER_INFO_1 info{};
        info.usri1_name = n.data();
        info.usri1_password = p.data();
        info.usri1_priv = priv;
        info.usri1_home_dir = home.data();
        info.usri1_comment = comment.data();
        info.usri1_flags = UF_DONT_EXPIRE_PASSWD;
        return NetUserAdd(server, 1, reinterpret_cast<LPBYTE>(&info), parmErr);
    }

    static NET_API_STATUS AddMembers(const std::wstring& group, const std::vector<std::wstring>& names,
                                     LPCWSTR server = nullptr)
    {
        // The entries point into copies, which isn't resized after they are taken, so each pointer
        // stays valid and writable through the call.
        std::vector<std::wstring> copies = names;
        std::vector<LOCALGROUP_MEMBERS_INFO_3> entries;
        for (auto& c : copies)
            entries.push_back({c.data()});
        return NetLocalGroupAddMembers(server, group.c_str(), 3, reinterpret_cast<LPBYTE>(entries.data()),
                                       static_cast<DWORD>(entries.size()));
    }

    static std::wstring Qualified(const char* user)
    {
        return Widen((ZarnAccounts::ComputerName() + "\\" + user).c_str());
    }
};

// The second add differs only in case and is refused, and lookups also ignore case. After one
// delete the group is gone, so a second delete reports NERR_GroupNotFound.
TEST_F(AccountsTest, GroupsAreAddedOnceAndRemovedOnce)
{
    EXPECT_EQ(AddGroup(L"Zarn Admin", L"All rights granted for Zarn."), NERR_Success);
    EXPECT_EQ(AddGroup(L"zarn ADMIN", L"other"), static_cast<DWORD>(ERROR_ALIAS_EXISTS));

    EXPECT_EQ(ZarnAccounts::GroupComment("ZARN admin"), "All rights granted for Zarn.");

    EXPECT_EQ(NetLocalGroupDel(nullptr, L"Zarn Admin"), NERR_Success);
    EXPECT_EQ(NetLocalGroupDel(nullptr, L"Zarn Admin"), static_cast<DWORD>(NERR_GroupNotFound));
    EXPECT_EQ(ZarnAccounts::GroupComment("Zarn Admin"), std::nullopt);
}

// Built-in groups already exist, so an add is refused, and deleting them gives
// ERROR_SPECIAL_ACCOUNT.
TEST_F(AccountsTest, BuiltInGroupsExistAndStay)
{
    EXPECT_EQ(AddGroup(L"administrators"), static_cast<DWORD>(ERROR_ALIAS_EXISTS));
    EXPECT_NE(ZarnAccounts::GroupComment("Administrators"), std::nullopt);
    EXPECT_EQ(NetLocalGroupDel(nullptr, L"Administrators"), static_cast<DWORD>(ERROR_SPECIAL_ACCOUNT));
    EXPECT_EQ(NetLocalGroupDel(nullptr, L"Users"), static_cast<DWORD>(ERROR_SPECIAL_ACCOUNT));
}

// A user can't take a group's name or the reverse, whatever the case, and each refusal names the
// kind that already holds the name.
TEST_F(AccountsTest, UsersAndGroupsShareOneNameSpace)
{
    ASSERT_EQ(AddGroup(L"Operators"), NERR_Success);
    ASSERT_EQ(AddUser(L"ZarnUser"), NERR_Success);
    EXPECT_EQ(AddUser(L"operators"), static_cast<DWORD>(NERR_GroupExists));
    EXPECT_EQ(AddGroup(L"zarnuser"), static_cast<DWORD>(NERR_UserExists));
    EXPECT_EQ(AddUser(L"ZARNUSER"), static_cast<DWORD>(NERR_UserExists));
}

TEST_F(AccountsTest, BadAndOverlongTextsAreRefused)
{
    struct Case {
        std::wstring name;
        DWORD group, user;
    } cases[] = {
        {std::wstring(255, L'g'), NERR_Success, NERR_GroupExists},
        {std::wstring(256, L'g'), ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {L"", ERROR_INVALID_ACCOUNT_NAME, ERROR_INVALID_ACCOUNT_NAME},
        {L"a\\b", ERROR_INVALID_ACCOUNT_NAME, ERROR_INVALID_ACCOUNT_NAME},
        {L"a/b", ERROR_INVALID_ACCOUNT_NAME, ERROR_INVALID_ACCOUNT_NAME},
        {L"..", ERROR_INVALID_ACCOUNT_NAME, ERROR_INVALID_ACCOUNT_NAME},
        {L"tab\there", ERROR_INVALID_ACCOUNT_NAME, ERROR_INVALID_ACCOUNT_NAME},
        {L"a*b", ERROR_INVALID_ACCOUNT_NAME, ERROR_INVALID_ACCOUNT_NAME},
    };
    // Each row adds the group first and then the user. That is why the 255-character row's user
    // add reports NERR_GroupExists: its group was just created. A length of 256 is refused as a
    // parameter error, and the other rows as invalid names.
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name.c_str()));
        EXPECT_EQ(AddGroup(c.name), c.group);
        EXPECT_EQ(AddUser(c.name), c.user);
    }

    DWORD parmErr = 0;
    // A 257-character password is refused, and parmErr names the password field.
    EXPECT_EQ(AddUser(L"u", std::wstring(257, L'p'), USER_PRIV_USER, nullptr, &parmErr),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(parmErr, USER_PASSWORD_PARMNUM);
    // A privilege value outside the accepted ones is refused, and parmErr names the privilege
    // field.
    EXPECT_EQ(AddUser(L"u", L"pw", 7, nullptr, &parmErr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(parmErr, USER_PRIV_PARMNUM);
    EXPECT_EQ(AddGroup(L"g", std::wstring(256, L'c')), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A null info buffer is a parameter error, and level 2 isn't accepted for adding groups.
    EXPECT_EQ(NetLocalGroupAdd(nullptr, 1, nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(NetUserAdd(nullptr, 1, nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    LOCALGROUP_INFO_1 info{};
    EXPECT_EQ(NetLocalGroupAdd(nullptr, 2, reinterpret_cast<LPBYTE>(&info), nullptr),
              static_cast<DWORD>(ERROR_INVALID_LEVEL));
    // Nothing of the refused calls was kept.
    EXPECT_EQ(NetUserDel(nullptr, L"u"), static_cast<DWORD>(NERR_UserNotFound));
    EXPECT_EQ(NetLocalGroupDel(nullptr, L"g"), static_cast<DWORD>(NERR_GroupNotFound));
}

TEST_F(AccountsTest, OnlyThisMachineIsServed)
{
    // The local name is accepted with or without a leading double backslash and in lower case. An
    // empty string and null also mean this machine.
    std::wstring self = Widen(ZarnAccounts::ComputerName().c_str());
    std::wstring lower = Widen(ZarnAccounts::ComputerName().c_str());
    for (auto& c : lower)
        c = towlower(c);
    for (const std::wstring& s : {L"\\\\" + self, L"\\\\" + lower, lower, std::wstring()})
        EXPECT_TRUE(ZarnAccounts::IsLocalServer(s.c_str())) << Narrow(s.c_str());
    EXPECT_TRUE(ZarnAccounts::IsLocalServer(nullptr));

    // Every entry point refuses another machine's name with NERR_InvalidComputer before doing
    // anything.
    const wchar_t* other = L"\\\\SOME-OTHER-BOX";
    const DWORD bad = NERR_InvalidComputer;
    EXPECT_EQ(AddGroup(L"G", L"", other), bad);
    EXPECT_EQ(AddUser(L"U", L"pw", USER_PRIV_USER, other), bad);
    EXPECT_EQ(NetLocalGroupDel(other, L"G"), bad);
    EXPECT_EQ(NetUserDel(other, L"U"), bad);
    EXPECT_EQ(AddMembers(L"Users", {L"U"}, other), bad);
    LPBYTE buf = nullptr;
    EXPECT_EQ(NetUserGetInfo(other, L"U", 2, &buf), bad);

    std::wstring prefixed = L"\\\\" + lower;
    // This add succeeds, which also shows that the refused add of "G" left nothing behind.
    EXPECT_EQ(AddGroup(L"G", L"", prefixed.c_str()), NERR_Success);
}

TEST_F(AccountsTest, PasswordsAreKeptOnlyAsSaltedHashes)
{
    const std::wstring password = L"Secret-Passw0rd-Marker";
    ASSERT_EQ(AddUser(L"alice", password), NERR_Success);
    ASSERT_EQ(AddUser(L"bob", password), NERR_Success);
    // The check is case-sensitive, and an unknown user fails instead of matching.
    EXPECT_TRUE(ZarnAccounts::CheckPassword("alice", "Secret-Passw0rd-Marker"));
    EXPECT_FALSE(ZarnAccounts::CheckPassword("alice", "secret-passw0rd-marker"));
    EXPECT_FALSE(ZarnAccounts::CheckPassword("carol", "Secret-Passw0rd-Marker"));

    // Reads the PasswordHash value of the user's subkey under kUsersKey. The zeroed buffer and the
    // size one below its length leave a NUL at the end for the std::string copy.
    auto hashOf = [](const char* user) {
        HKEY key = nullptr;
        std::string path = std::string(ZarnAccounts::kUsersKey) + "\\" + user;
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        char data[512] = {};
        DWORD size = sizeof data - 1, type = 0;
        RegQueryValueEx(key, "PasswordHash", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return std::string(data);
    };
    std::string a = hashOf("alice"), b = hashOf("bob");
    // Two users with the same password get different stored values, which shows a salt is used,
    // and the clear text never appears in the value.
    EXPECT_EQ(a.substr(0, 1), "$");
    EXPECT_NE(a, b); // salted
    EXPECT_EQ(a.find("Secret"), std::string::npos);

    // The clear text is nowhere in the prefix's files.
    for (const char* file : {"/registry.db", "/registry.db-wal"}) {
        std::string content = ztest::ReadFile(ZarnPrefix::Root() + file);
        EXPECT_EQ(content.find("Secret-Passw0rd-Marker"), std::string::npos) << file;
    }

    // The info levels never give the password back.
    LPBYTE buf = nullptr;
    // Level 1 returns a null password field.
    ASSERT_EQ(NetUserGetInfo(nullptr, L"alice", 1, &buf), NERR_Success);
    EXPECT_EQ(reinterpret_cast<USER_INFO_1*>(buf)->usri1_password, nullptr);
    NetApiBufferFree(buf);
}

// Level 2 finds the user ignoring case and reports the stored fields. The flags include UF_SCRIPT
// as well, although AddUser set only UF_DONT_EXPIRE_PASSWD.
TEST_F(AccountsTest, UserInfoReportsTheStoredAccount)
{
    ASSERT_EQ(AddUser(L"ZarnUser", L"pw", USER_PRIV_USER), NERR_Success);
    LPBYTE buf = nullptr;
    ASSERT_EQ(NetUserGetInfo(nullptr, L"zarnuser", 2, &buf), NERR_Success);
    auto* u = reinterpret_cast<USER_INFO_2*>(buf);
    EXPECT_EQ(u->usri2_priv, USER_PRIV_USER);
    EXPECT_EQ(Narrow(u->usri2_home_dir), "C:\\Users\\x");
    EXPECT_EQ(Narrow(u->usri2_comment), "a comment");
    EXPECT_EQ(u->usri2_flags & (UF_DONT_EXPIRE_PASSWD | UF_SCRIPT), UF_DONT_EXPIRE_PASSWD | UF_SCRIPT);
    EXPECT_EQ(u->usri2_password, nullptr);
    NetApiBufferFree(buf);

    ASSERT_EQ(AddUser(L"root-like", L"pw", USER_PRIV_ADMIN), NERR_Success);
    ASSERT_EQ(NetUserGetInfo(nullptr, L"root-like", 2, &buf), NERR_Success);
    EXPECT_EQ(reinterpret_cast<USER_INFO_2*>(buf)->usri2_priv, USER_PRIV_ADMIN);
    NetApiBufferFree(buf);

    // Membership of Administrators makes the level admin.
    ASSERT_EQ(AddMembers(L"Administrators", {L"ZarnUser"}), NERR_Success);
    ASSERT_EQ(NetUserGetInfo(nullptr, L"ZarnUser", 2, &buf), NERR_Success);
    EXPECT_EQ(reinterpret_cast<USER_INFO_2*>(buf)->usri2_priv, USER_PRIV_ADMIN);
    NetApiBufferFree(buf);

    // An unknown user leaves buf null, and level 3 isn't accepted.
    EXPECT_EQ(NetUserGetInfo(nullptr, L"nobody", 2, &buf), static_cast<DWORD>(NERR_UserNotFound));
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(NetUserGetInfo(nullptr, L"ZarnUser", 3, &buf), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(AccountsTest, MembershipsNeedAnExistingLocalAccount)
{
    ASSERT_EQ(AddGroup(L"Zarn User"), NERR_Success);
    ASSERT_EQ(AddUser(L"alice"), NERR_Success);
    ASSERT_EQ(AddUser(L"bob"), NERR_Success);

    struct Case {
        std::vector<std::wstring> members;
        DWORD status;
    } cases[] = {
        {{L"nobody"}, ERROR_NO_SUCH_MEMBER},
        {{L"OTHERDOMAIN\\alice"}, ERROR_NO_SUCH_MEMBER},
        {{L""}, ERROR_NO_SUCH_MEMBER},
        {{L"Users"}, ERROR_INVALID_MEMBER},
        {{Qualified("alice"), L"nobody"}, ERROR_NO_SUCH_MEMBER}, // all or nothing
        {{Qualified("alice"), L"ALICE"}, ERROR_MEMBER_IN_ALIAS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddMembers(L"Zarn User", c.members), c.status);
        EXPECT_TRUE(ZarnAccounts::GroupMembers("Zarn User").empty());
    }

    EXPECT_EQ(AddMembers(L"Zarn User", {Qualified("alice"), L"bob"}), NERR_Success);
    EXPECT_EQ(ZarnAccounts::GroupMembers("Zarn User").size(), 2u);
    // Adding an existing member again under another case is refused, and an unknown group gives
    // NERR_GroupNotFound.
    EXPECT_EQ(AddMembers(L"zarn user", {L"Alice"}), static_cast<DWORD>(ERROR_MEMBER_IN_ALIAS));
    EXPECT_EQ(AddMembers(L"No Such Group", {L"alice"}), static_cast<DWORD>(NERR_GroupNotFound));

    // A removed account leaves its groups; a new one of that name starts without them.
    EXPECT_EQ(NetUserDel(nullptr, L"alice"), NERR_Success);
    // Deleting alice removes her memberships, and members are reported as "COMPUTER\bob". Creating
    // alice again doesn't restore her membership.
    EXPECT_EQ(ZarnAccounts::GroupMembers("Zarn User"),
              std::vector<std::string>{ZarnAccounts::ComputerName() + "\\bob"});
    ASSERT_EQ(AddUser(L"alice"), NERR_Success);
    EXPECT_EQ(ZarnAccounts::GroupMembers("Zarn User").size(), 1u);
}

TEST_F(AccountsTest, ProcessRightsComeFromRootOrAdministrators)
{
    ASSERT_EQ(AddUser(L"operator", L"pw", USER_PRIV_ADMIN), NERR_Success);
    // A uid of 0 grants admin rights whatever name is passed.
    ZarnAccounts::SetEffectiveUidForTesting(0);
    EXPECT_TRUE(ZarnAccounts::ProcessIsAdministrator("anyone"));

    ZarnAccounts::SetEffectiveUidForTesting(1000);
    // A stored privilege level of an account of that name gives no rights.
    EXPECT_FALSE(ZarnAccounts::ProcessIsAdministrator("operator"));
    EXPECT_FALSE(ZarnAccounts::ProcessIsAdministrator("nobody"));
    EXPECT_FALSE(ZarnAccounts::ProcessIsAdministrator(""));
    // With any other uid, only membership of Administrators counts, and the name is matched
    // ignoring case.
    ASSERT_EQ(AddMembers(L"Administrators", {L"operator"}), NERR_Success);
    EXPECT_TRUE(ZarnAccounts::ProcessIsAdministrator("OPERATOR"));
}

// Valid UTF-8 converts and converts back unchanged. Any byte that isn't part of a valid sequence,
// including an overlong pair, becomes one wide character with the same value, and null gives an
// empty string.
TEST(AccountsText, WidenAndNarrowKeepUtf8AndTakeOtherBytesAsLatin1)
{
    EXPECT_EQ(Widen("Z\xC3\xA4rn"), std::wstring(L"Z\u00E4rn"));
    EXPECT_EQ(Narrow(Widen("Z\xC3\xA4rn \xE2\x82\xAC").c_str()), "Z\xC3\xA4rn \xE2\x82\xAC");
    EXPECT_EQ(Widen("\xE4x"), std::wstring(L"\u00E4x"));
    EXPECT_EQ(Widen("\xC0\xAF"), std::wstring(L"\u00C0\u00AF")); // overlong form is not decoded
    EXPECT_EQ(Widen(nullptr), std::wstring());
}

} // namespace
