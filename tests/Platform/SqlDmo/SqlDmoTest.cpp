// SQL-DMO's server and database objects over the PostgreSQL server that stands
// in for SQL Server: what the installer relies on. Every failure is a failing
// HRESULT with its description as the thread's error information; databases
// are found ignoring case, made with their files and removed with them, but not
// while someone is connected.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "OdbcEnvironment.h"
#include "OdbcSession.h"
#include "OdbcTestSeam.h"
#include "PgCluster.h"
#include "SqlDmo.h"
#include "SqlDmoTestSeam.h"
#include "TestPrefix.h"
#include "ZarnPrefix.h"

namespace {

// Each test runs inside a prefix from PrefixTest, with the ODBC environment prepared and COM
// initialised on the thread. TearDown undoes these in reverse order.
class SqlDmoTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        OdbcEnvironment::Prepare();
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override
    {
        // Pairs with the CoInitialize in SetUp. The first test uninitialises and reinitialises COM
        // partway through, so that this call still has a matching initialisation.
        CoUninitialize();
        PrefixTest::TearDown();
    }
    static std::string Description()
    {
        CString text;
        return SQLDMO::TakeErrorInfo(text) ? std::string(text.GetString()) : std::string("<none>");
    }
    // A server object connected to the program's cluster as "sa".
    SQLDMO::SQLServerPtr Connected(ztest::PgCluster* pg)
    {
        // Maps the instance "(local)" to the cluster's host and port before the server object is
        // made; without a mapping CreateServer fails with REGDB_E_CLASSNOTREG. EXPECT is used
        // instead of ASSERT because gtest's ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
        SQLDMO::SQLServerPtr server;
        EXPECT_EQ(S_OK, SQLDMO::CreateServer(server));
        EXPECT_EQ(S_OK, server->Connect("(local)", "sa", ztest::PgCluster::kSaPassword)) << Description();
        return server;
    }
    // Combines the process id with a counter kept for the whole process, so names differ across
    // processes sharing the cluster and across calls within one process. For example, pid 4242
    // gives "Dmo4242_1", then "Dmo4242_2".
    static std::string UniqueName()
    {
        static std::atomic<int> counter{0};
        return "Dmo" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    }
};

// Gives the file's size in bytes, or -1 when stat fails; the tests use -1 to check that a file has
// been removed.
off_t SizeOf(const std::string& native)
{
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 ? st.st_size : -1;
}

} // namespace

TEST_F(SqlDmoTest, CallsWithoutAServerFailWithTheirDescriptions)
{
    // No instance configured: the class is not there.
    SQLDMO::SQLServerPtr server;
    // The fixture maps no instance, so the server class is not available yet.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, SQLDMO::CreateServer(server));
    // A free port has nothing listening on it: the server object can be made, but no connection to
    // that port can succeed.
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", "127.0.0.1", ztest::FreeTcpPort()));
    ASSERT_EQ(S_OK, SQLDMO::CreateServer(server));
    SQLDMO::DatabasePtr database;
    EXPECT_EQ(SQLDMO::SQLDMO_E_NOTCONNECTED, server->DatabasesItem("Stelmar", database));
    EXPECT_EQ("[SQL-DMO]The object is not connected to a server.", Description());
    EXPECT_EQ("<none>", Description()); // read once
    EXPECT_EQ(SQLDMO::SQLDMO_E_NOTCONNECTED, server->ExecuteImmediate("SELECT 1"));
    EXPECT_EQ(SQLDMO::SQLDMO_E_NOTCONNECTED, server->DatabasesRemove("Stelmar"));
    // An instance the map does not name is never handed to the driver.
    EXPECT_EQ(SQLDMO::SQLDMO_E_LOGIN, server->Connect("otherhost;Port=1", "sa", "x"));
    EXPECT_NE(std::string::npos, Description().find("SQL Server does not exist or access denied"));
    EXPECT_FALSE(server->IsConnected());

    // With COM uninitialised, CreateServer must report CO_E_NOTINITIALIZED. COM is then
    // initialised again so that TearDown's CoUninitialize stays paired.
    CoUninitialize();
    SQLDMO::SQLServerPtr without;
    EXPECT_EQ(CO_E_NOTINITIALIZED, SQLDMO::CreateServer(without));
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
}

