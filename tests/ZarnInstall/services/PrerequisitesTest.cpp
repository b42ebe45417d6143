// The installation checks, the product's groups and the registry rights step.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "AccountsTestSeam.h"
#include "LmAccess.h"
#include "MsiHost.h"
#include "MswNet.h"
#include "MswNetAccounts.h"
#include "MswRegistry.h"
#include "RelayonClient.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"
#include "ZarnAccounts.h"
#include "ZarnInstallApp.h"
#include "ZarnInstallExports.h"

namespace {

// The refusal text that both CheckAdministrator and CheckMULTOSRequirements show. The tests
// compare it whole, so any change to the wording must be made here too.
const char kAdminText[] =
    "Error: You must have administrator privileges to install/uninstall Zarn.\nInstallation Failed.";
// The five groups that ZarnUserGroupsAdd creates, in the order it creates them.
// AGroupThatCannotBeAdded relies on this order: a failure at the second name leaves only the first
// group in place.
const char* const kGroupNames[] = {"Zarn Admin", "Zarn Power User", "Zarn User", "Zarn Multos Power User",
                                   "Zarn Multos User"};

// Each test runs in a fresh prefix from PrefixTest and holds an MSI session handle in h, which the
// export calls take.
class PrerequisitesTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // The exports are only usable once ZarnInstall has started, so a failure here ends the
        // test before h is opened.
        ASSERT_TRUE(EnsureZarnInstallStarted());
        h = ZMsi::OpenSession();
    }
    void TearDown() override
    {
        // Puts the uid seam back to the real user and drops KELDOR_ROOT, so the next test runs as
        // root with the default database root.
        ZarnAccounts::SetEffectiveUidForTesting(std::nullopt);
        unsetenv("KELDOR_ROOT");
        ZMsi::CloseSession(h);
        PrefixTest::TearDown();
    }
    // Reads an MSI property into a 300-byte buffer, passing its size as the capacity, so values of
    // up to 299 characters come back whole.
    CString Property(const char* name)
    {
        char buf[300] = {};
        DWORD size = sizeof buf;
        MsiGetPropertyA(h, name, buf, &size);
        return buf;
    }
    // A Relayon of an earlier test may still be ending; its port is fixed.
    static bool RelayonPortFree()
    {
        // Polls up to 100 times at 100 ms apart, so it waits at most about ten seconds for the
        // fixed port to be released.
        for (int i = 0; i < 100; ++i) {
            if (!MswRelayon::IsCommunicatorRunning("127.0.0.1"))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    MSIHANDLE h = 0;
};

TEST_F(PrerequisitesTest, AdministratorCheckTable)
{
    // Root, or an administrator: allowed, no box.
    EXPECT_EQ(1u, CheckAdministrator(h));
    // As root, both checks pass and neither shows a box, which the empty record list confirms.
    EXPECT_EQ(1u, CheckMULTOSRequirements(h));
    EXPECT_TRUE(Ui().Records().empty());

    // A user without an account: the look-up failure (2221), then the refusal.
    ZarnAccounts::SetEffectiveUidForTesting(1000);
    EXPECT_EQ(0u, CheckAdministrator(h));
    ASSERT_EQ(2u, Ui().Records().size());
    EXPECT_GE(Ui().Records()[0].text.Find("2221"), 0);
    EXPECT_EQ(kAdminText, Ui().Records()[1].text);
    EXPECT_EQ("Zarn Install", Ui().Records()[1].caption);
    // The refusal box is top-most, task- and system-modal, with the error icon.
    EXPECT_EQ(unsigned(MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL | MB_SYSTEMMODAL | MB_ICONERROR),
              Ui().Records()[1].type);
    // Clears the records so the next count starts from zero.
    Ui().Clear();

    // A plain user with an account: only the refusal.
    const CString me = MswNet::GetUserName(false);
    // Giving the current user name an account makes the look-up succeed, so only the refusal
    // remains. AddUser returns 0 on success.
    ASSERT_EQ(0u, MswNet::AddUser("", me, "pw", "", false, UF_SCRIPT, USER_PRIV_USER, ""));
    // CheckMULTOSRequirements refuses a plain user with the same single box as CheckAdministrator.
    EXPECT_EQ(0u, CheckMULTOSRequirements(h));
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_EQ(kAdminText, Ui().Records()[0].text);
}

TEST_F(PrerequisitesTest, KeldorRootBecomesTheDatabaseFolderWithItsBackslash)
{
    // Each row gives the KELDOR_ROOT value and the expected DATABASEDIR. A null value means unset,
    // and an empty value acts the same. A backslash is appended only when one is missing:
    // "D:\Keldor" becomes "D:\Keldor\", while "E:\K\" is kept as it is.
    const struct {
        const char* env;
        const char* expected;
    } rows[] = {
        {nullptr, "c:\\keldor\\"}, {"", "c:\\keldor\\"}, {"D:\\Keldor", "D:\\Keldor\\"}, {"E:\\K\\", "E:\\K\\"}};
    // Every row sets or unsets the variable before the call, so no row inherits the previous row's
    // value.
    for (const auto& r : rows) {
        if (r.env)
            setenv("KELDOR_ROOT", r.env, 1);
        else
            unsetenv("KELDOR_ROOT");
        EXPECT_EQ(1u, SetKeldorRoot(h));
        EXPECT_EQ(r.expected, Property("DATABASEDIR"));
    }
}

TEST_F(PrerequisitesTest, AnInstalledProductOfAnotherVersionMustGoFirst)
{
    // With no CurrentVersion in the registry, DetectZarn1_X allows the install.
    EXPECT_EQ(1u, DetectZarn1_X(h)) << "nothing installed";
    ASSERT_TRUE(MswRegistry::SetString("HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\CurrentVersion", "3.3"));
    // A non-1.x version such as 3.3 passes silently. Version 1.2 blocks the install with a box
    // that names that version.
    EXPECT_EQ(1u, DetectZarn1_X(h));
    EXPECT_TRUE(Ui().Records().empty());
    ASSERT_TRUE(MswRegistry::SetString("HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\CurrentVersion", "1.2"));
    EXPECT_EQ(0u, DetectZarn1_X(h));
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_EQ("Please Uninstall Zarn 1.2 before installing the latest Zarn.", Ui().Records()[0].text);
    EXPECT_EQ("Zarn Install", Ui().Records()[0].caption);
}

TEST_F(PrerequisitesTest, HotfixGuardsCompareTheInstalledVersionWithTheProductName)
{
    const CString zarn = "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\";
    // The product name carries version 3.3. The hotfix guard compares the registry's
    // CurrentVersion against it and names the product in the caption.
    ASSERT_EQ(0u, MsiSetPropertyA(h, "ProductName", "Zarn 3.3 Hotfix C"));
    EXPECT_EQ(0u, ShouldInstallContinue(h)) << "no version installed";
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_EQ("Zarn 3.3 Hotfix C is not allowed to be applied to the installed version of the product.",
              Ui().Records()[0].text);
    EXPECT_EQ("Zarn 3.3 Hotfix C", Ui().Records()[0].caption);
    Ui().Clear();

    ASSERT_TRUE(MswRegistry::SetString(zarn + "CurrentVersion", "3.2"));
    // CurrentVersion is held by the settings catalogue, so it must be reloaded after the registry
    // write. Without the reload, the guard would still see the old value.
    ZarnSettings::CurrentVersion.Reload();
    EXPECT_EQ(0u, ShouldInstallContinue(h)) << "another version";
    EXPECT_EQ(1u, Ui().Records().size());
    Ui().Clear();

    ASSERT_TRUE(MswRegistry::SetString(zarn + "CurrentVersion", "3.3"));
    ZarnSettings::CurrentVersion.Reload();
    // Passing the guard also needs Relayon to be stopped, so the test first waits for the port to
    // be free.
    ASSERT_TRUE(RelayonPortFree()) << "something still listens on 127.0.0.1:" << MswRelayon::kRunningProbePort;
    EXPECT_EQ(1u, ShouldInstallContinue(h)) << "the version matches and Relayon is not running";
    EXPECT_EQ(1u, ShouldUninstallContinue(h));
    EXPECT_TRUE(Ui().Records().empty());
    // Leaves the held version empty for the tests that follow.
    ZarnSettings::CurrentVersion.SetHeld("");
}

TEST_F(PrerequisitesTest, GroupsAreAddedInOrderAndRemovedWithTheAccountWhenAskedTo)
{
    EXPECT_TRUE(ZarnUserGroupsAdd());
    // A second add finds every group already present and still reports success, with no box.
    EXPECT_TRUE(ZarnUserGroupsAdd()) << "existing groups count as added";
    EXPECT_TRUE(Ui().Records().empty());
    EXPECT_EQ("All rights granted for Zarn.", ZarnAccounts::GroupComment("Zarn Admin"));
    EXPECT_EQ("All rights except for creating and editing Global Platform (GP) objects.",
              ZarnAccounts::GroupComment("Zarn Multos Power User"));
    // GroupComment yields a true value for each group that exists, and a false one once the group
    // is gone.
    for (const char* g : kGroupNames)
        EXPECT_TRUE(ZarnAccounts::GroupComment(g)) << g;
    // A ZarnUser account is created so the removal step has an account to delete along with the
    // groups.
    ASSERT_EQ(0u, MswNet::AddUser("", "ZarnUser", "pw", "", false, UF_SCRIPT, USER_PRIV_USER, ""));

    // The queued No answers the removal question: the step still returns true, but keeps the
    // groups.
    Ui().QueueAnswer(IDNO);
    EXPECT_TRUE(ZarnUserGroupsRemove());
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_EQ(unsigned(MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL | MB_SYSTEMMODAL | MB_ICONQUESTION | MB_YESNO),
              Ui().Records()[0].type);
    EXPECT_TRUE(ZarnAccounts::GroupComment("Zarn Admin")) << "kept after No";
    Ui().Clear();

    // The queued Yes removes all five groups and the ZarnUser account. NetUserDel returning
    // NERR_UserNotFound proves the account is gone.
    Ui().QueueAnswer(IDYES);
    EXPECT_TRUE(ZarnUserGroupsRemove());
    EXPECT_EQ(1u, Ui().Records().size()) << "only the question";
    for (const char* g : kGroupNames)
        EXPECT_FALSE(ZarnAccounts::GroupComment(g)) << g;
    EXPECT_EQ(NERR_UserNotFound, static_cast<long>(NetUserDel(nullptr, L"ZarnUser")));
}

TEST_F(PrerequisitesTest, AGroupThatCannotBeAddedStopsTheRestAndTheInstallGoesOn)
{
    // An account of the second group's name makes that group impossible.
    ASSERT_EQ(0u, MswNet::AddUser("", "Zarn Power User", "pw", "", false, UF_SCRIPT, USER_PRIV_USER, ""));
    EXPECT_TRUE(ZarnUserGroupsAdd());
    // The library shows its own failure box first, then the step adds its own box saying the
    // install continues.
    ASSERT_EQ(2u, Ui().Records().size()) << "the library's own box, then the step's";
    EXPECT_EQ("Although the installation process was unable to add one or more groups to the system, it will still "
              "continue.",
              Ui().Records()[1].text);
    EXPECT_EQ("ZarnInstall.DLL", Ui().Records()[1].caption);
    EXPECT_TRUE(ZarnAccounts::GroupComment("Zarn Admin"));
    // The groups after the failing one are never tried, so none of them exist; only Zarn Admin was
    // created.
    for (const char* g : {"Zarn Power User", "Zarn User", "Zarn Multos Power User", "Zarn Multos User"})
        EXPECT_FALSE(ZarnAccounts::GroupComment(g)) << g;
}

TEST_F(PrerequisitesTest, RegistryRightsStepReportsAMissingTreeAndGoesOn)
{
    // In a fresh prefix the tree is absent, which is the case under test.
    ASSERT_FALSE(MswRegistry::KeyExists("HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn"));
    EXPECT_TRUE(ZarnSetRegTreeUserRights());
    ASSERT_FALSE(Ui().Records().empty());
    // The message shows the key as MACHINE\Software\..., not the full HKEY_LOCAL_MACHINE form, and
    // says installation will continue.
    EXPECT_EQ("Unable to give ALL users rights to the registry tree under:\n\n'MACHINE\\Software\\Vantrell\\Zarn'"
              "\n\nYou will need to do this manually using REGEDT32.EXE's Security menu.  Installation will continue.",
              Ui().Records().back().text);
    Ui().Clear();
    // Once the tree exists, the step succeeds without showing any box.
    ASSERT_TRUE(MswRegistry::CreateKey("HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\AppConfig"));
    EXPECT_TRUE(ZarnSetRegTreeUserRights());
    EXPECT_TRUE(Ui().Records().empty());
}

} // namespace
