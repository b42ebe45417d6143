// The 1.x upgrade on real engines: detection, the record layer's rules, the
// table-by-table conversion into a fresh product database (SQLite for
// Access, PostgreSQL for SQL Server) and the SQL Server staging.
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "DatabaseConverter.h"
#include "DatabaseTestSeam.h"
#include "DatabaseTestSupport.h"
#include "LegacyDatabase.h"
#include "LegacyFixture.h"
#include "LegacyRecords.h"
#include "OdbcTestSeam.h"
#include "ZarnPrefix.h"

namespace {

using legacy::Layout;
using Rows = std::vector<std::string>;

// The pid keeps names apart between test processes and the counter keeps them apart between calls,
// e.g. "old" gives "old4242_1" and then "old4242_2".
std::string Unique(const char* stem)
{
    static std::atomic<int> counter{0};
    return std::string(stem) + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// Text of the nth placeholder key as the converted rows are expected to hold it, e.g. Key(5) is
// "n(5)".
std::string Key(int n)
{
    return "n(" + std::to_string(n) + ")";
}

// The number of placeholder keys handed out so far (it takes one).
int NullKeysTaken()
{
    // A key such as "n(7)" loses its first two characters to become "7)", and stoi stops at the
    // parenthesis, giving 7. The call itself uses up that key, so the next one handed out is 8.
    return std::stoi(std::string(NextNullKey()).substr(2));
}

class LegacyTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        OdbcEnvironment::Prepare();
        // The folder that every data source file and staging path below lives in.
        std::filesystem::create_directories(ZarnPrefix::ToNative("C:\\ZarnData"));
        LegacyDatabaseHooks::SetStagingWait(0);
        // Progress texts of every conversion land in m_progress; the reporter captures this, so
        // TearDown removes it before the fixture goes away.
        ConversionProgress::SetReporter([this](const CString& s) { m_progress.push_back(s.GetString()); });
    }
    void TearDown() override
    {
        ConversionProgress::SetReporter(nullptr);
        PrefixTest::TearDown();
    }

    // An Access-role data source on a SQLite file; the file is the product's
    // template when asked.
    void AccessSource(const std::string& dsn, const std::string& file, bool fromTemplate)
    {
        const std::string native = ZarnPrefix::ToNative("C:\\ZarnData\\" + file);
        // Any file left by an earlier run is removed first. Without fromTemplate nothing takes its
        // place, and the data source is registered on the bare path.
        std::filesystem::remove(native);
        if (fromTemplate)
            std::filesystem::copy_file(std::string(ZARN_SETUP_FILES_DIR) + "/DefaultStelmar.mdb", native);
        std::string error;
        ASSERT_TRUE(
            catalog::AddDataSource(OdbcEnvironment::kAccessDriver, {"DSN=" + dsn, "DBQ=C:\\ZarnData\\" + file}, &error))
            << error;
    }

    // An ASSERT that fails in this helper only returns from the helper; the calling test goes on,
    // and its later expectations may fail as a result.
    void BuildLegacy(const std::string& connect, Layout layout, const legacy::Variant& variant = {})
    {
        OdbcSession::Connection c;
        std::string error;
        ASSERT_TRUE(c.Open(connect, OdbcSession::Options{}, error)) << error;
        ASSERT_TRUE(legacy::Build(c, layout, error, variant)) << error;
    }

