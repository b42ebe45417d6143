// SQL Server administration against the PostgreSQL server that stands in for
// it: instance list, login, the product database with its files, lookups in
// another case, removal (also while in use), the temporary database.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Ado.h"
#include "ComBase.h"
#include "DatabaseTestSupport.h"
#include "MswRegistry.h"
#include "OdbcSession.h"
#include "OdbcTestSeam.h"
#include "SqlDmo.h"
#include "SqlDmoTestSeam.h"
#include "SqlServerAdmin.h"
#include "ZarnPrefix.h"

namespace {

// The exact text of the box shown when the server list cannot be read. It is compared character
// for character, so it must match the product's text exactly.
const char kNoInstances[] = "No SQL Server installed instances were detected.  Please verify that SQL Server network "
                            "protocols are enabled.  Run the SQL Server Network utiity (svrnetcn.exe) for details.";

// Each test runs inside its own prefix and gets a freshly prepared ODBC environment. Teardown
// undoes the injected SQL-DMO creation result and checks that COM initialisation is balanced.
class SqlServerAdminTest : public PrefixTest {
protected:
    void SetUp() override
    {
        // The base set-up runs before the ODBC environment is prepared.
        PrefixTest::SetUp();
        // The instance map starts empty here. Tests that need a server add entries through
        // Server().
        OdbcEnvironment::Prepare();
    }
    void TearDown() override
    {
        // The creation result is a seam setting that outlives the test. Resetting it keeps a
        // failure injected by one test, such as REGDB_E_CLASSNOTREG, from reaching later tests.
        SQLDMO::Test::SetCreateResult(S_OK);
        // Every CoInitialize made by the code under test must be matched by CoUninitialize, so the
        // count must be back at zero.
        EXPECT_EQ(CoInitializeCount(), 0);
        PrefixTest::TearDown();
    }

    // Returns the shared PostgreSQL cluster and maps two instance names to it. On failure it
    // records a non-fatal failure and returns null, so callers stop with ASSERT_TRUE.
    ztest::PgCluster* Server()
    {
        std::string why;
        // The reason for a missing cluster is written into why and shown in the failure message.
        ztest::PgCluster* pg = ztest::PgCluster::Shared(&why);
        if (!pg) {
            ADD_FAILURE() << "no PostgreSQL cluster: " << why;
            return nullptr;
        }
        // Both names point at one host and port. The instance list test expects exactly these two,
        // in this order.
        EXPECT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
        EXPECT_TRUE(OdbcEnvironment::SetInstance("BUILDHOST\\ZARN", pg->Host(), pg->Port()));
        return pg;
    }

    // A Windows-form folder on drive C:, created.
    CString Folder(const std::string& name)
    {
        // The disk work uses the native path that ZarnPrefix maps the C: path to. Code under test
        // is given the Windows form.
        const std::string native = ZarnPrefix::ToNative("C:\\" + name);
        std::filesystem::create_directories(native);
        return CString(("C:\\" + name).c_str());
    }

    // Checks a Windows-form path through its native mapping. The size is written only when stat
    // succeeds and a pointer is given.
    static bool Exists(const CString& windowsPath, off_t* size = nullptr)
    {
        struct stat st {};
        if (::stat(ZarnPrefix::ToNative(windowsPath.GetString()).c_str(), &st) != 0)
            return false;
        if (size)
            *size = st.st_size;
        return true;
    }

    // Runs SQL through psql, ignoring its result, and trims trailing newlines and spaces. For
    // example, "1\n" becomes "1", so single values compare directly.
    static std::string Query(ztest::PgCluster* pg, const std::string& sql, const std::string& db = "postgres")
    {
        std::string out;
        pg->Psql(sql, db, &out);
        // The loop stops on an empty string, so output made only of blanks yields "".
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }

    // The generated scripts, in Windows form as the setup passes folders.
    static CString SetupFiles() { return ZarnPrefix::ToWindows(ZARN_SETUP_FILES_DIR).c_str(); }
    // The password of the sa role set up on the cluster.
    static CString SaPassword() { return ztest::PgCluster::kSaPassword; }
};

// Checks the exact statement text, line breaks included. File names join the folder, a backslash
// and a fixed name, and sizes are passed through in MB.
TEST(CreateDatabaseStatement, LinesAsTheServerIsGivenThem)
{
    // Each case holds the folder, the data and log sizes in MB, and the statement expected.
    struct Case {
        const char* folder;
        int data, log;
        const char* expected;
    } cases[] = {
        {"C:\\ZarnData", 64, 16,
         "CREATE DATABASE Stelmar\nON\n(NAME=StelmarData,\n FILENAME='C:\\ZarnData\\StelmarData.Dat',\n SIZE=64MB\n)\n"
         "\nLOG ON\n(NAME=StelmarLog,\n FILENAME='C:\\ZarnData\\StelmarLog.Dat',\n SIZE=16MB\n)\n"},
        {"D:\\Db\\", 1, 10000,
         "CREATE DATABASE Stelmar\nON\n(NAME=StelmarData,\n FILENAME='D:\\Db\\StelmarData.Dat',\n SIZE=1MB\n)\n"
         "\nLOG ON\n(NAME=StelmarLog,\n FILENAME='D:\\Db\\StelmarLog.Dat',\n SIZE=10000MB\n)\n"},
        // A user's apostrophe stays inside the quoted file name.
        {"C:\\O'Brien'); DROP TABLE x;--", 64, 64,
         "CREATE DATABASE Stelmar\nON\n(NAME=StelmarData,\n FILENAME='C:\\O''Brien''); DROP TABLE "
         "x;--\\StelmarData.Dat',\n SIZE=64MB\n)\n\nLOG ON\n(NAME=StelmarLog,\n FILENAME='C:\\O''Brien''); DROP TABLE "
         "x;--\\StelmarLog.Dat',\n SIZE=64MB\n)\n"},
    };
    // The folder is printed on failure, to show which case broke.
    for (const Case& c : cases)
        EXPECT_STREQ(BuildCreateDatabaseStatement(c.folder, c.data, c.log).GetString(), c.expected) << c.folder;
}

// Before Server() the instance map is empty, so nothing counts as installed and the listing fails.
// With no application object there is no box, so no UI records appear.
TEST_F(SqlServerAdminTest, PresenceAndInstanceListFollowTheInstanceMap)
{
    EXPECT_FALSE(IsSqlServerInstalled());
    CStringArray list;
    EXPECT_FALSE(ListSqlServerInstances(list)); // no application object: no box
    EXPECT_TRUE(Ui().Records().empty());

    ASSERT_TRUE(Server());
    EXPECT_TRUE(IsSqlServerInstalled());
    // A DB2 instance mapped to port 1 must be left out of the list, which stays at the two SQL
    // Server names.
    ASSERT_TRUE(OdbcEnvironment::SetInstance("DB2", "127.0.0.1", 1)); // the DB2 role is no SQL Server
    ASSERT_TRUE(ListSqlServerInstances(list));
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_STREQ(list[0].GetString(), "(local)");
    EXPECT_STREQ(list[1].GetString(), "BUILDHOST\\ZARN");

    // Already initialised on this thread: false at once, and still balanced.
    CoInitialize(nullptr);
    // COM is already initialised on this thread, so the call returns false at once.
    CStringArray again;
    EXPECT_FALSE(ListSqlServerInstances(again));
    // A count of 1 shows the call left COM as it found it, with no extra initialisation.
    EXPECT_EQ(CoInitializeCount(), 1);
    CoUninitialize();

    // A simulated unregistered class makes the product report no installation even with the map
    // filled. TearDown restores S_OK.
    SQLDMO::Test::SetCreateResult(REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(IsSqlServerInstalled());
}

TEST_F(SqlServerAdminTest, ServerListThatCannotBeReadShowsTheBox)
{
    ASSERT_TRUE(Server());
    // The listing is forced to fail.
    SQLDMO::Test::SetListResult(E_FAIL);
    CStringArray list;
    EXPECT_FALSE(ListSqlServerInstances(list));
    // The list result is reset right after the call and before any ASSERT, because TearDown resets
    // only the creation result.
    SQLDMO::Test::SetListResult(S_OK);
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_STREQ(Ui().Texts()[0].GetString(), kNoInstances);
    CString description;
    // A false result here shows the failed listing already took the pending error information.
    EXPECT_FALSE(SQLDMO::TakeErrorInfo(description)); // the error information was taken
}

TEST_F(SqlServerAdminTest, LoginRightWrongAndUnknownInstance)
{
    ASSERT_TRUE(Server());
    CString error;
    EXPECT_TRUE(TestSqlServerLogin("(local)", "sa", SaPassword(), error)) << error.GetString();
    // The instance name is matched without regard to case.
    EXPECT_TRUE(TestSqlServerLogin("buildhost\\zarn", "sa", SaPassword(), error)) << error.GetString();

    // A password holding ";PWD=x" must not turn into a second attribute. The login fails, and the
    // password text never appears in the message.
    EXPECT_FALSE(TestSqlServerLogin("(local)", "sa", "wrong;PWD=x", error));
    const CString prefix =
        "Unable to connect to sql server instance (local) using username and password specified.\n\n";
    EXPECT_EQ(error.Left(prefix.GetLength()), prefix);
    EXPECT_GT(error.GetLength(), prefix.GetLength()); // the driver's description follows
    EXPECT_EQ(error.Find("wrong"), -1);

    // An instance outside the map is never handed to the driver.
    EXPECT_FALSE(TestSqlServerLogin("127.0.0.1,5432", "sa", SaPassword(), error));
    // An address that is not in the instance map fails with the usual message, starting at
    // position 0.
    EXPECT_EQ(error.Find("Unable to connect to sql server instance 127.0.0.1,5432 using"), 0);

    // A refused login makes SqlDatabaseExists throw instead of returning false.
    EXPECT_THROW(SqlDatabaseExists("(local)", "sa", "wrong", "postgres"), DatabaseException);
}

// A server that does not answer is said to be out of reach, not the login
// to be wrong.
TEST_F(SqlServerAdminTest, AServerThatIsNotThereIsNotBlamedOnTheLogin)
{
    // A loopback port that was free a moment ago: nothing listens there.
    int port = 0;
    {
        // Binding to port 0 lets the system pick a free loopback port. getsockname reads the port
        // back, and closing the socket leaves nothing listening there.
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t n = sizeof a;
        ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
        port = ntohs(a.sin_port);
        close(s);
    }
    // "STOPPED" is mapped to the port that is now closed.
    ASSERT_TRUE(OdbcEnvironment::SetInstance("STOPPED", "127.0.0.1", port));
    CString error;
    EXPECT_FALSE(TestSqlServerLogin("STOPPED", "sa", "whatever", error));
    // Its message differs from the refused-login text, and the driver's own description follows
    // it.
    const CString prefix = "Unable to connect to sql server instance STOPPED: the server could not be reached.\n\n";
    EXPECT_EQ(error.Left(prefix.GetLength()), prefix) << error.GetString();
    EXPECT_GT(error.GetLength(), prefix.GetLength()); // the driver's description follows
    EXPECT_EQ(error.Find("username and password"), -1) << error.GetString();
}

// Logins holding what a connection string uses reach the server as typed,
// through SQL-DMO, ADO and the data source; an empty login names no user.
TEST_F(SqlServerAdminTest, LoginsWithConnectionStringCharactersConnectAsTyped)
{
    // Each case creates a role named exactly as typed, then logs in through SQL-DMO, ADO and a
    // braced ODBC string. current_user must equal the role.
    ztest::PgCluster* pg = Server();
    ASSERT_TRUE(pg);
    std::string error;
    // LoginCheck is the data source that ADO and ODBC open.
    ASSERT_TRUE(catalog::AddDataSource(OdbcEnvironment::kSqlServerDriver,
                                       {"DSN=LoginCheck", "SERVER=(local)", "DATABASE=postgres"}, &error))
        << error;
    // The account the test runs as, used for the case with an empty user.
    struct passwd* me = getpwuid(geteuid());
    ASSERT_TRUE(me);
    const struct {
        std::string user, password;
    } cases[] = {
        {"sa;UID=postgres", "p;w=1"},
        {"{braced}", "}{"},
        {"a=b}", "x%41+z"},
        {"o'brien\\x", "pw'\\}}"},
        {" spaced ", " pass word "},
        {"", "own-user"}, // the account's own name
    };
    // Quotes a role name for psql by doubling each double quote, so any of these names can be
    // created.
    auto identifier = [](const std::string& s) {
        std::string out = "\"";
        for (char c : s)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        return out + "\"";
    };
    // Quotes a password as a SQL literal by doubling each apostrophe.
    auto literal = [](const std::string& s) {
        std::string out = "'";
        for (char c : s)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out + "'";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("user [" + c.user + "] password [" + c.password + "]");
        // With an empty user the server falls back to the account's own name. That is why the role
        // is created under that name.
        const std::string role = c.user.empty() ? std::string(me->pw_name) : c.user;
        // Dropping first lets a rerun after an interrupted run start clean.
        pg->Psql("DROP ROLE IF EXISTS " + identifier(role));
        ASSERT_TRUE(pg->Psql("CREATE ROLE " + identifier(role) + " LOGIN PASSWORD " + literal(c.password)));
        // An empty user is checked through ODBC only.
        if (!c.user.empty()) {
            CString dmoError;
            EXPECT_TRUE(TestSqlServerLogin("(local)", c.user.c_str(), c.password.c_str(), dmoError))
                << dmoError.GetString();
            // The same user with a wrong password must be refused.
            EXPECT_FALSE(TestSqlServerLogin("(local)", c.user.c_str(), "wrong", dmoError));
            ADODB::Connection ado;
            EXPECT_NO_THROW(ado.Open("LoginCheck", c.user.c_str(), c.password.c_str(), 0));
        }
        OdbcSession::Connection odbc;
        // Braced wraps each value, so characters such as ';', '=' and '}' stay inside the value.
        const std::string text = "DSN=LoginCheck;UID=" + OdbcSession::Braced(c.user)
            + ";PWD=" + OdbcSession::Braced(c.password);
        EXPECT_TRUE(odbc.Open(text, 10, error)) << error;
        std::unique_ptr<OdbcSession::Result> result;
        std::string who;
        bool isNull = false;
        // The chain stops at the first step that fails, and error then holds that step's message.
        ASSERT_TRUE(odbc.Execute("SELECT current_user", 10, nullptr, &result, error) && result
                    && result->Fetch(error) && result->Get(0, who, isNull, error))
            << error;
        // A match shows the whole typed user reached the server as one name.
        EXPECT_EQ(role, who);
        // The result is released before the connection closes.
        result.reset();
        odbc.Close();
        pg->Psql("DROP ROLE IF EXISTS " + identifier(role));
    }
}

TEST_F(SqlServerAdminTest, ProductDatabaseWithFilesFoundInAnotherCaseAndDropped)
{
    ztest::PgCluster* pg = Server();
    ASSERT_TRUE(pg);
    // The folder name contains a space.
    const CString folder = Folder("Zarn Data");
    ASSERT_NO_THROW(CreateProductDatabase(SetupFiles(), "(local)", "sa", SaPassword(), folder, 64, 16));
    off_t size = 0;
    ASSERT_TRUE(Exists(folder + "\\StelmarData.Dat", &size));
    // Each file has exactly the size requested: 64 MB is 67108864 bytes.
    EXPECT_EQ(size, 64 * 1024 * 1024);
    ASSERT_TRUE(Exists(folder + "\\StelmarLog.Dat", &size));
    EXPECT_EQ(size, 16 * 1024 * 1024);
    // PostgreSQL folds unquoted names to lower case, so the table is matched with lower().
    EXPECT_EQ(Query(pg,
                    "SELECT count(*) FROM pg_tables WHERE schemaname = 'dbo' AND lower(tablename) = "
                    "'usersecurity'",
                    "Stelmar"),
              "1");

    EXPECT_TRUE(SqlDatabaseExists("(local)", "sa", SaPassword(), "STELMAR"));
    EXPECT_TRUE(SqlDatabaseExists("(local)", "sa", SaPassword(), "stelmar"));
    // "Stelmar2" must not match on the shared "Stelmar" prefix.
    EXPECT_FALSE(SqlDatabaseExists("(local)", "sa", SaPassword(), "Stelmar2"));

    // A second creation fails on the files already there; the database stays.
    try {
        // The data files already exist, so a second creation must throw.
        CreateProductDatabase(SetupFiles(), "(local)", "sa", SaPassword(), folder, 64, 16);
        ADD_FAILURE() << "no exception";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.Message().Find("Unable to execute database creation script:\n"), 0);
        // The message also carries the script that failed.
        EXPECT_GE(e.Message().Find("\n\nscript:\nCREATE DATABASE Stelmar\n"), 0);
    }
    EXPECT_TRUE(SqlDatabaseExists("(local)", "sa", SaPassword(), "Stelmar"));

    // Refused while a session is open in it, as SQL Server refuses a database in use.
    {
        OdbcSession::Connection open;
        std::string error;
        // A direct connection into Stelmar holds the database in use until the end of this scope.
        ASSERT_TRUE(open.Open("Driver={SQL Server};Server=" + pg->Host() + ";Port=" + std::to_string(pg->Port())
                                  + ";Database=Stelmar;UID=sa;PWD={" + ztest::PgCluster::kSaPassword + "}",
                              10, error))
            << error;
        // Removal is refused while the session is open, and the files are left in place.
        EXPECT_FALSE(DropSqlDatabase("(local)", "sa", SaPassword(), "stelmar"));
        EXPECT_TRUE(Exists(folder + "\\StelmarData.Dat"));
    }
    // The session is closed here, so removal succeeds and deletes both files.
    EXPECT_TRUE(DropSqlDatabase("(local)", "sa", SaPassword(), "stelmar"));
    EXPECT_FALSE(SqlDatabaseExists("(local)", "sa", SaPassword(), "Stelmar"));
    EXPECT_FALSE(Exists(folder + "\\StelmarData.Dat"));
    EXPECT_FALSE(Exists(folder + "\\StelmarLog.Dat"));
    // With nothing left to remove, the drop returns false without a box.
    EXPECT_FALSE(DropSqlDatabase("(local)", "sa", SaPassword(), "stelmar")); // nothing left to remove
    EXPECT_TRUE(Ui().Records().empty());
}

TEST_F(SqlServerAdminTest, FolderWithAnApostrophe)
{
    ztest::PgCluster* pg = Server();
    ASSERT_TRUE(pg);
    const CString folder = Folder("O'Brien's data");
    // Both sizes are small, 2 and 1 MB, and the apostrophe must survive into the file names.
    ASSERT_NO_THROW(CreateProductDatabase(SetupFiles(), "(local)", "sa", SaPassword(), folder, 2, 1));
    EXPECT_TRUE(Exists(folder + "\\StelmarData.Dat"));
    EXPECT_TRUE(Exists(folder + "\\StelmarLog.Dat"));
    EXPECT_TRUE(DropSqlDatabase("(local)", "sa", SaPassword(), "Stelmar"));
}

TEST_F(SqlServerAdminTest, CreationFailuresCarryTheirTexts)
{
    ASSERT_TRUE(Server());
    // A folder that does not exist.
    try {
        // A missing folder fails in the creation script, and the message names the data file it
        // could not make.
        CreateProductDatabase(SetupFiles(), "(local)", "sa", SaPassword(), "C:\\Missing", 1, 1);
        ADD_FAILURE() << "no exception";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.Message().Find("Unable to execute database creation script:\n"), 0);
        EXPECT_GE(e.Message().Find("C:\\Missing\\StelmarData.Dat"), 0);
    }
    // A script folder without the table script: the new database is removed again.
    const CString folder = Folder("Data");
    try {
        // The script folder lacks the table script. The message names the missing file, and the
        // new database and its files are removed again.
        CreateProductDatabase("C:\\NoScripts", "(local)", "sa", SaPassword(), folder, 1, 1);
        ADD_FAILURE() << "no exception";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.Message().Find("Unable to read table creation script:\nC:\\NoScripts\\SqlTablesGeneral.sql\n\n"),
                  0);
    }
    EXPECT_FALSE(SqlDatabaseExists("(local)", "sa", SaPassword(), "Stelmar"));
    EXPECT_FALSE(Exists(folder + "\\StelmarData.Dat"));
    // A connection failure.
    try {
        // A wrong password fails at the connection step, before any creation.
        CreateProductDatabase(SetupFiles(), "(local)", "sa", "bad", folder, 1, 1);
        ADD_FAILURE() << "no exception";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.Message().Find("Unable to connect to sql server instance (local) using"), 0);
    }
    EXPECT_FALSE(SqlDatabaseExists("(local)", "sa", SaPassword(), "Stelmar"));
}

