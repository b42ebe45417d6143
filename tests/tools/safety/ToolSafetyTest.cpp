// The tools as the user runs them, given what they must refuse or survive:
// db2cmd scripts, netsh and zarnsetup command lines, reg save leftovers and
// trees deeper than a key may be, and the ODBC folders every process makes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestPrefix.h"
#include "TestProgram.h"
#include "TestRegistry.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;

namespace {

// Path of a built tool in the bin folder below the test binary folder. Each tool runs as a process
// of its own, so its exit code, its output and any crash are seen as the user would see them.
std::string Bin(const char* name)
{
    return ztest::BinaryDir() + "/bin/" + name;
}

class ToolSafety : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        ZarnPrefix::Root(); // the prefix the programs run on
        m_work = std::make_unique<ztest::TempDir>();
    }
    void TearDown() override
    {
        m_work.reset();
        PrefixTest::TearDown();
    }
    const std::string& Work() const { return m_work->path(); }

    // The script always goes to script.cmd in the work folder, so each call replaces the script of
    // the call before. db2cmd gets the script's full path as its only argument.
    ztest::ProgramResult Db2(const std::string& script)
    {
        ztest::WriteFile(Work() + "/script.cmd", script);
        return ztest::RunProgram({Bin("db2cmd"), Work() + "/script.cmd"});
    }

    std::unique_ptr<ztest::TempDir> m_work;
};

// A line holding only a redirection makes the file, with > and with >> alike, and a line of a lone
// vertical tab does not stop the script. out.txt and more.txt are links to precious.txt: each
// redirected echo replaces the link with a regular file of its own ending in CR LF, and the target
// keeps "keep me\n".
TEST_F(ToolSafety, Db2cmdTakesRedirectionOnlyLinesAndNeverWritesThroughALink)
{
    const std::string target = Work() + "/precious.txt";
    ztest::WriteFile(target, "keep me\n");
    fs::create_symlink(target, Work() + "/out.txt");
    fs::create_symlink(target, Work() + "/more.txt");
    const ztest::ProgramResult r = Db2("@echo off\r\n>" + Work() + "/empty.txt\r\n  >>" + Work()
                                       + "/empty2.txt\r\n\v\r\necho hello > " + Work() + "/out.txt\r\necho more >> "
                                       + Work() + "/more.txt\r\nexit /b 0\r\n");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_regular_file(Work() + "/empty.txt"));
    EXPECT_EQ(ztest::ReadFile(Work() + "/empty.txt"), "");
    EXPECT_TRUE(fs::is_regular_file(Work() + "/empty2.txt"));
    EXPECT_EQ(ztest::ReadFile(target), "keep me\n");
    for (const char* name : {"/out.txt", "/more.txt"})
        EXPECT_FALSE(fs::is_symlink(Work() + name)) << name;
    EXPECT_EQ(ztest::ReadFile(Work() + "/out.txt"), "hello\r\n");
    EXPECT_EQ(ztest::ReadFile(Work() + "/more.txt"), "more\r\n");
}

