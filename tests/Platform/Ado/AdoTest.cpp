// ADO's Connection over ODBC on the engines that stand in for the system's:
// PostgreSQL (the program's cluster) and SQLite. What the callers rely on:
// failures thrown as _com_error with the driver's text, batches that run whole
// or leave nothing, and sessions kept for the next Open only inside a pool
// scope.
#include <unistd.h>

#include <atomic>
#include <vector>

#include "Ado.h"
#include "AdoTestSeam.h"
#include "OdbcEnvironment.h"
#include "PgCluster.h"
#include "TestPrefix.h"
#include "ZarnPrefix.h"

namespace {

class AdoConnectionTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        OdbcEnvironment::Prepare();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        AdoTest::SetStatementObserver(
            [this](const std::string& given, const std::string&, bool ok) { m_seen.push_back((ok ? "+" : "-") + given); });
    }
    void TearDown() override
    {
        AdoTest::SetStatementObserver(nullptr);
        CoUninitialize();
        EXPECT_EQ(0, AdoTest::OpenConnections());
        PrefixTest::TearDown();
    }

    // A fresh database of the cluster, reached by a connection string of its own.
    std::string Database(ztest::PgCluster* pg)
    {
        static std::atomic<int> counter{0};
        const std::string name = "ado" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        std::string error;
        EXPECT_TRUE(pg->CreateDatabase(name, ztest::PgCluster::Role::Db2, &error)) << error;
        return std::string("Driver={") + OdbcEnvironment::kDb2Driver + "};Servername=" + pg->Host()
            + ";Port=" + std::to_string(pg->Port()) + ";Database=" + name;
    }
    // An open connection, released when m_keep is cleared.
    ADODB::Connection* Open(const std::string& where, const char* user = "Stelmar",
                            const char* password = ztest::PgCluster::kStelmarPassword)
    {
        m_keep.emplace_back();
        EXPECT_EQ(S_OK, m_keep.back().CreateInstance());
        m_keep.back()->Open(where.c_str(), user, password);
        return m_keep.back().GetInterfacePtr();
    }
    static bool Has(ADODB::Connection& c, const char* table)
    {
        ADODB::_RecordsetPtr r =
            c.Execute(CString("SELECT count(*) FROM pg_tables WHERE tablename = '") + table + "'", nullptr);
        return r->GetText(0L) == "1";
    }

    std::vector<std::string> m_seen;
    std::vector<_ConnectionPtr> m_keep;
};

} // namespace