    // A SQL Server-role database behind dsn on the cluster.
    void SqlServerSource(ztest::PgCluster* pg, const std::string& dsn, const std::string& database, bool productTables)
    {
        std::string error;
        // The database is created on the cluster in the SqlServer role, the "(local)" instance is
        // pointed at the cluster's host and port, and dsn is registered on that instance.
        ASSERT_TRUE(pg->CreateDatabase(database, ztest::PgCluster::Role::SqlServer, &error)) << error;
        ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
        ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kSqlServerDriver,
                                           {"DSN=" + dsn, "SERVER=(local)", "DATABASE=" + database}, &error))
            << error;
        // With productTables, the product's two table scripts run as sa; Exec returns an empty
        // string on success, and the script name is streamed on failure.
        if (productTables) {
            catalog::Reader r(SaLogin(dsn));
            ASSERT_TRUE(r.ok()) << r.error();
            for (const char* f : {"SqlTablesGeneral.sql", "SqlTablesMultos.sql"})
                ASSERT_EQ(r.Exec(ztest::ReadFile(std::string(ZARN_SETUP_FILES_DIR) + "/" + f)), "") << f;
        }
    }
    // The sa login with the cluster's password, used for both old and new databases on PostgreSQL.
    static std::string SaLogin(const std::string& dsn)
    {
        return "DSN=" + dsn + ";UID=sa;PWD=" + ztest::PgCluster::kSaPassword;
    }

    // Every converted table against its expected rows. keys: the null-key
    // count before the run.
    void CheckConverted(const std::string& db, Layout layout, int keys, const Rows& romidBefore)
    {
        // keys is the placeholder count taken just before the run. The converted keys take the
        // next ones in order, and the third row takes two of them: with keys at 10 they get n(11),
        // n(12), n(13) and n(14).
        const bool v12 = layout == Layout::V12;
        EXPECT_EQ(
            legacy::Rows(db, "SELECT GROUPNAME, ACCESSRIGHTS, ZARNVERSION, RECORDVERSION FROM USERSECURITY", true),
            (Rows{"Administrators|4095|2|1", "Auditors|1246576928|0|0", "Operators|3|0|0", "Stelm Admin|2057|0|0",
                  "Zarn Admin|2305|2|1", "Zarn Multos Power User|1015|2|1", "Zarn Multos User|81|2|1",
                  "Zarn Power User|245|2|1", "Zarn User|1246576928|2|1", "zarn admin|7|0|0"}));
        EXPECT_EQ(legacy::Rows(db,
                               "SELECT DATETIME, KEEPTO, COMPONENTID, USERNAME, EVENT, ZARNVERSION, MACHINENAME, "
                               "DETAIL FROM EVENTLOG ORDER BY DATETIME"),
                  (Rows{"20010203040506|20020203|100|alice|Started|0|NULL|NULL",
                        "20010203040507|20020203|1246576928|NULL|Stopped|0|NULL|NULL"}));
        EXPECT_EQ(legacy::Rows(db,
                               "SELECT KEYIDENT, KEYGEN, KEYVER, KEYINJ, KEYCHK, KEYHOLD, ENTDATE, EXPDATE, "
                               "COMMENT, KEYXFORM, ZARNVERSION, RECORDVERSION, KEYPATH, KEKCV, length(KEYBLOB) "
                               "FROM GENERALKEY ORDER BY KEYIDENT"),
                  (Rows{"ID1|" + Key(keys + 1) + "|V1|INJ1|CHK1|HOLD1|20010101|20300101|first|X1|0|0|NULL|NULL|5000",
                        "ID2|" + Key(keys + 2) + "|V2|INJ2|CHK2|HOLD2|20010102|20300102|second|X2|0|0|NULL|NULL|0",
                        "ID3|" + Key(keys + 3) + "|" + Key(keys + 4)
                            + "|INJ3|CHK3|HOLD3|20010103|20300103|third|X3|0|0|NULL|NULL|0"}));
        // "0012" is hexadecimal here (18) and edits the reference row; "G1"
        // and "123456789" both give 0, the second editing the first.
        EXPECT_EQ(legacy::Rows(db,
                               "SELECT ROM_id, MULTOS_version, Platform FROM ROMID WHERE ROM_id IN (0, 18, 32512) "
                               "ORDER BY ROM_id"),
                  (Rows{"0|2|Too long", "18|4|Edited platform", "32512|3|New platform"}));
        // Each of the three checked ROMID keys either edits a row the template had or adds one.
        // added counts those missing before, so with 18 already present the table grows by two.
        size_t added = 0;
        for (const char* k : {"0", "18", "32512"})
            added += std::find(romidBefore.begin(), romidBefore.end(), k) == romidBefore.end();
        EXPECT_EQ(legacy::Rows(db, "SELECT COUNT(*) FROM ROMID"), Rows{std::to_string(romidBefore.size() + added)});
        // ... while the issuer's "0012" is decimal.
        EXPECT_EQ(legacy::Rows(db, "SELECT Issuer_id, Issuer_name FROM ISSUER ORDER BY Issuer_id"),
                  (Rows{"7|Issuer seven", "12|Issuer twelve"}));
        EXPECT_EQ(legacy::Rows(db, "SELECT AID, App_variant, Application_desp FROM Application ORDER BY AID"),
                  (Rows{"A000000001|0|App one", "A000000002|0|NULL"}));
        const std::string mcdid = "SELECT Consignment_file_id, Issuer_id, Issuer_product_id, Primary_atr, "
                                  "Secondary_atr, AMD_id, X_parameter, Y_parameter, Ic_manufacture_id, Ic_type, "
                                  "Loading_time, MCDID_amount, File_protection_id, File_structure_id, "
                                  "MSM_permission_id, File_creation_date, File_creation_time, Comment "
                                  "FROM CONSIGNMENT_MCDID ORDER BY Consignment_file_id";
        // The ATR through IC values are expected only from the 1.2 layout; from 1.1 they come out
        // NULL, and Tkck_pk is also expected empty at the end.
        if (v12)
            EXPECT_EQ(legacy::Rows(db, mcdid),
                      (Rows{"CFM00001|12|26|ATR1|ATR2|AMD00001|X1|Y1|IM|IT|20010101000000|10|P1|S1|M1|20010101|000000|"
                            "mcdid",
                            "CFM00002|7|2|ATR3|NULL|AMD00002|X2|Y2|IN|IU|20010102000000|1246576928|P2|S2|M2|20010102|"
                            "000001|NULL"}));
        else
            EXPECT_EQ(legacy::Rows(db, mcdid),
                      (Rows{"CFM00001|12|26|NULL|NULL|NULL|NULL|NULL|NULL|NULL|20010101000000|10|P1|S1|M1|20010101|"
                            "000000|mcdid",
                            "CFM00002|7|2|NULL|NULL|NULL|NULL|NULL|NULL|NULL|20010102000000|1246576928|P2|S2|M2|20010102|"
                            "000001|NULL"}));
        EXPECT_EQ(legacy::Rows(db, "SELECT MCD_ID, Issuer_id, Consignment_file_id FROM MCDIDlist ORDER BY MCD_ID"),
                  (Rows{"MCD000000001|12|CFM00001", "MCD000000002|7|CFM00002"}));
        // Genuine values equal to the markers are written as they are, and
        // NULLs as the marker of their type.
        EXPECT_EQ(legacy::Rows(db,
                               "SELECT Consignment_file_id, CA_consignment_id, Issuer_id, Issuer_product_id, "
                               "MSM_data_date, Loading_time, MSM_amount, MSM_used, Last_accessed, "
                               "File_protection_id, File_structure_id, MSM_permission_id, Bureau_id, "
                               "MSM_control_data_len, MKD_PK_C_len, File_creation_date, File_creation_time, "
                               "Comment FROM CONSIGNMENT_MSM"),
                  (Rows{"CFS00001|CA000000000000000001|12|27|12|20010101000000|1246576928|1246576928|20010201000000|"
                        "P1|S1|M1|BUR00001|32484|32484|20010101|000000|msm"}));
        EXPECT_EQ(legacy::Rows(db,
                               "SELECT MCD_ID, Issuer_id, Issuer_product_id, MSM_data_date, MCD_number, "
                               "length(MSM_data), Access_log, Last_accessed, Consignment_file_id, "
                               "CA_consignment_id FROM MSMdata"),
                  (Rows{"MCD000000001|12|27|12|MN00000000000001|3|255|20010201000000|CFS00001|"
                        "CA000000000000000001"}));
        EXPECT_EQ(legacy::Rows(db,
                               "SELECT Consignment_file_id, AP_consignment_id, Issuer_id, AID, App_variant, "
                               "Loading_time, ALU_amount, ALU_used, Last_accessed, File_protection_id, "
                               "File_structure_id, File_creation_date, File_creation_time, ALU_len, Comment "
                               "FROM CONSIGNMENT_ALU"),
                  (Rows{"CFU00001|AP000000000000000001|12|A000000001|32484|20010101000000|20|2|20010201000000|P1|S1|"
                        "20010101|000000|300|alu"}));
        EXPECT_EQ(legacy::Rows(db,
                               "SELECT MCD_number, Issuer_id, AID, App_variant, length(ALU_data), Access_count, "
                               "Last_accessed, Consignment_file_id, AP_consignment_id FROM ALUdata"),
                  (Rows{"MN00000000000001|12|A000000001|32484|4|1|20010201000000|CFU00001|AP000000000000000001"}));
        // The second ALC row has no consignment and a 10-byte blob: what
        // neither gives is written as the marker of its column.
        EXPECT_EQ(legacy::Rows(db,
                               "SELECT Consignment_file_id, Issuer_id, Issuer_product_ids, MSM_data_dates, "
                               "MCD_number, Cert_method_id, Hash_method_id, AID, App_variant, ALC_id, "
                               "ROM_identifier, MULTOS_version, App_code_size, App_code_hash, App_data_size, "
                               "App_dir_size, App_fci_size, Access_count, Last_accessed, Loading_time, "
                               "File_protection_id, File_structure_id, File_creation_date, File_creation_time, "
                               "CA_consignment_id, Comment, length(ALC_data) FROM ALCdata "
                               "ORDER BY Consignment_file_id"),
                  (Rows{"CFC00001|12|IPIDS|MDATES|MN00000000000001|500|2|A000000001|0|NULL|18|4|1200|"
                        "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3|300|40|16|42|20010301000000|20010101000000|P3|S3|"
                        "20010103|000003|CA000000000000000002|alc consignment|200",
                        "CFC00009|12|IPIDS|MDATES|MN00000000000002|1246576928|1246576928|A000000001|0|NULL|32484|4|"
                        "32484|NULL|32484|32484|32484|6|"
                        "20010302000000|NULL|NULL|NULL|NULL|NULL|CA000000000000000009|NULL|10"}));
        EXPECT_EQ(legacy::Rows(db,
                               "SELECT Consignment_file_id, Issuer_id, MCD_number, Cert_method_id, "
                               "Hash_method_id, AID, App_variant, ADC_id, ROM_identifier, MULTOS_version, "
                               "Access_count, Loading_time, File_protection_id, Comment, length(ADC_data) "
                               "FROM ADCdata"),
                  (Rows{"CFD00001|7|MN00000000000003|258|3|A000000002|0|NULL|26|3|8|20010101000000|P4|"
                        "adc consignment|18"}));
        // Tkck_pk rows are expected only after a 1.2 conversion.
        EXPECT_EQ(legacy::Rows(db,
                               "SELECT Consignment_file_id, MKD_cert_method_id, length(Tkckpk_data), "
                               "length(Asn1der_tkckpk_data), File_protection_id, Loading_time, Comment "
                               "FROM Tkck_pk"),
                  v12 ? Rows{"CFT00001|513|1500|0|P5|20010105000000|tkck"} : Rows{});
    }

    // Progress texts from the reporter installed in SetUp; tests clear it before a run they
    // inspect.
    std::vector<std::string> m_progress;
};

} // namespace