TEST_F(SqlDmoTest, AWrongPasswordIsALoginFailure)
{
    ZARN_REQUIRE_PG(pg);
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
    SQLDMO::SQLServerPtr server;
    ASSERT_EQ(S_OK, SQLDMO::CreateServer(server));
    EXPECT_EQ(SQLDMO::SQLDMO_E_LOGIN, server->Connect("(local)", "sa", "not the password"));
    EXPECT_NE("<none>", Description());
    EXPECT_FALSE(server->IsConnected());
}

TEST_F(SqlDmoTest, ADatabaseIsMadeWithItsFilesFoundIgnoringCaseAndRemovedWithThemWhenUnused)
{
    ZARN_REQUIRE_PG(pg);
    SQLDMO::SQLServerPtr server = Connected(pg);
    const std::string name = UniqueName();
    // ToNative maps the drive path to the host path under the prefix, and the directory has to
    // exist before the database's files are made there.
    std::filesystem::create_directories(ZarnPrefix::ToNative("C:\\DmoData"));
    SQLDMO::Database d;
    d.Name = name.c_str();
    d.PrimaryFiles.push_back({"DmoData", "C:\\DmoData\\DmoData.Dat", true, 2});
    d.LogFiles.push_back({"DmoLog", "C:\\DmoData\\DmoLog.Dat", false, 1});
    ASSERT_EQ(S_OK, server->DatabasesAdd(d)) << Description();
    // The last field is the file size in megabytes: 2 gives 2 * 1024 * 1024 bytes, and 1 gives
    // 1024 * 1024 bytes.
    EXPECT_EQ(2 * 1024 * 1024, SizeOf(ZarnPrefix::ToNative("C:\\DmoData\\DmoData.Dat")));
    EXPECT_EQ(1 * 1024 * 1024, SizeOf(ZarnPrefix::ToNative("C:\\DmoData\\DmoLog.Dat")));
    // A second one of the name is refused and keeps the files.
    EXPECT_EQ(SQLDMO::SQLDMO_E_SERVER, server->DatabasesAdd(d));
    // The refused second add leaves the first database's data file at its full size; it neither
    // truncates nor deletes it.
    EXPECT_EQ(2 * 1024 * 1024, SizeOf(ZarnPrefix::ToNative("C:\\DmoData\\DmoData.Dat")));

    SQLDMO::DatabasePtr found;
    // The upper-case copy checks that DatabasesItem matches names ignoring case, while found->Name
    // keeps the case the database was created with.
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(S_OK, server->DatabasesItem(upper.c_str(), found)) << Description();
    EXPECT_STREQ(name.c_str(), found->Name);
    // A script's batches end at GO lines; a failing batch stops the rest.
    EXPECT_EQ(S_OK, found->ExecuteImmediate("CREATE TABLE t (x INTEGER)\nGO\nINSERT INTO t VALUES (1)\n  go  \n"));
    // The first batch inserts 2, the second fails on the missing table, and the third is never
    // run. So t now holds 1 and 2, which is why the sum checked below is 3.
    EXPECT_EQ(SQLDMO::SQLDMO_E_SERVER,
              found->ExecuteImmediate("INSERT INTO t VALUES (2)\nGO\nSELECT * FROM missing\nGO\nINSERT INTO t VALUES (4)"));
    EXPECT_NE(std::string::npos, Description().find("missing"));

    // In use: refused, nothing removed.
    const std::string where = std::string("Driver={") + OdbcEnvironment::kDb2Driver + "};Servername=" + pg->Host()
        + ";Port=" + std::to_string(pg->Port()) + ";Database=" + name + ";UID=sa;PWD=" + ztest::PgCluster::kSaPassword;
    {
        OdbcSession::Connection user;
        std::string error;
        ASSERT_TRUE(user.Open(where, 10, error)) << error;
        std::unique_ptr<OdbcSession::Result> rows;
        std::string sum;
        bool isNull = false;
        ASSERT_TRUE(user.Execute("SELECT sum(x) FROM t", 10, nullptr, &rows, error) && rows && rows->Fetch(error)
                    && rows->Get(0, sum, isNull, error))
            << error;
        EXPECT_EQ("3", sum);
        // The result is dropped but the connection stays open until the end of the block, so the
        // remove below still finds the database in use.
        rows.reset();
        EXPECT_EQ(SQLDMO::SQLDMO_E_SERVER, server->DatabasesRemove(name.c_str()));
        // Discards the refused remove's error description so that it does not remain pending.
        Description();
        EXPECT_EQ(S_OK, server->DatabasesItem(name.c_str(), found));
        EXPECT_EQ(2 * 1024 * 1024, SizeOf(ZarnPrefix::ToNative("C:\\DmoData\\DmoData.Dat")));
    }
    // The connection closed when the block ended, so now the remove succeeds, deletes both files
    // and leaves the name unknown.
    EXPECT_EQ(S_OK, server->DatabasesRemove(name.c_str())) << Description();
    EXPECT_EQ(-1, SizeOf(ZarnPrefix::ToNative("C:\\DmoData\\DmoData.Dat")));
    EXPECT_EQ(-1, SizeOf(ZarnPrefix::ToNative("C:\\DmoData\\DmoLog.Dat")));
    EXPECT_EQ(SQLDMO::SQLDMO_E_NOTFOUND, server->DatabasesItem(name.c_str(), found));
}

