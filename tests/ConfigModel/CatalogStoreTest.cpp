// The device catalog store and the carrying of catalog changes into stored
// configurations of both layouts.
#include <gtest/gtest.h>

#include "CatalogStore.h"
#include "ConfigLayout.h"
#include "ConfigLayoutV1.h"
#include "ConfigTypes.h"
#include "LayoutTestSupport.h"
#include "RegTransaction.h"
#include "TestRegistry.h"
#include "TestPrefix.h"

namespace {

// Registry path under which the catalog is stored: one key per category, and under it one key per
// device.
const CString kDevices = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\Devices";
// Registry path of the stored configurations that the catalog-change tests read and rewrite.
const CString kAppConfig = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig";

// One device flattened into plain fields, so that whole lists can be compared with EXPECT_EQ and
// printed when they differ.
struct Row {
    std::string name, category, address;
    int port;
    std::string lmk;
    bool operator==(const Row& o) const
    {
        return name == o.name && category == o.category && address == o.address && port == o.port && lmk == o.lmk;
    }
};

// Lets gtest print a Row in a failure message, with the fields joined by "|".
std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << r.name << "|" << r.category << "|" << r.address << "|" << r.port << "|" << r.lmk;
}

// Copies each device in list order, so a comparison also checks that the order of devices is the
// same.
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
    // Four devices covering all three categories: one Crypto device with an LMK check value and
    // one without, an IP reader, and a PC/SC reader whose address is "host:reader".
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
        // The lambda's ASSERT_TRUE only leaves the lambda, so a failed write does not stop the
        // setup.
        auto text = [](const CString& path, const char* v) { ASSERT_TRUE(ztest::reg::SetString(path, v, false)); };
        text(kAppConfig + "\\App1\\version", "3.3");
        // Semicolon-separated device lists; Crypto2 spells the name in lower case to test matching
        // that ignores case.
        text(kAppConfig + "\\App1\\Global\\Crypto1\\Devices", "HSM1;HSM2");
        text(kAppConfig + "\\App1\\Global\\Crypto2\\Devices", "hsm1");
        ztest::reg::SetDword(kAppConfig + "\\App1\\Global\\Crypto3\\Type", 0); // no Devices value
        text(kAppConfig + "\\App1\\Local\\Line1\\Crypto1\\Devices", "HSM2;HSM1");
        text(kAppConfig + "\\Old1\\version", "1.0");
        // The version-1 configuration keeps its device lists under numbered and named keys, and
        // they are checked next to the resource-layout ones.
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

// Expected dump of the key tree after saving FillCatalog. Only Crypto devices get an LMK Check
// Value, even an empty one, and the PC/SC address "host1:Reader 0" is split at its colon into
// hostname and pcsc id.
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

TEST_F(CatalogStoreTest, SaveWritesGoldenTreeAndLoadReadsItBack)
{
    CDeviceList catalog;
    FillCatalog(catalog);
    CString message;
    ASSERT_TRUE(CatalogStore::SaveDeviceCatalog(catalog, message)) << message.GetString();
    EXPECT_EQ(ztest::DumpKey(kDevices), kCatalogGolden);

    CDeviceList loaded;
    // A stale entry placed before loading; the equality below shows that loading an existing
    // catalog replaces the list rather than appending to it.
    loaded.AddTail(new CDevice("Stale", "Crypto", "", 0, ""));
    CatalogStore::LoadDeviceCatalog(loaded);
    EXPECT_EQ(Rows(loaded), Rows(catalog));
}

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
    CatalogStore::LoadDeviceCatalog(loaded);
    EXPECT_EQ(Rows(loaded),
              (std::vector<Row>{{"A", "Crypto", std::string("M\0\0", 3), 0, ""},
                                {"B", "Crypto", "10.1.1.2", 9, "1234"},
                                {"R", "IpKeyReaders", "10.1.1.3", 4000, ""},
                                {"P", "PcScKeyReaders", "h:id", 0, ""}}));
}

// With no Devices key at all, loading leaves an already filled list untouched.
TEST_F(CatalogStoreTest, LoadWithoutCatalogKeyKeepsTheList)
{
    CDeviceList catalog;
    catalog.AddTail(new CDevice("HSM1", "Crypto", "1.2.3.4", 1, ""));
    CatalogStore::LoadDeviceCatalog(catalog);
    EXPECT_EQ(catalog.GetCount(), 1);
}