TEST(LegacyTransforms, TextsNumbersAndBlobs)
{
    struct Case {
        const char* text;
        long hex, dec;
    } cases[] = {{"0012", 18, 12}, {"", 0, 0},          {"FFFFFFFF", -1, 0}, {"123456789", 0, 123456789},
                 {"G1", 0, 0},     {"a0", 160, 0},      {" 1", 0, 1},        {"  -7x", 0, -7},
                 {"+5", 0, 5},     {"4294967297", 0, 1}};
    for (const Case& c : cases) {
        // The hex reader gives 0 on a non-hex digit, a leading space or the nine digits of
        // "123456789", and "FFFFFFFF" wraps to -1. The decimal reader skips spaces, takes a sign,
        // stops at the first non-digit ("  -7x" is -7) and wraps at 32 bits: 4294967297 is 2^32 +
        // 1, giving 1.
        EXPECT_EQ(HexTextToInt(c.text), c.hex) << c.text;
        EXPECT_EQ(DecimalTextToInt(c.text), c.dec) << c.text;
    }
    CByteArray blob;
    blob.SetSize(16);
    // Bytes 14 and 15 hold 0x01F4, read big-endian as 500; from 15 only one byte is left, so that
    // read fails.
    blob[14] = 0x01;
    blob[15] = 0xF4;
    long v = 0;
    EXPECT_TRUE(ReadBE16(blob, 14, v));
    EXPECT_EQ(v, 500);
    EXPECT_FALSE(ReadBE16(blob, 15, v));

    const std::string full = legacy::AlcBlob();
    CByteArray alc;
    alc.SetSize(static_cast<INT_PTR>(full.size()));
    std::copy(full.begin(), full.end(), alc.GetData());
    bool cut = true;
    // The full fixture blob yields a 40-character hash with cut false. Changing byte 123 from 16
    // to 17 empties it; cutting the blob to 180 bytes empties it and sets cut.
    EXPECT_EQ(ApplicationCodeHash(alc, &cut).GetLength(), 40);
    EXPECT_FALSE(cut);
    alc[123] = 17;
    EXPECT_STREQ(ApplicationCodeHash(alc, &cut), "");
    alc[123] = 16;
    alc.SetSize(180); // the hash would run past the end
    EXPECT_STREQ(ApplicationCodeHash(alc, &cut), "");
    EXPECT_TRUE(cut);

    const int before = NullKeysTaken();
    // Each call hands out the key one past the last.
    EXPECT_STREQ(NextNullKey(), Key(before + 1).c_str());
    EXPECT_STREQ(NextNullKey(), Key(before + 2).c_str());

    CLongBinary lb;
    CByteArray bytes;
    // An empty binary is refused whether unset or set to zero bytes. 3000 bytes survive the round
    // trip, and an empty byte array converts but leaves no data.
    EXPECT_FALSE(LongBinaryToByteArray(lb, bytes));
    lb.Set({});
    EXPECT_FALSE(LongBinaryToByteArray(lb, bytes));
    lb.Set(std::vector<BYTE>(3000, 7));
    EXPECT_TRUE(LongBinaryToByteArray(lb, bytes));
    EXPECT_EQ(bytes.GetSize(), 3000);
    CLongBinary back;
    EXPECT_TRUE(ByteArrayToLongBinary(bytes, back));
    EXPECT_EQ(back.Data().size(), 3000u);
    EXPECT_TRUE(ByteArrayToLongBinary(CByteArray(), back));
    EXPECT_FALSE(back.HasData());
}

TEST_F(LegacyTest, ARecordClassNeedsAnOpenConnection)
{
    CDatabase closed;
    CUserSecurityNew set(&closed);
    // Open throws a CDBException both for a database never opened and for a null one.
    EXPECT_THROW(set.Open(), CDBException);
    CUserSecurityNew none(nullptr);
    EXPECT_THROW(none.Open(), CDBException);
}

// A product record class listing members that do not fit its table.
class CShortUserSecurity : public CProductRecordset {
public:
    // Binds only two members to USERSECURITY; the test expects Open to reject it because they do
    // not match the table's columns.
    explicit CShortUserSecurity(CDatabase* db) : CProductRecordset(db, "USERSECURITY", {&Id, &GroupName}) {}
    long Id = 0;
    CString GroupName;
};
class CMistypedRomId : public CProductRecordset {
public:
    // Binds ROMID's id as text and its version as a BYTE, types the test expects Open to reject.
    explicit CMistypedRomId(CDatabase* db) : CProductRecordset(db, "ROMID", {&Id, &Version, &Platform}) {}
    CString Id;
    BYTE Version = 0;
    CString Platform;
};

// The new record classes take their columns from the product schema: each
// one opens on a fresh product database and reads its columns, and a class
// whose members do not fit its table is refused before any statement runs.
TEST_F(LegacyTest, EveryNewRecordClassBindsItsProductTable)
{
    // The new database is a fresh copy of the product template behind Stelmar20_2000.
    AccessSource("Stelmar20_2000", Unique("new") + ".mdb", true);
    CDatabase db;
    db.OpenEx("ODBC;DSN=Stelmar20_2000");
    CUserSecurityNew userSecurity(&db);
    CEventLogNew eventLog(&db);
    CGeneralKeyNew generalKey(&db);
    CRomIDNew romId(&db);
    CApplicationNew application(&db);
    CIssuerNew issuer(&db);
    CMCDIDConsignmentNew mcdidConsignment(&db);
    CMCDIDListNew mcdidList(&db);
    CMSMConsignmentNew msmConsignment(&db);
    CMSMNew msm(&db);
    CALUConsignmentNew aluConsignment(&db);
    CALUNew alu(&db);
    CALCDataNew alc(&db);
    CADCDataNew adc(&db);
    CTkckpkNew tkckpk(&db);
    CRecordset* sets[] = {&userSecurity, &eventLog, &generalKey, &romId, &application, &issuer, &mcdidConsignment,
                          &mcdidList, &msmConsignment, &msm, &aluConsignment, &alu, &alc, &adc, &tkckpk};
    // A failing Open is recorded and the loop goes on, so one run reports every class that does
    // not bind; each set is closed before the next one opens.
    for (CRecordset* set : sets) {
        SCOPED_TRACE(set->GetDefaultSQL().GetString());
        try {
            set->Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
        } catch (const CDBException& e) {
            ADD_FAILURE() << e.m_strError.GetString();
        }
        EXPECT_TRUE(set->IsOpen());
        set->Close();
    }
    // The template's first ROMID row and first group are read back through the bound members; the
    // group's AccessRights must arrive non-NULL.
    romId.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    ASSERT_FALSE(romId.IsEOF());
    EXPECT_EQ(romId.ROM_id, 1);
    EXPECT_EQ(romId.MULTOS_version, 3);
    EXPECT_EQ(std::string(romId.Platform.GetString()), "H8/3112");
    userSecurity.Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
    ASSERT_FALSE(userSecurity.IsEOF());
    EXPECT_FALSE(userSecurity.GroupName.IsEmpty());
    EXPECT_FALSE(userSecurity.IsFieldNull(&userSecurity.AccessRights));

    CShortUserSecurity shortSet(&db);
    CMistypedRomId mistyped(&db);
    for (CRecordset* set : std::initializer_list<CRecordset*>{&shortSet, &mistyped}) {
        SCOPED_TRACE(set->GetDefaultSQL().GetString());
        try {
            set->Open(CRecordset::snapshot, nullptr, CRecordset::readOnly);
            // Reaching this line means the mismatched class opened.
            ADD_FAILURE() << "opened";
        } catch (const CDBException& e) {
            EXPECT_NE(std::string(e.m_strError.GetString()).find("does not match the columns of"), std::string::npos)
                << e.m_strError.GetString();
        }
        EXPECT_FALSE(set->IsOpen());
    }
}