// Minimal scripts show which MULTOS script runs under which registry keys. Each script creates one
// distinctly named table.
TEST_F(SqlServerAdminTest, MultosScriptChosenByTheServerVersionKeys)
{
    ztest::PgCluster* pg = Server();
    ASSERT_TRUE(pg);
    const std::string native = PrefixDir() + "/scripts";
    std::filesystem::create_directories(native);
    // The general script uses a GO line to separate batches.
    ztest::WriteFile(native + "/SqlTablesGeneral.sql", "CREATE TABLE General (a int)\nGO\n");
    ztest::WriteFile(native + "/SqlTablesMultos.sql", "CREATE TABLE CurrentMultos (a int)\n");
    ztest::WriteFile(native + "/Sql7TablesMultos.sql", "CREATE TABLE SevenMultos (a int)\n");
    const std::string scripts = ZarnPrefix::ToWindows(native);
    const CString folder = Folder("Data");
    try {
        CreateProductDatabase(scripts.c_str(), "(local)", "sa", SaPassword(), folder, 1, 1);
    } catch (const DatabaseException& e) {
        FAIL() << e.Message().GetString();
    }

    // With only the 7.0 key present, Sql7TablesMultos.sql runs.
    ASSERT_TRUE(MswRegistry::CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server 7.0"));
    ASSERT_NO_THROW(RunMultosTableScript(scripts.c_str(), "(local)", "sa", SaPassword()));
    // Once the plain key exists as well, SqlTablesMultos.sql runs. The listing shows that both
    // runs left their tables.
    ASSERT_TRUE(MswRegistry::CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server"));
    ASSERT_NO_THROW(RunMultosTableScript(scripts.c_str(), "(local)", "sa", SaPassword()));
    // PostgreSQL keeps these unquoted names in lower case, and string_agg sorts them.
    EXPECT_EQ(Query(pg, "SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE schemaname = 'dbo'",
                    "Stelmar"),
              "currentmultos,general,sevenmultos");

    // Run again, the script fails on the table already there.
    try {
        // A third run tries to create CurrentMultos again and fails. The message names the current
        // script.
        RunMultosTableScript(scripts.c_str(), "(local)", "sa", SaPassword());
        ADD_FAILURE() << "no exception";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.Message().Find(CString("Unable to execute MULTOS table creation script:\n") + scripts.c_str()
                                   + "\\SqlTablesMultos.sql\n\n"),
                  0);
    }
    EXPECT_TRUE(DropSqlDatabase("(local)", "sa", SaPassword(), "Stelmar"));
    try {
        // With the database gone, the run stops when it selects the database, before any script
        // runs.
        RunMultosTableScript(scripts.c_str(), "(local)", "sa", SaPassword());
        ADD_FAILURE() << "no exception";
    } catch (const DatabaseException& e) {
        EXPECT_EQ(e.Message().Find("Unable to select Zarn database:\nStelmar\n\n"), 0);
    }
}

TEST_F(SqlServerAdminTest, TemporaryDatabaseOnDriveCWhenNoFolder)
{
    ASSERT_TRUE(Server());
    // An empty folder puts both files at the root of C:, with a 5 MB data file.
    EXPECT_TRUE(CreateTempDatabase("(local)", "sa", SaPassword(), ""));
    off_t size = 0;
    ASSERT_TRUE(Exists("C:\\StelmTempdata.dat", &size));
    EXPECT_EQ(size, 5 * 1024 * 1024);
    EXPECT_TRUE(Exists("C:\\StelmTempLog.dat"));
    EXPECT_TRUE(SqlDatabaseExists("(local)", "sa", SaPassword(), "stelmartemp"));

    // The database already exists, so a second creation fails with a box whose text includes the
    // tab characters.
    EXPECT_FALSE(CreateTempDatabase("(local)", "sa", SaPassword(), "C:\\"));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    EXPECT_STREQ(Ui().Texts()[0].GetString(),
                 "Not able to create StelmarTemp \t\t\t\t\t\t\t\t\t\t\tdatabase on (local) server");
    // A refused login returns false without a box, so the count stays at one.
    EXPECT_FALSE(CreateTempDatabase("(local)", "sa", "wrong", "C:\\")); // refused login: no box
    EXPECT_EQ(Ui().Texts().size(), 1u);

    EXPECT_TRUE(DropSqlDatabase("(local)", "sa", SaPassword(), "StelmarTemp"));
    EXPECT_FALSE(Exists("C:\\StelmTempdata.dat"));

    // A refused connection is shown and thrown.
    EXPECT_THROW(DropSqlDatabase("(local)", "sa", "wrong", "StelmarTemp"), DatabaseException);
    // The refused connection on drop both throws and adds the second box.
    ASSERT_EQ(Ui().Texts().size(), 2u);
    EXPECT_EQ(Ui().Texts()[1].Find("Unable to connect to sql server instance (local)"), 0);
}

} // namespace
