// Every tool pointed at a path that may not become a prefix refuses it and
// leaves it exactly as it was; an empty folder or an existing prefix works.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestPrefix.h"
#include "TestProgram.h"

namespace fs = std::filesystem;

namespace {

struct Tool {
    const char* name;
    // The command line for a prefix; work is a folder outside it for the tool's own files.
    std::function<std::vector<std::string>(const std::string& prefix, const std::string& work)> argv;
    int refusedExit;
    bool byEnvironment; // the prefix comes as ZARN_PREFIX, else as --prefix
    bool refusalOnly = false; // a program that stays open once it has a prefix
};

std::string Bin(const char* name)
{
    return ztest::BinaryDir() + "/bin/" + name;
}

std::vector<Tool> Tools()
{
    return {
        {"reg", [](const std::string& p, const std::string&) {
             return std::vector<std::string>{Bin("reg"), "--prefix", p, "add", "HKLM\\SOFTWARE\\PrefixRule", "/f"};
         }, 1, false},
        {"reg by ZARN_PREFIX", [](const std::string&, const std::string&) {
             return std::vector<std::string>{Bin("reg"), "add", "HKLM\\SOFTWARE\\PrefixRule", "/f"};
         }, 1, true},
        {"net", [](const std::string&, const std::string&) {
             return std::vector<std::string>{Bin("net"), "start"};
         }, 1, true},
        {"netsh", [](const std::string&, const std::string&) {
             return std::vector<std::string>{Bin("netsh"), "firewall", "add", "portopening", "TCP", "135", "DCOM"};
         }, 1, true},
        {"zarnsetup", [](const std::string& p, const std::string& work) {
             ztest::WriteFile(work + "/setup.ini",
                              "[registry]\nHKLM\\SOFTWARE\\PrefixRule\\Value = 1\n[install]\n@write-registry\n");
             return std::vector<std::string>{Bin("zarnsetup"), "--prefix", p, "--install", work + "/setup.ini"};
         }, 2, false},
        {"db2cmd", [](const std::string&, const std::string& work) {
             ztest::WriteFile(work + "/script.cmd", "@echo off\r\necho done\r\n");
             return std::vector<std::string>{Bin("db2cmd"), work + "/script.cmd"};
         }, 1, true},
        {"Quarvel", [](const std::string&, const std::string&) {
             return std::vector<std::string>{Bin("Quarvel"), "-platform", "offscreen"};
         }, 1, true, true},
    };
}

// Everything below a folder: each entry's type, mode, owner and content (or link target).
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> out;
    std::vector<std::string> todo{folder};
    while (!todo.empty()) {
        const std::string at = todo.back();
        todo.pop_back();
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0)
            continue;
        std::string what = std::to_string(st.st_mode) + ":" + std::to_string(st.st_uid) + ":";
        if (S_ISLNK(st.st_mode)) {
            what += fs::read_symlink(at).string();
        } else if (S_ISREG(st.st_mode)) {
            what += ztest::ReadFile(at);
        } else if (S_ISDIR(st.st_mode)) {
            for (const auto& e : fs::directory_iterator(at))
                todo.push_back(e.path().string());
        }
        out[at] = what;
    }
    return out;
}

// An empty folder that belongs to another user: made with chown when this is
// root, else one of the system's own.
std::string ForeignFolder(const std::string& base)
{
    const std::string made = base + "/foreign";
    fs::create_directory(made);
    if (::chown(made.c_str(), 65534, 65534) == 0)
        return made;
    fs::remove(made);
    for (const char* f : {"/media", "/srv", "/mnt"}) {
        struct stat st;
        std::error_code ec;
        if (::stat(f, &st) == 0 && st.st_uid != ::geteuid() && fs::is_empty(f, ec))
            return f;
    }
    return {};
}

struct Case {
    const char* name;
    // Makes the path below base; empty: the case cannot be set up here.
    std::function<std::string(const std::string& base)> make;
};

