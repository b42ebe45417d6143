// The schema creators, the probes and the support files on real engines:
// PostgreSQL (the DB2 and SQL Server roles) and SQLite (the Access role).
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "Ado.h"
#include "AdoTestSeam.h"
#include "DatabaseStatements.h"
#include "DatabaseTestSupport.h"
#include "MswRegistry.h"
#include "OdbcTestSeam.h"
#include "SchemaCreators.h"
#include "ZarnPrefix.h"

namespace {

// Builds a database name that differs between processes and between calls: the stem, the process
// id, an underscore, then a counter. In process 4242, "db2_" gives "db2_4242_1" and then
// "db2_4242_2", so tests that share one cluster never reuse a database a test before them made.
std::string UniqueName(const char* stem)
{
    // The counter is atomic, so two callers never read the same value. It restarts at zero in each
    // process, and the pid in front keeps processes apart.
    static std::atomic<int> counter{0};
    return std::string(stem) + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// Records, for as long as it lives, the first text of every statement the ADO layer reports to its
// observer, in the order sent. Tests read the list to see which statements went out and how many.
struct StatementLog {
    std::vector<std::string> given;
    StatementLog()
    {
        // The lambda keeps this, so the log must stay at the address where it was built while the
        // observer is set. Only the statement text is kept; the other two arguments are ignored.
        AdoTest::SetStatementObserver([this](const std::string& g, const std::string&, bool) { given.push_back(g); });
    }
    // Clearing the observer when the log ends stops later statements from writing into an object
    // that no longer exists.
    ~StatementLog() { AdoTest::SetStatementObserver(nullptr); }
    // Matches the whole statement text exactly, so a statement with different spacing or case is
    // not found.
    bool Has(const std::string& s) const { return std::find(given.begin(), given.end(), s) != given.end(); }
};

// Fixture for the creators run against a PostgreSQL cluster or a SQLite file through ODBC data
// sources. MakeDb2 and MakeSqlServer each make a fresh database and the data source
// "Stelmar20_SQL" over it. Db2Login and SaLogin give the matching connection strings for a
// catalog::Reader.
class DatabaseEngineTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        OdbcEnvironment::Prepare();
    }
    void TearDown() override
    {
        // Restores the connection-creation result first, so a test that forced creation to fail
        // cannot pass that failure on to the next test.
        AdoTest::SetCreateResult(S_OK);
        // Every test must end with both counters at zero. A creator or helper that leaves a COM
        // initialisation or an ADO connection open fails the test that called it, not a later one.
        EXPECT_EQ(CoInitializeCount(), 0);
        EXPECT_EQ(AdoTest::OpenConnections(), 0);
        PrefixTest::TearDown();
    }