TEST_F(LegacyTest, DetectionByColumnCounts)
{
    struct Case {
        const char* name;
        Layout layout;
        legacy::Variant variant;
        LegacyDetection found;
        bool v11;
    } cases[] = {
        {"1.2", Layout::V12, {}, LegacyDetection::Legacy, false},
        {"1.1", Layout::V11, {}, LegacyDetection::Legacy, true},
        {"19 consignment columns", Layout::V12, {false, true, false}, LegacyDetection::NotLegacy, false},
        {"3 security columns", Layout::V12, {true, false, false}, LegacyDetection::NotLegacy, false},
        {"no consignment table", Layout::V12, {false, false, true}, LegacyDetection::NotLegacy, false},
    };
    // Each case builds a fresh file behind the same Stelmar name, so detection sees only that
    // case's layout; the case names tell what each variant changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Unique("old") + ".mdb";
        AccessSource("Stelmar", file, false);
        BuildLegacy("DSN=Stelmar", c.layout, c.variant);
        CDatabaseConverter converter;
        // The Access-role check takes an empty login and password, and IsLegacyDatabase must agree
        // with its result.
        EXPECT_EQ(converter.Detect("", ""), c.found);
        EXPECT_EQ(converter.IsVersion11(), c.v11);
        EXPECT_EQ(IsLegacyDatabase(), c.found == LegacyDetection::Legacy);
    }
    // The current product database is not 1.x.
    AccessSource("Stelmar", "current.mdb", true);
    EXPECT_EQ(ProbeLegacyDatabase(), LegacyDetection::NotLegacy);
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(LegacyTest, WithoutTheDataSourceThereIsNothingToUpgrade)
{
    // No Stelmar data source is registered in this test, so detection finds nothing and the
    // conversion succeeds without a message.
    EXPECT_EQ(ProbeLegacyDatabase(), LegacyDetection::NotLegacy);
    EXPECT_TRUE(ConvertLegacyDatabase(0, false, true));
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(LegacyTest, ADataSourceThatDoesNotConnectIsAFailureNotACurrentDatabase)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
    std::string error;
    // The data source names a database that was never created, so connecting fails.
    ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kSqlServerDriver,
                                       {"DSN=Stelmar", "SERVER=(local)", "DATABASE=" + Unique("missing")}, &error))
        << error;
    EXPECT_EQ(ProbeLegacyDatabase(), LegacyDetection::NoConnection);
    ASSERT_EQ(Ui().Texts().size(), 1u);
    const std::string text = Ui().Texts()[0].GetString();
    EXPECT_NE(text.find("could not connect"), std::string::npos) << text;
    // The failure text must not contain the Stelmar password.
    EXPECT_EQ(text.find(ztest::PgCluster::kStelmarPassword), std::string::npos) << text;
    EXPECT_FALSE(IsLegacyDatabase());
}

TEST_F(LegacyTest, AccessConversionOfBothLayouts)
{
    for (Layout layout : {Layout::V12, Layout::V11}) {
        SCOPED_TRACE(layout == Layout::V12 ? "1.2" : "1.1");
        // Both data sources are re-registered onto fresh files for each layout.
        AccessSource("Stelmar", Unique("old") + ".mdb", false);
        BuildLegacy("DSN=Stelmar", layout);
        AccessSource("Stelmar20_2000", Unique("new") + ".mdb", true);
        // The template's ROMID keys and the placeholder count are taken before converting;
        // CheckConverted needs both.
        const Rows romid = legacy::Rows("DSN=Stelmar20_2000", "SELECT ROM_id FROM ROMID");
        const int keys = NullKeysTaken();
        m_progress.clear();
        // The conversion runs as two calls with the flag switched, and both must succeed.
        EXPECT_TRUE(ConvertLegacyDatabase(0, false, true));
        EXPECT_TRUE(ConvertLegacyDatabase(0, false, false));
        // The streamed front() is only evaluated when the expectation fails, that is, when a text
        // exists.
        EXPECT_TRUE(Ui().Texts().empty()) << Ui().Texts().front().GetString();
        CheckConverted("DSN=Stelmar20_2000", layout, keys, romid);
        // Each table reports a progress line with its row count.
        EXPECT_NE(std::find(m_progress.begin(), m_progress.end(), "GeneralKey: 3 rows converted"), m_progress.end());
        // The old database is read only.
        EXPECT_EQ(legacy::Rows("DSN=Stelmar", "SELECT COUNT(*) FROM UserSecurity"), Rows{"6"});
    }
}

TEST_F(LegacyTest, AFailingRowStopsTheRunWithItsTableInTheMessage)
{
    AccessSource("Stelmar", Unique("old") + ".mdb", false);
    BuildLegacy("DSN=Stelmar", Layout::V12);
    // DATETIME is required in the new table.
    ASSERT_EQ(catalog::Reader("DSN=Stelmar").Exec("UPDATE EVENTLOG SET Date_and_time = NULL WHERE Identity_number = 2"),
              "");
    AccessSource("Stelmar20_2000", Unique("new") + ".mdb", true);
    CDatabaseConverter converter;
    converter.SetSqlServer(false);
    EXPECT_FALSE(converter.Convert(true, false, "", "", "", ""));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_EQ(std::string(Ui().Texts()[0].GetString()).find("A converted row could not be written. EventLog Table: "),
              0u)
        << Ui().Texts()[0].GetString();
    // Only EventLog's first row remains, and GeneralKey got none: the run stopped at the failing
    // table.
    EXPECT_EQ(legacy::Rows("DSN=Stelmar20_2000", "SELECT COUNT(*) FROM EVENTLOG"), Rows{"1"});
    EXPECT_EQ(legacy::Rows("DSN=Stelmar20_2000", "SELECT COUNT(*) FROM GENERALKEY"), Rows{"0"});
}