// A folder given as the script gives exit code 1 and an error that names its path and says it is a
// folder.
TEST_F(ToolSafety, Db2cmdRefusesAFolderAsItsScript)
{
    fs::create_directory(Work() + "/scripts");
    const ztest::ProgramResult r = ztest::RunProgram({Bin("db2cmd"), Work() + "/scripts"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(Work() + "/scripts"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("folder"), std::string::npos) << r.err;
}

// With no arguments netsh exits 1 with its usage on stderr, and nothing on stdout reports "." as
// not found.
TEST_F(ToolSafety, NetshWithoutACommandFails)
{
    const ztest::ProgramResult r = ztest::RunProgram({Bin("netsh")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Usage: netsh"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("was not found: ."), std::string::npos);
}

TEST_F(ToolSafety, ZarnsetupNamesAnActionWithANulWhole)
{
    // The length 30 keeps the NUL and what follows it, where a plain literal would stop at the
    // NUL: 10 bytes of "[install]\n", 10 of "CheckAdmin", the NUL, 8 of "istrator" and the
    // newline. The error shows the NUL as \0 inside the whole name.
    ztest::WriteFile(Work() + "/setup.ini", std::string("[install]\nCheckAdmin\0istrator\n", 30));
    const ztest::ProgramResult r = ztest::RunProgram({Bin("zarnsetup"), "--install", Work() + "/setup.ini"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("\"CheckAdmin\\0istrator\" holds a NUL character"), std::string::npos) << r.err;
}

TEST_F(ToolSafety, ZarnsetupRefusesARegistryKeyDeeperThanWindowsAllows)
{
    for (int levels : {510, 511}) {
        // Each round names its keys after its own count ("d510" or "d511"), so the two rounds
        // build separate trees. The part before " = " after the last backslash adds no level.
        std::string key = "HKLM\\SOFTWARE";
        for (int i = 0; i < levels; ++i)
            key += "\\d" + std::to_string(levels);
        ztest::WriteFile(Work() + "/setup.ini", "[registry]\n" + key + "\\Value = 1\n[install]\n@write-registry\n");
        const ztest::ProgramResult r = ztest::RunProgram({Bin("zarnsetup"), "--install", Work() + "/setup.ini"});
        // SOFTWARE is the first level: 510 more reach 511, 511 more reach 512; one more is refused.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        key += "\\x";
        ztest::WriteFile(Work() + "/setup.ini", "[registry]\n" + key + "\\Value = 1\n[install]\n@write-registry\n");
        const ztest::ProgramResult deeper = ztest::RunProgram({Bin("zarnsetup"), "--install", Work() + "/setup.ini"});
        if (levels == 510) {
            EXPECT_EQ(deeper.exitCode, 0) << deeper.out << deeper.err;
        } else {
            EXPECT_NE(deeper.exitCode, 0) << deeper.out << deeper.err;
            // "HKLM" is four characters, so substr(4) keeps the backslash and the rest, and
            // "HKEY_LOCAL_MACHINE" plus that names the refused key, which must not have been made.
            EXPECT_FALSE(ztest::reg::KeyExists(CString(("HKEY_LOCAL_MACHINE" + key.substr(4)).c_str())));
        }
    }
}

// A chain of levels keys below HKLM\<top>, put straight into the store as a
// store from elsewhere may hold it.
void RawChain(const std::string& top, int levels)
{
    // The top key is made through the API so that the chain's first row has a parent to find by
    // its name.
    ASSERT_TRUE(ztest::reg::CreateKey(CString(("HKEY_LOCAL_MACHINE\\" + top).c_str())));
    sqlite3* db = nullptr;
    // The rows go into registry.db by plain SQL, where nothing holds them to a depth. The busy
    // timeout waits up to 30 seconds for a lock another connection holds.
    ASSERT_EQ(sqlite3_open((ZarnPrefix::Root() + "/registry.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    // The recursive query counts n from 1 to levels. Row n gets id 10000000+n; its parent is the
    // top key's row (found under id 1 by its uppercased name as a BLOB) when n is 1, else the row
    // of n-1. The rows thus form one chain, levels deep, of keys named k.
    const std::string sql = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM c WHERE n<"
        + std::to_string(levels)
        + ") INSERT INTO reg_keys(id,parent,name,uname,mtime) SELECT 10000000+n, CASE n WHEN 1 THEN "
          "(SELECT id FROM reg_keys WHERE parent=1 AND uname=CAST(upper('" + top + "') AS BLOB)) ELSE 10000000+n-1 END, "
          "CAST('k' AS BLOB), CAST('K' AS BLOB), 1 FROM c";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// 600 levels below Deep are more than a hive may hold. reg save exits 1 with the invalid-key
// message, never calls the tree corrupt, and leaves no file at the target.
TEST_F(ToolSafety, RegSaveOfATreeTooDeepForAHiveSaysSo)
{
    RawChain("Deep", 600);
    const ztest::ProgramResult r =
        ztest::RunProgram({Bin("reg"), "save", "HKLM\\Deep", Work() + "/deep.hiv"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ((r.out + r.err).find("corrupt"), std::string::npos) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("The configuration registry key is invalid."), std::string::npos)
        << r.out << r.err;
    EXPECT_FALSE(fs::exists(Work() + "/deep.hiv"));
}

TEST_F(ToolSafety, RegSaveOverAFileRemovesTheTemporaryAKilledSaveLeft)
{
    ASSERT_TRUE(ztest::reg::CreateKey("HKEY_LOCAL_MACHINE\\Saved"));
    const std::string file = Work() + "/s.hiv";
    ztest::ProgramResult r = ztest::RunProgram({Bin("reg"), "save", "HKLM\\Saved", file});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The leftover is named as a save's temporary is: a dot, the target's name, a number and .tmp.
    // utimes then sets its access and modification times far back.
    const std::string stale = Work() + "/.s.hiv.31337123456.tmp";
    ztest::WriteFile(stale, "half a hive");
    const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimes(stale.c_str(), old);
    r = ztest::RunProgram({Bin("reg"), "save", "HKLM\\Saved", file, "/y"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(stale));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Work()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"s.hiv"});
}

TEST_F(ToolSafety, OdbcFoldersGoWithTheirProcessAndThoseOfDeadOnesAreSwept)
{
    const std::string tmp = Work() + "/tmp";
    fs::create_directory(tmp);
    // A process that is gone, and the folder it left.
    const pid_t child = ::fork();
    // The child exits at once and is reaped, so its pid names no live process when db2cmd looks.
    // The folder made under that pid holds a link to the prefix's ODBC folder.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string stale = tmp + "/zarn-odbc-" + std::to_string(child) + ".AbCdEf";
    fs::create_directory(stale);
    fs::create_symlink(ZarnPrefix::OdbcFolder(), stale + "/odbc");
    // One of a live process (this one) stays.
    const std::string live = tmp + "/zarn-odbc-" + std::to_string(::getpid()) + ".XyZxYz";
    fs::create_directory(live);

    ::setenv("TMPDIR", tmp.c_str(), 1);
    // TMPDIR is set in this process so the db2cmd child inherits it, and it is unset right after
    // the run.
    const ztest::ProgramResult r = Db2("@echo off\r\necho ran\r\n");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp))
        left.push_back(e.path().string());
    // Only the live process's folder is left: the dead one's is swept and db2cmd's own goes when
    // it ends. The ODBC folder the swept link pointed at must still exist.
    EXPECT_EQ(left, std::vector<std::string>{live});
    EXPECT_TRUE(fs::is_directory(ZarnPrefix::OdbcFolder()));
}

} // namespace

namespace {

// A folder property holding what Windows refuses in a path is refused before
// anything is installed, from the command line or a script.
TEST_F(ToolSafety, ZarnsetupRefusesAFolderWithCharactersWindowsRefuses)
{
    ztest::WriteFile(Work() + "/setup.ini",
                     "[registry]\nHKLM\\SOFTWARE\\Refused\\Dir = [INSTALLDIR]\n[install]\n@write-registry\n");
    // Each case pairs a folder with how the error shows its refused character: a printable one as
    // itself, a tab or newline as its hex code.
    const struct {
        std::string folder;
        const char* shown;
    } cases[] = {
        {"C:\\Program Files\\Vantrell\nZarn\\", "0x0A"}, {"C:\\Zarn<1>\\", "<"}, {"C:\\Zarn>\\", ">"},
        {"C:\\Zarn|x\\", "|"}, {"C:\\Zarn?\\", "?"}, {"C:\\Zarn*\\", "*"},
        {"C:\\Zarn:x\\", ":"}, {std::string("C:\\Zarn\tx\\"), "0x09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        for (const bool inScript : {false, true}) {
            ztest::ProgramResult r;
            if (inScript) {
                ztest::WriteFile(Work() + "/props.ini", "[properties]\nTARGETDIR=" + c.folder
                                     + "\n[registry]\nHKLM\\SOFTWARE\\Refused\\Dir = [TARGETDIR]\n[install]\n"
                                       "@write-registry\n");
                r = ztest::RunProgram({Bin("zarnsetup"), "--install", Work() + "/props.ini"});
            } else {
                r = ztest::RunProgram(
                    {Bin("zarnsetup"), "--property", "INSTALLDIR=" + c.folder, "--install", Work() + "/setup.ini"});
            }
            // In a script the newline ends the TARGETDIR line and the rest of the folder becomes a
            // line of its own, so that run's result is not checked.
            if (c.folder.find('\n') != std::string::npos && inScript)
                continue; // a script's line ends there
            EXPECT_EQ(2, r.exitCode) << r.out << r.err;
            EXPECT_NE(std::string::npos, r.err.find("Windows does not allow in a path (" + std::string(c.shown) + ")"))
                << r.err;
            EXPECT_FALSE(ztest::reg::KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Refused"));
        }
    }
}

} // namespace