    // A DB2-role database behind the system data source dsn.
    bool MakeDb2(ztest::PgCluster* pg, const std::string& dsn = "Stelmar20_SQL")
    {
        // Creates a fresh database in the DB2 role, maps the "DB2" instance to the cluster's host
        // and port, and adds data source dsn with that database as its DBALIAS. Any failure is
        // reported and gives false, so callers wrap the call in ASSERT_TRUE. The name stays in
        // m_database for tests that add a second data source to the same database.
        m_database = UniqueName("db2_");
        std::string error;
        if (!pg->CreateDatabase(m_database, ztest::PgCluster::Role::Db2, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        // Checked with EXPECT, not returned: a failed mapping is reported, but the data source is
        // still added.
        EXPECT_TRUE(OdbcEnvironment::SetInstance("DB2", pg->Host(), pg->Port()));
        if (!catalog::AddDataSource(OdbcEnvironment::kDb2Driver, {"DSN=" + dsn, "DBALIAS=" + m_database}, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }

    bool MakeSqlServer(ztest::PgCluster* pg, const std::string& dsn = "Stelmar20_SQL")
    {
        // Same steps as MakeDb2 for the SQL Server role: a fresh "sql_" database, the "(local)"
        // instance mapped to the cluster, and a data source that names the database by SERVER and
        // DATABASE instead of by alias.
        m_database = UniqueName("sql_");
        std::string error;
        if (!pg->CreateDatabase(m_database, ztest::PgCluster::Role::SqlServer, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        EXPECT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
        if (!catalog::AddDataSource(OdbcEnvironment::kSqlServerDriver,
                                    {"DSN=" + dsn, "SERVER=(local)", "DATABASE=" + m_database}, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }

    static std::string Db2Login(const std::string& dsn = "Stelmar20_SQL")
    {
        // Connection string for the DB2 role's login on dsn, using the cluster's password for that
        // login.
        return "DSN=" + dsn + ";UID=Stelmar;PWD=" + ztest::PgCluster::kStelmarPassword;
    }
    static std::string SaLogin(const std::string& dsn = "Stelmar20_SQL")
    {
        // Connection string for the sa login that the SQL Server role uses.
        return "DSN=" + dsn + ";UID=sa;PWD=" + ztest::PgCluster::kSaPassword;
    }

    // Set by MakeDb2 or MakeSqlServer; stays empty until one of them runs.
    std::string m_database;
};

std::string Count(catalog::Reader& r, const std::string& table)
{
    // Returns the row count as the text the reader gives back, so tests compare it with strings
    // such as "6".
    return r.Scalar("SELECT COUNT(*) FROM " + table);
}

std::string ReadSetupFile(const char* name)
{
    // Reads one of the setup's support files from the folder that the build names in
    // ZARN_SETUP_FILES_DIR.
    return ztest::ReadFile(std::string(ZARN_SETUP_FILES_DIR) + "/" + name);
}

} // namespace

// Runs the three schema creators once on an empty DB2-role database and checks the tables, named
// indexes, row counts and sample values. It then runs them all again and expects no box and
// unchanged counts, so each creator must skip what is already there.
TEST_F(DatabaseEngineTest, Db2CreatorsBuildTheWholeSchemaOnceAndASecondRunChangesNothing)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(MakeDb2(pg));
    const CString pwd = ztest::PgCluster::kStelmarPassword;
    EXPECT_TRUE(CreateZarnTables("Stelmar20_SQL", "Stelmar", pwd, true));
    EXPECT_TRUE(CreateMULTOSTables("Stelmar20_SQL", "Stelmar", pwd, true));
    // An empty password takes the database password (default "Hollowbriant").
    EXPECT_TRUE(CreateMULTOSTablesFor33("Stelmar20_SQL", "Stelmar", "", true, 2));
    // gtest streams the message only when the check fails, so front() is read only when the list
    // holds at least one text.
    EXPECT_TRUE(Ui().Texts().empty()) << Ui().Texts().front().GetString();

    catalog::Reader r(Db2Login());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(dbtest::CompareTables(r, "stelmar", fixture::BaseTables()), "");
    EXPECT_EQ(dbtest::CompareTables(r, "stelmar", fixture::MultosTables()), "");
    EXPECT_EQ(dbtest::CompareTables(r, "stelmar", fixture::Tables33()), "");
    EXPECT_EQ(dbtest::CheckNamedIndexes(r, "stelmar"), "");
    // These are the seeded counts after the 3.3 step. The second run below must leave the same
    // numbers, so a creator that inserts its rows again would show up here.
    EXPECT_EQ(Count(r, "USERSECURITY"), "6");
    EXPECT_EQ(Count(r, "ROMID"), "31");
    EXPECT_EQ(Count(r, "CertMethod"), "72");
    EXPECT_EQ(r.Scalar("SELECT Platform FROM ROMID WHERE ROM_id = 4"), "SLE66 1K 1L 1M 1N 1N'");
    EXPECT_EQ(r.Scalar("SELECT ACCESSRIGHTS FROM USERSECURITY WHERE GROUPNAME = 'Zarn Multos Power User'"), "1015");
    EXPECT_EQ(r.Scalar("SELECT Live FROM CertMethod WHERE Cert_method_id = 257"), "0");
    // The 3.3 step replaced MSMdata's key by an index.
    EXPECT_EQ(r.Scalar("SELECT COUNT(*) FROM pg_constraint WHERE conname = 'msmdata_pkey'"), "0");
    // The index that takes the key's place is looked up on msmdata in lowercase, the form in which
    // PostgreSQL stores unquoted names.
    const auto idx = r.Indexes("stelmar", "msmdata");
    EXPECT_NE(std::find(idx.begin(), idx.end(), "idx_mcd_id"), idx.end());

    // The second run passes the password itself instead of the empty one. Each creator must find
    // its tables and rows and change nothing.
    EXPECT_TRUE(CreateZarnTables("Stelmar20_SQL", "Stelmar", pwd, true));
    EXPECT_TRUE(CreateMULTOSTables("Stelmar20_SQL", "Stelmar", pwd, true));
    EXPECT_TRUE(CreateMULTOSTablesFor33("Stelmar20_SQL", "Stelmar", pwd, true, 2));
    EXPECT_TRUE(Ui().Texts().empty());
    EXPECT_EQ(Count(r, "USERSECURITY"), "6");
    EXPECT_EQ(Count(r, "ROMID"), "31");
    EXPECT_EQ(Count(r, "CertMethod"), "72");
}

// Fills every table that refers to issuer 7, each row pointing through consignment file ids to
// rows inserted before it, and then deletes the issuer. All eight tables must end empty, which
// holds only if each of their foreign keys cascades.
TEST_F(DatabaseEngineTest, DeletingAnIssuerCascadesIntoEveryTableThatNamesIt)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(MakeDb2(pg));
    ASSERT_TRUE(CreateMULTOSTables("Stelmar20_SQL", "Stelmar", ztest::PgCluster::kStelmarPassword, true));
    catalog::Reader r(Db2Login());
    ASSERT_TRUE(r.ok()) << r.error();
    const char* rows[] = {
        "INSERT INTO ISSUER VALUES (7, 'Bank')",
        "INSERT INTO CONSIGNMENT_MCDID (Consignment_file_id, Issuer_id, Issuer_product_id) VALUES ('F1', 7, 1)",
        "INSERT INTO MCDIDlist VALUES ('M1', 7, 'F1')",
        "INSERT INTO CONSIGNMENT_MSM (Consignment_file_id, CA_consignment_id, Issuer_id, Issuer_product_id, "
        "MSM_data_date) VALUES ('F2', 'C2', 7, 1, 1)",
        "INSERT INTO MSMdata (MCD_ID, Issuer_id, Issuer_product_id, MSM_data_date, MCD_number, Consignment_file_id, "
        "CA_consignment_id) VALUES ('M1', 7, 1, 1, 'N1', 'F2', 'C2')",
        "INSERT INTO CONSIGNMENT_ALU (Consignment_file_id, AP_consignment_id, Issuer_id, AID) VALUES ('F3','A3',7,'X')",
        "INSERT INTO ALUdata (MCD_number, Issuer_id, AID, App_variant, Consignment_file_id, AP_consignment_id) "
        "VALUES ('N1', 7, 'X', 1, 'F3', 'A3')",
        "INSERT INTO ALCdata (Issuer_id, Issuer_product_ids, MSM_data_dates, MCD_number, Cert_method_id, "
        "Hash_method_id, AID, ROM_identifier, App_code_size, App_data_size, App_dir_size, App_fci_size, "
        "Consignment_file_id, CA_consignment_id) VALUES (7,'p','d','N1',1,1,'X',1,1,1,1,1,'F4','C4')",
        "INSERT INTO ADCdata (Issuer_id, Issuer_product_ids, MSM_data_dates, MCD_number, Cert_method_id, "
        "Hash_method_id, AID, ROM_identifier, Consignment_file_id, CA_consignment_id) "
        "VALUES (7,'p','d','N1',1,1,'X',1,'F5','C5')",
    };
    // The loop stops at the first insert that fails and names it, since later rows depend on
    // earlier ones.
    for (const char* row : rows)
        ASSERT_EQ(r.Exec(row), "") << row;
    ASSERT_EQ(r.Exec("DELETE FROM ISSUER WHERE Issuer_id = 7"), "");
    for (const char* table : {"CONSIGNMENT_MCDID", "MCDIDlist", "CONSIGNMENT_MSM", "MSMdata", "CONSIGNMENT_ALU",
                              "ALUdata", "ALCdata", "ADCdata"})
        EXPECT_EQ(Count(r, table), "0") << table;
}

TEST_F(DatabaseEngineTest, ProbeModes)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(MakeDb2(pg));
    // A second data source on the same database through the SQL Server driver.
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
    std::string error;
    ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kSqlServerDriver,
                                       {"DSN=Other", "SERVER=(local)", "DATABASE=" + m_database}, &error))
        << error;
    const CString pwd = ztest::PgCluster::kStelmarPassword;
    // Each case gives a data source, the mode passed to the probe, and the result expected on the
    // empty database and again after the tables are made. For example, Stelmar20_SQL with mode 1
    // is false, then true. Mode 0 is true in both phases. "Missing" names no data source, so it is
    // false in both.
    struct Case {
        const char* dsn;
        int mode;
        bool beforeTables;
        bool afterTables;
    } cases[] = {
        {"Stelmar20_SQL", 0, true, true},  {"Stelmar20_SQL", 1, false, true}, {"Stelmar20_SQL", 2, false, true},
        {"Stelmar20_SQL", 3, false, true}, {"Stelmar20_SQL", 4, true, true},  {"Stelmar20_SQL", 9, true, true},
        {"Other", 0, true, true},          {"Other", 3, false, false},        {"Other", 4, false, false},
        {"Missing", 0, false, false},
    };
    // The loop prints the data source and mode on a mismatch, so a failure names its own case.
    for (const Case& c : cases)
        EXPECT_EQ(DatabaseTablesExist(c.dsn, "Stelmar", pwd, c.mode), c.beforeTables) << c.dsn << " " << c.mode;
    ASSERT_TRUE(CreateZarnTables("Stelmar20_SQL", "Stelmar", pwd, true));
    ASSERT_TRUE(CreateMULTOSTables("Stelmar20_SQL", "Stelmar", pwd, true));
    for (const Case& c : cases)
        EXPECT_EQ(DatabaseTablesExist(c.dsn, "Stelmar", pwd, c.mode), c.afterTables) << c.dsn << " " << c.mode;
    // A wrong password gives false even in mode 0, which is true with the right password before
    // any table exists.
    EXPECT_FALSE(DatabaseTablesExist("Stelmar20_SQL", "Stelmar", "wrong", 0));
    // A connection object that cannot be created tests nothing: false.
    AdoTest::SetCreateResult(REGDB_E_CLASSNOTREG);
    // With connection creation forced to fail, every mode from 0 to 4 must give false rather than
    // guess.
    for (int mode = 0; mode <= 4; ++mode)
        EXPECT_FALSE(DatabaseTablesExist("Stelmar20_SQL", "Stelmar", pwd, mode)) << mode;
    // None of the probes may show a box, whether it answers true or false.
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(DatabaseEngineTest, ConnectionFailuresShowTheirBoxes)
{
    // Checks the box each creator shows when its login is refused or its connection object cannot
    // be made. It also checks that the password never appears in the box.
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(MakeDb2(pg));
    // The log starts before the failing connect and shows that no statement is sent when the login
    // is refused.
    StatementLog log;
    EXPECT_FALSE(CreateZarnTables("Stelmar20_SQL", "Stelmar", "wrong password", false));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    const std::string box = Ui().Texts()[0].GetString();
    // The box carries the server's own message and the creator's text, but never the password that
    // was typed.
    EXPECT_NE(box.find("password authentication failed"), std::string::npos) << box;
    EXPECT_NE(box.find("\n ADO Connection Failed Failed\nUnspecified error"), std::string::npos) << box;
    EXPECT_EQ(box.find("wrong password"), std::string::npos);
    EXPECT_TRUE(log.given.empty());

    Ui().Clear();
    EXPECT_FALSE(CreateMULTOSTables("Stelmar20_SQL", "Stelmar", "wrong", false));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_NE(std::string(Ui().Texts()[0].GetString()).find("\n ADO FailedUnspecified error"), std::string::npos);

    Ui().Clear();
    // With creation forced to fail, CreateZarnTables called with false shows no box.
    // CreateMULTOSTablesFor33 called with true shows one that names the function and the system's
    // text for the error.
    AdoTest::SetCreateResult(REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(CreateZarnTables("Stelmar20_SQL", "Stelmar", "x", false));
    EXPECT_TRUE(Ui().Texts().empty());
    EXPECT_FALSE(CreateMULTOSTablesFor33("Stelmar20_SQL", "Stelmar", "x", true, 2));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_STREQ(Ui().Texts()[0].GetString(), "\n ADO Failed in CreateMULTOSTablesFor33Class not registered");
}

TEST_F(DatabaseEngineTest, FailingStatementsAndAnExistingEventLog)
{
    // Checks ExecuteStatement on a closed connection and on an open one, with the quiet flag on
    // and off. It then checks a schema creation that meets one of its tables already there.
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(MakeDb2(pg));
    {
        CAdoConnectionSteps steps;
        steps.Create();
        // The connection is created but not yet opened, so the statement fails with ADO's
        // closed-object text.
        EXPECT_FALSE(ExecuteStatement(steps.Connection(), "select 1", false));
        ASSERT_EQ(Ui().Texts().size(), 1u);
        EXPECT_STREQ(Ui().Texts()[0].GetString(),
                     "Database Update failed: select 1\nReason: Operation is not allowed when the object is closed.");
        steps.Open("Stelmar20_SQL", "Stelmar", ztest::PgCluster::kStelmarPassword);
        EXPECT_TRUE(ExecuteStatement(steps.Connection(), "select * from pg_class", false));
        Ui().Clear();
        // With the third argument true the failure shows no box. With false, the same failure
        // shows one that starts with the statement and its reason.
        EXPECT_FALSE(ExecuteStatement(steps.Connection(), "select * from NoSuchTable", true));
        EXPECT_TRUE(Ui().Texts().empty());
        EXPECT_FALSE(ExecuteStatement(steps.Connection(), "select * from NoSuchTable", false));
        ASSERT_EQ(Ui().Texts().size(), 1u);
        const std::string box = Ui().Texts()[0].GetString();
        EXPECT_EQ(box.rfind("Database Update failed: select * from NoSuchTable\nReason: ", 0), 0u) << box;
        // PostgreSQL folds the unquoted NoSuchTable to lowercase, so the server's reason names
        // "nosuchtable".
        EXPECT_NE(box.find("nosuchtable"), std::string::npos) << box;
    }
    catalog::Reader r(Db2Login());
    // An EVENTLOG table already in the schema makes the base creator fail. Exactly two statements
    // reach the observer, and the one box names the creation of EVENTLOG.
    ASSERT_EQ(r.Exec("CREATE TABLE STELMAR.EVENTLOG (ID INTEGER)"), "");
    Ui().Clear();
    StatementLog log;
    EXPECT_FALSE(CreateZarnTables("Stelmar20_SQL", "Stelmar", ztest::PgCluster::kStelmarPassword, true));
    EXPECT_EQ(log.given.size(), 2u);
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_EQ(std::string(Ui().Texts()[0].GetString())
                  .rfind("Database Update failed: CREATE TABLE \"STELMAR\".\"EVENTLOG\"", 0),
              0u);
}

TEST_F(DatabaseEngineTest, SqlServerScriptsRunTwiceAndTheVersion33StepUpgradesThem)
{
    // Runs the SQL Server scripts twice as sa and checks the schema they leave. It then runs the
    // 3.3 step without and with its last flag; only with the flag is the recovery statement sent.
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(MakeSqlServer(pg));
    catalog::Reader r(SaLogin());
    ASSERT_TRUE(r.ok()) << r.error();
    // The second run must also return no error, so each script has to cope with its own objects
    // already being there.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(r.Exec(ReadSetupFile("SqlTablesGeneral.sql")), "") << run;
        EXPECT_EQ(r.Exec(ReadSetupFile("SqlTablesMultos.sql")), "") << run;
    }
    // The two MULTOS scripts must be the same text, byte for byte.
    EXPECT_EQ(ReadSetupFile("SqlTablesMultos.sql"), ReadSetupFile("Sql7TablesMultos.sql"));
    EXPECT_EQ(dbtest::CompareTables(r, "dbo", fixture::BaseTables()), "");
    EXPECT_EQ(dbtest::CompareTables(r, "dbo", fixture::MultosTables()), "");
    EXPECT_EQ(dbtest::CheckNamedIndexes(r, "dbo"), "");
    EXPECT_EQ(Count(r, "USERSECURITY"), "6");
    EXPECT_EQ(Count(r, "ROMID"), "27");
    EXPECT_EQ(Count(r, "CertMethod"), "65");
    // Before the 3.3 step, mode 1 already finds the tables and mode 3 does not.
    EXPECT_TRUE(DatabaseTablesExist("Stelmar20_SQL", "sa", ztest::PgCluster::kSaPassword, 1));
    EXPECT_FALSE(DatabaseTablesExist("Stelmar20_SQL", "sa", ztest::PgCluster::kSaPassword, 3));

    StatementLog log;
    EXPECT_TRUE(CreateMULTOSTablesFor33("Stelmar20_SQL", "sa", ztest::PgCluster::kSaPassword, false, 0));
    EXPECT_TRUE(Ui().Texts().empty()) << Ui().Texts().front().GetString();
    EXPECT_FALSE(log.Has("ALTER DATABASE Stelmar SET RECOVERY SIMPLE"));
    // Only the HASH_MODULUS part of the comparison report is checked: that table must match its
    // description.
    EXPECT_EQ(dbtest::CompareTables(r, "dbo", fixture::Tables33()).find("HASH_MODULUS:"), std::string::npos);
    // The identity keys of block 3 are there, MSMdata's old key is gone.
    EXPECT_EQ(r.Scalar("SELECT COUNT(*) FROM information_schema.columns WHERE column_name IN "
                       "('msmpk', 'alcs1pk', 'adcs1pk')"),
              "3");
    EXPECT_EQ(r.Scalar("SELECT COUNT(*) FROM pg_constraint WHERE conname = 'pk_msmdata'"), "0");
    // The 3.3 step raises the seeded counts of ROMID and CertMethod from 27 and 65 to 31 and 72.
    EXPECT_EQ(Count(r, "ROMID"), "31");
    EXPECT_EQ(Count(r, "CertMethod"), "72");
    // Cleared so that only the second call's statements are searched.
    log.given.clear();
    // The extra true is the only difference from the call above, and it is what brings in the
    // recovery statement.
    EXPECT_TRUE(CreateMULTOSTablesFor33("Stelmar20_SQL", "sa", ztest::PgCluster::kSaPassword, false, 0, true));
    EXPECT_TRUE(log.Has("ALTER DATABASE Stelmar SET RECOVERY SIMPLE"));
    EXPECT_EQ(Count(r, "ROMID"), "31");
}

TEST_F(DatabaseEngineTest, AccessTemplateHasTheSchemaAndTakesTheVersion33Step)
{
    // ToNative maps the Windows folder to its path on this system, where the template is then
    // copied.
    const std::string folder = ZarnPrefix::ToNative("C:\\ZarnData");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(ZARN_SETUP_FILES_DIR) + "/DefaultStelmar.mdb", folder + "/Stelmar.mdb");
    std::string error;
    ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kAccessDriver,
                                       {"DSN=Stelmar20_2000", "DBQ=C:\\ZarnData\\Stelmar.mdb"}, &error))
        << error;
    // The data source's file and its driver are read back from the registry keys that ODBC keeps
    // for system data sources.
    EXPECT_STREQ(MswRegistry::GetStringValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\Stelmar20_2000\\DBQ"),
                 "C:\\ZarnData\\Stelmar.mdb");
    EXPECT_STREQ(
        MswRegistry::GetStringValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources\\Stelmar20_2000"),
        OdbcEnvironment::kAccessDriver);
    // The template already passes the probe in mode 2 before the 3.3 step runs.
    EXPECT_TRUE(DatabaseTablesExist("Stelmar20_2000", "", "", 2));