TEST_F(CatalogStoreTest, BadDevicesAreRefusedBeforeAnyWrite)
{
    // Each name is refused: empty, containing a path separator, "..", or containing the ";" that
    // separates names in Devices lists. The catalog key must not even be created.
    for (const char* name : {"", "a\\b", "a/b", "..", "a;b"}) {
        CDeviceList catalog;
        FillCatalog(catalog);
        catalog.AddTail(new CDevice(name, "Crypto", "1.2.3.4", 1, ""));
        CString message;
        EXPECT_FALSE(CatalogStore::SaveDeviceCatalog(catalog, message)) << name;
        EXPECT_FALSE(message.IsEmpty());
        EXPECT_FALSE(ztest::reg::KeyExists(kDevices)) << name;
    }
}

// A PC/SC address with no colon ("nohost") or with an empty host (":id") is saved as a device key
// without any values.
TEST_F(CatalogStoreTest, PcscAddressWithoutColonLeavesKeyWithoutValues)
{
    CDeviceList catalog;
    catalog.AddTail(new CDevice("P1", "PcScKeyReaders", "nohost", 0, ""));
    catalog.AddTail(new CDevice("P2", "PcScKeyReaders", ":id", 0, ""));
    CString message;
    ASSERT_TRUE(CatalogStore::SaveDeviceCatalog(catalog, message));
    EXPECT_EQ(ztest::DumpKey(kDevices + "\\PcScKeyReaders"), "[]\n[P1]\n[P2]\n");
}

TEST_F(CatalogStoreTest, RenameIsCarriedIntoBothLayouts)
{
    CDeviceList catalog;
    FillCatalog(catalog);
    CString message;
    ASSERT_TRUE(CatalogStore::SaveDeviceCatalog(catalog, message));
    StoreConfigurations();

    CDevice renamed("HSM9", "Crypto", "10.0.0.9", 1600, "FFFF");
    // The old name is given in lower case, so the match against HSM1 ignores case. The new device
    // also carries a new address, port and LMK value.
    ASSERT_TRUE(CatalogStore::UpdateCatalogDeviceInConfigurations("hsm1", renamed, message)) << message.GetString();
    // Every HSM1 or hsm1 entry becomes HSM9 and keeps its place in the list. Crypto3, which had no
    // Devices value, now has an empty one. KEYA's R1 is left alone.
    EXPECT_EQ(DevicesValues(), (std::vector<std::string>{"HSM9;HSM2", "HSM9", "", "HSM2;HSM9", "HSM9", "HSM9", "R1"}));
    EXPECT_FALSE(ztest::reg::KeyExists(kDevices + "\\Crypto\\HSM1"));
    EXPECT_EQ(ztest::DumpKey(kDevices + "\\Crypto\\HSM9"),
              "[]\n  ip = REG_SZ:\"10.0.0.9\"\n  port = REG_DWORD:1600\n  LMK Check Value = REG_SZ:\"FFFF\"\n");
}

TEST_F(CatalogStoreTest, DeleteDropsTheNameEverywhere)
{
    CDeviceList catalog;
    FillCatalog(catalog);
    CString message;
    ASSERT_TRUE(CatalogStore::SaveDeviceCatalog(catalog, message));
    StoreConfigurations();

    // An empty device name makes the update a deletion.
    CDevice deleted("", "Crypto", "", 0, "");
    ASSERT_TRUE(CatalogStore::UpdateCatalogDeviceInConfigurations("HSM1", deleted, message));
    // Removing HSM1 leaves an empty string where it was the only entry.
    EXPECT_EQ(DevicesValues(), (std::vector<std::string>{"HSM2", "", "", "HSM2", "", "", "R1"}));
    EXPECT_FALSE(ztest::reg::KeyExists(kDevices + "\\Crypto\\HSM1"));
    EXPECT_TRUE(ztest::reg::KeyExists(kDevices + "\\Crypto\\HSM2"));
}

