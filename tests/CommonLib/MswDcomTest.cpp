/*
 * Tests administrator checks, the DCOM firewall commands and EnableDcom from MswNet, inside the
 * PrefixTest environment with its own accounts, registry and UI record. IsUserAdministrator
 * accepts an account with admin privilege or one in the Administrators group. When the last
 * argument is true, a failed lookup also leaves a message in the UI. IsCurrentUserAdministrator
 * uses the effective uid set through ZarnAccounts; TearDown clears that override so later tests
 * see the process's own uid. EnableDcom writes the Ole registry values and firewall rules, and
 * running it twice leaves the same state.
 */
#include <string>
#include <utility>
#include <vector>

#include "AccountsTestSeam.h"
#include "LmAccess.h"
#include "MswDcom.h"
#include "MswNet.h"
#include "MswNetAccounts.h"
#include "MswRegistry.h"
#include "MswString.h"
#include "TestPrefix.h"
#include "TestRegistry.h"
#include "WinReg.h"
#include "ZarnAccounts.h"

namespace {

using Rules_t = std::vector<std::pair<std::string, std::string>>;

class MswDcomTest : public PrefixTest {
protected:
    // The firewall rules of the standard profile: value name and text.
    static Rules_t Rules(const char* list) { return ztest::FirewallRules("StandardProfile", list); }

    void TearDown() override
    {
        ZarnAccounts::SetEffectiveUidForTesting(std::nullopt);
        PrefixTest::TearDown();
    }
    static CString Me() { return MswNet::GetUserName(false); }
    // Builds the exact UI text expected for a failed lookup. The error line comes from
    // FormatSystemError, so the test does not hard-code the system's wording.
    static CString AdminMessage(const CString& server, const CString& user, DWORD code)
    {
        return MswString::Format(
            "Could not determine if user is an administrator:\n\nServer:\t'%s'\nName:\t'%s'\nError:\t%s",
            server.GetString(), user.GetString(), MswString::FormatSystemError(code).GetString());
    }
};

TEST_F(MswDcomTest, IsUserAdministratorReadsTheAccount)
{
    ASSERT_EQ(MswNet::AddUser("", "boss", "pw", "", false, UF_SCRIPT, USER_PRIV_ADMIN, ""), 0u);
    ASSERT_EQ(MswNet::AddUser("", "clerk", "pw", "", false, UF_SCRIPT, USER_PRIV_USER, ""), 0u);
    // The last argument only decides whether a failure is reported; both users here exist, so no
    // text appears.
    EXPECT_TRUE(MswNet::IsUserAdministrator("", "boss", true));
    EXPECT_FALSE(MswNet::IsUserAdministrator("", "clerk", true));
    EXPECT_TRUE(Ui().Texts().empty());
    // Joining Administrators makes a user-level account count as an administrator.
    ASSERT_EQ(MswNet::AddUserToLocalGroup("", "clerk", "Administrators", false), 0u);
    EXPECT_TRUE(MswNet::IsUserAdministrator("", "clerk", true));

    EXPECT_FALSE(MswNet::IsUserAdministrator("", "ghost", false));
    EXPECT_TRUE(Ui().Texts().empty());
    // A remote server appears with a leading double backslash in the message, while the local
    // empty name stays empty. Each failure adds one text, in call order.
    EXPECT_FALSE(MswNet::IsUserAdministrator("OTHERBOX", "boss", true));
    EXPECT_FALSE(MswNet::IsUserAdministrator("", "ghost", true));
    auto texts = Ui().Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], AdminMessage("\\\\OTHERBOX", "boss", 2351));
    EXPECT_EQ(texts[1], AdminMessage("", "ghost", 2221));
}