    EXPECT_TRUE(CreateMULTOSTablesFor33("Stelmar20_2000", "", "", false, 1));
    // A second run on the same file must succeed and change nothing that the checks below can see.
    EXPECT_TRUE(CreateMULTOSTablesFor33("Stelmar20_2000", "", "", false, 1));
    EXPECT_TRUE(Ui().Texts().empty());
    catalog::Reader r("DSN=Stelmar20_2000");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(dbtest::CompareTables(r, "", fixture::BaseTables()), "");
    EXPECT_EQ(dbtest::CompareTables(r, "", fixture::MultosTables()), "");
    EXPECT_EQ(dbtest::CompareTables(r, "", fixture::Tables33()), "");
    EXPECT_EQ(dbtest::CheckNamedIndexes(r, ""), "");
    EXPECT_EQ(Count(r, "USERSECURITY"), "6");
    EXPECT_EQ(Count(r, "ROMID"), "31");
    EXPECT_EQ(Count(r, "CertMethod"), "72");
    // The template enforces the cascading keys too.
    ASSERT_EQ(r.Exec("INSERT INTO ISSUER VALUES (1, 'x')"), "");
    ASSERT_EQ(r.Exec("INSERT INTO CONSIGNMENT_MCDID (Consignment_file_id, Issuer_id, Issuer_product_id) "
                     "VALUES ('F', 1, 1)"),
              "");
    ASSERT_EQ(r.Exec("DELETE FROM ISSUER"), "");
    EXPECT_EQ(Count(r, "CONSIGNMENT_MCDID"), "0");
}

