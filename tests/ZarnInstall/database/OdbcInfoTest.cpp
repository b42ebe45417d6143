// The ODBC catalogue against the prefix's ini files, SQLite data sources and
// the PostgreSQL server that stands in for SQL Server.
#include <sqlite3.h>

#include <filesystem>

#include "DatabaseTestSupport.h"
#include "OdbcInfo.h"
#include "OdbcTestSeam.h"
#include "ZarnPrefix.h"

namespace {

class OdbcInfoTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // Runs after the base SetUp, so the prefix directory exists before the ODBC environment is
        // prepared.
        OdbcEnvironment::Prepare();
    }

    // A SQLite data source over a new file holding the statements' objects.
    void SqliteSource(const std::string& dsn, const char* sql)
    {
        // The counter gives each call its own file, "<prefix>/1.db" then "2.db", so data sources
        // never share a database even when their SQL is the same.
        const std::string file = PrefixDir() + "/" + std::to_string(++m_files) + ".db";
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
        sqlite3_close(db);
        std::string error;
        // Registers the file under the Access driver, with DBQ pointing at the new file. An ASSERT
        // failure here ends only this helper, not the calling test.
        ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kAccessDriver, {"DSN=" + dsn, "DBQ=" + file}, &error))
            << error;
    }

    // Copies the list in order into a std::vector, so EXPECT_EQ can compare it with an expected
    // sequence and print both on mismatch.
    static std::vector<std::string> Items(CStringList& list)
    {
        std::vector<std::string> out;
        for (POSITION p = list.GetHeadPosition(); p;)
            out.push_back(list.GetNext(p).GetString());
        return out;
    }
    static std::vector<std::string> Items(const CStringArray& array)
    {
        std::vector<std::string> out;
        for (INT_PTR i = 0; i < array.GetSize(); ++i)
            out.push_back(array[i].GetString());
        return out;
    }

    int m_files = 0;
};

// With no data sources the call still succeeds and the list stays empty. The names come back in
// byte order, so "ABC…" and "Stelmar" sort before "alpha", and the 32-character name is cut to its
// first 31.
TEST_F(OdbcInfoTest, DataSourcesSortedAndCutAtTheBuffer)
{
    {
        MswLib::OdbcInfo info(nullptr, true);
        CStringList none;
        EXPECT_TRUE(info.GetDataSourceList(none, 2, true));
        EXPECT_EQ(none.GetCount(), 0);
    }
    SqliteSource("alpha", "");
    SqliteSource("Stelmar", "");
    SqliteSource("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", ""); // 32 characters
    MswLib::OdbcInfo info(nullptr, true);
    // The expected list is the same whether the second argument is 2 or 32.
    for (int direction : {2, 32}) {
        CStringList list;
        ASSERT_TRUE(info.GetDataSourceList(list, direction, true));
        EXPECT_EQ(Items(list), (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "Stelmar", "alpha"}))
            << direction;
    }
    // Listing data sources never records a message box, either when the list is empty or when it
    // has names.
    EXPECT_TRUE(Ui().Records().empty());
}

TEST_F(OdbcInfoTest, TablesAndColumnsOfSqliteSources)
{
    SqliteSource("Empty", "");
    SqliteSource("Full",
                 "CREATE TABLE b (z INT, a INT, M INT); CREATE TABLE A (x INT); CREATE VIEW v AS SELECT * FROM b;"
                 " CREATE INDEX ix ON b (z);");
    MswLib::OdbcInfo info(nullptr, false);
    CStringList tables;
    // A source with no tables fails and shows exactly one box, with the class name as its caption.
    EXPECT_FALSE(info.GetTableList("", "", "Empty", tables, true));
    EXPECT_EQ(tables.GetCount(), 0);
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_STREQ(Ui().Texts()[0].GetString(), "SQLGetDirect has no error to report.");
    EXPECT_STREQ(Ui().Records()[0].caption.GetString(), "MswLib::OdbcInfo");
    EXPECT_FALSE(info.GetTableList("", "", "", tables, true)); // no data source

    // Another data source: the connection is made again.
    ASSERT_TRUE(info.GetTableList("", "", "Full", tables, true));
    // Tables and views are listed and the index is not. The order is byte order: "A", "b", "v".
    EXPECT_EQ(Items(tables), (std::vector<std::string>{"A", "b", "v"}));

    CStringArray columns;
    // The stale entry shows that the array is emptied even when the call fails.
    columns.Add("left over");
    EXPECT_FALSE(info.GetColumnList("", "", "Full", "missing", columns, true));
    EXPECT_TRUE(columns.IsEmpty());
    // The count stays at the one box from the empty source.
    EXPECT_EQ(Ui().Texts().size(), 1u); // no box for a missing table
    ASSERT_TRUE(info.GetColumnList("", "", "Full", "b", columns, true));
    // The columns are sorted rather than kept in declaration order: z, a, M becomes M, a, z.
    EXPECT_EQ(Items(columns), (std::vector<std::string>{"M", "a", "z"}));
    ASSERT_TRUE(info.GetColumnList("", "", "Full", "b", columns, true));
    // A repeat call replaces the contents, giving 3 entries rather than 6.
    EXPECT_EQ(columns.GetSize(), 3);
    EXPECT_FALSE(info.GetColumnList("", "", "Full", "", columns, true));
}

