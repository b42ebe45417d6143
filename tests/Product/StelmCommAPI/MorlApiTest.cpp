// The Kestrin client stand-in: initialisation, remote settings and the
// general key objects of the product database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KestrinTestSupport.h"
#include "OdbcEnvironment.h"
#include "OdbcTestSeam.h"
#include "PgCluster.h"
#include "MorlApi.h"
#include "RegistrySettingsStore.h"
#include "SettingsCatalogue.h"
#include "StatusTexts.h"
#include "TripleDes.h"
#include "WinReg.h"
#include "SecurityTestSeam.h"
#include "WinSecurity.h"

using VantrellZarn::CZarnBinaryProperty;
using VantrellZarn::CZarnDwordProperty;
using VantrellZarn::CZarnStringProperty;

namespace {

// Each test starts with the registry settings store installed, the MORL status texts registered
// and a fixed client identity. Tests may leave the API initialised one or more times, so TearDown
// undoes every initialisation.
class MorlApiTest : public PrefixTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first; the registry store and status texts set up below are used
        // by every test.
        PrefixTest::SetUp();
        // The client reads its server setting from the local registry.
        InstallRegistrySettingsStore();
        AddMorlApiStatusTexts(nullptr);
        SetStatusTextModule(nullptr);
        // Every API call in these tests passes m_client, so these identity fields are the same for
        // all of them.
        m_client.m_dwComponent = 26;
        m_client.m_strMachineName = "TESTHOST";
    }
    void TearDown() override
    {
        // A test can initialise more than once without terminating (ServerOnThisMachineIsAccepted
        // leaves one open, for example), so terminate until the call stops succeeding, which
        // leaves the API uninitialised for the next test.
        while (CMorlApi::MorlTerminate("App Config") == MORL_SUCCESS) {
        }
        // The global store installed in SetUp is released here, before the base fixture's
        // teardown, so it does not carry over into the next test.
        g_SettingsStore = CRCPtr<CSettingsStore>();
        PrefixTest::TearDown();
    }

    // A failed ASSERT here returns only from this helper and not from the calling test, which then
    // goes on uninitialised.
    void Initialize() { ASSERT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS); }

    // The tests that use this never set OdbcDSN, yet still find rows, so Stelmar20_SQL is the data
    // source the client reaches when no other one is configured.
    std::string DevicesDatabase()
    {
        std::string db = ztest::MakeSqliteDataSource("Stelmar20_SQL");
        EXPECT_EQ(ztest::RunSql(db, ztest::GeneralKeyTable()), "");
        return db;
    }

    // Clear empties every member first, so the only criterion left is the KEYIDENT text. That text
    // matches case-sensitively: a row with 'perso device' is not returned.
    CGeneralObj PersoFilter()
    {
        CGeneralObj filter;
        filter.Clear();
        filter.KEYIDENT = "PERSO DEVICE";
        return filter;
    }

    CClientInfo m_client;
};

} // namespace

// Before initialisation, and again after the matching terminate, calls fail with
// MORL_NOT_INITIALIZED and leave their output untouched.
TEST_F(MorlApiTest, CallsBeforeInitialisationFail)
{
    CMorlApi api;
    // The value 5 is a sentinel: after a failed call it must still be 5, which proves the output
    // was not written.
    unsigned long value = 5;
    EXPECT_EQ(api.GetDwordPropertyValue(m_client, ZarnSettings::ConnectMax, value), MORL_NOT_INITIALIZED);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_NOT_INITIALIZED);
    // An empty client name is refused. Since it does not count as an initialisation, the one
    // initialise and one terminate below leave the API uninitialised again.
    EXPECT_EQ(CMorlApi::MorlInitialize(""), MORL_CLIENT_NAME_INVALID);

    Initialize();
    EXPECT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
    EXPECT_EQ(api.GetDwordPropertyValue(m_client, ZarnSettings::ConnectMax, value), MORL_NOT_INITIALIZED);
}

