// The catalogue checked row by row against the documented list of settings.
#include <gtest/gtest.h>

#include <set>

#include "TestRegistry.h"
#include "RegistrySettingsStore.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"

using VantrellZarn::CZarnDwordProperty;
using VantrellZarn::CZarnProperty;
using VantrellZarn::CZarnStringProperty;

namespace {

enum class Kind { Dword, String };

// One expected row: its 1-based position in the catalogue, the setting object, its full registry
// path, its kind, whether it is remote, and the default for its kind. The default for the other
// kind is 0 or nullptr and goes unread.
struct ExpectedSetting {
    int row;
    CZarnProperty* object;
    const char* path;
    Kind kind;
    bool remote;
    DWORD dwordDefault;
    const char* stringDefault;
};

// DW and ST expand the same way; each row's kind is checked through its Kind field, not through
// the macro.
#define DW(obj) &ZarnSettings::obj
#define ST(obj) &ZarnSettings::obj
constexpr Kind D = Kind::Dword;
constexpr Kind S = Kind::String;

// Written out from the documented catalogue; keep it independent of the code.
const ExpectedSetting kExpected[] = {
    {1, ST(ProductName), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\ProductName", S, false, 0, "Pelloquin"},
    {2, ST(BinDir), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\BinDir", S, false, 0, ""},
    {3, ST(InstallDir), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\InstallDir", S, false, 0, ""},
    {4, DW(ZarnMode), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\ZarnMode", D, false, 0, nullptr},
    {5, DW(PrevZarnMode), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\PrevZarnMode", D, false, 0, nullptr},
    {6, DW(DiagnosticLevel), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\DiagnosticLevel", D, false, 0, nullptr},
    {7, ST(MachineName), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MachineName", S, false, 0, ""},
    {8, DW(BrantockStartupPause), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\BrantockStartupPause", D, false, 5000,
     nullptr},
    {9, ST(CurrentVersion), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\CurrentVersion", S, false, 0, ""},
    {10, ST(OdbcDSN), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\OdbcDSN", S, true, 0, "Stelmar20_SQL"},
    {11, ST(Instance), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\Instance", S, true, 0, ""},
    {12, DW(ConnectMax), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\ConnectMax", D, true, 50, nullptr},
    {13, DW(ConnectMin), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\ConnectMin", D, true, 10, nullptr},
    {14, DW(ConnectOp), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\ConnectOp", D, true, 20, nullptr},
    {15, DW(UseForwardOnlyQuery), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\UseForwardOnlyQuery", D, true, 0,
     nullptr},
    {16, DW(DebugMode), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\DebugMode", D, true, 0, nullptr},
    {17, DW(ListenerCache), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\ListenerCache", D, true, 2000,
     nullptr},
    {18, DW(TimeoutCheck_DB), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\TimeoutCheck_DB", D, true, 60000,
     nullptr},
    {19, DW(TimeoutCheck_RL), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\TimeoutCheck_RL", D, true, 30000,
     nullptr},
    {20, DW(TimeoutCheck_ST), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\TimeoutCheck_ST", D, true, 60000,
     nullptr},
    {21, DW(TimeoutConnect_DB), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\TimeoutConnect_DB", D, true,
     120000, nullptr},
    {22, DW(TimeoutConnect_ST), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\TimeoutConnect_ST", D, true, 5000,
     nullptr},
    {23, DW(UseCriticalSection), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\UseCriticalSection", D, true, 1,
     nullptr},
    {24, DW(WaitForDbUpdate), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\WaitForDbUpdate", D, true, 3000,
     nullptr},
    {25, ST(brantock), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Quellin\\brantock", S, false, 0, ""},
    {26, ST(morl), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Quellin\\morl", S, false, 0, ""},
    {27, DW(TimeoutConnect_API), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\TimeoutConnect_API", D, true,
     2000, nullptr},
    {28, DW(EventLogDaysToKeep), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\EventLogDaysToKeep", D, true, 30,
     nullptr},
    {29, ST(Password), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\Password", S, true, 0, "<default>"},
    {30, ST(UserName), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MORL\\UserName", S, true, 0, "Stelmar"},
    {31, DW(KeyCheck), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Cassomere\\Key Check", D, true, 64, nullptr},
    {32, DW(KeyEncrypted), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Cassomere\\Key Encrypted", D, true, 65535,
     nullptr},
    {33, DW(KeyIdentifier), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Cassomere\\Key Identifier", D, true, 64,
     nullptr},
    {34, DW(KeyGenerator), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Cassomere\\Key Generator", D, true, 128,
     nullptr},
    {35, DW(KeyVersion), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Cassomere\\Key Version", D, true, 24, nullptr},
    {36, DW(ShowKEKs), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Cassomere\\Show KEKs", D, false, 0, nullptr},
    {37, ST(LastLoadPath), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Feldwick\\LastLoadPath", S, false, 0, ""},
    {38, DW(MaxEzirkLockSeconds), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\MaxEzirkLockSeconds", D, false, 20,
     nullptr},
    {39, DW(Profiling), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Relayon\\Profiling", D, false, 0, nullptr},
    {40, DW(UseXmlAppSpec), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\UseXmlAppSpec", D, false, 0, nullptr},
    {41, DW(ObjectResponseTimeout), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Object Response Timeout", D, false,
     30, nullptr},
    {42, ST(ombrelFlashFileName), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Bootp\\ombrelFlashFileName", S, false,
     0, "sc/coupler/vxWorks.st"},
    {43, ST(ombrelSubnetMask), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Bootp\\ombrelSubnetMask", S, false, 0,
     "255.255.0.0"},
    {44, ST(ombrelScriptName), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Bootp\\ombrelScriptName", S, false, 0,
     "zarn/keyReaderFireUp.txt"},
    {45, DW(GetInfoTimeout), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\GetInfoTimeout", D, false, 3000, nullptr},
    {46, DW(HsmHeaderLen), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\HsmHeaderLen", D, false, 4, nullptr},
    {47, DW(TestPcscReaderTimeout), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\TestPcscReaderTimeout", D, false,
     3000, nullptr},
    {48, DW(HideWhenMinimized), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\RelayonStatus\\HideWhenMinimized", D,
     false, 0, nullptr},
    {49, DW(HideWhenStarted), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\RelayonStatus\\HideWhenStarted", D, false,
     0, nullptr},
    {50, DW(AutoPurge), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\RelayonStatus\\AutoPurge", D, false, 0, nullptr},
    {51, ST(ServerList), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Lunmark\\ServerList", S, true, 0, ""},
    {52, ST(RecentComponent), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Lunmark\\RecentComponent", S, false, 0,
     ""},
    {53, ST(RecentServer), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Lunmark\\RecentServer", S, false, 0, ""},
    {54, DW(RecentListenTo), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Lunmark\\RecentListenTo", D, false, 0,
     nullptr},
    {55, DW(RecentMaxChar), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Lunmark\\RecentMaxChar", D, false, 0,
     nullptr},
    {56, DW(LogToFile), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Listener\\LogToFile", D, false, 0, nullptr},
    {57, ST(ComponentList), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Listener\\ComponentList", S, false, 0, ""},
    {58, ST(ApplicationPath), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\VeskSimulator\\Application Path", S, false, 0,
     "c:\\"},
    {59, DW(AuditTrailData), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\VeskSimulator\\Settings\\AuditTrail Data", D,
     false, 0, nullptr},
    {60, DW(AuditTrailFile), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\VeskSimulator\\Settings\\AuditTrail File", D,
     false, 1, nullptr},
    {61, DW(KeyAPort), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\VeskSimulator\\Settings\\KeyA Port", D, false, 1501,
     nullptr},
    {62, DW(PassThroughRecSize), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\VeskSimulator\\Settings\\PassThroughRecSize",
     D, false, 2048, nullptr},
    {63, ST(ZarnIPAddress), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\VeskSimulator\\Settings\\Zarn IPAddress", S, false,
     0, ""},
    {64, ST(EquipmentName), "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\VeskSimulator\\Settings\\Equipment Name", S, false,
     0, ""},
    {65, DW(ContactlessDebugFlag),
     "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\VeskSimulator\\Settings\\ContactlessDebugFlag", D, false, 0, nullptr},
};

#undef DW
#undef ST

// Every setting object in the order the library defines, and so constructs, them.
#define LIST_SETTING(object, subKey, name, remote, def) &ZarnSettings::object,
// LIST_SETTING is passed for both macro arguments, so every entry becomes a pointer in this array
// whatever its kind, in the catalogue's own order.
CZarnProperty* const kCatalogue[] = {ZARN_SETTINGS_CATALOGUE(LIST_SETTING, LIST_SETTING)};
#undef LIST_SETTING

class SettingsCatalogueTest : public PrefixTest {
protected:
    // Resets the global store that InstallRegistrySettingsStore set, before the prefix itself is
    // torn down.
    void TearDown() override
    {
        g_SettingsStore = CRCPtr<CSettingsStore>();
        PrefixTest::TearDown();
    }
};

} // namespace

// Compares each row with the table by position, path, remoteness, dynamic type and default, then
// recounts the catalogue independently of the table.
TEST(SettingsCatalogue, EveryRowMatchesTheDocumentedTable)
{
    const auto& catalogue = kCatalogue;
    // The lengths are checked first so that indexing catalogue by row below stays in range.
    ASSERT_EQ(std::size(catalogue), std::size(kExpected));

    int dwords = 0, strings = 0, remote = 0;
    for (const ExpectedSetting& e : kExpected) {
        // Failures name the row and its path, since all 65 rows share this loop body.
        SCOPED_TRACE(testing::Message() << "row " << e.row << " " << e.path);
        // Construction order is table order.
        EXPECT_EQ(catalogue[static_cast<size_t>(e.row - 1)], e.object);
        EXPECT_STREQ(e.object->GetRegistryPath().GetString(), e.path);
        EXPECT_EQ(e.object->IsRemote(), e.remote);
        auto* dw = dynamic_cast<CZarnDwordProperty*>(e.object);
        auto* st = dynamic_cast<CZarnStringProperty*>(e.object);
        if (e.kind == Kind::Dword) {
            // ASSERT_NE returns from the whole test, so one kind mismatch ends the check of all
            // later rows.
            ASSERT_NE(dw, nullptr);
            EXPECT_EQ(dw->GetDefault(), e.dwordDefault);
            ++dwords;
        } else {
            ASSERT_NE(st, nullptr);
            EXPECT_STREQ(st->GetDefault().GetString(), e.stringDefault);
            ++strings;
        }
        if (e.remote)
            ++remote;
    }
    // 43 + 22 = 65 rows, 25 of them remote.
    EXPECT_EQ(dwords, 43);
    EXPECT_EQ(strings, 22);
    EXPECT_EQ(remote, 25);

    // The catalogue itself, counted independently of the table above.
    int codeDwords = 0, codeRemote = 0;
    // A pointer listed twice would leave fewer than 65 distinct entries.
    std::set<CZarnProperty*> distinct;
    for (CZarnProperty* p : catalogue) {
        distinct.insert(p);
        // Dwords are counted by dynamic type alone; strings are not counted separately here.
        if (dynamic_cast<CZarnDwordProperty*>(p))
            ++codeDwords;
        if (p->IsRemote())
            ++codeRemote;
    }
    EXPECT_EQ(distinct.size(), 65u);
    EXPECT_EQ(codeDwords, 43);
    EXPECT_EQ(codeRemote, 25);
}

// In a fresh prefix nothing is stored, so every row must fall back to its documented default.
TEST_F(SettingsCatalogueTest, WithNothingStoredEveryRowLoadsItsDefault)
{
    InstallRegistrySettingsStore();
    for (const ExpectedSetting& e : kExpected) {
        SCOPED_TRACE(testing::Message() << "row " << e.row << " " << e.path);
        if (e.kind == Kind::Dword) {
            // The static casts rely on the Kind column, which EveryRowMatchesTheDocumentedTable
            // checks against each object's dynamic type.
            auto* dw = static_cast<CZarnDwordProperty*>(e.object);
            // 12345 is a sentinel: a failed Read must leave out as it was.
            DWORD out = 12345;
            EXPECT_FALSE(dw->Read(out));
            EXPECT_EQ(out, 12345u);
            // Load returns the default it is given and holds it, as GetHeld then shows.
            EXPECT_EQ(dw->Load(dw->GetDefault()), e.dwordDefault);
            EXPECT_EQ(dw->GetHeld(), e.dwordDefault);
        } else {
            auto* st = static_cast<CZarnStringProperty*>(e.object);
            EXPECT_STREQ(st->Reload().GetString(), e.stringDefault);
            // Get returns the value that Reload has just held.
            EXPECT_STREQ(st->Get().GetString(), e.stringDefault);
        }
    }
}

TEST_F(SettingsCatalogueTest, RegistryStoreKeepsEveryRowAtItsOwnPath)
{
    // The installer's store writes remote rows to the local registry like any other.
    InstallRegistrySettingsStore();
    // Each row gets its own value, 1001 for row 1 up to 1065 for row 65, so a row that wrote to
    // another row's path would show a wrong number.
    DWORD n = 1000;
    for (const ExpectedSetting& e : kExpected) {
        SCOPED_TRACE(testing::Message() << "row " << e.row << " " << e.path);
        ++n;
        if (e.kind == Kind::Dword) {
            auto* dw = static_cast<CZarnDwordProperty*>(e.object);
            dw->Set(n);
            DWORD stored = 0;
            // The value is read straight from the registry at the documented path, not through the
            // property.
            ASSERT_TRUE(ztest::reg::GetDword(stored, e.path));
            EXPECT_EQ(stored, n);
            EXPECT_EQ(dw->Load(0), n);
        } else {
            auto* st = static_cast<CZarnStringProperty*>(e.object);
            CString text;
            // String rows carry the same number, for example "text 1001" for row 1.
            text.Format("text %u", n);
            st->Set(text);
            CString stored;
            ASSERT_TRUE(ztest::reg::GetString(stored, e.path));
            EXPECT_EQ(stored, text);
            EXPECT_EQ(st->Reload(), text);
        }
    }
    // Values in the registry show through a fresh read of the catalogue object.
    ASSERT_TRUE(ztest::reg::SetDword("HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Cassomere\\Key Check", 7));
    // Key Check is row 31 and was last set to 1031 in the loop; Load returning 7 shows that it
    // reads the registry again instead of giving back what it held.
    EXPECT_EQ(ZarnSettings::KeyCheck.Load(64), 7u);
}
