// Setting objects, the dispatchers and the process-wide store holder.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TestRegistry.h"
#include "RegistrySettingsStore.h"
#include "SettingsCatalogue.h"
#include "SettingsTestStore.h"
#include "TestPrefix.h"

using VantrellZarn::CZarnBinaryProperty;
using VantrellZarn::CZarnDwordProperty;
using VantrellZarn::CZarnProperty;
using VantrellZarn::CZarnStringProperty;
using ztest::RecordingSettingsStore;

namespace {

// The shared root of the paths in the expected call list of the remote-settings test.
const char kRoot[] = "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\";

// Each test starts and ends with no store in the holder; the prefix set-up runs before the holder
// is cleared, and the prefix tear-down runs after it is cleared.
class SettingsStoreTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        g_SettingsStore = CRCPtr<CSettingsStore>();
    }
    void TearDown() override
    {
        g_SettingsStore = CRCPtr<CSettingsStore>();
        PrefixTest::TearDown();
    }

    // Installs a new recording store and returns it (owned by the holder).
    RecordingSettingsStore* InstallRecording()
    {
        // The store gets the fixture's counter, so tests can see when the holder destroys a store
        // it is replacing or releasing.
        auto* store = new RecordingSettingsStore(&m_deleted);
        g_SettingsStore = CRCPtr<CSettingsStore>(store);
        return store;
    }

    int m_deleted = 0;
};

} // namespace