TEST_F(CatalogStoreTest, PortChangeKeepsValueNamesAndConfigurations)
{
    // Values written with capitalised names "IP" and "Port", so the dump below can show that the
    // rewrite keeps the stored names.
    ztest::reg::SetString(kDevices + "\\IpKeyReaders\\R1\\IP", "10.0.0.5", false);
    ztest::reg::SetDword(kDevices + "\\IpKeyReaders\\R1\\Port", 4000);
    StoreConfigurations();
    const auto before = DevicesValues();

    CDevice changed("R1", "IpKeyReaders", "10.0.0.6", 4001, "");
    CString message;
    // Same name, new address and port: only the catalog key changes, and no configuration list is
    // touched.
    ASSERT_TRUE(CatalogStore::UpdateCatalogDeviceInConfigurations("R1", changed, message));
    EXPECT_EQ(ztest::DumpKey(kDevices + "\\IpKeyReaders\\R1"),
              "[]\n  IP = REG_SZ:\"10.0.0.6\"\n  Port = REG_DWORD:4001\n");
    EXPECT_EQ(DevicesValues(), before);
    // The "Devices" value that was missing is not created by a change of port.
    CString text;
    EXPECT_FALSE(ztest::reg::GetString(text, kAppConfig + "\\App1\\Global\\Crypto3\\Devices"));
}

TEST_F(CatalogStoreTest, UpdateWithoutCategoryKeyFails)
{
    // No catalog was saved, so the Crypto category key is missing.
    CDevice renamed("HSM9", "Crypto", "", 0, "");
    CString message;
    EXPECT_FALSE(CatalogStore::UpdateCatalogDeviceInConfigurations("HSM1", renamed, message));
    EXPECT_EQ(message, "Error occurred while updating application configuration");
}

TEST_F(CatalogStoreTest, FailingWriteDuringChangeLeavesEverythingAsBefore)
{
    CDeviceList catalog;
    FillCatalog(catalog);
    CString message;
    ASSERT_TRUE(CatalogStore::SaveDeviceCatalog(catalog, message));
    StoreConfigurations();
    const CString root = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn";

    // The catalog window renames HSM1 and saves the catalog in one go.
    CDeviceList changed;
    FillCatalog(changed);
    static_cast<CDevice*>(changed.GetHead())->SetDeviceName("HSM9");
    CDevice renamed(*static_cast<CDevice*>(changed.GetHead()));

    // failFromWrite is set far above any real count, so this seam only counts writes; total
    // becomes the number of writes in one successful rename.
    MswRegistryTestSeam counting;
    counting.failFromWrite = 1000000;
    ASSERT_TRUE(CatalogStore::ApplyCatalogChange("HSM1", renamed, changed, message));
    const int total = counting.writes;
    const std::string renamedDump = ztest::DumpKey(root);

    // Back to HSM1 (which also fills every "Devices" value), then fail every write in turn.
    CDevice back("HSM1", "Crypto", "10.0.0.1", 1500, "ABCDEF");
    // Undoing the rename gives the starting state for the loop; ASSERT_NE makes sure the rename
    // really changes the tree.
    ASSERT_TRUE(CatalogStore::ApplyCatalogChange("HSM9", back, catalog, message));
    const std::string before = ztest::DumpKey(root);
    ASSERT_NE(before, renamedDump);
    // Each round uses a fresh seam that fails write number failAt. Whichever write fails, the call
    // must report failure with a message, and the whole tree under root must match the state
    // before.
    for (int failAt = 1; failAt <= total; ++failAt) {
        MswRegistryTestSeam failing;
        failing.failFromWrite = failAt;
        EXPECT_FALSE(CatalogStore::ApplyCatalogChange("HSM1", renamed, changed, message)) << failAt;
        EXPECT_FALSE(message.IsEmpty());
        ASSERT_EQ(ztest::DumpKey(root), before) << failAt;
    }
}

