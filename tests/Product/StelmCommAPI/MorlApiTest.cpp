// The Kestrin client stand-in: initialisation, remote settings and the
// general key objects of the product database.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "KestrinTestSupport.h"
#include "MorlApi.h"
#include "RegistrySettingsStore.h"
#include "SettingsCatalogue.h"
#include "StatusTexts.h"

using VantrellZarn::CZarnBinaryProperty;
using VantrellZarn::CZarnDwordProperty;
using VantrellZarn::CZarnStringProperty;

namespace {

class MorlApiTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // The client reads its server setting from the local registry.
        InstallRegistrySettingsStore();
        AddMorlApiStatusTexts(nullptr);
        SetStatusTextModule(nullptr);
        m_client.m_dwComponent = 26;
        m_client.m_strMachineName = "TESTHOST";
    }
    void TearDown() override
    {
        while (CMorlApi::MorlTerminate("App Config") == MORL_SUCCESS) {
        }
        g_SettingsStore = CRCPtr<CSettingsStore>();
        PrefixTest::TearDown();
    }

    void Initialize() { ASSERT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS); }

    std::string DevicesDatabase()
    {
        std::string db = ztest::MakeSqliteDataSource("Stelmar20_SQL");
        EXPECT_EQ(ztest::RunSql(db, ztest::GeneralKeyTable()), "");
        return db;
    }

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

TEST_F(MorlApiTest, CallsBeforeInitialisationFail)
{
    CMorlApi api;
    unsigned long value = 5;
    EXPECT_EQ(api.GetDwordPropertyValue(m_client, ZarnSettings::ConnectMax, value), MORL_NOT_INITIALIZED);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_NOT_INITIALIZED);
    EXPECT_EQ(CMorlApi::MorlInitialize(""), MORL_CLIENT_NAME_INVALID);

    Initialize();
    EXPECT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
    EXPECT_EQ(api.GetDwordPropertyValue(m_client, ZarnSettings::ConnectMax, value), MORL_NOT_INITIALIZED);
}

TEST_F(MorlApiTest, ServerOnThisMachineIsAccepted)
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const char* hostName = host;
    for (const char* server : {"", "localhost", "127.0.0.1", "::1", ".", hostName}) {
        SCOPED_TRACE(server);
        ZarnSettings::morl.Set(server);
        EXPECT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
        EXPECT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
    }
    CString upper(host);
    upper.MakeUpper();
    ZarnSettings::morl.Set(upper);
    EXPECT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
}

TEST_F(MorlApiTest, ServerOnAnotherMachineIsUnavailable)
{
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

TEST_F(MorlApiTest, ARegistryTheServiceMayNotUseIsAccessDenied)
{
    Initialize();
    ASSERT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
    // The service keeps rights of its own: the registry file's permission bits, root not exempt.
    const std::string registry = ZarnPrefix::Root() + "/registry.db";
    ASSERT_EQ(::chmod(registry.c_str(), 0400), 0);
    MorlApiStatus status = CMorlApi::MorlInitialize("App Config");
    EXPECT_EQ(status, MORL_ACCESS_DENIED);
    EXPECT_STREQ(GetMorlApiStatusText(status).GetString(),
                 "MORL Error: Access to the Kestrin service was denied: 0x00010009");
    ASSERT_EQ(::chmod(registry.c_str(), 0600), 0);
    Initialize();
}

TEST_F(MorlApiTest, RemoteSettingsAreTheOnesTheInstallersRegistryStoreWrites)
{
    Initialize();
    CMorlApi api;
    CRegistrySettingsStore installer;
    CZarnDwordProperty number(2, "Number", true, 1);
    CZarnStringProperty text(2, "Text", true, "d");
    CByteArray none;
    CZarnBinaryProperty blob(2, "Blob", true, none);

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