// SQLite cannot drop a constraint: version 3.3's drop of MSMdata's key is a
// rebuild of the table, which keeps its rows, columns, other keys and indexes.
TEST_F(DatabaseEngineTest, Version33DropsTheMsmDataKeyOnAccessAsOnTheOtherRoles)
{
    // Works on its own copy of the template, so the rebuild of MSMdata starts from a known file.
    const std::string file = ZarnPrefix::OdbcFolder() + "/msm.db";
    std::filesystem::copy_file(std::string(ZARN_SETUP_FILES_DIR) + "/DefaultStelmar.mdb", file);
    std::string error;
    ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kAccessDriver, {"DSN=Msm", "DBQ=" + file}, &error)) << error;
    const std::string row = "INSERT INTO MSMdata (MCD_ID, Issuer_id, Issuer_product_id, MSM_data_date, MCD_number, "
                            "Consignment_file_id, CA_consignment_id) VALUES ('M1', 1, 1, 1, 'N', 'F', 'C')";
    std::string columnsBefore, foreignBefore;
    {
        catalog::Reader r("DSN=Msm");
        ASSERT_TRUE(r.ok()) << r.error();
        // Foreign keys are turned off on this connection, so an MSMdata row can go in without the
        // rows it refers to.
        ASSERT_EQ(r.Exec("PRAGMA foreign_keys = OFF"), "");
        ASSERT_EQ(r.Exec(row), "");
        EXPECT_NE(r.Exec(row), ""); // the key refuses the second
        // Columns are joined as "name:type:notnull" and foreign keys as "table:from", each list as
        // one comma-separated string, so the table before and after the rebuild can be compared as
        // plain text.
        columnsBefore = r.Scalar("SELECT group_concat(name || ':' || type || ':' || \"notnull\", ',') FROM "
                                 "pragma_table_info('MSMdata')");
        foreignBefore = r.Scalar("SELECT group_concat(\"table\" || ':' || \"from\", ',') FROM "
                                 "pragma_foreign_key_list('MSMdata')");
    }
    StatementLog log;
    EXPECT_TRUE(CreateMULTOSTablesFor33("Msm", "", "", false, 1));
    EXPECT_TRUE(Ui().Texts().empty());
    catalog::Reader r("DSN=Msm");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.Scalar("SELECT count(*) FROM MSMdata"), "1");
    // No index of origin 'pk' means the primary key is gone.
    EXPECT_EQ(r.Scalar("SELECT count(*) FROM pragma_index_list('MSMdata') WHERE origin = 'pk'"), "0");
    EXPECT_EQ(columnsBefore, r.Scalar("SELECT group_concat(name || ':' || type || ':' || \"notnull\", ',') FROM "
                                      "pragma_table_info('MSMdata')"));
    EXPECT_EQ(foreignBefore, r.Scalar("SELECT group_concat(\"table\" || ':' || \"from\", ',') FROM "
                                      "pragma_foreign_key_list('MSMdata')"));
    // The named index on MCD_ID must survive the rebuild; the list is printed if it is missing.
    const auto indexes = r.Indexes("", "MSMdata");
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), "idx_mcd_id"), indexes.end())
        << ::testing::PrintToString(indexes);
    // In SQLite, foreign key enforcement is a setting of each connection, so this new reader must
    // turn it off again before inserting.
    ASSERT_EQ(r.Exec("PRAGMA foreign_keys = OFF"), "");
    EXPECT_EQ(r.Exec(row), ""); // duplicate MCD_IDs now go in, as on the other roles
    EXPECT_EQ(r.Scalar("SELECT count(*) FROM MSMdata WHERE MCD_ID = 'M1'"), "2");
    // The rebuilt table must leave the database file consistent.
    EXPECT_EQ(r.Scalar("PRAGMA integrity_check"), "ok");

    // A second run finds no key to drop and changes nothing.
    EXPECT_TRUE(CreateMULTOSTablesFor33("Msm", "", "", false, 1));
    // The count stays 2: the second run rebuilds nothing and loses neither row.
    EXPECT_EQ(r.Scalar("SELECT count(*) FROM MSMdata"), "2");
}