const Case kRefused[] = {
    {"a file", [](const std::string& b) {
         ztest::WriteFile(b + "/passwd", "root:x:0:0::/root:/bin/sh\n");
         ::chmod((b + "/passwd").c_str(), 0644);
         return b + "/passwd";
     }},
    {"a link to a file", [](const std::string& b) {
         ztest::WriteFile(b + "/target", "keep\n");
         ::chmod((b + "/target").c_str(), 0644);
         fs::create_symlink(b + "/target", b + "/link");
         return b + "/link";
     }},
    {"a folder that holds files", [](const std::string& b) {
         fs::create_directory(b + "/home");
         ztest::WriteFile(b + "/home/notes.txt", "mine\n");
         ::chmod((b + "/home").c_str(), 0755);
         return b + "/home";
     }},
    {"a folder of another user", [](const std::string& b) { return ForeignFolder(b); }},
    {"a link to a folder of another user", [](const std::string& b) {
         const std::string f = ForeignFolder(b);
         if (f.empty())
             return std::string();
         fs::create_symlink(f, b + "/to-foreign");
         return b + "/to-foreign";
     }},
};

class PrefixRule : public ::testing::Test {
protected:
    ztest::ProgramResult Run(const Tool& tool, const std::string& prefix, const std::string& work)
    {
        const std::vector<std::string> argv = tool.argv(prefix, work);
        if (tool.byEnvironment)
            ::setenv("ZARN_PREFIX", prefix.c_str(), 1);
        else
            ::setenv("ZARN_PREFIX", (work + "/unused").c_str(), 1);
        ztest::ProgramResult r = ztest::RunProgram(argv);
        ::unsetenv("ZARN_PREFIX");
        return r;
    }
};

TEST_F(PrefixRule, EveryToolRefusesWhatIsNotAPrefixAndChangesNothing)
{
    for (const Tool& tool : Tools()) {
        for (const Case& c : kRefused) {
            ztest::TempDir dir, work;
            const std::string path = c.make(dir.path());
            if (path.empty()) {
                ADD_FAILURE() << "no folder of another user to try " << c.name << " with";
                continue;
            }
            const std::string inspected = path.rfind(dir.path(), 0) == 0 ? dir.path() : path;
            const auto before = Snapshot(inspected);
            const ztest::ProgramResult r = Run(tool, path, work.path());
            const std::string said = r.out + r.err;
            SCOPED_TRACE(std::string(tool.name) + " on " + c.name + ": " + said);
            EXPECT_EQ(r.exitCode, tool.refusedExit);
            EXPECT_NE(said.find(path), std::string::npos) << "the message names the path";
            EXPECT_EQ(said.find("completed successfully"), std::string::npos);
            EXPECT_EQ(Snapshot(inspected), before);
            // Nothing was laid out anywhere the tool could have reached.
            EXPECT_FALSE(fs::exists(work.path() + "/unused"));
        }
    }
}

// The user's home is refused by every tool, empty as a fresh account's is.
TEST_F(PrefixRule, EveryToolRefusesTheHomeFolderEvenEmpty)
{
    const char* was = std::getenv("HOME");
    const std::string saved = was ? was : "";
    for (const Tool& tool : Tools()) {
        ztest::TempDir home, work;
        ::chmod(home.path().c_str(), 0755);
        ::setenv("HOME", home.path().c_str(), 1);
        const ztest::ProgramResult r = Run(tool, home.path(), work.path());
        if (was)
            ::setenv("HOME", saved.c_str(), 1);
        else
            ::unsetenv("HOME");
        SCOPED_TRACE(std::string(tool.name) + ": " + r.out + r.err);
        EXPECT_EQ(r.exitCode, tool.refusedExit);
        EXPECT_NE((r.out + r.err).find(home.path() + " is a home folder"), std::string::npos);
        struct stat st;
        ASSERT_EQ(::stat(home.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u);
        EXPECT_TRUE(fs::is_empty(home.path()));
    }
}

TEST_F(PrefixRule, EveryToolTakesAnEmptyFolderAndAnExistingPrefix)
{
    for (const Tool& tool : Tools()) {
        if (tool.refusalOnly)
            continue;
        SCOPED_TRACE(tool.name);
        ztest::TempDir dir, work;
        const std::string prefix = dir.path() + "/machine";
        fs::create_directory(prefix);
        ::chmod(prefix.c_str(), 0755);
        ztest::ProgramResult r = Run(tool, prefix, work.path());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_TRUE(fs::exists(prefix + "/.zarn-prefix"));
        struct stat st;
        ASSERT_EQ(::stat(prefix.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        // Now a prefix: known again by the next run, however often.
        r = Run(tool, prefix, work.path());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

        // A link to it is followed: it is a folder of this user.
        fs::create_symlink(prefix, dir.path() + "/link");
        r = Run(tool, dir.path() + "/link", work.path());
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
}

} // namespace
