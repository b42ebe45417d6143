// The device catalog store and the carrying of catalog changes into stored
// configurations of both layouts.
#include <gtest/gtest.h>

#include "CatalogStore.h"
#include "ConfigLayout.h"
#include "ConfigLayoutV1.h"
#include "ConfigTypes.h"
#include "LayoutTestSupport.h"
#include "TestRegistry.h"
#include "TestPrefix.h"

namespace {

// Tests the device catalog store, which saves a device list as a key tree under the Devices key,
// loads it back, and carries the rename, deletion or change of one device into the "Devices"
// values of stored configurations in both the 3.3 layout and the version-1 layout. Every test
// writes through SystemLayoutRegistry inside a PrefixTest fixture and checks results by dumping
// registry keys as text. Row and Rows flatten a device list into comparable values.
// StoreConfigurations and DevicesValues write and read seven "Devices" values in one fixed order,
// and the expectations index into that order. The last test wraps the registry so that each write
// fails in turn, and it requires the whole tree to stay unchanged.
const CString kDevices = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\Devices";
const CString kAppConfig = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig";

// One device flattened to its five fields, so that whole lists compare with EXPECT_EQ and gtest
// can print a mismatch through the operator<< below.
struct Row {
    std::string name, category, address;
    int port;
    std::string lmk;
    bool operator==(const Row& o) const
    {
        return name == o.name && category == o.category && address == o.address && port == o.port && lmk == o.lmk;
    }
};

std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << r.name << "|" << r.category << "|" << r.address << "|" << r.port << "|" << r.lmk;
}

// GetNextDevice returns the device at pos and advances pos, so the rows keep list order and order
// differences fail the comparison.
std::vector<Row> Rows(const CDeviceList& list)
{
    std::vector<Row> rows;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDevice* d = list.GetNextDevice(pos);
        rows.push_back({d->GetDeviceName().str(), d->GetCategory().str(), d->GetAddress().str(), d->GetPort(),
                        d->GetLmkCheckValue().str()});
    }
    return rows;
}

class CatalogStoreTest : public PrefixTest {
protected:
    ILayoutRegistry& Reg() { return SystemLayoutRegistry(); }

    // The PC/SC address "host1:Reader 0" is split at the colon into the hostname and pcsc id
    // values that the golden dump shows.
    static void FillCatalog(CDeviceList& catalog)
    {
        catalog.AddTail(new CDevice("HSM1", "Crypto", "10.0.0.1", 1500, "ABCDEF"));
        catalog.AddTail(new CDevice("HSM2", "Crypto", "10.0.0.2", 1501, ""));
        catalog.AddTail(new CDevice("R1", "IpKeyReaders", "10.0.0.5", 4000, ""));
        catalog.AddTail(new CDevice("P1", "PcScKeyReaders", "host1:Reader 0", 0, ""));
    }

    // A resource-layout and a version-1 configuration that use HSM1.
    void StoreConfigurations()
    {
        // Crypto2 holds lowercase "hsm1", so the rename test shows the name match ignores case.
        // Crypto3 has a Type but no Devices value. Old1 has an item named 3 under both Local and
        // Global.
        auto text = [](const CString& path, const char* v) { ASSERT_TRUE(ztest::reg::SetString(path, v, false)); };
        text(kAppConfig + "\\App1\\version", "3.3");
        text(kAppConfig + "\\App1\\Global\\Crypto1\\Devices", "HSM1;HSM2");
        text(kAppConfig + "\\App1\\Global\\Crypto2\\Devices", "hsm1");
        ztest::reg::SetDword(kAppConfig + "\\App1\\Global\\Crypto3\\Type", 0); // no Devices value
        text(kAppConfig + "\\App1\\Local\\Line1\\Crypto1\\Devices", "HSM2;HSM1");
        text(kAppConfig + "\\Old1\\version", "1.0");
        text(kAppConfig + "\\Old1\\Local\\Line1\\3\\Devices", "HSM1");
        text(kAppConfig + "\\Old1\\Global\\3\\Devices", "HSM1");
        text(kAppConfig + "\\Old1\\Local\\Line1\\KEYA\\Devices", "R1");
    }

