// The setup host: its command line, and actions run through the real program
// with scripted answers and their transcript.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "SetupHost.h"
#include "TestPrefix.h"
#include "ZarnPrefix.h"

extern char** environ;

#ifndef ZARNSETUP_PROGRAM
#define ZARNSETUP_PROGRAM "zarnsetup"
#endif

namespace {

TEST(SetupHostOptions, ParsesPrefixPropertiesAnswersAndActions)
{
    ZarnSetup::Options o;
    std::string error;
    ASSERT_TRUE(ZarnSetup::ParseOptions({"--prefix", "/tmp/p", "--property", "INSTALLDIR=D:\\Zarn\\", "--property",
                                         "ProductName=", "--answers", "a.txt", "UninstallMultos", "InstallDatabase"},
                                        o, error))
        << error;
    EXPECT_EQ("/tmp/p", o.prefix);
    ASSERT_EQ(2u, o.properties.size());
    EXPECT_EQ("INSTALLDIR", o.properties[0].first);
    EXPECT_EQ("D:\\Zarn\\", o.properties[0].second);
    EXPECT_EQ("", o.properties[1].second);
    EXPECT_EQ("a.txt", o.answersFile);
    EXPECT_EQ((std::vector<std::string>{"UninstallMultos", "InstallDatabase"}), o.actions);
}

TEST(SetupHostOptions, RefusesBadUsage)
{
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no action given"},
        {{"--prefix"}, "--prefix needs a value"},
        {{"--property", "NOVALUE", "UninstallMultos"}, "--property needs NAME=VALUE"},
        {{"--property", "=x", "UninstallMultos"}, "--property needs NAME=VALUE"},
        {{"--verbose", "UninstallMultos"}, "unknown option --verbose"},
        {{"uninstallmultos"}, "unknown action uninstallmultos"},
        {{"DllMain"}, "unknown action DllMain"},
    };
    for (const auto& c : cases) {
        ZarnSetup::Options o;
        std::string error;
        EXPECT_FALSE(ZarnSetup::ParseOptions(c.args, o, error)) << c.error;
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

using SetupHostSession = PrefixTest;

TEST_F(SetupHostSession, StartsWithTheSetupsProperties)
{
    std::map<std::string, std::string> props;
    for (const auto& [k, v] : ZarnSetup::DefaultProperties())
        props[k] = v;
    EXPECT_EQ("C:\\Program Files\\Vantrell\\Zarn\\", props["INSTALLDIR"]);
    EXPECT_FALSE(props["ProductName"].empty());
    EXPECT_EQ(ZarnPrefix::TempFolderWindows(), props["TempFolder"]);
    ASSERT_FALSE(props["SourceDir"].empty());
    EXPECT_EQ('\\', props["SourceDir"].back());
}

// Runs the host program without a display, in the test's prefix.
class SetupProgram : public PrefixTest {
protected:
    struct Result {
        int exitCode = -1;
        std::string out, err;
    };

    Result Run(std::vector<std::string> args)
    {
        const std::string outPath = PrefixDir() + "/out.txt", errPath = PrefixDir() + "/err.txt";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
                env.push_back(*e);
        args.insert(args.begin(), {ZARNSETUP_PROGRAM, "--prefix", PrefixDir() + "/prefix"});
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        Result r;
        if (posix_spawn(&pid, ZARNSETUP_PROGRAM, &files, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&files);
        r.out = ztest::ReadFile(outPath);
        r.err = ztest::ReadFile(errPath);
        return r;
    }

    std::string Answers(const std::string& text)
    {
        const std::string path = PrefixDir() + "/answers.txt";
        ztest::WriteFile(path, text);
        return path;
    }
};

TEST_F(SetupProgram, EverySucceedingActionExitsZero)
{
    const Result r = Run({"UninstallMultos", "UninstallMultos"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("> UninstallMultos\n< UninstallMultos returned 1\n"
              "> UninstallMultos\n< UninstallMultos returned 1\n",
              r.out);
}

TEST_F(SetupProgram, TranscriptShowsEachBoxWithTheScriptedAnswerAndStopsAtTheFirstFailure)
{
    const Result r = Run({"--answers", Answers("# the box of the first failing action\nIDCANCEL\n"), "UninstallMultos",
                          "ZarnSDKUnInstall", "UninstallMultos"});
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ("> UninstallMultos\n< UninstallMultos returned 1\n"
              "> ZarnSDKUnInstall\n"
              "[Zarn Install] ZarnSDKUnInstall is not available in this build of ZarnInstall. -> IDCANCEL\n"
              "< ZarnSDKUnInstall returned 0\n",
              r.out);
    EXPECT_NE(std::string::npos, r.err.find("ZarnSDKUnInstall failed; the remaining actions were not run"));
}

TEST_F(SetupProgram, UnattendedBoxesGetTheirDefaultButton)
{
    const Result r = Run({"InstallDatabase"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos,
              r.out.find("[Zarn Install] InstallDatabase is not available in this build of ZarnInstall. -> IDOK\n"));
}

TEST_F(SetupProgram, AnswersThatDoNotFitStopTheHost)
{
    const struct {
        const char* answers;
        const char* error;
    } cases[] = {
        {"IDMAYBE\n", "unknown answer IDMAYBE"},
        {"dialog CdlgCreateDatabase\n", "answers do not fit"},
    };
    for (const auto& c : cases) {
        const Result r = Run({"--answers", Answers(c.answers), "CheckSQLServer", "UninstallMultos"});
        EXPECT_EQ(2, r.exitCode) << c.answers;
        EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
        EXPECT_EQ(std::string::npos, r.out.find("> UninstallMultos")) << r.out;
    }
    const Result missing = Run({"--answers", PrefixDir() + "/none.txt", "UninstallMultos"});
    EXPECT_EQ(2, missing.exitCode);
    EXPECT_NE(std::string::npos, missing.err.find("cannot read"));
}

TEST_F(SetupProgram, UnusedAnswersAreReported)
{
    const Result r = Run({"--answers", Answers("IDYES\nIDNO\n"), "UninstallMultos"});
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("2 answers were not used"));
}

} // namespace