TEST_F(LegacyTest, SqlServerConversionOnPostgreSql)
{
    ZARN_REQUIRE_PG(pg);
    SqlServerSource(pg, "Stelmar", Unique("old_"), false);
    BuildLegacy(SaLogin("Stelmar"), Layout::V12);
    SqlServerSource(pg, "Stelmar20_SQL", Unique("new_"), true);
    // As in the Access run, the new database's ROMID keys and the placeholder count are taken
    // first.
    const Rows romid = legacy::Rows(SaLogin("Stelmar20_SQL"), "SELECT ROM_id FROM ROMID");
    const int keys = NullKeysTaken();
    CDatabaseConverter converter;
    converter.SetSqlServer(true);
    const std::string newConnect = "ODBC;" + SaLogin("Stelmar20_SQL");
    // Both calls take the old data source name, the sa login and the new connect string.
    EXPECT_TRUE(converter.Convert(true, false, "Stelmar", "sa", ztest::PgCluster::kSaPassword, newConnect.c_str()));
    EXPECT_TRUE(converter.Convert(false, true, "Stelmar", "sa", ztest::PgCluster::kSaPassword, newConnect.c_str()));
    EXPECT_TRUE(Ui().Texts().empty()) << Ui().Texts().front().GetString();
    CheckConverted(SaLogin("Stelmar20_SQL"), Layout::V12, keys, romid);
}

TEST_F(LegacyTest, StagingCopiesRePointsAndDropsOnlyWhenEveryTableArrived)
{
    ZARN_REQUIRE_PG(pg);
    const CString sa = ztest::PgCluster::kSaPassword;
    // A 1.1 database: Tkck_pk, OrbiskJob and OrbiskResult are absent and
    // skipped without a word.
    pg->Psql("DROP DATABASE IF EXISTS \"StelmarTemp\" WITH (FORCE)");
    // The old database is named Stelmar, the name the staging copies from.
    SqlServerSource(pg, "Stelmar", "Stelmar", false);
    BuildLegacy(SaLogin("Stelmar"), Layout::V11);
    // The copy goes into StelmarTemp, with its files under C:\ZarnData.
    EXPECT_TRUE(CopyLegacyTablesToTemp(0, "(local)", "sa", sa, "C:\\ZarnData"));
    EXPECT_TRUE(Ui().Texts().empty()) << Ui().Texts().front().GetString();
    std::string out;
    ASSERT_TRUE(pg->Psql("SELECT string_agg(datname, ',' ORDER BY datname) FROM pg_database WHERE datname LIKE "
                         "'Stelmar%'",
                         "postgres", &out));
    EXPECT_NE(out.find("StelmarTemp"), std::string::npos) << out;
    // The names come sorted, so if the old database still existed the list would read
    // "Stelmar,StelmarTemp"; the absence of "Stelmar," means it was dropped.
    EXPECT_EQ(out.find("Stelmar,"), std::string::npos) << out;
    // The data source reaches the copy, and the copy holds the rows.
    CDatabaseConverter converter;
    // The Stelmar data source now reaches the copy, which still reads as 1.1.
    EXPECT_TRUE(converter.DetectLegacyDatabase("sa", sa));
    EXPECT_TRUE(converter.IsVersion11());
    EXPECT_EQ(legacy::Rows(SaLogin("Stelmar"), "SELECT COUNT(*) FROM GeneralKey"), Rows{"3"});
    // Blob lengths of 5000, NULL and 0 come through the copy unchanged.
    EXPECT_EQ(legacy::Rows(SaLogin("Stelmar"), "SELECT length(KEYBLOB) FROM GeneralKey ORDER BY KEYNUM"),
              (Rows{"5000", "NULL", "0"}));
    EXPECT_EQ(legacy::Rows(SaLogin("Stelmar"), "SELECT COUNT(*) FROM DravikGlobalData"), Rows{"2"});

    // A 1.2 database whose ROMID cannot be read: the copy's message, the
    // later tables still copied, then the copy removed and Stelmar kept.
    // (The first copy's files go with it, as a drop through the server
    // would take them.)
    pg->Psql("DROP DATABASE IF EXISTS \"StelmarTemp\" WITH (FORCE)");
    // The first copy's data and log files are removed along with its database.
    for (const char* f : {"StelmTempdata.dat", "StelmTempLog.dat"})
        std::filesystem::remove(ZarnPrefix::ToNative(std::string("C:\\ZarnData\\") + f));
    SqlServerSource(pg, "Stelmar", "Stelmar", false);
    BuildLegacy(SaLogin("Stelmar"), Layout::V12);
    // Without rights on romid, sa cannot read ROMID, so copying that table fails.
    ASSERT_TRUE(pg->Psql("REVOKE ALL ON dbo.romid FROM sa", "Stelmar", &out)) << out;
    // Cleared so the single expected text is this copy's message.
    Ui().Clear();
    EXPECT_FALSE(CopyLegacyTablesToTemp(0, "(local)", "sa", sa, "C:\\ZarnData"));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    // The message starts with the statement that failed, followed by its reason.
    EXPECT_EQ(std::string(Ui().Texts()[0].GetString())
                  .find("Database Update failed: select * into StelmarTemp..ROMID from Stelmar..ROMID\nReason: "),
              0u)
        << Ui().Texts()[0].GetString();
    ASSERT_TRUE(pg->Psql("SELECT string_agg(datname, ',' ORDER BY datname) FROM pg_database WHERE datname LIKE "
                         "'Stelmar%'",
                         "postgres", &out));
    // The copy is gone, Stelmar is kept, and the data source reads the 1.2 layout again.
    EXPECT_EQ(out.find("StelmarTemp"), std::string::npos) << out;
    EXPECT_NE(out.find("Stelmar"), std::string::npos) << out;
    EXPECT_TRUE(converter.DetectLegacyDatabase("sa", sa));
    EXPECT_FALSE(converter.IsVersion11());
}

TEST_F(LegacyTest, AFailedRePointDropsTheCopyAndLeavesStelmarAsItWas)
{
    ZARN_REQUIRE_PG(pg);
    const CString sa = ztest::PgCluster::kSaPassword;
    pg->Psql("DROP DATABASE IF EXISTS \"StelmarTemp\" WITH (FORCE)");
    // A third UserSecurity column: every table arrives, but the copy does not
    // read as 1.x through the re-pointed data source.
    SqlServerSource(pg, "Stelmar", "Stelmar", false);
    // The variant adds a third UserSecurity column; the row inserted next is checked afterwards to
    // show the old data stayed as it was.
    BuildLegacy(SaLogin("Stelmar"), Layout::V12, legacy::Variant{true, false, false, false});
    ASSERT_EQ(catalog::Reader(SaLogin("Stelmar")).Exec("INSERT INTO UserSecurity VALUES (3, 'Operators', 'kept')"), "");
    EXPECT_FALSE(CopyLegacyTablesToTemp(0, "(local)", "sa", sa, "C:\\ZarnData"));
    // On failure, the install log is printed for diagnosis.
    ASSERT_EQ(Ui().Texts().size(), 1u) << ztest::ReadFile(ZarnPrefix::TempFolderNative() + "/ZarnInstallDatabase.log");
    EXPECT_NE(std::string(Ui().Texts()[0].GetString()).find("StelmarTemp"), std::string::npos)
        << Ui().Texts()[0].GetString();
    std::string out;
    ASSERT_TRUE(pg->Psql("SELECT string_agg(datname, ',' ORDER BY datname) FROM pg_database WHERE datname LIKE "
                         "'Stelmar%'",
                         "postgres", &out));
    EXPECT_EQ(out.find("StelmarTemp"), std::string::npos) << out;
    EXPECT_NE(out.find("Stelmar"), std::string::npos) << out;
    // The data source names the old database again, which is as it was.
    EXPECT_EQ(legacy::Rows(SaLogin("Stelmar"), "SELECT current_database()"), Rows{"Stelmar"});
    EXPECT_EQ(legacy::Rows(SaLogin("Stelmar"), "SELECT Access_right, Group_name, Description FROM UserSecurity"),
              Rows{"3|Operators|kept"});
    EXPECT_EQ(legacy::Rows(SaLogin("Stelmar"), "SELECT COUNT(*) FROM CONSIGNMENT_MCDID"), Rows{"0"});
}