    std::vector<std::string> DevicesValues()
    {
        std::vector<std::string> v;
        for (const char* path :
             {"App1\\Global\\Crypto1", "App1\\Global\\Crypto2", "App1\\Global\\Crypto3", "App1\\Local\\Line1\\Crypto1",
              "Old1\\Local\\Line1\\3", "Old1\\Global\\3", "Old1\\Local\\Line1\\KEYA"}) {
            CString text;
            v.push_back(ztest::reg::GetString(text, kAppConfig + "\\" + path + "\\Devices") ? text.str() : "<none>");
        }
        return v;
    }
};

// IpKeyReaders store no LMK value, and PcScKeyReaders store hostname and pcsc id in place of ip
// and port.
const char* const kCatalogGolden = "[]\n"
                                   "[Crypto]\n"
                                   "[Crypto\\HSM1]\n"
                                   "  ip = REG_SZ:\"10.0.0.1\"\n"
                                   "  port = REG_DWORD:1500\n"
                                   "  LMK Check Value = REG_SZ:\"ABCDEF\"\n"
                                   "[Crypto\\HSM2]\n"
                                   "  ip = REG_SZ:\"10.0.0.2\"\n"
                                   "  port = REG_DWORD:1501\n"
                                   "  LMK Check Value = REG_SZ:\"\"\n"
                                   "[IpKeyReaders]\n"
                                   "[IpKeyReaders\\R1]\n"
                                   "  ip = REG_SZ:\"10.0.0.5\"\n"
                                   "  port = REG_DWORD:4000\n"
                                   "[PcScKeyReaders]\n"
                                   "[PcScKeyReaders\\P1]\n"
                                   "  hostname = REG_SZ:\"host1\"\n"
                                   "  pcsc id = REG_SZ:\"Reader 0\"\n";

} // namespace

// The "Stale" device added before loading must be gone afterwards, so loading replaces the list
// rather than appending to it.
TEST_F(CatalogStoreTest, SaveWritesGoldenTreeAndLoadReadsItBack)
{
    CDeviceList catalog;
    FillCatalog(catalog);
    CString message;
    ASSERT_TRUE(CatalogStore::SaveDeviceCatalog(catalog, message, Reg())) << message.GetString();
    EXPECT_EQ(ztest::DumpKey(kDevices), kCatalogGolden);

    CDeviceList loaded;
    loaded.AddTail(new CDevice("Stale", "Crypto", "", 0, ""));
    CatalogStore::LoadDeviceCatalog(loaded, Reg());
    EXPECT_EQ(Rows(loaded), Rows(catalog));
}

// Values are read by their position inside a device key, not by their name. A's port DWORD comes
// first, so its raw bytes become the address and the port reads as 0. B's capitalised "Port" is
// still read as the port, and P's two values are joined with a colon into "h:id".
TEST_F(CatalogStoreTest, LoadTakesValuesByPosition)
{
    const CString c = kDevices + "\\Crypto";
    ztest::reg::SetDword(c + "\\A\\port", 77); // created first: its bytes are read as the address
    ztest::reg::SetString(c + "\\A\\ip", "10.1.1.1", false);
    ztest::reg::SetString(c + "\\B\\ip", "10.1.1.2", false);
    ztest::reg::SetDword(c + "\\B\\Port", 9);
    ztest::reg::SetString(c + "\\B\\LMK Check Value", "1234", false);
    const CString r = kDevices + "\\IpKeyReaders";
    ztest::reg::SetString(r + "\\R\\ip", "10.1.1.3", false);
    ztest::reg::SetDword(r + "\\R\\port", 4000);
    ztest::reg::SetString(kDevices + "\\PcScKeyReaders\\P\\hostname", "h", false);
    ztest::reg::SetString(kDevices + "\\PcScKeyReaders\\P\\pcsc id", "id", false);

    CDeviceList loaded;
    CatalogStore::LoadDeviceCatalog(loaded, Reg());
    EXPECT_EQ(Rows(loaded),
              (std::vector<Row>{{"A", "Crypto", std::string("M\0\0", 3), 0, ""},
                                {"B", "Crypto", "10.1.1.2", 9, "1234"},
                                {"R", "IpKeyReaders", "10.1.1.3", 4000, ""},
                                {"P", "PcScKeyReaders", "h:id", 0, ""}}));
}

