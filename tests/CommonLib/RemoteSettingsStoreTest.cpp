// The remote settings store: remote settings through the Kestrin client, the
// others in the local registry.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "MorlApi.h"
#include "TestRegistry.h"
#include "RemoteSettingsStore.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"

namespace {

// Each test runs with a remote settings store installed for component 26 and the client
// initialised for "App Config"; TearDown undoes both in reverse order before the prefix goes.
class RemoteSettingsStoreTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        m_client.m_dwComponent = 26;
        m_client.m_strMachineName = "TESTHOST";
        m_client.m_strUserName = "tester";
        InstallRemoteSettingsStore(m_client);
        ASSERT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
    }
    void TearDown() override
    {
        CMorlApi::MorlTerminate("App Config");
        // Dropping the global store means no store from one test is left for the next.
        g_SettingsStore = CRCPtr<CSettingsStore>();
        PrefixTest::TearDown();
    }

    // Runs body in a child process of the same prefix; true when it returned true.
    template <typename Body>
    bool InChild(Body body)
    {
        // The child leaves through _Exit, which skips atexit handlers and the parent's
        // test-framework cleanup; an exit status of 0 means body returned true.
        pid_t pid = fork();
        if (pid == 0)
            std::_Exit(body() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that crashed or was killed counts as false, as does any non-zero exit.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    CClientInfo m_client;
};

} // namespace

TEST_F(RemoteSettingsStoreTest, RemoteSettingsGoThroughKestrinToTheKeysTheInstallerWrites)
{
    // ConnectMax and OdbcDSN are remote rows in the catalogue, ProductName a local one.
    ZarnSettings::ConnectMax.Set(77);
    ZarnSettings::OdbcDSN.Set("Remote_DSN");
    ZarnSettings::ProductName.Set("Local Product");

    // Kestrin on this machine keeps them where the installer's registry store does.
    DWORD dw = 0;
    CString text;
    ASSERT_TRUE(ztest::reg::GetDword(dw, ZarnSettings::ConnectMax.GetRegistryPath()));
    EXPECT_EQ(dw, 77u);
    ASSERT_TRUE(ztest::reg::GetString(text, ZarnSettings::OdbcDSN.GetRegistryPath()));
    EXPECT_STREQ(text.GetString(), "Remote_DSN");
    ASSERT_TRUE(ztest::reg::GetString(text, ZarnSettings::ProductName.GetRegistryPath()));
    EXPECT_STREQ(text.GetString(), "Local Product");

    CMorlApi api;
    unsigned long remote = 0;
    EXPECT_EQ(api.GetDwordPropertyValue(m_client, ZarnSettings::ConnectMax, remote), MORL_SUCCESS);
    EXPECT_EQ(remote, 77u);
    EXPECT_EQ(ZarnSettings::ConnectMax.Load(0), 77u);
    EXPECT_STREQ(ZarnSettings::OdbcDSN.Reload().GetString(), "Remote_DSN");

    // Remote ones go through the client: without it a remote write is dropped, a local one is not.
    ASSERT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
    ZarnSettings::ConnectMax.Set(5);
    ZarnSettings::ProductName.Set("Other Product");
    ASSERT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
    // ConnectMax still holds 77, so the Set(5) made without the client never reached the registry,
    // while ProductName's local write did.
    ASSERT_TRUE(ztest::reg::GetDword(dw, ZarnSettings::ConnectMax.GetRegistryPath()));
    EXPECT_EQ(dw, 77u);
    ASSERT_TRUE(ztest::reg::GetString(text, ZarnSettings::ProductName.GetRegistryPath()));
    EXPECT_STREQ(text.GetString(), "Other Product");
}

TEST_F(RemoteSettingsStoreTest, MissingRemoteValueFallsBackToTheHeldDefault)
{
    // Nothing is stored for KeyEncrypted in a fresh prefix, so Load returns the default 65535 and
    // holds it.
    EXPECT_EQ(ZarnSettings::KeyEncrypted.Load(ZarnSettings::KeyEncrypted.GetDefault()), 65535u);
    EXPECT_EQ(ZarnSettings::KeyEncrypted.GetHeld(), 65535u);
    EXPECT_STREQ(ZarnSettings::UserName.Reload().GetString(), "Stelmar");
    EXPECT_STREQ(ZarnSettings::UserName.GetHeld().GetString(), "Stelmar");

    // Without an initialised client every remote read fails the same way.
    ZarnSettings::KeyCheck.Set(12);
    CMorlApi::MorlTerminate("App Config");
    // With the client terminated the read fails, and Load gives back its argument, 64, even though
    // 12 is stored.
    EXPECT_EQ(ZarnSettings::KeyCheck.Load(64), 64u);
    ASSERT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
    // Once the client is initialised again, the stored 12 shows through.
    EXPECT_EQ(ZarnSettings::KeyCheck.Load(64), 12u);
}

TEST_F(RemoteSettingsStoreTest, ValuesAreSharedBetweenProcesses)
{
    // Written by another process of the same machine...
    ASSERT_TRUE(InChild([&] {
        // The child installs its own store and initialises the client before writing.
        InstallRemoteSettingsStore(m_client);
        if (CMorlApi::MorlInitialize("App Config") != MORL_SUCCESS)
            return false;
        ZarnSettings::TimeoutConnect_API.Set(4321);
        ZarnSettings::ServerList.Set("alpha;beta");
        return true;
    }));
    // ...read here.
    EXPECT_EQ(ZarnSettings::TimeoutConnect_API.Load(0), 4321u);
    EXPECT_STREQ(ZarnSettings::ServerList.Reload().GetString(), "alpha;beta");

    ZarnSettings::ServerList.Set("gamma");
    EXPECT_TRUE(InChild([&] {
        InstallRemoteSettingsStore(m_client);
        if (CMorlApi::MorlInitialize("App Config") != MORL_SUCCESS)
            return false;
        // The child returns true only when it reads the parent's latest write, "gamma".
        return ZarnSettings::ServerList.Reload() == "gamma";
    }));
}

TEST_F(RemoteSettingsStoreTest, InstallingAgainReleasesTheFormerStore)
{
    CRCPtr<CSettingsStore> former = g_SettingsStore;
    // Two references: one held here and one in g_SettingsStore.
    EXPECT_EQ(former.UseCount(), 2);
    CClientInfo other;
    other.m_dwComponent = 27;
    InstallRemoteSettingsStore(other);
    // Installing again dropped the global's reference to the former store, leaving only this one.
    EXPECT_EQ(former.UseCount(), 1);
    auto* store = dynamic_cast<CRemoteSettingsStore*>(g_SettingsStore.Get());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetClientInfo().m_dwComponent, 27u);
    EXPECT_EQ(g_SettingsStore.UseCount(), 1);
}
