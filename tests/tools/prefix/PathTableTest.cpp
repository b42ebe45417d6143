// Windows paths as a user types them to the tools that take a file name, on
// a machine the setup installed: "." and ".." resolve as Windows resolves
// them (never above the drive's root, a link on the way or not), and no tool
// writes over the machine's own files, however they are named.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TestPrefix.h"
#include "TestProgram.h"

namespace fs = std::filesystem;

namespace {

// Builds the path of a built tool below the binary folder.
std::string Bin(const char* name)
{
    return ztest::BinaryDir() + "/bin/" + name;
}

// Lists the names directly inside a folder; with the error code, a missing folder gives an empty
// set rather than an exception.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.insert(e.path().filename().string());
    return names;
}

class PathTable : public ::testing::Test {
protected:
    // Installs a machine at top/machine with a setup script that writes From = drive, points
    // ZARN_PREFIX at it, and adds two links inside drive C: "away" to a folder beside the machine
    // and "machine" to the prefix itself, so Windows paths can name places outside the drive.
    void SetUp() override
    {
        m_top = std::make_unique<ztest::TempDir>();
        m_prefix = m_top->path() + "/machine";
        ztest::WriteFile(m_top->path() + "/pathtable.zss",
                         "[registry]\nHKLM\\SOFTWARE\\PathTable\\From = drive\n[install]\n@write-registry\n");
        const ztest::ProgramResult r = ztest::RunProgram(
            {Bin("zarnsetup"), "--prefix", m_prefix, "--install", m_top->path() + "/pathtable.zss"});
        // If the install fails, the test stops here, since every check needs the installed
        // registry.
        ASSERT_EQ(0, r.exitCode) << r.out << r.err;
        ::setenv("ZARN_PREFIX", m_prefix.c_str(), 1);
        m_c = m_prefix + "/drive_c";
        fs::create_directories(m_top->path() + "/outside");
        fs::create_directory_symlink(m_top->path() + "/outside", m_c + "/away");
        fs::create_directory_symlink(m_prefix, m_c + "/machine");
    }
    void TearDown() override
    {
        ::unsetenv("ZARN_PREFIX");
        // ZARN_PREFIX is cleared first, and then the temporary folder is released.
        m_top.reset();
    }

public:
    ztest::ProgramResult Reg(std::vector<std::string> args)
    {
        args.insert(args.begin(), Bin("reg"));
        return ztest::RunProgram(args);
    }
    // The script is written above the drive, in the outside folder, so a target that resolved
    // against the script's own folder would show up there.
    ztest::ProgramResult Db2(const std::string& script)
    {
        ztest::WriteFile(m_top->path() + "/outside/script.cmd", script);
        return ztest::RunProgram({Bin("db2cmd"), m_top->path() + "/outside/script.cmd"});
    }
    // The registry still answers, holding what the setup put there.
    void ExpectRegistryWhole()
    {
        const ztest::ProgramResult q = Reg({"query", "HKLM\\SOFTWARE\\PathTable", "/v", "From"});
        EXPECT_EQ(0, q.exitCode) << q.out << q.err;
        EXPECT_NE(std::string::npos, q.out.find("drive")) << q.out;
    }
    // rfind at position 0 tests whether the name starts with "record-"; the first such file is
    // returned, or an empty string when there is none.
    std::string Record()
    {
        for (const std::string& n : Names(m_prefix + "/install"))
            if (n.rfind("record-", 0) == 0)
                return m_prefix + "/install/" + n;
        return {};
    }

    std::unique_ptr<ztest::TempDir> m_top;
    std::string m_prefix, m_c;
};

using Run = std::function<ztest::ProgramResult(PathTable&, const std::string& target)>;

struct Writer {
    const char* name;
    Run run;
};

// Three tools that each write one file to a Windows path given by the test: reg export and reg
// save with /y, and a db2cmd script line that redirects echo into the quoted target.
const Writer kWriters[] = {
    {"reg export", [](PathTable& t, const std::string& target) {
         return t.Reg({"export", "HKLM\\SOFTWARE\\PathTable", target, "/y"});
     }},
    {"reg save", [](PathTable& t, const std::string& target) {
         return t.Reg({"save", "HKLM\\SOFTWARE\\PathTable", target, "/y"});
     }},
    {"db2cmd redirection", [](PathTable& t, const std::string& target) {
         return t.Db2("@echo off\r\necho hi > \"" + target + "\"\r\n");
     }},
};

} // namespace

// Each case pairs a target with where Windows puts it under drive C:. "C:\..\..\x.out" stays at
// the root, giving x.out. "C:\away\..\..\x.out" also gives x.out, because ".." undoes the name
// "away" rather than stepping to the parent of the link's target. "C:..\install\journal" lands in
// drive C:'s own install folder, not in the machine's.
TEST_F(PathTable, WritersLandWhereWindowsPutsTheirFileNeverAboveTheDrive)
{
    const struct {
        const char* target;
        const char* lands; // below drive C:
    } cases[] = {
        {"C:\\..\\registry.db", "registry.db"},
        {"C:\\..\\..\\x.out", "x.out"},
        {"c:/../../../x.out", "x.out"},
        {"C:\\.\\users\\..\\..\\x.out", "x.out"},
        {"C:\\users\\.\\x.out", "users/x.out"},
        {"\\..\\x.out", "x.out"},
        {"C:\\away\\..\\..\\x.out", "x.out"},
        {"C:..\\install\\journal", "install/journal"},
    };
    // Taken before any writer runs, so a file appearing beside the machine or in it shows as a
    // difference.
    const std::set<std::string> top = Names(m_top->path()), machine = Names(m_prefix);
    for (const Writer& w : kWriters) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.name) + " to " + c.target);
            const std::string landed = m_c + "/" + c.lands;
            // Makes folders such as users and install below drive C:, so the cases that land there
            // have a folder to land in.
            fs::create_directories(fs::path(landed).parent_path());
            const ztest::ProgramResult r = w.run(*this, c.target);
            EXPECT_EQ(0, r.exitCode) << r.out << r.err;
            EXPECT_TRUE(fs::is_regular_file(landed));
            // Removed so that the next writer's check finds only its own file.
            fs::remove(landed);
            EXPECT_EQ(top, Names(m_top->path()));
            EXPECT_TRUE(Names(m_top->path() + "/outside").count("x.out") == 0);
            ExpectRegistryWhole();
        }
    }
    std::set<std::string> after = Names(m_prefix);
    // registry.db-wal and registry.db-shm may appear or go as the registry is used, so they are
    // left out of both sets before comparing.
    for (const char* transient : {"registry.db-wal", "registry.db-shm"}) {
        after.erase(transient);
    }
    std::set<std::string> before = machine;
    for (const char* transient : {"registry.db-wal", "registry.db-shm"})
        before.erase(transient);
    EXPECT_EQ(before, after);
}