// The prefix holds no Devices key, so loading leaves the list as it was, one device.
TEST_F(CatalogStoreTest, LoadWithoutCatalogKeyKeepsTheList)
{
    CDeviceList catalog;
    catalog.AddTail(new CDevice("HSM1", "Crypto", "1.2.3.4", 1, ""));
    CatalogStore::LoadDeviceCatalog(catalog, Reg());
    EXPECT_EQ(catalog.GetCount(), 1);
}

// Each bad name is appended after four valid devices. The save must fail with a message, and the
// Devices key must not exist, so every name is checked before the first write.
TEST_F(CatalogStoreTest, BadDevicesAreRefusedBeforeAnyWrite)
{
    for (const char* name : {"", "a\\b", "a/b", "..", "a;b"}) {
        CDeviceList catalog;
        FillCatalog(catalog);
        catalog.AddTail(new CDevice(name, "Crypto", "1.2.3.4", 1, ""));
        CString message;
        EXPECT_FALSE(CatalogStore::SaveDeviceCatalog(catalog, message, Reg())) << name;
        EXPECT_FALSE(message.IsEmpty());
        EXPECT_FALSE(ztest::reg::KeyExists(kDevices)) << name;
    }
}

// With no colon, or with an empty part before it, the device key is still created but gets no
// values.
TEST_F(CatalogStoreTest, PcscAddressWithoutColonLeavesKeyWithoutValues)
{
    CDeviceList catalog;
    catalog.AddTail(new CDevice("P1", "PcScKeyReaders", "nohost", 0, ""));
    catalog.AddTail(new CDevice("P2", "PcScKeyReaders", ":id", 0, ""));
    CString message;
    ASSERT_TRUE(CatalogStore::SaveDeviceCatalog(catalog, message, Reg()));
    EXPECT_EQ(ztest::DumpKey(kDevices + "\\PcScKeyReaders"), "[]\n[P1]\n[P2]\n");
}

// Renaming by "hsm1" replaces each match in place, for example "HSM2;HSM1" becomes "HSM2;HSM9".
// Crypto3's missing value comes back as an empty string, KEYA stays unchanged, and the catalog key
// moves to HSM9 with the new values.
TEST_F(CatalogStoreTest, RenameIsCarriedIntoBothLayouts)
{
    CDeviceList catalog;
    FillCatalog(catalog);
    CString message;
    ASSERT_TRUE(CatalogStore::SaveDeviceCatalog(catalog, message, Reg()));
    StoreConfigurations();

    CDevice renamed("HSM9", "Crypto", "10.0.0.9", 1600, "FFFF");
    ASSERT_TRUE(CatalogStore::UpdateCatalogDeviceInConfigurations("hsm1", renamed, message, Reg()))
        << message.GetString();
    EXPECT_EQ(DevicesValues(), (std::vector<std::string>{"HSM9;HSM2", "HSM9", "", "HSM2;HSM9", "HSM9", "HSM9", "R1"}));
    EXPECT_FALSE(ztest::reg::KeyExists(kDevices + "\\Crypto\\HSM1"));
    EXPECT_EQ(ztest::DumpKey(kDevices + "\\Crypto\\HSM9"),
              "[]\n  ip = REG_SZ:\"10.0.0.9\"\n  port = REG_DWORD:1600\n  LMK Check Value = REG_SZ:\"FFFF\"\n");
}

// An empty name in the new device means deletion. HSM1 is removed from each list, and a list that
// held only HSM1 becomes empty.
TEST_F(CatalogStoreTest, DeleteDropsTheNameEverywhere)
{
    CDeviceList catalog;
    FillCatalog(catalog);
    CString message;
    ASSERT_TRUE(CatalogStore::SaveDeviceCatalog(catalog, message, Reg()));
    StoreConfigurations();

    CDevice deleted("", "Crypto", "", 0, "");
    ASSERT_TRUE(CatalogStore::UpdateCatalogDeviceInConfigurations("HSM1", deleted, message, Reg()));
    EXPECT_EQ(DevicesValues(), (std::vector<std::string>{"HSM2", "", "", "HSM2", "", "", "R1"}));
    EXPECT_FALSE(ztest::reg::KeyExists(kDevices + "\\Crypto\\HSM1"));
    EXPECT_TRUE(ztest::reg::KeyExists(kDevices + "\\Crypto\\HSM2"));
}

