/*
 * Exercises the MswNet calls for local groups, users and group membership, all working on the
 * accounts kept under the test prefix that PrefixTest sets up. Each call takes a server text:
 * empty, or this machine's name in any letter case, means the local store, and any other name is
 * refused with an error. The final bool on each call decides whether a failure is also shown as a
 * message, which the fixture's Ui() records as text, caption and type. The tests check that
 * repeated adds and deletes count as done and that over-long texts are refused before anything is
 * written. They also check that the host's own passwd, group and shadow files stay unchanged.
 */
#include <sys/stat.h>

#include <string>

#include "LmAccess.h"
#include "MswNet.h"
#include "MswNetAccounts.h"
#include "MswString.h"
#include "AccountsTestSeam.h"
#include "TestPrefix.h"
#include "ZarnAccounts.h"

namespace {

class MswNetAccountsTest : public PrefixTest {
protected:
    // GetHostName(true) gives the name in upper case (see the HostAddress test in MswNetTest), so
    // the expected messages name this server that way.
    static CString Self() { return MswNet::GetHostName(true); }
    // The system's text for an error code, in the same form the account calls put after "Error:"
    // in their messages.
    static CString Err(DWORD code) { return MswString::FormatSystemError(code); }
};

TEST_F(MswNetAccountsTest, DoneAlreadyCountsAsSuccessWithoutAMessage)
{
    // Messages are on (true) for every call here, so the empty record at the end proves that
    // neither the repeated add nor the repeated delete was treated as a failure.
    EXPECT_EQ(MswNet::AddLocalGroup("", "Zarn Admin", "All rights granted for Zarn.", true), 0u);
    EXPECT_EQ(MswNet::AddLocalGroup("", "Zarn Admin", "All rights granted for Zarn.", true), 0u);
    EXPECT_EQ(MswNet::DeleteLocalGroup("", "Zarn Admin", true), 0u);
    EXPECT_EQ(MswNet::DeleteLocalGroup("", "Zarn Admin", true), 0u);

    EXPECT_EQ(MswNet::AddUser("", "ZarnUser", "pw", "c", true, UF_SCRIPT, USER_PRIV_USER, ""), 0u);
    EXPECT_EQ(MswNet::AddUser("", "ZarnUser", "other", "c", true, UF_SCRIPT, USER_PRIV_USER, ""), 0u);
    // The second add changed nothing: the first password still holds.
    EXPECT_TRUE(ZarnAccounts::CheckPassword("ZarnUser", "pw"));
    EXPECT_EQ(MswNet::DeleteUser("", "ZarnUser", true), 0u);
    EXPECT_EQ(MswNet::DeleteUser("", "ZarnUser", true), 0u);
    // Four group calls and four user calls, half of them repeats, and not one message was shown.
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(MswNetAccountsTest, ThisMachineByNameIsServedInAnyCase)
{
    // A lower-cased copy of the name, so the group and membership calls use a spelling that
    // differs from the upper-case name that AddUser gets.
    CString lower = Self();
    lower.MakeLower();
    EXPECT_EQ(MswNet::AddLocalGroup(lower, "G", "", true), 0u);
    EXPECT_EQ(MswNet::AddUser(Self(), "u", "pw", "", true, UF_SCRIPT, USER_PRIV_USER, ""), 0u);
    EXPECT_EQ(MswNet::AddUserToLocalGroup(lower, "u", "G", true), 0u);
    // All three calls were treated as local even though the server text differed in case, so none
    // failed and none showed a message.
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(MswNetAccountsTest, MembershipOfAMissingAccountOrTwiceIsAFailure)
{
    // Messages are off for the setup adds, so only the membership calls below can add records.
    ASSERT_EQ(MswNet::AddLocalGroup("", "Zarn User", "", false), 0u);
    // ghost was never added, so the membership fails with ERROR_NO_SUCH_MEMBER and one message is
    // recorded.
    EXPECT_EQ(MswNet::AddUserToLocalGroup("", "ghost", "Zarn User", true), static_cast<DWORD>(ERROR_NO_SUCH_MEMBER));
    ASSERT_EQ(MswNet::AddUser("", "alice", "pw", "", false, UF_SCRIPT, USER_PRIV_USER, ""), 0u);
    EXPECT_EQ(MswNet::AddUserToLocalGroup("", "alice", "Zarn User", true), 0u);
    // Unlike a repeated group or user add, a repeated membership is not counted as done:
    // ERROR_MEMBER_IN_ALIAS comes back and a second message is recorded.
    EXPECT_EQ(MswNet::AddUserToLocalGroup("", "alice", "Zarn User", true), static_cast<DWORD>(ERROR_MEMBER_IN_ALIAS));

    auto texts = Ui().Texts();
    // Two records, one for each failed membership call; the successful call and the adds with
    // messages off recorded nothing.
    ASSERT_EQ(texts.size(), 2u);
    // The member is named with the computer, and the call goes to it.
    EXPECT_EQ(texts[0],
              MswString::Format("Unable to add user to group:\n\nServer:\t\t'\\\\%s'\nUser Name:\t'ghost'\n"
                                "Group Name:\t'Zarn User'\nError:\t\t%s",
                                Self().GetString(), Err(1387).GetString()));
    // 1378 is the code of the ERROR_MEMBER_IN_ALIAS that the second alice call returned, just as
    // 1387 above matches ERROR_NO_SUCH_MEMBER.
    EXPECT_EQ(texts[1],
              MswString::Format("Unable to add user to group:\n\nServer:\t\t'\\\\%s'\nUser Name:\t'alice'\n"
                                "Group Name:\t'Zarn User'\nError:\t\t%s",
                                Self().GetString(), Err(1378).GetString()));
    auto records = Ui().Records();
    EXPECT_STREQ(records[0].caption, "MswNet");
    // The type is compared for equality, so MB_SYSTEMMODAL must be the only flag set on the
    // message.
    EXPECT_EQ(records[0].type, MB_SYSTEMMODAL);
}

TEST_F(MswNetAccountsTest, AnotherServerIsRefusedAndNamedWithItsPrefix)
{
    // Any name other than empty or this machine counts as another server.
    const CString other = "FILESERVER9";
    // All five calls are expected to return this code, and each message ends with its text.
    const CString e = Err(2351);
    EXPECT_EQ(MswNet::AddLocalGroup(other, "Zarn Admin", "All rights", true), 2351u);
    EXPECT_EQ(MswNet::DeleteLocalGroup(other, "Zarn Admin", true), 2351u);
    EXPECT_EQ(MswNet::AddUser(other, "ZarnUser", "pw", "note", true, UF_SCRIPT, USER_PRIV_USER, ""), 2351u);
    EXPECT_EQ(MswNet::DeleteUser(other, "ZarnUser", true), 2351u);
    EXPECT_EQ(MswNet::AddUserToLocalGroup(other, "ZarnUser", "Zarn Admin", true), 2351u);

    auto texts = Ui().Texts();
    // One message for each refused call, in call order, because every call passed true.
    ASSERT_EQ(texts.size(), 5u);
    // The two add messages align with two tabs and carry the comment, while the remove messages
    // use single tabs and no comment, so each wording is checked on its own.
    EXPECT_EQ(texts[0],
              "Unable to add network group:\n\nServer:\t\t'\\\\FILESERVER9'\nName:\t\t'Zarn Admin'\n"
              "Comment:\t'All rights'\nError:\t\t"
                  + e);
    EXPECT_EQ(texts[1],
              "Unable to remove the user group:\n\nServer:\t'\\\\FILESERVER9'\nName:\t'Zarn Admin'\nError:\t" + e);
    EXPECT_EQ(texts[2],
              "Unable to add user:\n\nServer:\t\t'\\\\FILESERVER9'\nName:\t\t'ZarnUser'\nComment:\t'note'\n"
              "Error:\t\t"
                  + e);
    EXPECT_EQ(texts[3], "Unable to remove the user:\n\nServer:\t'\\\\FILESERVER9'\nName:\t'ZarnUser'\nError:\t" + e);
    EXPECT_EQ(texts[4],
              "Unable to add user to group:\n\nServer:\t\t'\\\\FILESERVER9'\nUser Name:\t'ZarnUser'\n"
              "Group Name:\t'Zarn Admin'\nError:\t\t"
                  + e);

    // Nothing reached this machine's store.
    EXPECT_EQ(MswNet::DeleteLocalGroup("", "Zarn Admin", false), 0u);
    // NetUserGetInfo with a null server asks the local store directly, without MswNet;
    // NERR_UserNotFound shows the refused AddUser created nothing.
    LPBYTE buf = nullptr;
    EXPECT_EQ(NetUserGetInfo(nullptr, L"ZarnUser", 0, &buf), static_cast<DWORD>(NERR_UserNotFound));
}

TEST_F(MswNetAccountsTest, TextsOverTheLimitsAreRefused)
{
    // The lengths sit on both sides of each limit: a 255-character group name is accepted, but 256
    // characters are refused.
    const CString n255('n', 255), n256('n', 256), n300('n', 300), n511('n', 511), n512('n', 512);
    // Every call runs while the array is being initialised, in order and with messages off; the
    // loop below only compares each result with the one expected, labelled by what. A
    // 258-character server fails the length check, but one of 257 passes it and is then refused as
    // another computer.
    struct Case {
        const char* what;
        NET_API_STATUS status;
        NET_API_STATUS expected;
    } cases[] = {
        {"group 256", MswNet::AddLocalGroup("", n256, "", false), ERROR_INVALID_PARAMETER},
        {"comment 256", MswNet::AddLocalGroup("", "G", n256, false), ERROR_INVALID_PARAMETER},
        {"server 258", MswNet::AddLocalGroup(CString('s', 258), "G", "", false), ERROR_INVALID_PARAMETER},
        {"server 257", MswNet::AddLocalGroup(CString('s', 257), "G", "", false), NERR_InvalidComputer},
        {"new user 512", MswNet::AddUser("", n512, "pw", "", false, UF_SCRIPT, USER_PRIV_USER, ""),
         ERROR_INVALID_PARAMETER},
        {"password 512", MswNet::AddUser("", "u", n512, "", false, UF_SCRIPT, USER_PRIV_USER, ""),
         ERROR_INVALID_PARAMETER},
        {"home 260", MswNet::AddUser("", "u", "pw", "", false, UF_SCRIPT, USER_PRIV_USER, CString('h', 260)),
         ERROR_INVALID_PARAMETER},
        // Within the call's limits but longer than an account name may be.
        {"new user 300", MswNet::AddUser("", n300, "pw", "", false, UF_SCRIPT, USER_PRIV_USER, ""),
         ERROR_INVALID_PARAMETER},
        {"delete user 256", MswNet::DeleteUser("", n256, false), ERROR_INVALID_PARAMETER},
        {"member group 512", MswNet::AddUserToLocalGroup("", "u", n512, false), ERROR_INVALID_PARAMETER},
        {"member 511", MswNet::AddUserToLocalGroup("", n511, "G", false), ERROR_INVALID_PARAMETER},
        {"group 255", MswNet::AddLocalGroup("", n255, "", false), NERR_Success},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    // With messages off, none of the refusals recorded anything.
    EXPECT_TRUE(Ui().Texts().empty());
    LPBYTE buf = nullptr;
    // u was the name in the refused password and home-folder adds; it must not exist afterwards.
    EXPECT_EQ(NetUserGetInfo(nullptr, L"u", 0, &buf), static_cast<DWORD>(NERR_UserNotFound));

    // The same over-long group name with messages on records exactly one message, and that message
    // holds the system text for 87, the code of ERROR_INVALID_PARAMETER.
    EXPECT_EQ(MswNet::AddLocalGroup("", n256, "", true), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_NE(Ui().Texts()[0].Find(Err(87)), -1);
}

TEST_F(MswNetAccountsTest, TheHostsOwnAccountsStayUntouched)
{
    auto snapshot = [] {
        // The three host files are joined into one text, so a single comparison catches a change
        // in any of them.
        return ztest::ReadFile("/etc/passwd") + ztest::ReadFile("/etc/group") + ztest::ReadFile("/etc/shadow");
    };
    const std::string before = snapshot();
    EXPECT_EQ(MswNet::AddLocalGroup("", "Zarn Host Check", "", false), 0u);
    EXPECT_EQ(MswNet::AddUser("", "zarnhostcheck", "pw", "", false, UF_SCRIPT, USER_PRIV_USER, ""), 0u);
    EXPECT_EQ(MswNet::AddUserToLocalGroup("", "zarnhostcheck", "Zarn Host Check", false), 0u);
    EXPECT_EQ(MswNet::DeleteUser("", "root", false), 0u); // not an account of the prefix: nothing to do
    // Equal text shows that the new group, the new user and the membership went only to the
    // prefix's store.
    EXPECT_EQ(snapshot(), before);
}

} // namespace