TEST_F(DatabaseEngineTest, Version33ResultIsTheAndOfItsKeyStatements)
{
    // Checks that the 3.3 step reports failure when one of its creations fails but still goes on
    // with the rest. It also checks that an unknown dialect only probes and inserts rows.
    const std::string file = ZarnPrefix::OdbcFolder() + "/v33.db";
    std::filesystem::copy_file(std::string(ZARN_SETUP_FILES_DIR) + "/DefaultStelmar.mdb", file);
    std::string error;
    ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kAccessDriver, {"DSN=V33", "DBQ=" + file}, &error)) << error;
    {
        // Blocks HASH_MODULUS: an index of that name.
        catalog::Reader r("DSN=V33");
        // SQLite keeps tables and indexes in one namespace, so an index named HASH_MODULUS makes
        // CREATE TABLE HASH_MODULUS fail.
        ASSERT_EQ(r.Exec("CREATE INDEX HASH_MODULUS ON ROMID(Platform)"), "");
    }
    StatementLog log;
    EXPECT_FALSE(CreateMULTOSTablesFor33("V33", "", "", false, 1));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_EQ(std::string(Ui().Texts()[0].GetString()).rfind("Database Update failed: CREATE TABLE HASH_MODULUS", 0),
              0u);
    // The probe for ALCS1CONSIGNMENT is still sent after that failure, so the step does not stop
    // at the first failing statement.
    EXPECT_TRUE(log.Has("select * from ALCS1CONSIGNMENT"));

    // A dialect of none of the three: the probes and the rows, true.
    log.given.clear();
    Ui().Clear();
    // Dialect 7 is none of the values the other tests pass (0, 1 and 2).
    EXPECT_TRUE(CreateMULTOSTablesFor33("V33", "", "", false, 7));
    const std::vector<std::string> probes = {"select * from HASH_MODULUS", "select * from ALCS1CONSIGNMENT",
                                             "select MSMPK from dbo.MSMdata"};
    // The three probes come first, in this order, then eleven further statements: fourteen in all.
    ASSERT_EQ(log.given.size(), probes.size() + 11);
    EXPECT_TRUE(std::equal(probes.begin(), probes.end(), log.given.begin()));
}