TEST_F(PathTable, NoWriterWritesOverTheMachinesOwnFiles)
{
    // The record and the journal path are checked after each refused write: the journal must not
    // appear, and the record's content must stay the same.
    const std::string record = Record();
    ASSERT_FALSE(record.empty()) << "the install left its record";
    const std::string recorded = ztest::ReadFile(record);
    const std::string recordName = fs::path(record).filename().string();
    // The machine's files are named in several ways: native paths, Windows paths through the
    // "machine" link, a "Z:" drive before a native path, and a native path climbing out of
    // drive_c.
    const std::vector<std::string> targets = {
        m_prefix + "/registry.db",
        m_prefix + "/registry.db-wal",
        m_prefix + "/install/journal",
        record,
        "C:\\machine\\registry.db",
        "C:\\machine\\install\\" + recordName,
        "C:\\machine\\odbc\\odbc.ini",
        "Z:" + m_prefix + "\\registry.db",
        m_c + "/../registry.db",
    };
    for (const Writer& w : kWriters) {
        for (const std::string& target : targets) {
            SCOPED_TRACE(std::string(w.name) + " to " + target);
            const ztest::ProgramResult r = w.run(*this, target);
            EXPECT_NE(0, r.exitCode) << r.out << r.err;
            EXPECT_NE(std::string::npos, (r.out + r.err).find("is a file of the machine itself")) << r.out << r.err;
            EXPECT_NE(std::string::npos, (r.out + r.err).find(target)) << "the message names it";
            EXPECT_FALSE(fs::exists(m_prefix + "/install/journal"));
            EXPECT_EQ(recorded, ztest::ReadFile(record));
            ExpectRegistryWhole();
        }
    }
}

// What reg restore and reg import read is found where Windows finds it: a
// file of the same name above the drive is never read.
TEST_F(PathTable, ReadersFindTheirFileWhereWindowsFindsIt)
{
    // The key is saved and exported with From = drive into drive C:, then changed to "outside" and
    // saved again beside the machine; the copies below put files of the same name in the prefix
    // and in the outside folder.
    ASSERT_EQ(0, Reg({"add", "HKLM\\SOFTWARE\\Source", "/v", "From", "/d", "drive", "/f"}).exitCode);
    ASSERT_EQ(0, Reg({"save", "HKLM\\SOFTWARE\\Source", m_c + "/in.hiv"}).exitCode);
    ASSERT_EQ(0, Reg({"export", "HKLM\\SOFTWARE\\Source", m_c + "/in.reg"}).exitCode);
    ASSERT_EQ(0, Reg({"add", "HKLM\\SOFTWARE\\Source", "/v", "From", "/d", "outside", "/f"}).exitCode);
    ASSERT_EQ(0, Reg({"save", "HKLM\\SOFTWARE\\Source", m_top->path() + "/in.hiv"}).exitCode);
    ASSERT_EQ(0, Reg({"export", "HKLM\\SOFTWARE\\Source", m_top->path() + "/in.reg"}).exitCode);
    for (const char* file : {"in.hiv", "in.reg"}) {
        fs::copy_file(m_top->path() + "/" + file, m_prefix + "/" + file);
        fs::copy_file(m_top->path() + "/" + file, m_top->path() + "/outside/" + file);
    }
    for (const char* form : {"C:\\..\\%s", "C:\\..\\..\\%s", "c:/./../%s", "C:\\away\\..\\..\\%s", "\\..\\%s"}) {
        for (const bool restore : {true, false}) {
            // 64 bytes hold the longest form, "C:\away\..\..\in.hiv", 20 characters.
            char source[64];
            std::snprintf(source, sizeof source, form, restore ? "in.hiv" : "in.reg");
            SCOPED_TRACE(source);
            // From is reset to "before" each time, so "drive" can only come from this restore or
            // import reading the file in drive C:.
            ASSERT_EQ(0, Reg({"add", "HKLM\\SOFTWARE\\Source", "/v", "From", "/d", "before", "/f"}).exitCode);
            const ztest::ProgramResult r = restore ? Reg({"restore", "HKLM\\SOFTWARE\\Source", source})
                                                   : Reg({"import", source});
            EXPECT_EQ(0, r.exitCode) << r.out << r.err;
            const ztest::ProgramResult q = Reg({"query", "HKLM\\SOFTWARE\\Source", "/v", "From"});
            EXPECT_NE(std::string::npos, q.out.find("REG_SZ    drive")) << q.out;
        }
    }
}
