// The library's start-up installs the store that keeps every setting, the
// remote ones too, in the local registry.
#include <gtest/gtest.h>

#include <string>

#include "RegistrySettingsStore.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnInstallApp.h"

namespace {

bool ReadRegistryString(const char* key, const char* name, std::string& value)
{
    HKEY h;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    char buffer[256] = {};
    DWORD size = sizeof buffer - 1, type = 0;
    const bool ok = RegQueryValueEx(h, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS
        && type == REG_SZ;
    RegCloseKey(h);
    value = buffer;
    return ok;
}

class StartUpSettingsTest : public PrefixTest {
protected:
    void TearDown() override
    {
        g_SettingsStore = CRCPtr<CSettingsStore>(); // leave no store behind for the next test
        PrefixTest::TearDown();
    }
};

TEST_F(StartUpSettingsTest, InstallsTheRegistryStoreSoRemoteSettingsLandInTheLocalRegistry)
{
    g_SettingsStore = CRCPtr<CSettingsStore>();
    ZarnSettings::Instance.Set("BEFORE"); // no store: dropped
    std::string value;
    EXPECT_FALSE(ReadRegistryString("SOFTWARE\\Vantrell\\Zarn\\MORL", "Instance", value));

    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_NE(nullptr, dynamic_cast<CRegistrySettingsStore*>(g_SettingsStore.Get()));

    // Instance is marked remote: the utility would reach it through Kestrin.
    ZarnSettings::Instance.Set("SQLHOST\\ZARN");
    ASSERT_TRUE(ReadRegistryString("SOFTWARE\\Vantrell\\Zarn\\MORL", "Instance", value));
    EXPECT_EQ("SQLHOST\\ZARN", value);
    CString read;
    EXPECT_TRUE(ZarnSettings::Instance.Read(read));
    EXPECT_EQ("SQLHOST\\ZARN", read);
}

} // namespace
