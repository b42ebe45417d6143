// The SQL Server prerequisite: the administration objects are there when the
// prefix maps a SQL Server instance.
#include <gtest/gtest.h>

#include "MsiHost.h"
#include "OdbcEnvironment.h"
#include "OdbcTestSeam.h"
#include "TestPrefix.h"
#include "ZarnInstallApp.h"
#include "ZarnInstallExports.h"

namespace {

class SqlServerCheckTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        ASSERT_TRUE(EnsureZarnInstallStarted());
        h = ZMsi::OpenSession();
    }
    void TearDown() override
    {
        ZMsi::CloseSession(h);
        PrefixTest::TearDown();
    }
    MSIHANDLE h = 0;
};

TEST_F(SqlServerCheckTest, RefusedWithTheSystemModalBoxUntilAnInstanceIsMapped)
{
    EXPECT_EQ(0u, CheckSQLServer(h));
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_STREQ("SQL Server needs to be installed before Zarn can be installed", Ui().Records()[0].text.GetString());
    EXPECT_EQ(unsigned(MB_SYSTEMMODAL | MB_ICONERROR), Ui().Records()[0].type);

    // Only the DB2 role is no SQL Server.
    ASSERT_TRUE(OdbcEnvironment::SetInstance("DB2", "127.0.0.1", 50000));
    EXPECT_EQ(0u, CheckSQLServer(h));
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", "127.0.0.1", 1433));
    Ui().Clear();
    EXPECT_EQ(1u, CheckSQLServer(h));
    EXPECT_TRUE(Ui().Records().empty());
}

} // namespace
