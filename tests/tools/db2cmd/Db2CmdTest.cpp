// db2cmd as the setup and a user run it, on a machine the setup installed:
// its arguments and redirections as cmd has them, and the data folder of
// "create database ... on" (a folder that was there stays its owner's).
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OdbcEnvironment.h"
#include "OdbcTestSeam.h"
#include "PgCluster.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;

namespace {

std::string Bin(const char* name)
{
    return ztest::BinaryDir() + "/bin/" + name;
}

std::string WindowsForm(const std::string& native)
{
    std::string w = "Z:" + native;
    for (char& c : w)
        if (c == '/')
            c = '\\';
    return w;
}

class Db2Cmd : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_top = std::make_unique<ztest::TempDir>();
        ::chmod(m_top->path().c_str(), 0711); // the server's user passes through to the data folders
        m_prefix = m_top->path() + "/machine";
        m_work = m_top->path() + "/work";
        fs::create_directories(m_work);
        ztest::WriteFile(m_top->path() + "/setup.zss",
                         "[registry]\nHKLM\\SOFTWARE\\Db2CmdTest\\Value = 1\n[install]\n@write-registry\n");
        const ztest::ProgramResult r =
            ztest::RunProgram({Bin("zarnsetup"), "--prefix", m_prefix, "--install", m_top->path() + "/setup.zss"});
        ASSERT_EQ(0, r.exitCode) << r.out << r.err;
        ::setenv("ZARN_PREFIX", m_prefix.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("ZARN_PREFIX");
        ::unsetenv("PGUSER");
        ::unsetenv("PGPASSWORD");
        ZarnPrefix::SetRoot(m_top->path() + "/gone");
        m_top.reset();
    }

    // The script run in the work folder with the arguments, as a program
    // that starts db2cmd hands them over.
    ztest::ProgramResult Script(const std::string& text, const std::vector<std::string>& args = {})
    {
        ztest::WriteFile(m_work + "/script.cmd", text);
        std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", m_work,
                                         Bin("db2cmd"), m_work + "/script.cmd"};
        argv.insert(argv.end(), args.begin(), args.end());
        return ztest::RunProgram(argv);
    }

    std::unique_ptr<ztest::TempDir> m_top;
    std::string m_prefix, m_work;
};