// Rewriting keeps the existing value names "IP" and "Port", and the configurations stay as they
// were because the name did not change.
TEST_F(CatalogStoreTest, PortChangeKeepsValueNamesAndConfigurations)
{
    ztest::reg::SetString(kDevices + "\\IpKeyReaders\\R1\\IP", "10.0.0.5", false);
    ztest::reg::SetDword(kDevices + "\\IpKeyReaders\\R1\\Port", 4000);
    StoreConfigurations();
    const auto before = DevicesValues();

    CDevice changed("R1", "IpKeyReaders", "10.0.0.6", 4001, "");
    CString message;
    ASSERT_TRUE(CatalogStore::UpdateCatalogDeviceInConfigurations("R1", changed, message, Reg()));
    EXPECT_EQ(ztest::DumpKey(kDevices + "\\IpKeyReaders\\R1"),
              "[]\n  IP = REG_SZ:\"10.0.0.6\"\n  Port = REG_DWORD:4001\n");
    EXPECT_EQ(DevicesValues(), before);
    // The "Devices" value that was missing is not created by a change of port.
    CString text;
    EXPECT_FALSE(ztest::reg::GetString(text, kAppConfig + "\\App1\\Global\\Crypto3\\Devices"));
}

// No catalog was saved, so the Crypto category key is absent and the update fails with this fixed
// message.
TEST_F(CatalogStoreTest, UpdateWithoutCategoryKeyFails)
{
    CDevice renamed("HSM9", "Crypto", "", 0, "");
    CString message;
    EXPECT_FALSE(CatalogStore::UpdateCatalogDeviceInConfigurations("HSM1", renamed, message, Reg()));
    EXPECT_EQ(message, "Error occurred while updating application configuration");
}

TEST_F(CatalogStoreTest, FailingWriteDuringChangeLeavesEverythingAsBefore)
{
    CDeviceList catalog;
    FillCatalog(catalog);
    CString message;
    ASSERT_TRUE(CatalogStore::SaveDeviceCatalog(catalog, message, Reg()));
    StoreConfigurations();
    const CString root = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn";

    // The catalog window renames HSM1 and saves the catalog in one go.
    CDeviceList changed;
    FillCatalog(changed);
    static_cast<CDevice*>(changed.GetHead())->SetDeviceName("HSM9");
    CDevice renamed(*static_cast<CDevice*>(changed.GetHead()));

    // failAt lies beyond any real count, so this run succeeds and writes ends up as the number of
    // writes one change performs.
    ztest::CFailingRegistry counting(Reg());
    counting.failAt = 1000000;
    ASSERT_TRUE(CatalogStore::ApplyCatalogChange("HSM1", renamed, changed, message, counting));
    const int total = counting.writes;
    const std::string renamedDump = ztest::DumpKey(root);

    // Back to HSM1 (which also fills every "Devices" value), then fail every write in turn.
    CDevice back("HSM1", "Crypto", "10.0.0.1", 1500, "ABCDEF");
    // Applying the reverse change through the plain registry gives a baseline that differs from
    // the renamed state, which the ASSERT_NE confirms.
    ASSERT_TRUE(CatalogStore::ApplyCatalogChange("HSM9", back, catalog, message, Reg()));
    const std::string before = ztest::DumpKey(root);
    ASSERT_NE(before, renamedDump);
    // Failing write 1, then write 2, and so on up to the last, requires ApplyCatalogChange to
    // report failure with a message and to undo any earlier writes. ASSERT_EQ stops at the first
    // failAt that leaves the tree changed.
    for (int failAt = 1; failAt <= total; ++failAt) {
        ztest::CFailingRegistry failing(Reg());
        failing.failAt = failAt;
        EXPECT_FALSE(CatalogStore::ApplyCatalogChange("HSM1", renamed, changed, message, failing)) << failAt;
        EXPECT_FALSE(message.IsEmpty());
        ASSERT_EQ(ztest::DumpKey(root), before) << failAt;
    }
}