// A table's rows are written in one transaction: a row that fails past the
// first thousands must still leave exactly the rows before it, on both
// engines (PostgreSQL drops a whole transaction with a failed statement).
TEST_F(LegacyTest, AFailingRowPastTheFirstThousandsKeepsTheRowsBeforeIt)
{
    ZARN_REQUIRE_PG(pg);
    // false runs the Access role on SQLite files; true runs the SQL Server role on the PostgreSQL
    // cluster.
    for (const bool sqlServer : {false, true}) {
        SCOPED_TRACE(sqlServer ? "PostgreSQL" : "SQLite");
        std::string oldLogin = "DSN=Stelmar", newLogin = "DSN=Stelmar20_2000";
        if (sqlServer) {
            SqlServerSource(pg, "Stelmar", Unique("old_"), false);
            SqlServerSource(pg, "Stelmar20_SQL", Unique("new_"), true);
            oldLogin = SaLogin("Stelmar");
            newLogin = SaLogin("Stelmar20_SQL");
        } else {
            AccessSource("Stelmar", Unique("old") + ".mdb", false);
            AccessSource("Stelmar20_2000", Unique("new") + ".mdb", true);
        }
        BuildLegacy(oldLogin, Layout::V12, legacy::Variant{false, false, false, true});
        // Numbers 1 to 6000, written in each engine's own form: generate_series on PostgreSQL, a
        // recursive CTE on SQLite.
        const std::string series = sqlServer ? "generate_series(1, 6000) AS s(g)"
                                             : "(WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s "
                                               "WHERE g < 6000) SELECT g FROM s) AS s";
        // Row 5201 has no date, which the new table requires.
        {
            OdbcSession::Connection c;
            std::string error;
            auto s = c.Open(oldLogin, OdbcSession::Options{}, error) ? c.NewStatement(error) : nullptr;
            // Columns go in by position, with g in the first; only row 5201's date is NULL.
            ASSERT_TRUE(s
                        && s->ExecDirect("INSERT INTO EVENTLOG SELECT g, 1, CASE WHEN g = 5201 THEN NULL ELSE "
                                         "'20010203040506' END, '20020203', 'alice', 'Event' FROM "
                                             + series,
                                         error))
                << error;
        }
        Ui().Clear();
        CDatabaseConverter converter;
        converter.SetSqlServer(sqlServer);
        const std::string to = "ODBC;" + newLogin;
        EXPECT_FALSE(sqlServer
                         ? converter.Convert(true, false, "Stelmar", "sa", ztest::PgCluster::kSaPassword, to.c_str())
                         : converter.Convert(true, false, "", "", "", ""));
        ASSERT_EQ(Ui().Texts().size(), 1u);
        EXPECT_EQ(
            std::string(Ui().Texts()[0].GetString()).find("A converted row could not be written. EventLog Table: "), 0u)
            << Ui().Texts()[0].GetString();
        // Exactly rows 1 to 5200 remain: the rows before the failing one and none after, though
        // more than 5000 went into one transaction.
        EXPECT_EQ(legacy::Rows(newLogin, "SELECT COUNT(*), MIN(EVENT), MAX(EVENT) FROM EVENTLOG"),
                  Rows{"5200|Event|Event"});
    }
}

namespace {

// A record class of many numbers, wide enough that a hundred of its rows in
// one INSERT would pass what PostgreSQL's client takes in one statement.
constexpr int kWideColumns = 80;
// 80 long columns bound by the names [c0] to [c79]; 250 rows make 20,000 values, which must all
// arrive.
class CWideRows : public CRecordset {
public:
    explicit CWideRows(CDatabase* database) : CRecordset(database)
    {
        for (int i = 0; i < kWideColumns; ++i)
            names[i] = "[c" + std::to_string(i) + "]";
        // m_nFields must equal the number of RFX_Long calls in DoFieldExchange.
        m_nFields = kWideColumns;
    }
    long values[kWideColumns] = {};
    std::string names[kWideColumns];
    // An empty default connect keeps the set on the database handed to the constructor.
    CString GetDefaultConnect() override { return ""; }
    CString GetDefaultSQL() override { return "[WideRows]"; }
    void DoFieldExchange(CFieldExchange* fx) override
    {
        fx->SetFieldType(CFieldExchange::outputColumn);
        for (int i = 0; i < kWideColumns; ++i)
            RFX_Long(fx, names[i].c_str(), values[i]);
    }
};

} // namespace

// Added rows go to PostgreSQL a hundred or so to a statement, but never so
// many parameters in one that the client drops the connection.
TEST_F(LegacyTest, WideRowsReachPostgreSqlInStatementsItsClientTakes)
{
    ZARN_REQUIRE_PG(pg);
    SqlServerSource(pg, "Wide", Unique("wide_"), false);
    const std::string login = SaLogin("Wide");
    std::string columns;
    for (int i = 0; i < kWideColumns; ++i)
        columns += (i ? ", c" : "c") + std::to_string(i) + " INTEGER NOT NULL";
    {
        OdbcSession::Connection c;
        std::string error;
        auto s = c.Open(login, OdbcSession::Options{}, error) ? c.NewStatement(error) : nullptr;
        ASSERT_TRUE(s && s->ExecDirect("CREATE TABLE WideRows (" + columns + ")", error)) << error;
    }
    constexpr int kRows = 250;
    CDatabase db;
    db.OpenEx(("ODBC;" + login).c_str());
    CWideRows set(&db);
    set.Open(CRecordset::snapshot, nullptr, CRecordset::appendOnly);
    try {
        for (int row = 1; row <= kRows; ++row) {
            set.AddNew();
            for (int i = 0; i < kWideColumns; ++i) {
                set.values[i] = row * 1000 + i;
                // Each value is marked non-NULL so that it is written.
                set.SetFieldNull(&set.values[i], FALSE);
            }
            set.Update();
        }
        set.Close();
    } catch (const CDBException& e) {
        FAIL() << e.m_strError.GetString();
    }
    // c0 of row r is 1000r, so SUM(c0) is 1000 · 250 · 251 / 2 = 31,375,000; c79 adds 79 per row,
    // 19,750 more, giving 31,394,750.
    EXPECT_EQ(legacy::Rows(login, "SELECT COUNT(*), SUM(c0), SUM(c79) FROM WideRows"),
              Rows{std::to_string(kRows) + "|" + std::to_string(1000L * kRows * (kRows + 1) / 2) + "|"
                   + std::to_string(1000L * kRows * (kRows + 1) / 2 + 79L * kRows)});
}