TEST_F(Db2Cmd, ArgumentsKeepTheirQuotesInPercentNAndLoseThemInPercentTildeN)
{
    const ztest::ProgramResult r = Script("@echo off\r\n"
                                          "echo [%1]>> out.txt\r\n"
                                          "echo [%~1]>> out.txt\r\n"
                                          "echo [%2]>> out.txt\r\n"
                                          "echo [%~2]>> out.txt\r\n"
                                          "echo \"%~3\">> out.txt\r\n"
                                          "echo [%3]>> out.txt\r\n",
                                          {"a b", "plain", "Zarn & Data %PATH% ^x"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("[\"a b\"]\r\n[a b]\r\n[plain]\r\n[plain]\r\n\"Zarn & Data %PATH% ^x\"\r\n[\"Zarn & Data %PATH% ^x\"]\r\n",
              ztest::ReadFile(m_work + "/out.txt"));
    // Nothing the argument held ran as a command of its own.
    EXPECT_EQ(std::string::npos, r.out.find("not recognized")) << r.out;
}

TEST_F(Db2Cmd, RedirectionsAsCmdHasThem)
{
    const ztest::ProgramResult r = Script("@echo off\r\n"
                                          "echo gone > NUL\r\n"
                                          "echo gone too >nul:\r\n"
                                          "echo a > out1 > out2\r\n"
                                          "echo b >> out3 > out4\r\n"
                                          "echo \"c > d\" > out5\r\n"
                                          "echo e ^> f > out6\r\n"
                                          "echo one & echo two > out7\r\n");
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_FALSE(fs::exists(m_work + "/NUL"));
    EXPECT_FALSE(fs::exists(m_work + "/nul:"));
    EXPECT_EQ("", ztest::ReadFile(m_work + "/out1"));
    EXPECT_EQ("a\r\n", ztest::ReadFile(m_work + "/out2"));
    EXPECT_EQ("", ztest::ReadFile(m_work + "/out3"));
    EXPECT_EQ("b\r\n", ztest::ReadFile(m_work + "/out4"));
    EXPECT_EQ("\"c > d\"\r\n", ztest::ReadFile(m_work + "/out5"));
    EXPECT_EQ("e > f\r\n", ztest::ReadFile(m_work + "/out6"));
    EXPECT_EQ("two\r\n", ztest::ReadFile(m_work + "/out7"));
    EXPECT_NE(std::string::npos, r.out.find("one")) << r.out;
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(m_work))
        made.push_back(e.path().filename().string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ((std::vector<std::string>{"out1", "out2", "out3", "out4", "out5", "out6", "out7", "script.cmd"}), made);
}

// The fuzz target as the README runs it: a corpus named relative to the
// current folder, every input replayed, nothing left in the temporary folder.
TEST_F(Db2Cmd, FuzzTargetReplaysARelativeCorpusAndLeavesNothingBehind)
{
    const std::string tmp = m_top->path() + "/tmp";
    fs::create_directories(tmp);
    const ztest::ProgramResult r = ztest::RunProgram(
        {"/bin/sh", "-c", "cd \"$1\" && TMPDIR=\"$2\" exec \"$3\" tests/fixtures/fuzz/db2cmd", "sh", ZARN_SOURCE_DIR,
         tmp, Bin("fuzz_db2cmd_script")});
    // Its standard output goes to the null device: an input it cannot read ends it with 1.
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("cannot read")) << r.err;
    EXPECT_TRUE(fs::is_empty(tmp));
}

// ------------------------------------------------ create database ... on

class Db2CmdOnServer : public Db2Cmd {
protected:
    void SetUp() override
    {
        Db2Cmd::SetUp();
        std::string why;
        m_pg = ztest::PgCluster::Shared(&why);
        ASSERT_NE(nullptr, m_pg) << "no PostgreSQL cluster: " << why;
        ZarnPrefix::SetRoot(m_prefix);
        ASSERT_TRUE(OdbcEnvironment::SetInstance("DB2", m_pg->Host(), m_pg->Port()));
        ::setenv("PGUSER", "postgres", 1);
        ::setenv("PGPASSWORD", ztest::PgCluster::kSuperuserPassword, 1);
        m_data = m_top->path() + "/data";
        fs::create_directories(m_data);
        ::chmod(m_data.c_str(), 0755);
        Clean();
    }
    void TearDown() override
    {
        if (m_pg)
            Clean();
        Db2Cmd::TearDown();
    }
    void Clean()
    {
        m_pg->Psql("DROP DATABASE IF EXISTS \"ZARN\" WITH (FORCE); DROP DATABASE IF EXISTS \"ZARN$new\" WITH (FORCE); "
                   "DROP TABLESPACE IF EXISTS \"ZARN\"");
    }
    std::string Count()
    {
        std::string out;
        m_pg->Psql("SELECT (SELECT count(*) FROM pg_database WHERE datname = 'ZARN') || ',' || (SELECT count(*) FROM "
                   "pg_tablespace WHERE spcname = 'ZARN')",
                   "postgres", &out);
        return out;
    }
    ztest::ProgramResult Db2(const std::vector<std::string>& words)
    {
        std::vector<std::string> argv = {Bin("db2cmd"), "/c", "/w", "/i", "db2"};
        argv.insert(argv.end(), words.begin(), words.end());
        return ztest::RunProgram(argv);
    }
    static uid_t ServerUid()
    {
        const struct passwd* pw = ::getpwnam("postgres");
        return pw ? pw->pw_uid : ::geteuid();
    }

    ztest::PgCluster* m_pg = nullptr;
    std::string m_data;
};

TEST_F(Db2CmdOnServer, AFolderThatWasThereStaysItsOwnersAndOnlyAMadeOneIsRemoved)
{
    if (::geteuid() != 0 || ServerUid() == ::geteuid())
        GTEST_SKIP() << "the server must run as another user than the test, which must be root";
    struct stat st;
    // A user's folder whose name matches only ignoring case is another folder.
    fs::create_directories(m_data + "/zarn");
    ztest::WriteFile(m_data + "/zarn/notes.txt", "mine\n");
    ::chmod((m_data + "/zarn").c_str(), 0750);
    ztest::ProgramResult r = Db2({"create", "database", "ZARN", "on", WindowsForm(m_data)});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    ASSERT_EQ(0, ::stat((m_data + "/zarn").c_str(), &st));
    EXPECT_EQ(::geteuid(), st.st_uid);
    EXPECT_EQ(0750u, st.st_mode & 0777);
    EXPECT_EQ("mine\n", ztest::ReadFile(m_data + "/zarn/notes.txt"));
    ASSERT_EQ(0, ::stat((m_data + "/ZARN").c_str(), &st));
    EXPECT_EQ(ServerUid(), st.st_uid) << "the folder db2cmd made is the server's";
    r = Db2({"drop", "database", "ZARN"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_FALSE(fs::exists(m_data + "/ZARN"));
    EXPECT_TRUE(fs::exists(m_data + "/zarn/notes.txt"));

    // An empty folder of the user: refused, nothing changed, whatever the command.
    fs::create_directories(m_data + "/ZARN");
    ::chmod((m_data + "/ZARN").c_str(), 0755);
    r = Db2({"create", "database", "ZARN", "on", WindowsForm(m_data)});
    EXPECT_EQ(4, r.exitCode) << r.out << r.err;
    EXPECT_EQ(0u, r.out.rfind("SQL0298N", 0)) << r.out;
    ASSERT_EQ(0, ::stat((m_data + "/ZARN").c_str(), &st));
    EXPECT_EQ(::geteuid(), st.st_uid);
    EXPECT_EQ(0755u, st.st_mode & 0777);
    EXPECT_EQ("0,0\n", Count());

    // One that is not empty: the same, even when it is the server's.
    ztest::WriteFile(m_data + "/ZARN/keep.txt", "x");
    ::chown((m_data + "/ZARN").c_str(), ServerUid(), static_cast<gid_t>(-1));
    r = Db2({"create", "database", "ZARN", "on", WindowsForm(m_data)});
    EXPECT_EQ(4, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("is there already and is not empty")) << r.out;
    EXPECT_TRUE(fs::exists(m_data + "/ZARN/keep.txt"));
    EXPECT_EQ("0,0\n", Count());

    // An empty one the server already owns is used, and kept by the drop.
    fs::remove(m_data + "/ZARN/keep.txt");
    r = Db2({"create", "database", "ZARN", "on", WindowsForm(m_data)});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("1,1\n", Count());
    r = Db2({"drop", "database", "ZARN"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_TRUE(fs::is_directory(m_data + "/ZARN"));
    EXPECT_EQ("0,0\n", Count());
}

// A db2cmd killed while it made the database leaves its tablespace in the
// folder it made; the next one takes that folder up again and makes the
// database whole, and its drop removes the folder as its own.
TEST_F(Db2CmdOnServer, TheLeftoverOfACreationCutShortIsTakenUpAgain)
{
    ztest::ProgramResult r = Db2({"create", "database", "ZARN", "on", WindowsForm(m_data)});
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    // What the kill leaves: the tablespace and its files, no database.
    m_pg->Psql("DROP DATABASE \"ZARN\" WITH (FORCE)");
    ASSERT_EQ("0,1\n", Count());
    ASSERT_FALSE(fs::is_empty(m_data + "/ZARN"));
    r = Db2({"create", "database", "ZARN", "on", WindowsForm(m_data)});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("1,1\n", Count());
    r = Db2({"drop", "database", "ZARN"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("0,0\n", Count());
    EXPECT_FALSE(fs::exists(m_data + "/ZARN"));
}

// The script gets the folder as the setup hands it over, characters cmd
// reads included: one argument, the folder it names.
TEST_F(Db2CmdOnServer, AFolderWithCharactersCmdReadsIsOneArgument)
{
    const std::string folder = m_data + "/Zarn & Data %PATH% ^x";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    if (ServerUid() != ::geteuid())
        ::chown(folder.c_str(), ServerUid(), static_cast<gid_t>(-1));
    const ztest::ProgramResult r =
        Script("@echo off\r\ndb2 create database ZARN on \"%~1\" > db2create.txt\r\nif errorlevel 1 goto failed\r\n"
               "db2 update db cfg for ZARN using NEWLOGPATH \"%~2\" >> db2create.txt\r\n"
               "if errorlevel 1 goto failed\r\necho 1> db2result.txt\r\ngoto :eof\r\n:failed\r\necho 0> db2result.txt\r\n",
               {WindowsForm(folder), WindowsForm(folder)});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("1\r\n", ztest::ReadFile(m_work + "/db2result.txt")) << ztest::ReadFile(m_work + "/db2create.txt");
    EXPECT_TRUE(fs::is_directory(folder + "/ZARN"));
    EXPECT_EQ("1,1\n", Count());
}

// The log folder is found where Windows finds it: never above its drive.
TEST_F(Db2CmdOnServer, TheLogFolderIsResolvedOnItsDrive)
{
    ztest::ProgramResult r = Db2({"create", "database", "ZARN"});
    ASSERT_EQ(0, r.exitCode) << r.out << r.err;
    fs::create_directories(m_top->path() + "/logs");
    fs::create_directories(m_prefix + "/drive_c/here");
    r = Db2({"update", "db", "cfg", "for", "ZARN", "using", "newlogpath", "C:\\..\\..\\logs"});
    EXPECT_EQ(4, r.exitCode) << r.out << r.err;
    EXPECT_EQ(0u, r.out.rfind("SQL5099N", 0)) << r.out;
    r = Db2({"update", "db", "cfg", "for", "ZARN", "using", "newlogpath", "C:\\..\\..\\here"});
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
}

} // namespace