// A run of statements sent together where the engine allows it: each still
// gets its own outcome and box, in order, and a failure stops none of the
// others, on both kinds of engine.
TEST_F(DatabaseEngineTest, ARunOfStatementsGivesEachItsOwnOutcomeAndBox)
{
    // Both engines get the same runs: the PostgreSQL one through the DB2-role data source, and a
    // SQLite data source on a new file, run.db, with no template copied to it.
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(MakeDb2(pg));
    const std::string file = ZarnPrefix::OdbcFolder() + "/run.db";
    std::string error;
    ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kAccessDriver, {"DSN=Run", "DBQ=" + file}, &error)) << error;
    // The login for each engine; the SQLite one has an empty user and password.
    const struct {
        const char* dataSource;
        const char* user;
        const char* password;
    } engines[] = {{"Stelmar20_SQL", "Stelmar", ztest::PgCluster::kStelmarPassword}, {"Run", "", ""}};
    for (const auto& e : engines) {
        // SCOPED_TRACE names the engine in every failure inside this round.
        SCOPED_TRACE(e.dataSource);
        Ui().Clear();
        CAdoConnectionSteps steps;
        steps.Create();
        steps.Open(e.dataSource, e.user, e.password);
        StatementLog log;
        // Each item is a statement in braces; where a second field is given, it is the quiet flag,
        // as in ExecuteStatement.
        const std::vector<bool> all = ExecuteStatements(
            steps.Connection(), {{"CREATE TABLE r1 (x INTEGER)"}, {"INSERT INTO r1 VALUES (1)"}});
        EXPECT_EQ(std::vector<bool>(2, true), all);
        EXPECT_TRUE(Ui().Texts().empty());
        log.given.clear();
        // The second statement gives two values to a one-column table and fails with a box. The
        // third fails because r1 exists, but it is quiet. The fourth still runs.
        const std::vector<bool> ran = ExecuteStatements(steps.Connection(), {{"CREATE TABLE r2 (x INTEGER)"},
                                                                             {"INSERT INTO r1 VALUES ('a', 'b')"},
                                                                             {"CREATE TABLE r1 (x INTEGER)", true},
                                                                             {"INSERT INTO r1 VALUES (2)"}});
        EXPECT_EQ((std::vector<bool>{true, false, false, true}), ran);
        EXPECT_EQ((std::vector<std::string>{"CREATE TABLE r2 (x INTEGER)", "INSERT INTO r1 VALUES ('a', 'b')",
                                            "CREATE TABLE r1 (x INTEGER)", "INSERT INTO r1 VALUES (2)"}),
                  log.given);
        ASSERT_EQ(1u, Ui().Texts().size()); // the quiet one shows nothing
        EXPECT_EQ(0u, std::string(Ui().Texts()[0].GetString())
                          .rfind("Database Update failed: INSERT INTO r1 VALUES ('a', 'b')\nReason: ", 0));
        // r2 was created by the run even though later statements in it failed.
        EXPECT_TRUE(ExecuteStatement(steps.Connection(), "select * from r2", true));
        // A non-empty user means the PostgreSQL engine, read through the DB2 login; the SQLite
        // engine needs no login.
        catalog::Reader r(e.user[0] ? Db2Login() : std::string("DSN=Run"));
        // r1 holds the 1 from the first run and the 2 from the fourth statement: 1 + 2 = 3, and
        // the failed insert added nothing.
        EXPECT_EQ("3", r.Scalar("SELECT sum(x) FROM r1"));
    }
}