TEST_F(MswDcomTest, CurrentUserTestAsksForTheProcesssRights)
{
    // A non-zero uid with no matching account is not an administrator; the message appears only
    // when reporting is asked for.
    ZarnAccounts::SetEffectiveUidForTesting(1000);
    // No account: not an administrator, and the failed look-up is shown.
    EXPECT_FALSE(MswNet::IsCurrentUserAdministrator("", false));
    EXPECT_TRUE(Ui().Texts().empty());
    EXPECT_FALSE(MswNet::IsCurrentUserAdministrator("", true));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_EQ(Ui().Texts()[0], AdminMessage("", Me(), 2221));
    Ui().Clear();

    // An account of the same name with a stored admin level gives no rights.
    ASSERT_EQ(MswNet::AddUser("", Me(), "pw", "", false, UF_SCRIPT, USER_PRIV_ADMIN, ""), 0u);
    EXPECT_FALSE(MswNet::IsCurrentUserAdministrator("", true));
    EXPECT_TRUE(Ui().Texts().empty());

    // Membership of Administrators does.
    ASSERT_EQ(MswNet::AddUserToLocalGroup("", Me(), "Administrators", false), 0u);
    EXPECT_TRUE(MswNet::IsCurrentUserAdministrator("", true));
    // Passing the host's own name works the same as the empty local name.
    EXPECT_TRUE(MswNet::IsCurrentUserAdministrator(MswNet::GetHostName(false), true));

    // Another machine cannot be asked.
    EXPECT_FALSE(MswNet::IsCurrentUserAdministrator("OTHERBOX", true));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_EQ(Ui().Texts()[0], AdminMessage("\\\\OTHERBOX", Me(), 2351));
}

TEST_F(MswDcomTest, RootIsAnAdministratorWithoutAnAccount)
{
    // Uid 0 counts as an administrator with no account, and no message is shown.
    ZarnAccounts::SetEffectiveUidForTesting(0);
    EXPECT_TRUE(MswNet::IsCurrentUserAdministrator("", true));
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(MswDcomTest, FirewallCommandsQuoteTheProgramAndRefuseAQuoteInTheFolder)
{
    CStringArray commands;
    // The program path is the folder plus ZarnMorlService.exe, in quotes; the port rule does not
    // depend on the folder.
    MswNet::Internal::DcomFirewallCommands("C:\\Program Files\\Zarn\\Bin", commands);
    ASSERT_EQ(commands.GetSize(), 2);
    EXPECT_STREQ(commands[0],
                 "netsh firewall add allowedprogram \"C:\\Program Files\\Zarn\\Bin\\ZarnMorlService.exe\" "
                 "\"Zarn MORL Service\" ENABLE");
    EXPECT_STREQ(commands[1], "netsh firewall add portopening TCP 135 DCOM");

    // A folder containing a double quote drops the program rule entirely, because the quote would
    // close the quoted argument. Only the port rule is kept.
    MswNet::Internal::DcomFirewallCommands("C:\\x\" \"y", commands);
    ASSERT_EQ(commands.GetSize(), 1);
    EXPECT_STREQ(commands[0], "netsh firewall add portopening TCP 135 DCOM");
}

TEST_F(MswDcomTest, EnableDcomLeavesTheOleValuesAndTwoFirewallRules)
{
    const CString folder = "C:\\Program Files\\Zarn\\Bin";
    // The second run must leave exactly one rule of each kind and the same Ole values, not
    // duplicates.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(MswNet::EnableDcom(folder));

        CString text;
        DWORD value = 0;
        EXPECT_TRUE(MswRegistry::GetString(text, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Ole\\EnableDCOM"));
        EXPECT_STREQ(text, "Y");
        EXPECT_TRUE(MswRegistry::GetString(text, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Ole\\EnableRemoteConnect"));
        EXPECT_STREQ(text, "Y");
        EXPECT_TRUE(MswRegistry::GetDword(
            value, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Ole\\ActivationFailureLoggingLevel"));
        EXPECT_EQ(value, 1u);
        EXPECT_TRUE(
            MswRegistry::GetDword(value, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Ole\\CallFailureLoggingLevel"));
        EXPECT_EQ(value, 1u);

        const std::string program = std::string(folder) + "\\ZarnMorlService.exe";
        // The program rule is named by the full path, and its text adds :*:Enabled: and the
        // service name.
        EXPECT_EQ(Rules("AuthorizedApplications"), (Rules_t{{program, program + ":*:Enabled:Zarn MORL Service"}}));
        EXPECT_EQ(Rules("GloballyOpenPorts"), (Rules_t{{"135:TCP", "135:TCP:*:Enabled:DCOM"}}));
    }
}

} // namespace