namespace {

class CBulkRows : public CRecordset {
public:
    // Five fields, matching the five RFX calls below.
    explicit CBulkRows(CDatabase* database) : CRecordset(database) { m_nFields = 5; }
    long Id = 0;
    CString Text;
    long Number = 0;
    CLongBinary Blob;
    CString Required;
    CString GetDefaultConnect() override { return ""; }
    CString GetDefaultSQL() override { return "[BulkRows]"; }
    void DoFieldExchange(CFieldExchange* fx) override
    {
        fx->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(fx, "[Id]", Id);
        RFX_Text(fx, "[Text]", Text);
        RFX_Long(fx, "[Number]", Number);
        RFX_LongBinary(fx, "[Blob]", Blob);
        RFX_Text(fx, "[Required]", Required);
    }
};

// One added row: what it is given, and so what the table must hold.
struct BulkRow {
    // Which values are NULL; the other fields hold what is sent when they are not.
    bool textNull, numberNull, blobNull;
    std::string text;
    long number;
    std::string blob;
};

// Derived only from i, so the reader recomputes each row's expected values from its Id.
BulkRow MakeBulkRow(int i)
{
    BulkRow r{};
    // 255 characters, ASCII or not (two and three bytes apiece).
    std::string wide;
    for (int k = 0; k < 255; ++k)
        wide += k % 2 ? "\xC3\xA9" : "\xE2\x82\xAC";
    // By i % 5: NULL text, 255 'x's, the 255-character mixed text (128 · 3 + 127 · 2 = 638 bytes,
    // starting with a three-byte character), or a short text with one non-ASCII character.
    switch (i % 5) {
    case 0:
        r.textNull = true;
        break;
    case 1:
        r.text = std::string(255, 'x');
        break;
    case 2:
        r.text = wide;
        break;
    default:
        r.text = "row " + std::to_string(i) + " \xC3\xBC";
    }
    r.numberNull = i % 3 == 0;
    // The marker of a NULL number, given as a real value, is written as it is.
    r.number = i % 11 == 0 ? kPseudoNullLong : i * 7 - 500;
    r.blobNull = i % 7 == 0;
    const size_t sizes[] = {0, 1, 255, 256, 4999, 5000, static_cast<size_t>(i * 37 % 5001)};
    // Rows with i % 7 == 3 get 0 bytes; the rest take index i % 6 + 1. Row 1 gets sizes[2] = 255,
    // row 4 gets 5000, and row 5 gets sizes[6] = 5 · 37 % 5001 = 185.
    r.blob.resize(sizes[i % 7 == 3 ? 0 : i % 6 + 1]);
    for (size_t k = 0; k < r.blob.size(); ++k)
        r.blob[k] = static_cast<char>((k * 13 + static_cast<size_t>(i)) & 0xFF);
    return r;
}

} // namespace

// Added rows travel many to a statement and in one transaction per set: NULLs,
// texts of 255 characters (non-ASCII too) and blobs of 0 to 5,000 bytes come
// back exactly as given, rows whose NULLs differ being sent in other
// statements; a row that fails in the middle of a statement leaves exactly
// the rows before it, nothing of the rest, and the connection as it was.
TEST_F(LegacyTest, AddedRowsKeepEveryValueAndAFailingRowKeepsOnlyTheRowsBeforeIt)
{
    ZARN_REQUIRE_PG(pg);
    for (const bool postgres : {false, true}) {
        SCOPED_TRACE(postgres ? "PostgreSQL" : "SQLite");
        std::string login = "DSN=Bulk";
        if (postgres) {
            SqlServerSource(pg, "Bulk", Unique("bulk_"), false);
            login = SaLogin("Bulk");
        } else {
            AccessSource("Bulk", Unique("bulk") + ".mdb", false);
        }
        {
            OdbcSession::Connection c;
            std::string error;
            auto s = c.Open(login, OdbcSession::Options{}, error) ? c.NewStatement(error) : nullptr;
            // Blob is bytea on PostgreSQL and BLOB on SQLite.
            ASSERT_TRUE(s
                        && s->ExecDirect(std::string("CREATE TABLE BulkRows (Id INTEGER NOT NULL, Text VARCHAR(255), "
                                                     "Number INTEGER, Blob ")
                                             + (postgres ? "bytea" : "BLOB") + ", Required VARCHAR(10) NOT NULL)",
                                         error))
                << error;
        }
        constexpr int kRows = 420;
        // A NULL text is sent as an empty string and expected back as NULL. The failing row's
        // required column gets "" too, which the test expects the NOT NULL column to refuse.
        auto add = [](CBulkRows& set, int i, bool required) {
            const BulkRow r = MakeBulkRow(i);
            set.AddNew();
            set.Id = i;
            set.SetFieldNull(&set.Id, FALSE);
            set.Text = r.textNull ? "" : r.text.c_str();
            // A NULL number or blob is left untouched after AddNew, so it goes in as NULL.
            if (!r.numberNull) {
                set.Number = r.number;
                set.SetFieldNull(&set.Number, FALSE);
            }
            if (!r.blobNull) {
                set.Blob.Set(std::vector<BYTE>(r.blob.begin(), r.blob.end()));
                set.SetFieldNull(&set.Blob, FALSE);
            }
            set.Required = required ? "yes" : "";
            set.Update();
        };
        CDatabase db;
        db.OpenEx(("ODBC;" + login).c_str());
        {
            CBulkRows set(&db);
            set.Open(CRecordset::snapshot, nullptr, CRecordset::appendOnly);
            try {
                // Rows 1 to 420 are all valid; Close ends the append run before the read below.
                for (int i = 1; i <= kRows; ++i)
                    add(set, i, true);
                set.Close();
            } catch (const CDBException& e) {
                FAIL() << e.m_strError.GetString();
            }
        }
        {
            OdbcSession::Connection c;
            std::string error;
            // The rows are read back through a separate read-only connection.
            auto s = c.Open(login, OdbcSession::Options{.readOnly = true}, error) ? c.NewStatement(error) : nullptr;
            ASSERT_TRUE(s && s->ExecDirect("SELECT Id, Text, Number, Blob FROM BulkRows ORDER BY Id", error)) << error;
            int i = 0;
            OdbcSession::Value id, text, number, blob;
            while (s->Fetch(error)) {
                ++i;
                SCOPED_TRACE("row " + std::to_string(i));
                ASSERT_TRUE(s->Get(1, OdbcSession::Kind::Int32, id, error)
                            && s->Get(2, OdbcSession::Kind::Text, text, error)
                            && s->Get(3, OdbcSession::Kind::Int32, number, error)
                            && s->Get(4, OdbcSession::Kind::Binary, blob, error))
                    << error;
                const BulkRow r = MakeBulkRow(i);
                EXPECT_EQ(id.number, i);
                EXPECT_EQ(text.isNull, r.textNull);
                // Compared even for NULL rows, where both sides are empty.
                EXPECT_EQ(text.bytes, r.text);
                EXPECT_EQ(number.isNull, r.numberNull);
                if (!r.numberNull) {
                    EXPECT_EQ(number.number, r.number);
                }
                EXPECT_EQ(blob.isNull, r.blobNull);
                if (!r.blobNull) {
                    EXPECT_TRUE(blob.bytes == r.blob) << blob.bytes.size() << " bytes, not " << r.blob.size();
                }
            }
            // The error must stay empty after the last Fetch, and all 420 rows must have come.
            EXPECT_EQ(error, "");
            EXPECT_EQ(i, kRows);
        }

        // Row 1,250 misses its required value: in the middle of a statement,
        // past the first thousand rows.
        ASSERT_EQ(catalog::Reader(login).Exec("DELETE FROM BulkRows"), "");
        {
            CBulkRows set(&db);
            set.Open(CRecordset::snapshot, nullptr, CRecordset::appendOnly);
            std::string failure;
            // i is declared outside the loop to show where the exception came out.
            int i = 1;
            try {
                for (; i <= 1400; ++i)
                    add(set, i, i != 1250);
                set.Close();
            } catch (const CDBException& e) {
                failure = e.m_strError.GetString();
            }
            EXPECT_NE(failure, "");
            // The exception must come before the loop ends, not only at Close.
            EXPECT_LE(i, 1400) << "the failure surfaces while rows are still being added";
            set.Close();
        }
        // Rows 1 to 1249 stay; 1250 and after do not.
        EXPECT_EQ(legacy::Rows(login, "SELECT COUNT(*), MIN(Id), MAX(Id) FROM BulkRows"), Rows{"1249|1|1249"});
        // Autocommit again: a later row through the same connection stays.
        {
            CBulkRows set(&db);
            // Opened without appendOnly on the same database, the added row must stay after
            // db.Close, so the earlier failure must have left no transaction open.
            set.Open(CRecordset::snapshot, nullptr, CRecordset::none);
            try {
                add(set, 5000, true);
            } catch (const CDBException& e) {
                FAIL() << e.m_strError.GetString();
            }
        }
        db.Close();
        // The 1249 kept rows plus row 5000.
        EXPECT_EQ(legacy::Rows(login, "SELECT COUNT(*), MAX(Id) FROM BulkRows"), Rows{"1250|5000"});
    }
}