namespace {

// One raw registry value: name, type code and exact data bytes.
struct StoredValue {
    std::string name;
    DWORD type;
    std::string data;
};

// REG_SZ data with its terminating zero, as StoreDevice writes the bytes exactly as given.
std::string Sz(const std::string& text)
{
    return text + std::string(1, '\0');
}

std::string Dw(DWORD value)
{
    // The DWORD's four bytes in memory order, for use as raw REG_DWORD data.
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Writes values with whatever type and size are given, so a test can store malformed data such as
// a two-byte DWORD. An empty name creates only the category key.
void StoreDevice(const std::string& category, const std::string& name, const std::vector<StoredValue>& values)
{
    const std::string path = "SOFTWARE\\Vantrell\\Zarn\\Devices\\" + category + (name.empty() ? "" : "\\" + name);
    HKEY key = ztest::reg::Create(HKEY_LOCAL_MACHINE, path.c_str());
    ASSERT_NE(key, nullptr) << path;
    for (const StoredValue& v : values)
        ASSERT_EQ(RegSetValueEx(key, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                                static_cast<DWORD>(v.data.size())),
                  ERROR_SUCCESS)
            << name << "\\" << v.name;
    RegCloseKey(key);
}

} // namespace

// The catalog read at once gives exactly what the key-by-key read gives (the
// read at once switched off by the seam): order of devices as the
// registry lists them, odd names, values by position whatever their names,
// types and sizes, keys without values, empty and missing categories, more
// devices or values than the registry keeps listed.
TEST_F(CatalogStoreTest, ReadAtOnceGivesWhatTheKeyByKeyReadGives)
{
    // An ordinary Crypto device with address and port only.
    const std::vector<StoredValue> standard = {{"ip", REG_SZ, Sz("10.0.0.1")}, {"port", REG_DWORD, Dw(1500)}};
    const std::vector<StoredValue> withLmk = {
        {"ip", REG_SZ, Sz("10.0.0.2")}, {"port", REG_DWORD, Dw(1501)}, {"LMK Check Value", REG_SZ, Sz("AB12")}};
    struct Case {
        const char* category;
        std::string name;
        std::vector<StoredValue> values;
    };
    std::vector<StoredValue> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({"v" + std::to_string(i), REG_SZ, Sz("value " + std::to_string(i))});
    // Of these cases, only the empty IpKeyReaders case creates no device, which is why the
    // expected counts are cases.size() - 1.
    const std::vector<Case> cases = {
        {"Crypto", "hsm b", withLmk},
        {"Crypto", "HSM a", standard},
        {"Crypto", "_under", standard},
        {"Crypto", "[x]", standard},
        {"Crypto", "Ärger", withLmk},
        {"Crypto", "ärger 2", standard},
        {"Crypto", "日本 \xF0\x9D\x84\x9E", withLmk},
        {"Crypto", std::string(255, 'z'), standard},
        {"Crypto", "no values", {}},
        {"Crypto", "one value", {{"ip", REG_SZ, Sz("10.0.0.3")}}},
        {"Crypto", "port first", {{"port", REG_DWORD, Dw(77)}, {"ip", REG_SZ, Sz("10.0.0.4")}}},
        {"Crypto", "port as text", {{"ip", REG_SZ, Sz("10.0.0.5")}, {"port", REG_SZ, Sz("1500")}}},
        {"Crypto", "short port", {{"ip", REG_SZ, Sz("10.0.0.6")}, {"port", REG_DWORD, "\x05\x06"}}},
        {"Crypto", "empty data", {{"ip", REG_SZ, ""}, {"port", REG_DWORD, ""}, {"LMK Check Value", REG_SZ, ""}}},
        {"Crypto", "binary", {{"", REG_BINARY, "\x01\x02\x03"}, {"Port", REG_DWORD, Dw(9)}}},
        {"Crypto",
         "four values",
         {{"a", REG_SZ, Sz("1")}, {"b", REG_DWORD, Dw(2)}, {"c", REG_SZ, Sz("3")}, {"d", REG_SZ, Sz("4")}}},
        {"Crypto", "embedded zero", {{"ip", REG_SZ, std::string("a\0b\0", 4)}, {"port", REG_DWORD, Dw(0xFFFFFFFF)}}},
        {"Crypto", "many values", many},
        {"IpKeyReaders", "", {}}, // an empty category
        {"PcScKeyReaders", "P0", {}},
        {"PcScKeyReaders", "P1", {{"hostname", REG_SZ, Sz("host")}}},
        {"PcScKeyReaders", "p2", {{"hostname", REG_SZ, Sz("host")}, {"pcsc id", REG_SZ, Sz("Reader 0")}}},
        {"PcScKeyReaders",
         "P3",
         {{"pcsc id", REG_DWORD, Dw(3)}, {"hostname", REG_SZ, Sz("h")}, {"x", REG_SZ, Sz("y")}}},
    };
    for (const Case& c : cases)
        StoreDevice(c.category, c.name, c.values);
    // An overwrite keeps its place; a value made again goes last.
    ztest::reg::SetString(kDevices + "\\Crypto\\HSM a\\ip", "10.9.9.9", false);
    ztest::reg::DeleteValue(kDevices + "\\Crypto\\hsm b\\ip");
    ztest::reg::SetString(kDevices + "\\Crypto\\hsm b\\IP", "10.8.8.8", false);

    // Loads once normally and once with the read at once switched off. The second load must still
    // take a single snapshot, and both lists must match the expected size. DeleteAll frees the
    // devices each load allocated.
    const auto compare = [&](const char* what, size_t expected) {
        CDeviceList atOnce, keyByKey;
        CatalogStore::LoadDeviceCatalog(atOnce);
        MswRegistryTestSeam walking;
        walking.noReadAtOnce = true;
        CatalogStore::LoadDeviceCatalog(keyByKey);
        EXPECT_EQ(walking.readSnapshots, 1) << what; // one snapshot
        EXPECT_EQ(Rows(atOnce), Rows(keyByKey)) << what;
        EXPECT_EQ(atOnce.GetCount(), static_cast<INT_PTR>(expected)) << what;
        atOnce.DeleteAll();
        keyByKey.DeleteAll();
    };
    compare("odd devices", cases.size() - 1);

    // The read at once is the one the system registry uses.
    {
        CRegKeyHandle crypto;
        // The eighteen Crypto device keys, read directly through the system registry's
        // read-at-once call.
        ASSERT_TRUE(LayoutRegistry::OpenKey(kDevices + "\\Crypto", crypto));
        CRegSubkeyValues read;
        ASSERT_TRUE(MswRegistry::ReadSubkeysWithValues(crypto.Get(), read));
        EXPECT_EQ(read.size(), 18u);
    }
    // Spot checks of what both give.
    {
        CDeviceList loaded;
        CatalogStore::LoadDeviceCatalog(loaded);
        const std::vector<Row> rows = Rows(loaded);
        ASSERT_EQ(rows.size(), cases.size() - 1);
        // Expected order is the case-insensitive name order of the listed keys. The three
        // REG_BINARY bytes come back as two characters, and the REG_DWORD 9 is the port.
        EXPECT_EQ(rows[0], (Row{"binary", "Crypto", "\x01\x02", 9, ""}));
        // Port 0xFFFFFFFF reads as -1, and the address keeps its embedded zero.
        EXPECT_EQ(rows[1], (Row{"embedded zero", "Crypto", std::string("a\0b", 3), -1, ""}));
        EXPECT_EQ(rows[2], (Row{"empty data", "Crypto", "", 0, ""}));
        EXPECT_EQ(rows[3], (Row{"four values", "Crypto", "1", 2, ""}));
        EXPECT_EQ(rows[4], (Row{"HSM a", "Crypto", "10.9.9.9", 1500, ""}));
        EXPECT_EQ(rows[5], (Row{"hsm b", "Crypto", std::string("\xDD\x05\0", 3), 0, "10.8.8.8"}));
        // P3's first value is a DWORD, so its bytes stand in for the host part, and the hostname
        // "h" is taken as the reader id.
        EXPECT_EQ(rows.back(), (Row{"P3", "PcScKeyReaders", std::string("\x03\0\0", 3) + ":h", 0, ""}));
    }

    // Without the IpKeyReaders key, and with more devices than the registry keeps listed.
    ASSERT_TRUE(ztest::reg::DeleteKeyTree(kDevices + "\\IpKeyReaders"));
    {
        // The 5,000 reader keys are written inside one transaction, which must commit before the
        // comparison. They are created in reverse name order, and the zero-padded numbers make the
        // text order match the numeric order.
        CRegTransaction transaction;
        for (int i = 0; i < 5000; ++i)
            StoreDevice("IpKeyReaders", FormatString("Reader %05d", 4999 - i).str(),
                        {{"ip", REG_SZ, Sz("10.1.0." + std::to_string(i % 256))}, {"port", REG_DWORD, Dw(i)}});
        ASSERT_EQ(transaction.Commit(), ERROR_SUCCESS);
    }
    compare("5,000 readers", cases.size() - 1 + 5000);
}
