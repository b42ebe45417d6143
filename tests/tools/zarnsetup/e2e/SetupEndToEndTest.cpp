// The whole Access setup as users meet it: a fresh prefix installed by the
// setup host from the project's setup script, then uninstalled again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestPrefix.h"
#include "TestProgram.h"
#include "ZarnPrefix.h"

namespace {

const char* const kServices[] = {"RelayonController", "Dorvane", "Brantock", "ZarnMorlService"};
// The COM servers are started by their install step; the others at their first use.
const char* const kRunning[] = {"Brantock", "Zarn MORL Service"};
const std::string kServicesKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";
const char* const kGroups[] = {"Zarn Admin", "Zarn Power User", "Zarn User", "Zarn Multos Power User",
                               "Zarn Multos User"};

class AccessSetup : public PrefixTest {
protected:
    std::string Prefix() const { return PrefixDir() + "/prefix"; }
    ztest::ProgramResult Setup(const char* part)
    {
        return ztest::RunProgram({ZARNSETUP_PROGRAM, "--prefix", Prefix(), "--media", ZARN_MEDIA_DIR, part,
                                  std::string(ZARN_SOURCE_DIR) + "/setup/access.zss"},
                                 {"DISPLAY", "WAYLAND_DISPLAY"});
    }
    ztest::ProgramResult Tool(const std::string& tool, std::vector<std::string> args)
    {
        args.insert(args.begin(), {std::string(ZARN_BIN_DIR) + "/" + tool});
        if (tool == "reg")
            args.insert(args.begin() + 1, {"--prefix", Prefix()});
        ::setenv("ZARN_PREFIX", Prefix().c_str(), 1);
        return ztest::RunProgram(args);
    }
    bool KeyExists(const std::string& key) { return Tool("reg", {"query", key}).exitCode == 0; }
    std::string Native(const std::string& windows)
    {
        ZarnPrefix::SetRoot(Prefix());
        return ZarnPrefix::ToNative(windows);
    }
};

TEST_F(AccessSetup, InstallsAndUninstallsTheWholeProductInAFreshPrefix)
{
    const ztest::ProgramResult install = Setup("--install");
    ASSERT_EQ(0, install.exitCode) << install.out << install.err;
    for (const char* action : {"CheckAdministrator", "ServicesInstallAccessBrisvald", "InstallReleaseNotes"})
        EXPECT_NE(std::string::npos, install.out.find(std::string("< ") + action + " returned 1")) << install.out;

    // The services run, the groups exist, the database and its data source are there.
    const ztest::ProgramResult running = Tool("net", {"start"});
    for (const char* service : kRunning)
        EXPECT_NE(std::string::npos, running.out.find(service)) << running.out;
    for (const char* service : kServices)
        EXPECT_TRUE(KeyExists(kServicesKey + service)) << service;
    for (const char* group : kGroups)
        EXPECT_TRUE(KeyExists(std::string("HKLM\\SAM\\SAM\\Domains\\Account\\Aliases\\Names\\") + group)) << group;
    const std::string installDir = "C:\\Program Files\\Vantrell\\Zarn\\";
    const std::string database = installDir + "bin\\Stelmar.mdb";
    EXPECT_TRUE(std::filesystem::exists(Native(database)));
    EXPECT_TRUE(std::filesystem::exists(Native(installDir + "ZarnReleaseNotes.htm")));
    EXPECT_TRUE(std::filesystem::exists(Native(installDir + "bin\\ZarnMorlService.exe")));
    const std::string odbc = ztest::ReadFile(Prefix() + "/odbc/odbc.ini");
    EXPECT_NE(std::string::npos, odbc.find("[Stelmar20_2000]")) << odbc;
    EXPECT_NE(std::string::npos, odbc.find("DBQ=" + database)) << odbc;
    const ztest::ProgramResult version =
        Tool("reg", {"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "CurrentVersion"});
    EXPECT_NE(std::string::npos, version.out.find("3.3")) << version.out;

#ifdef QUARVEL_PROGRAM
    {
        // Quarvel starts on what the setup made, shows its window and ends on File > Exit.
        const std::string hooks = PrefixDir() + "/hooks";
        std::filesystem::create_directories(hooks);
        ::setenv("QUARVEL_TEST_HOOKS", hooks.c_str(), 1);
        ::setenv("QUARVEL_PROGRAM_UNDER_TEST", QUARVEL_PROGRAM, 1);
        const ztest::ProgramResult quarvel =
            ztest::RunProgram({"/bin/bash", "-c",
                               "QT_QPA_PLATFORM=offscreen \"$QUARVEL_PROGRAM_UNDER_TEST\" & p=$!;"
                               "for _ in $(seq 300); do [ -e \"$QUARVEL_TEST_HOOKS/ready\" ] && break; sleep 0.2; done;"
                               "[ -e \"$QUARVEL_TEST_HOOKS/ready\" ] || { kill $p; echo 'no window'; exit 3; };"
                               "touch \"$QUARVEL_TEST_HOOKS/exit\"; wait $p"},
                              {"DISPLAY", "WAYLAND_DISPLAY"});
        ::unsetenv("QUARVEL_TEST_HOOKS");
        EXPECT_EQ(0, quarvel.exitCode) << quarvel.out << quarvel.err;
    }
#endif

    const ztest::ProgramResult uninstall = Setup("--uninstall");
    ASSERT_EQ(0, uninstall.exitCode) << uninstall.out << uninstall.err;
    const ztest::ProgramResult after = Tool("net", {"start"});
    for (const char* service : kRunning)
        EXPECT_EQ(std::string::npos, after.out.find(service)) << after.out;
    for (const char* service : kServices)
        EXPECT_FALSE(KeyExists(kServicesKey + service)) << service;
    for (const char* group : kGroups)
        EXPECT_FALSE(KeyExists(std::string("HKLM\\SAM\\SAM\\Domains\\Account\\Aliases\\Names\\") + group)) << group;
    // The programs and the release notes go; the database stays, as the uninstall leaves it.
    EXPECT_FALSE(std::filesystem::exists(Native(installDir + "bin\\ZarnMorlService.exe")));
    EXPECT_FALSE(std::filesystem::exists(Native(installDir + "bin\\DefaultStelmar.mdb")));
    EXPECT_FALSE(std::filesystem::exists(Native(installDir + "ZarnReleaseNotes.htm")));
    EXPECT_TRUE(std::filesystem::exists(Native(database)));
}

} // namespace
