// What zarnsetup promises around an installation: one edition a prefix, an
// uninstall from the record alone and once only, answers left over after a
// success, a full disk, rollbacks that find their work half done.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "InstallJournal.h"
#include "MsiUndo.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;

namespace {

const std::string kServicesKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";

class SetupContracts : public PrefixTest {
protected:
    std::string Prefix() const { return PrefixDir() + "/prefix"; }
    static std::string Script(const std::string& edition)
    {
        return std::string(ZARN_SOURCE_DIR) + "/setup/" + edition + ".zss";
    }
    ztest::ProgramResult Setup(const char* part, const std::string& script, const std::string& answers = "")
    {
        std::vector<std::string> argv = {ZARNSETUP_PROGRAM, "--prefix", Prefix(), "--media", ZARN_MEDIA_DIR};
        if (!answers.empty()) {
            const std::string file = PrefixDir() + "/answers.txt";
            ztest::WriteFile(file, answers);
            argv.insert(argv.end(), {"--answers", file});
        }
        argv.insert(argv.end(), {part, script});
        return ztest::RunProgram(argv, {"DISPLAY", "WAYLAND_DISPLAY"});
    }
    ztest::ProgramResult Reg(std::vector<std::string> args)
    {
        args.insert(args.begin(), {std::string(ZARN_BIN_DIR) + "/reg", "--prefix", Prefix()});
        return ztest::RunProgram(args);
    }
    bool KeyExists(const std::string& key) { return Reg({"query", key}).exitCode == 0; }
    std::string Native(const std::string& windows)
    {
        ZarnPrefix::SetRoot(Prefix());
        return ZarnPrefix::ToNative(windows);
    }
    void StopServices()
    {
        if (!fs::exists(Prefix()))
            return;
        ::setenv("ZARN_PREFIX", Prefix().c_str(), 1);
        for (const char* s : {"Brantock", "ZarnMorlService", "Dorvane", "RelayonController", "ZarnCollector"})
            ztest::RunProgram({std::string(ZARN_BIN_DIR) + "/net", "stop", s});
    }
    void TearDown() override
    {
        StopServices();
        PrefixTest::TearDown();
    }
};

// A second edition over an installed one is refused before anything is
// done, naming the installed one; the first stays whole. The SDK, which
// installs beside an edition, is no second edition.
TEST_F(SetupContracts, ASecondEditionInTheSamePrefixIsRefusedNamingTheInstalledOne)
{
    ASSERT_EQ(0, Setup("--install", Script("access")).exitCode);
    const std::string odbc = ztest::ReadFile(Prefix() + "/odbc/odbc.ini");
    for (const char* other : {"server", "sqlserver"}) {
        SCOPED_TRACE(other);
        const ztest::ProgramResult refused = Setup("--install", Script(other));
        EXPECT_EQ(1, refused.exitCode) << refused.out << refused.err;
        EXPECT_NE(std::string::npos, refused.err.find("another edition of Vantrell Zarn is installed in this prefix: "
                                                      "access"))
            << refused.err;
        EXPECT_EQ(std::string::npos, refused.out.find("> CheckAdministrator")) << refused.out;
        EXPECT_FALSE(fs::exists(Prefix() + "/install/record-" + other));
    }
    EXPECT_EQ(odbc, ztest::ReadFile(Prefix() + "/odbc/odbc.ini"));
    EXPECT_TRUE(KeyExists(kServicesKey + "Brantock"));
    const std::string name = Reg({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn\\MORL", "/v", "OdbcDSN"}).out;
    EXPECT_NE(std::string::npos, name.find("Stelmar20_2000")) << name;
    // Once the first is gone, the other installs.
    ASSERT_EQ(0, Setup("--uninstall", Script("access")).exitCode);
    StopServices();
    const ztest::ProgramResult second = Setup("--install", Script("server"), "dialog CdlgServerName serverName=DBHOST\n");
    EXPECT_EQ(0, second.exitCode) << second.out << second.err;
}

// The uninstall needs only the record: the script may be gone. A second
// uninstall says that nothing is installed before it runs anything.
TEST_F(SetupContracts, UninstallFollowsTheRecordAloneAndASecondOneSaysNothingIsInstalled)
{
    const std::string copy = PrefixDir() + "/media-copy/access.zss";
    fs::create_directories(fs::path(copy).parent_path());
    fs::copy_file(Script("access"), copy);
    // The release notes come from beside the script.
    fs::copy_file(std::string(ZARN_SOURCE_DIR) + "/setup/ZarnReleaseNotes.htm",
                  fs::path(copy).parent_path() / "ZarnReleaseNotes.htm");
    const ztest::ProgramResult installed = Setup("--install", copy);
    ASSERT_EQ(0, installed.exitCode) << installed.out << installed.err;
    fs::remove_all(fs::path(copy).parent_path());
    const ztest::ProgramResult removed = Setup("--uninstall", copy);
    EXPECT_EQ(0, removed.exitCode) << removed.out << removed.err;
    EXPECT_NE(std::string::npos, removed.out.find("the install record has what the uninstall needs")) << removed.out;
    EXPECT_FALSE(KeyExists(kServicesKey + "Brantock"));
    EXPECT_FALSE(fs::exists(Native("C:\\Program Files\\Vantrell\\Zarn\\bin\\Brantock.exe")));
    EXPECT_NE(0, Reg({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "InstallDir"}).exitCode);

    const ztest::ProgramResult again = Setup("--uninstall", Script("access"));
    EXPECT_EQ(1, again.exitCode) << again.out << again.err;
    EXPECT_NE(std::string::npos, again.err.find("access is not installed")) << again.err;
    EXPECT_EQ(std::string::npos, again.out.find("> ")) << again.out; // no action ran
    EXPECT_EQ(std::string::npos, again.out.find("Error uninstalling")) << again.out;
}

// A repair given answers it did not need completes: exit 0 and a warning.
TEST_F(SetupContracts, AnswersARepairDidNotNeedAreAWarningAfterItsSuccess)
{
    ASSERT_EQ(0, Setup("--install", Script("access")).exitCode);
    const ztest::ProgramResult repaired = Setup("--install", Script("access"), "IDOK\nIDYES\n");
    EXPECT_EQ(0, repaired.exitCode) << repaired.out << repaired.err;
    EXPECT_NE(std::string::npos, repaired.err.find("warning:")) << repaired.err;
    EXPECT_NE(std::string::npos, repaired.err.find("an answer that was not used (2 unused in all)")) << repaired.err;
    EXPECT_EQ(std::string::npos, repaired.err.find("failed")) << repaired.err;
    EXPECT_TRUE(fs::exists(Prefix() + "/install/record-access"));
}

// A full disk is said as the system says it, and the install is undone.
TEST_F(SetupContracts, AFullDiskIsSaidAsTheSystemSaysIt)
{
    const std::string mounted = PrefixDir() + "/small";
    fs::create_directories(mounted);
    std::string setup;
    for (const std::string& a : {std::string(ZARNSETUP_PROGRAM), std::string("--media"), std::string(ZARN_MEDIA_DIR)})
        setup += "'" + a + "' ";
    const std::string prefix = mounted + "/prefix";
    // The programs' size (a sanitized build's are twice a plain one's).
    uintmax_t programs = 0;
    for (const auto& e : fs::directory_iterator(std::string(ZARN_MEDIA_DIR) + "/product/Bin"))
        if (e.path().extension() == ".exe")
            programs += e.file_size();
    const std::string roomy = std::to_string(programs / (1024 * 1024) * 5 / 4 + 16) + "m";
    // An install on a disk too small for its programs; then a repair on a disk
    // with room for the programs but not for the copies a repair keeps first.
    const std::string script = "mount -t tmpfs -o size=" + std::string("3m") + " tmpfs '" + mounted
        + "' || exit 99; " + setup + "--prefix '" + prefix + "' --install '" + Script("access") + "'; echo \"exit $?\"; "
        + "umount '" + mounted + "'; mount -t tmpfs -o size=" + roomy + " tmpfs '" + mounted + "'; " + setup + "--prefix '"
        + prefix + "' --install '" + Script("access") + "' >/dev/null 2>&1; echo \"exit $?\"; "
        + "dd if=/dev/zero of='" + mounted + "/fill' bs=64k 2>/dev/null; " + setup + "--prefix '" + prefix
        + "' --install '" + Script("access") + "'; echo \"exit $?\"; rm -f '" + mounted + "/fill'; " + setup
        + "--prefix '" + prefix + "' --uninstall '" + Script("access") + "' >/dev/null 2>&1; echo \"exit $?\"";
    const ztest::ProgramResult r =
        ztest::RunProgram({"unshare", "-rm", "sh", "-c", script}, {"DISPLAY", "WAYLAND_DISPLAY"});
    if (r.exitCode == 99 || r.exitCode == 127 || r.err.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    // The first install: its copy ran out of room.
    EXPECT_NE(std::string::npos, r.err.find(": There is not enough space on the disk.")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Input/output error")) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("> rollback (the install stopped)")) << r.out;
    // The repair: no copy could be kept, nothing was changed.
    EXPECT_NE(std::string::npos, r.err.find("cannot keep a copy of C:\\")) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("exit 2\nexit 0\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("exit 0\n", r.out.rfind("exit 2"))) << r.out; // the uninstall after
}

// A rollback run again after a kill finds part of its work done: what is
// already as it should be counts as undone, a drop of a database that is
// gone (DB2's SQL1013N) too.
TEST_F(SetupContracts, ARollbackTakesWhatIsAlreadyUndoneForDone)
{
    ::setenv("ZARN_PREFIX", Prefix().c_str(), 1);
    ZarnPrefix::SetRoot(Prefix());
    ASSERT_EQ(0, ztest::RunProgram({ZARNSETUP_PROGRAM, "--prefix", Prefix(), "CheckAdministrator"}).exitCode);
    std::string error;
    ASSERT_TRUE(ZarnSetup::WriteJournal(ZarnSetup::TakeMachineState({}), {}, error)) << error;
    // A copy a program of the install made, and the drop of a database that
    // the killed rollback had already dropped.
    const std::string copy = Native("C:\\Program Files\\Vantrell\\Zarn\\bin\\Stelmar.mdb.copy-3832");
    fs::create_directories(fs::path(copy).parent_path());
    ztest::WriteFile(copy, "copy");
    const std::string gone = PrefixDir() + "/gone.sh";
    ztest::WriteFile(gone, "#!/bin/sh\nrm -f '" + copy + "'\necho 'SQL1013N  The database alias name or database "
                                                         "name \"ZARN\" could not be found.  SQLSTATE=42705'\nexit 4\n");
    fs::permissions(gone, fs::perms::owner_all);
    ASSERT_TRUE(ZMsi::NoteUndo(gone, "SQL1013N"));
    ::unsetenv(ZMsi::kUndoVariable);
    const ztest::ProgramResult next =
        ztest::RunProgram({ZARNSETUP_PROGRAM, "--prefix", Prefix(), "CheckAdministrator"}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(0, next.exitCode) << next.out << next.err;
    EXPECT_NE(std::string::npos, next.out.find("rollback: undid with " + gone)) << next.out;
    EXPECT_EQ(std::string::npos, next.err.find("cannot")) << next.err;
    EXPECT_FALSE(fs::exists(Prefix() + "/install/journal"));
}

} // namespace