TEST_F(OdbcInfoTest, ConnectionStringsWithoutBlanksAndQuotedValues)
{
    // An empty user drops both UID and PWD. A value holding ';' or a leading blank is wrapped in
    // braces, and '}' is doubled, so "a}b" becomes "{a}}b}". The blank inside "My DSN" stays
    // unbraced.
    struct Case {
        const char *user, *password, *dsn, *expected;
    } cases[] = {
        {"", "ignored", "Stelmar", "DSN=Stelmar"},
        {"sa", "pw", "Stelmar", "DSN=Stelmar;UID=sa;PWD=pw"},
        {"sa", "p;DATABASE=other", "My DSN", "DSN=My DSN;UID=sa;PWD={p;DATABASE=other}"},
        {"a}b", " x", "d", "DSN=d;UID={a}}b};PWD={ x}"},
    };
    for (const Case& c : cases) {
        MswLib::OdbcInfo info(nullptr, false);
        CStringList ignored;
        // Only the connection string that was built is checked. Whether the call succeeded is
        // ignored.
        info.GetTableList(c.user, c.password, c.dsn, ignored, false);
        EXPECT_EQ(info.ConnectionString(), c.expected);
    }
}

TEST_F(OdbcInfoTest, PostgreSqlSchemaTablesAndLogins)
{
    ZARN_REQUIRE_PG(pg);
    // The process id keeps concurrent runs from using the same database.
    const std::string db = "odbcinfo" + std::to_string(getpid());
    ASSERT_TRUE(pg->CreateDatabase(db, ztest::PgCluster::Role::SqlServer));
    ASSERT_TRUE(pg->Psql("CREATE TABLE dbo.UserSecurity (a int, b int); CREATE SCHEMA other;"
                         " CREATE TABLE other.UserSecurity (a int, b int, c int);"
                         " DROP ROLE IF EXISTS odbcuser; CREATE ROLE odbcuser LOGIN PASSWORD 'p;w}x=1';"
                         " GRANT USAGE ON SCHEMA dbo, other TO odbcuser",
                         db));
    // Points the "(local)" server name at the PostgreSQL host and port.
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
    std::string error;
    ASSERT_TRUE(catalog::AddDataSource(
        OdbcEnvironment::kSqlServerDriver,
        {"DSN=Stelmar20_SQL", "SERVER=(local)", "DATABASE=" + db, "LowerCaseIdentifier=1"}, &error))
        << error;

    MswLib::OdbcInfo info(nullptr, false);
    CStringArray columns;
    ASSERT_TRUE(info.GetColumnList("odbcuser", "p;w}x=1", "Stelmar20_SQL", "dbo.UserSecurity", columns, true))
        << info.LastReport().GetString() << " " << info.IsConnected() << " " << info.LastResult();
    EXPECT_EQ(Items(columns), (std::vector<std::string>{"a", "b"}));
    // The schema prefix selects other.UserSecurity, which has three columns.
    ASSERT_TRUE(info.GetColumnList("odbcuser", "p;w}x=1", "Stelmar20_SQL", "other.UserSecurity", columns, true));
    EXPECT_EQ(columns.GetSize(), 3);

    // Another password: the open connection is not reused for it.
    EXPECT_FALSE(info.GetColumnList("odbcuser", "wrong", "Stelmar20_SQL", "dbo.UserSecurity", columns, false));
    CStringList tables;
    EXPECT_FALSE(info.GetTableList("odbcuser", "wrong", "Stelmar20_SQL", tables, true));
    EXPECT_FALSE(info.IsConnected());
    // No box appears, even though the call above passed true as its last argument.
    EXPECT_TRUE(Ui().Texts().empty()); // the connection's own failure is never shown
    ASSERT_TRUE(info.GetTableList("sa", pg->kSaPassword, "Stelmar20_SQL", tables, true));
    ASSERT_FALSE(tables.IsEmpty());
    // LowerCaseIdentifier=1 in the data source makes the first table name come back lowercased.
    EXPECT_STREQ(tables.GetHead().GetString(), "usersecurity");
    // The database is dropped only when every ASSERT above has passed.
    pg->Psql("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
}

} // namespace