TEST_F(MorlApiTest, ServerOnThisMachineIsAccepted)
{
    char host[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays null-terminated even if
    // gethostname truncates it.
    gethostname(host, sizeof host - 1);
    const char* hostName = host;
    // Every way of naming the local machine is accepted: empty, loopback names, "." and the host
    // name. Each initialisation is matched by a terminate so the next pass starts uninitialised.
    for (const char* server : {"", "localhost", "127.0.0.1", "::1", ".", hostName}) {
        SCOPED_TRACE(server);
        ZarnSettings::morl.Set(server);
        EXPECT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
        EXPECT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
    }
    // The host name in upper case is accepted too, so the comparison ignores case. This
    // initialisation is left for TearDown to undo.
    CString upper(host);
    upper.MakeUpper();
    ZarnSettings::morl.Set(upper);
    EXPECT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
}

TEST_F(MorlApiTest, ServerOnAnotherMachineIsUnavailable)
{
    // A plain name, an IP address and a UNC-style name that all point elsewhere are refused. The
    // status text is fixed and includes the code.
    for (const char* server : {"KESTRIN-ELSEWHERE", "192.0.2.10", "\\\\OTHERBOX"}) {
        SCOPED_TRACE(server);
        ZarnSettings::morl.Set(server);
        MorlApiStatus status = CMorlApi::MorlInitialize("App Config");
        EXPECT_EQ(status, MORL_SERVER_UNAVAILABLE);
        EXPECT_STREQ(GetMorlApiStatusText(status).GetString(),
                     "MORL Error: The Kestrin server is unavailable: 0x00010003");
    }
    // Not initialised: settings calls keep failing.
    CMorlApi api;
    CString text;
    EXPECT_EQ(api.GetStringPropertyValue(m_client, ZarnSettings::OdbcDSN, text), MORL_NOT_INITIALIZED);
}

namespace {

void RemoveZarnKey()
{
    // SHDeleteKey removes the key together with all its subkeys. A key that is already gone is
    // accepted, so the first run works.
    const DWORD rc = SHDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn");
    ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << rc;
}

// Sets a key's own access list, as another tool would: the entries for the
// SIDs (deny or grant), inherited by the subkeys; a protected list inherits nothing.
void SetAccessList(const char* objectName, const std::vector<std::pair<const char*, ACCESS_MODE>>& entries,
                   DWORD mask, bool isProtected, DWORD inheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT)
{
    // objectName has the "MACHINE\" prefix that SetNamedSecurityInfo wants. Removing its 8
    // characters gives the path under HKEY_LOCAL_MACHINE, e.g. "MACHINE\SOFTWARE\Vantrell\Zarn"
    // becomes "SOFTWARE\Vantrell\Zarn". The key is created so it exists before its list is set.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, std::string(objectName).substr(8).c_str(), 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // One entry per SID, all with the same access mask and the same inheritance flags.
    std::vector<EXPLICIT_ACCESS> access(entries.size());
    std::vector<PSID> sids;
    for (size_t i = 0; i < entries.size(); ++i) {
        PSID sid = nullptr;
        // Each SID is allocated by ConvertStringSidToSid and must stay alive while the entries
        // point to it, so all of them are freed only after the list is applied.
        ASSERT_TRUE(ConvertStringSidToSid(entries[i].first, &sid));
        sids.push_back(sid);
        access[i].grfAccessPermissions = mask;
        access[i].grfAccessMode = entries[i].second;
        access[i].grfInheritance = inheritance;
        access[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access[i].Trustee.ptstrName = static_cast<LPSTR>(sid);
    }
    PACL acl = nullptr;
    // No existing list is passed, so the new list holds only these entries and replaces whatever
    // the key had. A second call therefore removes the entries of the first.
    ASSERT_EQ(SetEntriesInAcl(static_cast<ULONG>(access.size()), access.data(), nullptr, &acl), ERROR_SUCCESS);
    CString name = objectName;
    // A protected list takes in no inheritable entries from the parent; an unprotected one still
    // receives them.
    const SECURITY_INFORMATION info =
        DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    // SetNamedSecurityInfo takes a writable name, hence GetBuffer; ReleaseBuffer must follow
    // before the CString is used again.
    ASSERT_EQ(SetNamedSecurityInfo(name.GetBuffer(), SE_REGISTRY_KEY, info, nullptr, nullptr, acl, nullptr),
              ERROR_SUCCESS);
    name.ReleaseBuffer();
    LocalFree(acl);
    for (PSID sid : sids)
        LocalFree(sid);
}

} // namespace

// S-1-1-0 is Everyone and S-1-5-32-544 is Administrators. The cases deny or grant rights either on
// the MORL key or on its parent.
TEST_F(MorlApiTest, AKeyTheServiceMayNotUseIsAccessDenied)
{
    // The service keeps to the access list of its MORL key, or, while that
    // key is not made, of the nearest parent, whose entries it will inherit.
    const char* const kZarn = "MACHINE\\SOFTWARE\\Vantrell\\Zarn";
    const char* const kMorl = "MACHINE\\SOFTWARE\\Vantrell\\Zarn\\MORL";
    const char* const kEveryone = "S-1-1-0";
    const char* const kAdministrators = "S-1-5-32-544";
    struct Case {
        const char* what;
        const char* object;
        std::vector<std::pair<const char*, ACCESS_MODE>> entries;
        DWORD mask;
        bool isProtected;
        MorlApiStatus status;
        DWORD inheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    };
    // In the protected cases, only the listed entries count. Read-only access fails because the
    // service also writes. Read and write granted to the administrators is enough. A denial on the
    // parent with NO_INHERITANCE does not reach the MORL key, so initialisation succeeds.
    const std::vector<Case> cases = {
        {"writing denied to everyone", kMorl, {{kEveryone, DENY_ACCESS}}, KEY_SET_VALUE, false, MORL_ACCESS_DENIED},
        {"reading denied to the administrators", kMorl, {{kAdministrators, DENY_ACCESS}}, KEY_QUERY_VALUE, false,
         MORL_ACCESS_DENIED},
        {"reading alone granted, nothing inherited", kMorl, {{kEveryone, GRANT_ACCESS}}, KEY_READ, true,
         MORL_ACCESS_DENIED},
        {"reading and writing granted, nothing inherited", kMorl, {{kAdministrators, GRANT_ACCESS}},
         KEY_READ | KEY_WRITE, true, MORL_SUCCESS},
        {"denied on the parent before the key is made", kZarn, {{kEveryone, DENY_ACCESS}}, KEY_ALL_ACCESS, false,
         MORL_ACCESS_DENIED},
        {"denied on the parent for the parent alone", kZarn, {{kEveryone, DENY_ACCESS}}, KEY_ALL_ACCESS, false,
         MORL_SUCCESS, NO_INHERITANCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a removed key and first shows that initialisation succeeds with
        // the default access. Any failure that follows therefore comes from the list set next.
        RemoveZarnKey();
        Initialize();
        ASSERT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
        SetAccessList(c.object, c.entries, c.mask, c.isProtected, c.inheritance);
        const MorlApiStatus status = CMorlApi::MorlInitialize("App Config");
        EXPECT_EQ(status, c.status);
        // Only a successful initialisation is undone here, so every case starts uninitialised.
        if (status == MORL_SUCCESS) {
            EXPECT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
        } else {
            EXPECT_STREQ(GetMorlApiStatusText(status).GetString(),
                         "MORL Error: Access to the Kestrin service was denied: 0x00010009");
        }
    }
    // A denial the service meets after its start keeps the values as they are.
    RemoveZarnKey();
    Initialize();
    CMorlApi api;
    ASSERT_EQ(api.SetDwordPropertyValue(m_client, ZarnSettings::ConnectMax, 12), MORL_SUCCESS);
    SetAccessList(kMorl, {{kEveryone, DENY_ACCESS}}, KEY_SET_VALUE, false);
    EXPECT_EQ(api.SetDwordPropertyValue(m_client, ZarnSettings::ConnectMax, 13), MORL_ACCESS_DENIED);
    unsigned long value = 0;
    EXPECT_EQ(api.GetDwordPropertyValue(m_client, ZarnSettings::ConnectMax, value), MORL_ACCESS_DENIED);
    SetAccessList(kMorl, {{kAdministrators, GRANT_ACCESS}}, KEY_ALL_ACCESS, false);
    EXPECT_EQ(api.GetDwordPropertyValue(m_client, ZarnSettings::ConnectMax, value), MORL_SUCCESS);
    EXPECT_EQ(value, 12u);
}

// The API and the installer's CRegistrySettingsStore read and write the same registry values, in
// both directions and for all three value types.
TEST_F(MorlApiTest, RemoteSettingsAreTheOnesTheInstallersRegistryStoreWrites)
{
    Initialize();
    CMorlApi api;
    CRegistrySettingsStore installer;
    CZarnDwordProperty number(2, "Number", true, 1);
    CZarnStringProperty text(2, "Text", true, "d");
    CByteArray none;
    CZarnBinaryProperty blob(2, "Blob", true, none);

    // The sentinels 99 and "untouched" show that a missing setting leaves the output as it was. It
    // is not filled with the property defaults 1 and "d".
    unsigned long dw = 99;
    CString s("untouched");
    CByteArray b;
    EXPECT_EQ(api.GetDwordPropertyValue(m_client, number, dw), MORL_SETTING_MISSING);
    EXPECT_EQ(dw, 99u);
    EXPECT_EQ(api.GetStringPropertyValue(m_client, text, s), MORL_SETTING_MISSING);
    EXPECT_STREQ(s.GetString(), "untouched");

    // What the setup writes is what Kestrin serves...
    ASSERT_TRUE(installer.WriteRegistryDword(number, 0xFFFFFFFFu));
    ASSERT_TRUE(installer.WriteRegistryString(text, "it's \"quoted\"\\"));
    CByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.Add(static_cast<BYTE>(i));
    ASSERT_TRUE(installer.WriteRegistryBinary(blob, bytes));
    EXPECT_EQ(api.GetDwordPropertyValue(m_client, number, dw), MORL_SUCCESS);
    EXPECT_EQ(dw, 0xFFFFFFFFul);
    EXPECT_EQ(api.GetStringPropertyValue(m_client, text, s), MORL_SUCCESS);
    EXPECT_STREQ(s.GetString(), "it's \"quoted\"\\");
    EXPECT_EQ(api.GetBinaryPropertyValue(m_client, blob, b), MORL_SUCCESS);
    EXPECT_EQ(b.vec(), bytes.vec());

    // ...and what Kestrin is given lands where the setup's store reads it.
    EXPECT_EQ(api.SetDwordPropertyValue(m_client, number, 7ul), MORL_SUCCESS);
    EXPECT_EQ(api.SetStringPropertyValue(m_client, text, CString("")), MORL_SUCCESS);
    bytes.RemoveAll();
    EXPECT_EQ(api.SetBinaryPropertyValue(m_client, blob, bytes), MORL_SUCCESS);
    DWORD inRegistry = 0;
    CString textInRegistry("x");
    CByteArray blobInRegistry;
    blobInRegistry.Add(1);
    EXPECT_TRUE(installer.ReadRegistryDword(number, inRegistry));
    EXPECT_EQ(inRegistry, 7u);
    EXPECT_TRUE(installer.ReadRegistryString(text, textInRegistry));
    EXPECT_STREQ(textInRegistry.GetString(), "");
    EXPECT_TRUE(installer.ReadRegistryBinary(blob, blobInRegistry));
    EXPECT_EQ(blobInRegistry.GetSize(), 0);

    // A value read as another type is refused rather than reinterpreted.
    CZarnStringProperty sameAsNumber(2, "Number", true, "");
    EXPECT_NE(api.GetStringPropertyValue(m_client, sameAsNumber, s), MORL_SUCCESS);
    // Names ignore letter case, as registry paths do.
    CZarnDwordProperty otherCase(2, "NUMBER", true, 1);
    EXPECT_EQ(api.GetDwordPropertyValue(m_client, otherCase, dw), MORL_SUCCESS);
    // Kestrin keeps no store of its own.
    EXPECT_FALSE(std::filesystem::exists(ZarnPrefix::Root() + "/Kestrin"));
}

// Of the four rows, only 3 and 7 match. Row 5 has another KEYIDENT, and row 9 differs only in
// letter case. Row 3 comes first even though row 7 was inserted first. The doubled quote in 'Line
// ''B''' is SQLite escaping and is stored as Line 'B'.
TEST_F(MorlApiTest, PersoDevicesAreReadFromTheProductDatabase)
{
    std::string db = DevicesDatabase();
    ASSERT_EQ(ztest::RunSql(db,
                            "INSERT INTO GENERALKEY(KEYNUM, KEYIDENT, KEYGEN, KEYVER, KEYBLOB, COMMENT, ZARNVERSION, "
                            "RECORDVERSION, KEYPATH) VALUES "
                            "(7, 'PERSO DEVICE', 'Line ''B''', '1', x'00FF10', 'second', 2, 3, 'c:\\keys'),"
                            "(3, 'PERSO DEVICE', 'Line A', '1', NULL, NULL, 2, 1, NULL),"
                            "(5, 'TRANSPORT KEY', 'TK1', '1', NULL, NULL, 2, 1, NULL),"
                            "(9, 'perso device', 'lower case', '1', NULL, NULL, 2, 1, NULL);"),
              "");
    Initialize();
    CMorlApi api;
    CComPackageArray<CGeneralObj, 7, 0> devices;
    ASSERT_EQ(api.ObjGeneralGetObjects(m_client, PersoFilter(), false, devices), MORL_SUCCESS);
    ASSERT_EQ(devices.GetSize(), 2);
    // Row 3's NULL KEYBLOB and COMMENT come back as an empty array and an empty string.
    CGeneralObj first = devices.GetAt(0);
    CGeneralObj second = devices.GetAt(1);
    EXPECT_EQ(first.KEYNUM, 3);
    EXPECT_STREQ(first.KEYGEN.GetString(), "Line A");
    EXPECT_TRUE(first.KEYBLOB.IsEmpty());
    EXPECT_STREQ(first.COMMENT.GetString(), "");
    EXPECT_EQ(second.KEYNUM, 7);
    EXPECT_STREQ(second.KEYIDENT.GetString(), "PERSO DEVICE");
    EXPECT_STREQ(second.KEYGEN.GetString(), "Line 'B'");
    EXPECT_STREQ(second.COMMENT.GetString(), "second");
    EXPECT_STREQ(second.KeyPath.GetString(), "c:\\keys");
    EXPECT_EQ(second.RecordVersion, 3u);
    // The blob literal x'00FF10' is stored as three bytes and returned exactly, including the zero
    // byte.
    EXPECT_EQ(second.KEYBLOB.vec(), (std::vector<BYTE>{0x00, 0xFF, 0x10}));

    // A quote in a filter value is data, not SQL.
    CGeneralObj quoted = PersoFilter();
    quoted.KEYGEN = "Line 'B'";
    ASSERT_EQ(api.ObjGeneralGetObjects(m_client, quoted, false, devices), MORL_SUCCESS);
    ASSERT_EQ(devices.GetSize(), 1);
    EXPECT_EQ(devices.GetAt(0).KEYNUM, 7);
    quoted.KEYGEN = "x' OR '1'='1";
    EXPECT_EQ(api.ObjGeneralGetObjects(m_client, quoted, false, devices), MORL_NO_OBJECT_FOUND);
    EXPECT_EQ(devices.GetSize(), 0);

    // Query selectors choose the compared members.
    CGeneralObj selected = PersoFilter();
    selected.KEYGEN = "TK1";
    selected.KEYIDENT = "TRANSPORT KEY";
    selected.Query.Add(QS_KEYGEN);
    ASSERT_EQ(api.ObjGeneralGetObjects(m_client, selected, false, devices), MORL_SUCCESS);
    ASSERT_EQ(devices.GetSize(), 1);
    EXPECT_EQ(devices.GetAt(0).KEYNUM, 5);
}

// The table has rows, but none is a PERSO DEVICE, so the status is MORL_NO_OBJECT_FOUND rather
// than success with an empty result.
TEST_F(MorlApiTest, NoPersoDeviceIsNothingFound)
{
    std::string db = DevicesDatabase();
    ASSERT_EQ(ztest::RunSql(db,
                            "INSERT INTO GENERALKEY(KEYNUM, KEYIDENT, KEYGEN, KEYVER, ZARNVERSION, RECORDVERSION) "
                            "VALUES (1, 'TRANSPORT KEY', 'TK1', '1', 2, 1);"),
              "");
    Initialize();
    CMorlApi api;
    CComPackageArray<CGeneralObj, 7, 0> devices;
    EXPECT_EQ(api.ObjGeneralGetObjects(m_client, PersoFilter(), false, devices), MORL_NO_OBJECT_FOUND);
    EXPECT_EQ(devices.GetSize(), 0);
}

TEST_F(MorlApiTest, PersoDevicesComeFromTheDataSourceTheSetupConfigured)
{
    // Only Configured_DSN is created here, not Stelmar20_SQL, so finding the row proves the
    // OdbcDSN setting the installer writes is the one that is followed.
    std::string db = ztest::MakeSqliteDataSource("Configured_DSN");
    ASSERT_EQ(ztest::RunSql(db, ztest::GeneralKeyTable()), "");
    ASSERT_EQ(ztest::RunSql(db,
                            "INSERT INTO GENERALKEY(KEYNUM, KEYIDENT, KEYGEN, KEYVER, ZARNVERSION, RECORDVERSION) "
                            "VALUES (4, 'PERSO DEVICE', 'Configured line', '1', 2, 1);"),
              "");
    // The setup writes MORL\OdbcDSN through the installer's registry settings store.
    CRegistrySettingsStore installer;
    ASSERT_TRUE(installer.WriteRegistryString(ZarnSettings::OdbcDSN, "Configured_DSN"));
    Initialize();
    CMorlApi api;
    CString served;
    EXPECT_EQ(api.GetStringPropertyValue(m_client, ZarnSettings::OdbcDSN, served), MORL_SUCCESS);
    EXPECT_STREQ(served.GetString(), "Configured_DSN");
    CComPackageArray<CGeneralObj, 7, 0> devices;
    ASSERT_EQ(api.ObjGeneralGetObjects(m_client, PersoFilter(), false, devices), MORL_SUCCESS);
    ASSERT_EQ(devices.GetSize(), 1);
    EXPECT_STREQ(devices.GetAt(0).KEYGEN.GetString(), "Configured line");
}

TEST_F(MorlApiTest, MissingDataSourceGivesADatabaseStatus)
{
    // The default data source with its table exists. The failure below therefore comes only from
    // OdbcDSN naming a source that does not exist.
    DevicesDatabase();
    Initialize();
    CMorlApi api;
    // The data source is the one Kestrin's own OdbcDSN setting names.
    ASSERT_EQ(api.SetStringPropertyValue(m_client, ZarnSettings::OdbcDSN, CString("NoSuchSource")), MORL_SUCCESS);
    CComPackageArray<CGeneralObj, 7, 0> devices;
    MorlApiStatus status = api.ObjGeneralGetObjects(m_client, PersoFilter(), false, devices);
    EXPECT_EQ(status, MORL_DATABASE_OPEN_FAILED);
    EXPECT_STREQ(GetMorlApiStatusText(status).GetString(),
                 "MORL Error: The database connection could not be opened: 0x000000A1");

    // A data source without the table is a database error.
    std::string other = ztest::MakeSqliteDataSource("Empty");
    ASSERT_EQ(ztest::RunSql(other, "CREATE TABLE UNRELATED(X INTEGER);"), "");
    ASSERT_EQ(api.SetStringPropertyValue(m_client, ZarnSettings::OdbcDSN, CString("Empty")), MORL_SUCCESS);
    EXPECT_EQ(api.ObjGeneralGetObjects(m_client, PersoFilter(), false, devices), MORL_DATABASE_ERROR);
}

namespace {

// A stored password as the product's tools make it: the frame under the
// product's key, as hex.
std::string StoredPassword(const std::string& password)
{
    // The frame is a marker byte, the length as four big-endian bytes, the password, then padding.
    // The padding loop runs at least once, then up to a multiple of 8. Example: the 14-character
    // password gives 1+4+14=19 bytes, padded to 24. A 3-character password gives exactly 8 bytes,
    // yet still gets 8 more.
    TripleDesSchedule enc, dec;
    EXPECT_TRUE(TripleDesKeyFromPieces(kDatabaseKeyPieces, enc, dec));
    std::vector<BYTE> f;
    const size_t n = password.size();
    for (BYTE b : {kPasswordFrameMarker, BYTE(n >> 24), BYTE(n >> 16), BYTE(n >> 8), BYTE(n)})
        f.push_back(b);
    f.insert(f.end(), password.begin(), password.end());
    do
        f.push_back(kPasswordFramePadding);
    while (f.size() % 8 != 0);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Each 8-byte block is enciphered on its own. Every output byte is written as two lower-case
    // hex digits followed by a space, so 24 bytes give 72 characters, ending in a space.
    for (size_t i = 0; i < f.size(); i += 8) {
        BYTE out[8];
        TripleDesBlock(enc, f.data() + i, out);
        for (BYTE b : out) {
            hex += kDigits[b >> 4];
            hex += kDigits[b & 15];
            hex += ' ';
        }
    }
    return hex;
}

} // namespace

// On the SQL Server role the product's login has a password: Kestrin opens
// the database with the stored one (or the default password) and its login.
TEST_F(MorlApiTest, PersoDevicesOfASqlServerDatabaseAreReadWithTheLoginsPassword)
{
    ZARN_REQUIRE_PG(pg);
    // The process id in the database and login names keeps concurrent runs from colliding.
    const std::string db = "kestrin" + std::to_string(getpid());
    const std::string login = "kestrin_login_" + std::to_string(getpid());
    // The password contains ;, {, }, = and a space, characters that carry meaning in an ODBC
    // connection string, so it must reach the driver intact.
    const std::string password = "p;w}x=1%2B+ {a";
    ASSERT_TRUE(pg->CreateDatabase(db, ztest::PgCluster::Role::SqlServer));
    ASSERT_TRUE(pg->Psql("CREATE TABLE dbo.generalkey (keynum bigint PRIMARY KEY, keyinj varchar(4), "
                         "keychk varchar(64), keyblob bytea, keyhold varchar(64), keygen varchar(128), "
                         "entdate char(8), keyver varchar(24), expdate char(8), comment varchar(64), "
                         "keyident varchar(64), keyxform varchar(4), zarnversion smallint, recordversion integer, "
                         "kekcv varchar(64), keypath varchar(255));"
                         "INSERT INTO dbo.generalkey (keynum, keyident, keygen, keyver, keyblob, zarnversion, "
                         "recordversion) VALUES (11, 'PERSO DEVICE', 'SQL line', '1', 'Vault'::bytea, 3, 1);"
                         "DROP ROLE IF EXISTS " + login + "; CREATE ROLE " + login + " LOGIN PASSWORD '"
                             + password + "';"
                         "GRANT USAGE ON SCHEMA dbo TO " + login + "; GRANT SELECT ON dbo.generalkey TO " + login,
                         db));
    // "(local)" is registered with the cluster's host and port. The data source added next names
    // "(local)" as its server.
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
    // The data source is given the name the client reaches when OdbcDSN is not set, and
    // LowerCaseIdentifier=1 is passed for the lower-case table created above.
    ASSERT_TRUE(ztest::AddSystemDataSource(OdbcEnvironment::kSqlServerDriver,
                                           {"DSN=Stelmar20_SQL", "SERVER=(local)", "DATABASE=" + db, "LowerCaseIdentifier=1"}));

    CRegistrySettingsStore installer;
    // The login comes from the UserName setting. The password comes from the Password setting or
    // the default password, as the cases show.
    ASSERT_TRUE(installer.WriteRegistryString(ZarnSettings::UserName, login.c_str()));
    Initialize();
    CMorlApi api;
    CComPackageArray<CGeneralObj, 7, 0> devices;
    struct Case {
        const char* what;
        std::string stored; // the Password setting; "" leaves it as it is
        std::string defaultPassword; // "" leaves the setting as it is
        MorlApiStatus status;
    };
    // The cases run in order and each inherits the settings of the ones before. The undecipherable
    // value overwrites the good stored password, so the default is used again. The last case
    // stores "<default>" and sets the default password to the login's own.
    const std::vector<Case> cases = {
        {"no password stored: the default one, not the login's", "", "", MORL_DATABASE_OPEN_FAILED},
        {"the stored password", StoredPassword(password), "", MORL_SUCCESS},
        {"a stored value that does not decipher: the default one", "01 02 03 04 05 06 07 08", "",
         MORL_DATABASE_OPEN_FAILED},
        {"the default password, a setting of its own", "<default>", password, MORL_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.stored.empty()) {
            ASSERT_TRUE(installer.WriteRegistryString(ZarnSettings::Password, c.stored.c_str()));
        }
        if (!c.defaultPassword.empty()) {
            // The default password is a separate setting, written here through the API rather than
            // by the installer.
            const CZarnStringProperty defaultPassword(2, kDefaultPasswordValueName, false, kDefaultDatabasePassword);
            ASSERT_EQ(api.SetStringPropertyValue(m_client, defaultPassword, CString(c.defaultPassword)), MORL_SUCCESS);
        }
        EXPECT_EQ(api.ObjGeneralGetObjects(m_client, PersoFilter(), false, devices), c.status);
        if (c.status == MORL_SUCCESS) {
            ASSERT_EQ(devices.GetSize(), 1);
            EXPECT_STREQ(devices.GetAt(0).KEYGEN.GetString(), "SQL line");
            // The bytea value 'Vault' comes back as its five bytes.
            EXPECT_EQ(devices.GetAt(0).KEYBLOB.vec(), (std::vector<BYTE>{'V', 'a', 'u', 'l', 't'}));
        }
    }
    // WITH (FORCE) ends any connections still open to the database so that the drop goes through.
    pg->Psql("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
    pg->Psql("DROP ROLE IF EXISTS " + login);
}