// UserSecurity's groups are edited or added in one transaction: a group that
// cannot be written stops the run and leaves the groups before it, on both
// engines.
TEST_F(LegacyTest, AFailingGroupKeepsTheGroupsBeforeIt)
{
    ZARN_REQUIRE_PG(pg);
    for (const bool sqlServer : {false, true}) {
        SCOPED_TRACE(sqlServer ? "PostgreSQL" : "SQLite");
        std::string oldLogin = "DSN=Stelmar", newLogin = "DSN=Stelmar20_2000";
        if (sqlServer) {
            SqlServerSource(pg, "Stelmar", Unique("old_"), false);
            SqlServerSource(pg, "Stelmar20_SQL", Unique("new_"), true);
            oldLogin = SaLogin("Stelmar");
            newLogin = SaLogin("Stelmar20_SQL");
        } else {
            AccessSource("Stelmar", Unique("old") + ".mdb", false);
            AccessSource("Stelmar20_2000", Unique("new") + ".mdb", true);
        }
        BuildLegacy(oldLogin, Layout::V12);
        // A group without a name: the new table requires one.
        ASSERT_EQ(catalog::Reader(oldLogin).Exec("INSERT INTO UserSecurity (Access_right, Group_name) VALUES (5, "
                                                 "'Late group 1'), (6, NULL), (7, 'Late group 2')"),
                  "");
        // Count before the run, to show that the fixture's groups changed.
        const Rows before = legacy::Rows(newLogin, "SELECT COUNT(*) FROM USERSECURITY");
        Ui().Clear();
        CDatabaseConverter converter;
        converter.SetSqlServer(sqlServer);
        const std::string to = "ODBC;" + newLogin;
        EXPECT_FALSE(sqlServer
                         ? converter.Convert(true, false, "Stelmar", "sa", ztest::PgCluster::kSaPassword, to.c_str())
                         : converter.Convert(true, false, "", "", "", ""));
        ASSERT_EQ(Ui().Texts().size(), 1u);
        EXPECT_EQ(std::string(Ui().Texts()[0].GetString())
                      .find("A converted row could not be written. UserSecurity Table: "),
                  0u)
            << Ui().Texts()[0].GetString();
        // Only the group before the nameless one was added.
        EXPECT_EQ(legacy::Rows(newLogin, "SELECT GROUPNAME, ACCESSRIGHTS FROM USERSECURITY WHERE GROUPNAME LIKE "
                                         "'Late%'"),
                  Rows{"Late group 1|5"});
        // The fixture's groups were edited or added before it.
        EXPECT_EQ(legacy::Rows(newLogin, "SELECT ACCESSRIGHTS FROM USERSECURITY WHERE GROUPNAME = 'Operators'"),
                  Rows{"3"});
        EXPECT_NE(legacy::Rows(newLogin, "SELECT COUNT(*) FROM USERSECURITY"), before);
        // EventLog got no rows, because the run stopped at UserSecurity.
        EXPECT_EQ(legacy::Rows(newLogin, "SELECT COUNT(*) FROM EVENTLOG"), Rows{"0"});
    }
}

// The 1.x group table has no key: a group named twice edits the row its
// first name added in the same run (and one the new database had), on both
// engines; a NULL right reaches the row as the 32-bit marker.
TEST_F(LegacyTest, AGroupNamedTwiceEditsTheRowItsFirstNameAdded)
{
    ZARN_REQUIRE_PG(pg);
    for (const bool sqlServer : {false, true}) {
        SCOPED_TRACE(sqlServer ? "PostgreSQL" : "SQLite");
        std::string oldLogin = "DSN=Stelmar", newLogin = "DSN=Stelmar20_2000";
        if (sqlServer) {
            SqlServerSource(pg, "Stelmar", Unique("old_"), false);
            SqlServerSource(pg, "Stelmar20_SQL", Unique("new_"), true);
            oldLogin = SaLogin("Stelmar");
            newLogin = SaLogin("Stelmar20_SQL");
        } else {
            AccessSource("Stelmar", Unique("old") + ".mdb", false);
            AccessSource("Stelmar20_2000", Unique("new") + ".mdb", true);
        }
        BuildLegacy(oldLogin, Layout::V12);
        // Night shift is named three times, with rights 5, then NULL, then 12; Zarn User and
        // Operators already exist in the new database.
        ASSERT_EQ(catalog::Reader(oldLogin).Exec("INSERT INTO UserSecurity (Access_right, Group_name) VALUES (5, "
                                                 "'Night shift'), (6, 'Zarn User'), (NULL, 'Night shift'), (12, "
                                                 "'Night shift'), (4, 'Operators')"),
                  "");
        Ui().Clear();
        CDatabaseConverter converter;
        converter.SetSqlServer(sqlServer);
        const std::string to = "ODBC;" + newLogin;
        EXPECT_TRUE(sqlServer
                        ? converter.Convert(true, false, "Stelmar", "sa", ztest::PgCluster::kSaPassword, to.c_str())
                        : converter.Convert(true, false, "", "", "", ""));
        EXPECT_TRUE(Ui().Texts().empty()) << Ui().Texts().front().GetString();
        // Night shift ends with its last right, 12. The existing Zarn User takes 6 but keeps
        // ZARNVERSION 2 and RECORDVERSION 1, and Operators goes from 3 to 4.
        EXPECT_EQ(legacy::Rows(newLogin,
                               "SELECT GROUPNAME, ACCESSRIGHTS, ZARNVERSION, RECORDVERSION FROM USERSECURITY WHERE "
                               "GROUPNAME IN ('Night shift', 'Operators', 'Zarn User', 'Auditors')",
                               true),
                  (Rows{"Auditors|1246576928|0|0", "Night shift|12|0|0", "Operators|4|0|0", "Zarn User|6|2|1"}));
        // Both EventLog rows arrive: the run went on past UserSecurity.
        EXPECT_EQ(legacy::Rows(newLogin, "SELECT COUNT(*) FROM EVENTLOG"), Rows{"2"});
    }
}