// Selector 0 gives the bare name, and selectors outside 1 to 13 (14, -1, 1000) fall back to the
// root. GetSubKey returns the selector unchanged, even when it is out of range.
TEST(SettingsPath, SelectorsBuildTheDocumentedPaths)
{
    struct Case {
        int selector;
        const char* expected;
    } cases[] = {
        {0, "Name"},
        {1, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Name"},
        {2, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\Name"},
        {3, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Listener\\Name"},
        {4, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Listener\\Component\\Name"},
        {5, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Quellin\\Name"},
        {6, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Cassomere\\Name"},
        {7, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Feldwick\\Name"},
        {8, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\VeskSimulator\\Name"},
        {9, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\VeskSimulator\\Settings\\Name"},
        {10, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Relayon\\Name"},
        {11, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\RelayonStatus\\Name"},
        {12, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Bootp\\Name"},
        {13, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Lunmark\\Name"},
        {14, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Name"},
        {-1, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Name"},
        {1000, "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_STREQ(CZarnProperty::BuildRegistryPath(c.selector, "Name").GetString(), c.expected);
        CZarnStringProperty setting(c.selector, "Name", false, "");
        EXPECT_STREQ(setting.GetRegistryPath().GetString(), c.expected);
        EXPECT_EQ(setting.GetSubKey(), c.selector);
    }
    // A catalogue setting is built with the Bootp path, the same path that selector 12 gives.
    EXPECT_STREQ(ZarnSettings::ombrelScriptName.GetRegistryPath().GetString(),
                 "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Bootp\\ombrelScriptName");
}

// With no store installed, reads fall back to a default and that default becomes held, while
// writes are kept only in the object.
TEST_F(SettingsStoreTest, WithoutStoreReadsHoldTheDefaultAndWritesAreDropped)
{
    CZarnStringProperty text(1, "NoStoreText", false, "fallback");
    CZarnDwordProperty number(1, "NoStoreNumber", false, 42);
    EXPECT_FALSE(text.IsHeld());
    EXPECT_FALSE(number.IsHeld());

    EXPECT_STREQ(text.Get().GetString(), "fallback");
    EXPECT_TRUE(text.IsHeld());
    EXPECT_EQ(number.Load(17), 17u); // the default given to the load, not the setting's own
    EXPECT_EQ(number.GetHeld(), 17u);

    // Writes go nowhere, yet the objects hold the new values.
    EXPECT_STREQ(text.Set("written").GetString(), "written");
    EXPECT_EQ(number.Set(99), 99u);
    EXPECT_STREQ(text.GetHeld().GetString(), "written");
    EXPECT_EQ(number.GetHeld(), 99u);

    // Nothing reached the registry, and reads still fail.
    InstallRegistrySettingsStore();
    CString stored;
    DWORD dw = 0;
    EXPECT_FALSE(ztest::reg::GetString(stored, text.GetRegistryPath()));
    EXPECT_FALSE(ztest::reg::GetDword(dw, number.GetRegistryPath()));
    // Read fails because the earlier writes never reached the registry.
    EXPECT_FALSE(text.Read(stored));
    EXPECT_FALSE(number.Read(dw));
}

// Once a value is held, Get and GetOrLoad keep returning it even after the stored value changes;
// only Load, Read and Reload go back to the store.
TEST_F(SettingsStoreTest, HeldDefaultStaysUntilReadAgain)
{
    CZarnStringProperty text(1, "HeldText", false, "fallback");
    EXPECT_STREQ(text.Get().GetString(), "fallback");

    InstallRegistrySettingsStore();
    ASSERT_TRUE(ztest::reg::SetString(text.GetRegistryPath(), "stored", false));
    // Get keeps returning what is held; only Load, Read and Set go to the store.
    EXPECT_STREQ(text.Get().GetString(), "fallback");
    // GetOrLoad ignores its argument here because text already holds a value.
    EXPECT_STREQ(text.GetOrLoad("other").GetString(), "fallback");
    EXPECT_STREQ(text.Load("other").GetString(), "stored");
    EXPECT_STREQ(text.Get().GetString(), "stored");

    ASSERT_TRUE(ztest::reg::SetString(text.GetRegistryPath(), "changed", false));
    CString read;
    // A successful Read both fills the out text and replaces the held value.
    EXPECT_TRUE(text.Read(read));
    EXPECT_STREQ(read.GetString(), "changed");
    EXPECT_STREQ(text.GetHeld().GetString(), "changed");

    // A failed read leaves the out text alone; Load then holds its default.
    CZarnStringProperty missing(1, "MissingText", false, "own");
    CString untouched("before");
    EXPECT_FALSE(missing.Read(untouched));
    EXPECT_STREQ(untouched.GetString(), "before");
    // Nothing is held and nothing is stored, so GetOrLoad holds the default it was given
    // ("given"), while Reload uses the setting's own default ("own").
    EXPECT_STREQ(missing.GetOrLoad("given").GetString(), "given");
    EXPECT_STREQ(missing.Reload().GetString(), "own");
}

// The remote settings (selector 2, flag true) go through the recording store, while the local ones
// (selector 1, flag false) are written to the registry directly.
TEST_F(SettingsStoreTest, RemoteSettingsGoToTheStoreOthersToTheRegistry)
{
    RecordingSettingsStore* store = InstallRecording();
    CZarnStringProperty remoteText(2, "RemoteText", true, "rd");
    CZarnDwordProperty remoteNumber(2, "RemoteNumber", true, 5);
    CZarnStringProperty localText(1, "LocalText", false, "ld");
    CZarnDwordProperty localNumber(1, "LocalNumber", false, 6);

    remoteText.Set("remote value");
    remoteNumber.Set(77);
    localText.Set("local value");
    localNumber.Set(88);

    // The remote values never reached the local registry...
    CString s;
    DWORD d = 0;
    EXPECT_FALSE(ztest::reg::GetString(s, remoteText.GetRegistryPath()));
    EXPECT_FALSE(ztest::reg::GetDword(d, remoteNumber.GetRegistryPath()));
    // ...the local ones are there.
    ASSERT_TRUE(ztest::reg::GetString(s, localText.GetRegistryPath()));
    EXPECT_STREQ(s.GetString(), "local value");
    ASSERT_TRUE(ztest::reg::GetDword(d, localNumber.GetRegistryPath()));
    EXPECT_EQ(d, 88u);

    // Each read-back is served from the place its write went: the store for the remote settings,
    // the registry for the local ones.
    EXPECT_STREQ(remoteText.Reload().GetString(), "remote value");
    EXPECT_EQ(remoteNumber.Load(0), 77u);
    EXPECT_STREQ(localText.Reload().GetString(), "local value");
    EXPECT_EQ(localNumber.Load(0), 88u);

    // Only the remote settings reached the store, each call recorded once.
    std::vector<std::string> expected = {
        "SetString " + std::string(kRoot) + "Zarn\\MORL\\RemoteText",
        "SetDword " + std::string(kRoot) + "Zarn\\MORL\\RemoteNumber",
        "GetString " + std::string(kRoot) + "Zarn\\MORL\\RemoteText",
        "GetDword " + std::string(kRoot) + "Zarn\\MORL\\RemoteNumber",
    };
    // The local settings appear nowhere in the list, and the entries follow the order of the
    // calls: two sets, then one Get for each of Reload and Load.
    EXPECT_EQ(store->Calls(), expected);

    // A remote setting the store cannot serve falls back to the default.
    store->SetFailReads(true);
    EXPECT_STREQ(remoteText.Reload().GetString(), "rd");
    EXPECT_EQ(remoteNumber.Load(remoteNumber.GetDefault()), 5u);
}

TEST_F(SettingsStoreTest, InstallingASecondStoreReleasesTheFirstOnce)
{
    InstallRecording();
    // Only the holder refers to the store, so the count is 1.
    EXPECT_EQ(g_SettingsStore.UseCount(), 1);
    EXPECT_EQ(m_deleted, 0);

    // Replacing the holder's store destroys the first store, so the counter becomes 1.
    RecordingSettingsStore* second = InstallRecording();
    EXPECT_EQ(m_deleted, 1);
    EXPECT_EQ(g_SettingsStore.Get(), second);
    EXPECT_EQ(g_SettingsStore.UseCount(), 1);

    // Assigning the holder to itself changes nothing.
    g_SettingsStore = g_SettingsStore;
    EXPECT_EQ(m_deleted, 1);
    EXPECT_EQ(g_SettingsStore.Get(), second);

    // Replacing the second recording store with a registry store destroys it, so the counter
    // becomes 2.
    InstallRegistrySettingsStore();
    EXPECT_EQ(m_deleted, 2);
    EXPECT_NE(dynamic_cast<CRegistrySettingsStore*>(g_SettingsStore.Get()), nullptr);

    g_SettingsStore = CRCPtr<CSettingsStore>();
    // The registry store was not counted, so clearing the holder leaves the counter at 2.
    EXPECT_EQ(m_deleted, 2);
    EXPECT_EQ(g_SettingsStore.Get(), nullptr);
}

// The store is called directly, with the property giving only the path. The bytes include 0x00 and
// 0xFF, and the test checks both the store's read-back and the raw registry value.
TEST_F(SettingsStoreTest, RegistryStoreServesBinaryValues)
{
    InstallRegistrySettingsStore();
    CByteArray none;
    CZarnBinaryProperty blob(1, "Blob", true, none);
    CByteArray bytes;
    bytes.Add(0x00);
    bytes.Add(0xFF);
    bytes.Add(0x10);
    g_SettingsStore->SetBinaryValue(blob, bytes);

    CByteArray back;
    ASSERT_TRUE(g_SettingsStore->GetBinaryValue(blob, back));
    EXPECT_EQ(back.vec(), bytes.vec());
    CByteArray direct;
    ASSERT_TRUE(ztest::reg::GetBinary(direct, blob.GetRegistryPath()));
    EXPECT_EQ(direct.vec(), bytes.vec());
}

// A selector-0 path is only the name, with no hive, so the registry store can neither write nor
// read it. Set(11) is lost, Load returns the given 3, and Reload returns the setting's own "t".
TEST_F(SettingsStoreTest, SelectorZeroNamesNoHiveSoEveryReadFails)
{
    InstallRegistrySettingsStore();
    CZarnDwordProperty bare(0, "BareName", false, 3);
    CZarnStringProperty bareText(0, "BareText", false, "t");
    bare.Set(11);
    EXPECT_EQ(bare.Load(3), 3u);
    bareText.Set("x");
    EXPECT_STREQ(bareText.Reload().GetString(), "t");
}