// The files of a database go where Windows puts them (".." never above the
// drive's root) and never over the machine's own files.
TEST_F(SqlDmoTest, DatabaseFilesStayOnTheirDrive)
{
    ZARN_REQUIRE_PG(pg);
    SQLDMO::SQLServerPtr server = Connected(pg);
    // This is where a ".." climbing above the drive would land if it were taken literally; the
    // directory must stay empty.
    const std::string above = PrefixDir() + "/DmoAbove";
    std::filesystem::create_directories(above);
    std::filesystem::create_directories(ZarnPrefix::Root() + "/drive_c/DmoAbove");
    const std::string name = UniqueName();
    SQLDMO::Database d;
    d.Name = name.c_str();
    d.PrimaryFiles.push_back({"DmoData", "C:\\..\\..\\..\\..\\DmoAbove\\DmoData.Dat", true, 1});
    d.LogFiles.push_back({"DmoLog", "C:\\.\\DmoAbove\\..\\..\\DmoAbove\\DmoLog.Dat", false, 1});
    ASSERT_EQ(S_OK, server->DatabasesAdd(d)) << Description();
    EXPECT_EQ(1024 * 1024, SizeOf(ZarnPrefix::Root() + "/drive_c/DmoAbove/DmoData.Dat"));
    EXPECT_EQ(1024 * 1024, SizeOf(ZarnPrefix::Root() + "/drive_c/DmoAbove/DmoLog.Dat"));
    EXPECT_TRUE(std::filesystem::is_empty(above));
    EXPECT_EQ(S_OK, server->DatabasesRemove(name.c_str())) << Description();

    const std::string own = UniqueName();
    SQLDMO::Database o;
    o.Name = own.c_str();
    // The Z: path names a file directly in the prefix root. The add is refused with "Access is
    // denied", the file is not created, and no database of the name is left, even though the log
    // file's path is a valid one.
    o.PrimaryFiles.push_back({"DmoData", ("Z:" + ZarnPrefix::Root() + "/registry.db-journal").c_str(), true, 1});
    o.LogFiles.push_back({"DmoLog", "C:\\DmoAbove\\Own.Dat", false, 1});
    EXPECT_EQ(SQLDMO::SQLDMO_E_SERVER, server->DatabasesAdd(o));
    EXPECT_NE(std::string::npos, Description().find("Access is denied"));
    EXPECT_FALSE(std::filesystem::exists(ZarnPrefix::Root() + "/registry.db-journal"));
    SQLDMO::DatabasePtr found;
    EXPECT_EQ(SQLDMO::SQLDMO_E_NOTFOUND, server->DatabasesItem(own.c_str(), found));
    // Discards the pending description of the refused add.
    Description();
}