TEST_F(AdoConnectionTest, FailuresAreComErrorsWithTheDriversText)
{
    ZARN_REQUIRE_PG(pg);
    const std::string where = Database(pg);
    auto c = Open(where);
    try {
        c->Execute("SELECT * FROM missing", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const _com_error& e) {
        EXPECT_GE(CString(e.Description()).Find("missing"), 0) << e.Description().GetString();
    }
    EXPECT_EQ((std::vector<std::string>{"-SELECT * FROM missing"}), m_seen);
    // A recordset outlives its connection closed: ADO closes it with it.
    ADODB::_RecordsetPtr rows = c->Execute("SELECT 1", nullptr);
    EXPECT_EQ("1", rows->GetText(0L));
    c->Close();
    EXPECT_THROW(c->Execute("SELECT 1", nullptr), _com_error);
    try {
        rows->GetText(0L);
        ADD_FAILURE() << "a recordset of a closed connection was read";
    } catch (const _com_error& e) {
        EXPECT_EQ(ADODB::adErrObjectClosed, e.Error());
    }
    rows.reset();
    _ConnectionPtr wrong;
    ASSERT_EQ(S_OK, wrong.CreateInstance());
    EXPECT_THROW(wrong->Open(where.c_str(), "Stelmar", "not the password"), _com_error);
    m_keep.clear();
}

TEST_F(AdoConnectionTest, ABatchRunsWholeOrLeavesNothing)
{
    ZARN_REQUIRE_PG(pg);
    auto c = Open(Database(pg));
    EXPECT_TRUE(c->ExecuteBatch({"CREATE TABLE a (x INTEGER)", "INSERT INTO a VALUES (1)", "COMMIT WORK"}));
    EXPECT_EQ((std::vector<std::string>{"+CREATE TABLE a (x INTEGER)", "+INSERT INTO a VALUES (1)", "+COMMIT WORK"}),
              m_seen);
    EXPECT_TRUE(Has(*c, "a"));

    // The second fails: the first is undone with it, and nothing is told as run.
    m_seen.clear();
    EXPECT_FALSE(c->ExecuteBatch({"CREATE TABLE b (x INTEGER)", "CREATE TABLE a (x INTEGER)", "CREATE TABLE c (x INTEGER)"}));
    EXPECT_TRUE(m_seen.empty());
    EXPECT_FALSE(Has(*c, "b"));
    EXPECT_FALSE(Has(*c, "c"));

    // Batches that are not sent at all: nothing runs.
    const std::vector<std::vector<CString>> refused = {
        {"CREATE TABLE d (x INTEGER)"},                                      // one statement gains nothing
        {"CREATE TABLE d (x INTEGER)", "COMMIT WORK", "CREATE TABLE e (x INTEGER)"}, // a commit inside
        {"BEGIN", "CREATE TABLE d (x INTEGER)"},
        {"CREATE TABLE d (x INTEGER)", "CREATE TABLESPACE t LOCATION '/tmp'"},
        {"CREATE TABLE d (x INTEGER)", "DROP DATABASE other"},
        // Not complete: the next statement would end up inside its literal.
        {"INSERT INTO a VALUES ('1)", "CREATE TABLE d (x INTEGER)"},
        {"CREATE TABLE d (x INTEGER) /* open", "SELECT 1"},
    };
    m_seen.clear();
    for (const auto& batch : refused)
        EXPECT_FALSE(c->ExecuteBatch(batch)) << batch.front().GetString();
    EXPECT_TRUE(m_seen.empty());
    EXPECT_FALSE(Has(*c, "d"));
    // A literal that looks like a keyword or holds a semicolon is only text.
    EXPECT_TRUE(c->ExecuteBatch({"INSERT INTO a VALUES (length('COMMIT; DROP DATABASE x'))", "INSERT INTO a VALUES (3)"}));
    ADODB::_RecordsetPtr sum = c->Execute("SELECT sum(x) FROM a", nullptr);
    EXPECT_EQ("27", sum->GetText(0L));
    m_keep.clear();
}

// Inside a transaction a failing statement is undone alone and the others go
// on; a COMMIT given in it commits what came before; a connection closed
// before CommitTrans leaves nothing of what followed. SQLite has none.
TEST_F(AdoConnectionTest, ATransactionGoesOnPastAFailedStatementAndIsWholeOrAbsent)
{
    ZARN_REQUIRE_PG(pg);
    const std::string where = Database(pg);
    auto c = Open(where);
    EXPECT_EQ(1, c->BeginTrans());
    c->Execute("CREATE TABLE a (x INTEGER)", nullptr);
    EXPECT_THROW(c->Execute("CREATE TABLE a (x INTEGER)", nullptr), _com_error);
    // One the server cannot even parse undoes nothing else either.
    EXPECT_THROW(c->Execute("ALTER DATABASE Stelmar SET RECOVERY SIMPLE", nullptr), _com_error);
    c->Execute("INSERT INTO a VALUES (1)", nullptr);
    c->Execute("COMMIT WORK", nullptr);
    c->Execute("CREATE TABLE b (x INTEGER)", nullptr);
    auto other = Open(where);
    EXPECT_TRUE(Has(*other, "a"));
    EXPECT_FALSE(Has(*other, "b")); // not yet committed
    c->CommitTrans();
    EXPECT_TRUE(Has(*other, "b"));
    EXPECT_THROW(c->CommitTrans(), _com_error);

    c->BeginTrans();
    c->Execute("CREATE TABLE cut (x INTEGER)", nullptr);
    c->Close();
    EXPECT_FALSE(Has(*other, "cut"));
    EXPECT_EQ("1", other->Execute("SELECT count(*) FROM a", nullptr)->GetText(0L));

    const std::string file = ZarnPrefix::OdbcFolder() + "/transaction.db";
    auto lite = Open(std::string("Driver={") + OdbcEnvironment::kAccessDriver + "};Database=" + file, "", "");
    try {
        lite->BeginTrans();
        ADD_FAILURE() << "a transaction on SQLite";
    } catch (const _com_error& e) {
        EXPECT_EQ(ADODB::adErrFeatureNotAvailable, e.Error());
    }
    m_keep.clear();
}

TEST_F(AdoConnectionTest, BatchesAreNotSentToSqlite)
{
    const std::string file = ZarnPrefix::OdbcFolder() + "/batch.db";
    auto c = Open(std::string("Driver={") + OdbcEnvironment::kAccessDriver + "};Database=" + file, "", "");
    EXPECT_FALSE(c->ExecuteBatch({"CREATE TABLE a (x INTEGER)", "INSERT INTO a VALUES (1)"}));
    EXPECT_TRUE(m_seen.empty());
    EXPECT_THROW(c->Execute("SELECT * FROM a", nullptr), _com_error);
    m_keep.clear();
}

TEST_F(AdoConnectionTest, SessionsAreKeptForTheNextOpenOnlyWithinAPoolScope)
{
    ZARN_REQUIRE_PG(pg);
    const std::string where = Database(pg);
    const int before = AdoTest::SessionsOpened();
    {
        ADODB::CConnectionPoolScope scope;
        for (int i = 0; i < 3; ++i) {
            auto c = Open(where);
            c->Execute("CREATE TEMPORARY TABLE IF NOT EXISTS t (x INTEGER)", nullptr);
            EXPECT_EQ(1, AdoTest::OpenConnections());
            m_keep.clear(); // released: kept for the next
            EXPECT_EQ(0, AdoTest::OpenConnections());
        }
        EXPECT_EQ(before + 1, AdoTest::SessionsOpened());
        // Another login is another session.
        Open(where, "sa", ztest::PgCluster::kSaPassword);
        EXPECT_EQ(before + 2, AdoTest::SessionsOpened());
        m_keep.clear();
    }
    // Without a scope every Open is a session of its own, and the kept ones
    // are gone: the server has no session of this program's login left.
    auto c = Open(where);
    EXPECT_EQ(before + 3, AdoTest::SessionsOpened());
    ADODB::_RecordsetPtr sessions =
        c->Execute("SELECT count(*) FROM pg_stat_activity WHERE usename IN ('Stelmar', 'sa')", nullptr);
    EXPECT_EQ("1", sessions->GetText(0L));
    m_keep.clear();
    Open(where);
    EXPECT_EQ(before + 4, AdoTest::SessionsOpened());
    m_keep.clear();
}
