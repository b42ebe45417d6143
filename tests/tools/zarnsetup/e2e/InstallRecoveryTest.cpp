// Installs that are whole or absent, and uninstalls from what was installed:
// the real zarnsetup on fresh prefixes, as a user runs it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "InstallJournal.h"
#include "MswRegistry.h"
#include "OdbcEnvironment.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;

namespace {

// Ends in a backslash, so the tests append "bin\\Brantock.exe" and similar names straight onto it
// to form a full Windows path.
const std::string kInstallDir = "C:\\Program Files\\Vantrell\\Zarn\\";
// The product's registry key; the tests read its InstallDir and "Dll location" values to see where
// an install went and what an uninstall removed.
const std::string kZarnKey = "HKLM\\SOFTWARE\\Vantrell\\Zarn";
// The trailing backslash lets a service name be appended directly, e.g. kServicesKey + "Brantock"
// for that service's key.
const std::string kServicesKey = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";

// Each test runs zarnsetup and the prefix's reg and net tools as child processes against a prefix
// inside the test's directory. Results are read back through the prefix's files, its registry and
// snapshots taken by State().
class InstallRecovery : public PrefixTest {
protected:
    // The prefix is a subfolder of the test directory, so remove_all(Prefix()) clears an install
    // while PrefixDir()'s media copies, answer file and logs stay beside it.
    std::string Prefix() const { return PrefixDir() + "/prefix"; }
    // The edition picks the setup script, e.g. "access" gives ZARN_SOURCE_DIR +
    // "/setup/access.zss".
    static std::string Script(const std::string& edition)
    {
        return std::string(ZARN_SOURCE_DIR) + "/setup/" + edition + ".zss";
    }
    // Builds the command line in a fixed order: options first, then the caller's extra options,
    // and the part and script last. Argv("--install", "access", "", {}) gives {ZARNSETUP_PROGRAM,
    // "--prefix", <dir>/prefix, "--media", ZARN_MEDIA_DIR, "--install", <src>/setup/access.zss}.
    std::vector<std::string> Argv(const char* part, const std::string& edition, const std::string& answers,
                                  const std::vector<std::string>& extra, const std::string& media = ZARN_MEDIA_DIR)
    {
        std::vector<std::string> argv = {ZARNSETUP_PROGRAM, "--prefix", Prefix(), "--media", media};
        // An empty answers string adds no --answers option. A non-empty one is written to the same
        // answers.txt on every call, replacing the last one.
        if (!answers.empty()) {
            const std::string file = PrefixDir() + "/answers.txt";
            ztest::WriteFile(file, answers);
            argv.insert(argv.end(), {"--answers", file});
        }
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {part, Script(edition)});
        return argv;
    }
    // Hands the display variables' names to RunProgram together with the arguments.
    ztest::ProgramResult Setup(const char* part, const std::string& edition, const std::string& answers = "",
                               const std::vector<std::string>& extra = {}, const std::string& media = ZARN_MEDIA_DIR)
    {
        return ztest::RunProgram(Argv(part, edition, answers, extra, media), {"DISPLAY", "WAYLAND_DISPLAY"});
    }
    // The vector is taken by value so the reg program and --prefix can be put in front without
    // touching the caller's list; every query therefore acts on this test's registry.
    ztest::ProgramResult Reg(std::vector<std::string> args)
    {
        args.insert(args.begin(), {std::string(ZARN_BIN_DIR) + "/reg", "--prefix", Prefix()});
        return ztest::RunProgram(args);
    }
    // Any nonzero exit of reg query counts as an absent key.
    bool KeyExists(const std::string& key) { return Reg({"query", key}).exitCode == 0; }
    // Sets the root on every call because each test has its own prefix. The result is the host
    // path of a Windows path inside that prefix; one test checks that it lies under
    // <prefix>/drive_c/.
    std::string Native(const std::string& windows)
    {
        ZarnPrefix::SetRoot(Prefix());
        return ZarnPrefix::ToNative(windows);
    }
    bool Installed(const std::string& windows) { return fs::exists(Native(windows)); }
    // Sets both the ZarnPrefix root and ZARN_PREFIX before the snapshot, so the snapshot reads
    // this test's prefix, with the two pattern lists shown.
    ZarnSetup::MachineState State()
    {
        ZarnPrefix::SetRoot(Prefix());
        ::setenv("ZARN_PREFIX", Prefix().c_str(), 1);
        return ZarnSetup::TakeMachineState({{"*.mdb"}, {"DefaultStelmar.mdb"}});
    }
    // Lays out the prefix without installing anything.
    void Touch() { ASSERT_EQ(0, ztest::RunProgram({ZARNSETUP_PROGRAM, "--prefix", Prefix(), "CheckAdministrator"}).exitCode); }
    // Ends the services the prefix runs (the test started them).
    void StopServices()
    {
        // Without a prefix there is nothing to stop. Exit codes of net stop are ignored, so a
        // service that is not running does not fail the teardown.
        if (!fs::exists(Prefix()))
            return;
        ::setenv("ZARN_PREFIX", Prefix().c_str(), 1);
        for (const char* s : {"Brantock", "ZarnMorlService", "Dorvane", "RelayonController", "ZarnCollector"})
            ztest::RunProgram({std::string(ZARN_BIN_DIR) + "/net", "stop", s});
    }
    // Services are stopped before the base class's teardown runs.
    void TearDown() override
    {
        StopServices();
        PrefixTest::TearDown();
    }
    // Compares two snapshots part by part: registry keys, values, files, folders, ODBC state and
    // running services.
    static void ExpectSame(const ZarnSetup::MachineState& before, const ZarnSetup::MachineState& after)
    {
        // The machine's own keys below a root are made on the registry's first use.
        auto installed = [](const std::set<std::string>& keys) {
            // Keeps only keys with two or more backslashes. "HKLM\\SOFTWARE" has one and is
            // dropped; "HKLM\\SOFTWARE\\Vantrell" has two and is kept.
            std::set<std::string> out;
            for (const std::string& k : keys)
                if (std::count(k.begin(), k.end(), '\\') > 1)
                    out.insert(k);
            return out;
        };
        EXPECT_EQ(installed(before.keys), installed(after.keys));
        // A value's id holds its key and value name separated by a NUL, which the failure message
        // splits apart. Every value after the run must have existed before with equal data.
        for (const auto& [id, v] : after.values) {
            const auto was = before.values.find(id);
            EXPECT_TRUE(was != before.values.end() && was->second == v)
                << "value " << id.substr(0, id.find('\0')) << "\\" << id.substr(id.find('\0') + 1);
        }
        // The loop above only finds added or changed values; equal sizes then catch a value that
        // was removed.
        EXPECT_EQ(before.values.size(), after.values.size());
        EXPECT_EQ(before.files, after.files);
        EXPECT_EQ(before.folders, after.folders);
        EXPECT_EQ(before.odbc, after.odbc);
        EXPECT_EQ(before.running, after.running);
    }
    // The media with only the programs, as a copy cut short leaves it.
    std::string PartialMedia()
    {
        // Built under PrefixDir(), not the prefix, so remove_all(Prefix()) keeps it. Its setup
        // folder is left empty.
        const std::string media = PrefixDir() + "/media";
        fs::create_directories(media + "/product/Bin");
        fs::create_directories(media + "/setup");
        // Only the .exe files of product/Bin are copied.
        for (const auto& e : fs::directory_iterator(std::string(ZARN_MEDIA_DIR) + "/product/Bin"))
            if (e.path().extension() == ".exe") {
                // Another build of the programs: what it replaces must come back.
                const std::string to = media + "/product/Bin/" + e.path().filename().string();
                fs::copy_file(e.path(), to);
                // The appended text makes each copy differ from the installed program. Over an
                // earlier install, the rollback must then put the previous bytes back rather than
                // leave these.
                std::ofstream(to, std::ios::app) << "another build";
            }
        return media;
    }
};

// Each way an install stops leaves the machine as it found it, says what it
// undid, and keeps its exit status.
TEST_F(InstallRecovery, AFailedInstallIsRolledBackAndLeavesTheMachineAsItWas)
{
    // One row per way an install is stopped, with the exit status and stderr text expected for it.
    const struct {
        const char* name;
        const char* edition;
        bool installedFirst; // over a whole install of the same edition
        std::string answers;
        bool partialMedia;
        int exitCode;
        const char* says; // on stderr
    } cases[] = {
        {"media cut short", "access", false, "", true, 2, "no media file matches"},
        {"media cut short over an install", "access", true, "", true, 2, "no media file matches"},
        // A message box answered where the dialog is shown: the dialog is cancelled, the action runs its way out.
        {"an answer that does not fit", "server", false, "IDOK\n", false, 2, "line 1: script expects a message box"},
    };
    // Every case starts from a removed prefix, so no case sees another's install.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Prefix());
        // A whole install first means the failing run overwrites existing files, so its rollback
        // must restore them instead of removing them.
        if (c.installedFirst) {
            const ztest::ProgramResult first = Setup("--install", c.edition);
            ASSERT_EQ(0, first.exitCode) << first.out << first.err;
        } else {
            Touch();
        }
        // The snapshot is taken after the setup step and just before the run that fails, so it
        // holds exactly what the rollback must return to.
        const ZarnSetup::MachineState before = State();
        const ztest::ProgramResult run =
            Setup("--install", c.edition, c.answers, {}, c.partialMedia ? PartialMedia() : ZARN_MEDIA_DIR);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.out << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
        EXPECT_NE(std::string::npos, run.out.find("> rollback (the install stopped)")) << run.out;
        // Which rollback line is expected depends on whether the file existed before the failing
        // run.
        EXPECT_NE(std::string::npos, run.out.find(c.installedFirst ? "rollback: restored file" : "rollback: removed file"))
            << run.out;
        ExpectSame(before, State());
        // A finished rollback leaves no journal behind.
        EXPECT_FALSE(fs::exists(Prefix() + "/install/journal"));
        // copy_file without overwrite options fails on an existing file, so the next case's
        // PartialMedia needs this folder gone.
        fs::remove_all(PrefixDir() + "/media");
        StopServices();
    }
}

// A kill -9 at any step: the next run undoes it first, installs, and the
// uninstall leaves what a clean install and uninstall leave.
TEST_F(InstallRecovery, AnInstallKilledAtAnyStepIsUndoneByTheNextRun)
{
    // What a clean install and uninstall leave.
    ASSERT_EQ(0, Setup("--install", "access").exitCode);
    // The state a clean install plus uninstall leaves; each killed run is compared with it.
    ASSERT_EQ(0, Setup("--uninstall", "access").exitCode);
    const ZarnSetup::MachineState clean = State();
    StopServices();
    fs::remove_all(Prefix());

    // Each entry is a line the run prints on stdout when it reaches that step; the kill comes once
    // that text shows up in the log.
    for (const char* step : {"> @copy-files", "> @write-registry", "> ServicesInstallAccessBrisvald",
                             "> InstallReleaseNotes"}) {
        SCOPED_TRACE(step);
        fs::remove_all(Prefix());
        const std::string log = PrefixDir() + "/killed.log";
        fs::remove(log);
        const std::vector<std::string> args = Argv("--install", "access", "", {});
        // The child sends stdout to the log so the parent can poll it for the step's line.
        const pid_t pid = fork();
        if (pid == 0) {
            freopen(log.c_str(), "w", stdout);
            unsetenv("DISPLAY");
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // execv takes argv[0] as the program's path. _exit(127) ends a child whose exec failed
            // without running exit handlers or the copied test state.
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Waits at most 3000 × 5 ms = 15 s for the step. If the line never appears, the kill still
        // happens.
        for (int i = 0; i < 3000 && ztest::ReadFile(log).find(step) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // SIGKILL gives the run no chance to clean up; waitpid reaps the child before the next run
        // starts.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);

        const ztest::ProgramResult again = Setup("--install", "access");
        EXPECT_EQ(0, again.exitCode) << again.out << again.err;
        // Offset 0 means undoing the interrupted install is the first thing the next run does.
        EXPECT_EQ(0u, again.out.find("> rollback of an interrupted install")) << again.out;
        const ztest::ProgramResult removed = Setup("--uninstall", "access");
        EXPECT_EQ(0, removed.exitCode) << removed.out << removed.err;
        const ZarnSetup::MachineState after = State();
        EXPECT_EQ(clean.keys, after.keys);
        // Files are compared by name and count only; their digests are not checked.
        EXPECT_EQ(clean.files.size(), after.files.size());
        for (const auto& [file, digest] : after.files)
            EXPECT_TRUE(clean.files.count(file)) << file;
        EXPECT_EQ(clean.folders, after.folders);
        EXPECT_EQ(clean.running, after.running);
        // Any leftover journal, partial copy or staged new file anywhere in the prefix fails the
        // step.
        for (const auto& e : fs::recursive_directory_iterator(Prefix())) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(std::string::npos, name.find("-journal")) << e.path();
            EXPECT_EQ(std::string::npos, name.find(".copy-")) << e.path();
            EXPECT_EQ(std::string::npos, name.find(".zarnsetup-new")) << e.path();
        }
        StopServices();
    }
}

// A second install over a running one replaces the programs beside them.
TEST_F(InstallRecovery, ASecondInstallReplacesTheRunningPrograms)
{
    ASSERT_EQ(0, Setup("--install", "access").exitCode);
    const ztest::ProgramResult again = Setup("--install", "access");
    EXPECT_EQ(0, again.exitCode) << again.out << again.err;
    // "Text file busy" is the system's message for writing an executable that is being run;
    // replacing the running programs must not meet it.
    EXPECT_EQ(std::string::npos, again.err.find("Text file busy")) << again.err;
    const ztest::ProgramResult removed = Setup("--uninstall", "access");
    EXPECT_EQ(0, removed.exitCode) << removed.out << removed.err;
    EXPECT_FALSE(Installed(kInstallDir + "bin\\Brantock.exe"));
}

// Uninstall reads the record of what was installed, not its command line.
TEST_F(InstallRecovery, UninstallWorksFromTheInstallRecord)
{
    // A folder with a space, away from the default, so only the record can tell the uninstall
    // where the files are.
    const std::string folder = "C:\\Zarn Elsewhere\\";
    const ztest::ProgramResult install = Setup("--install", "access", "", {"--property", "INSTALLDIR=" + folder});
    ASSERT_EQ(0, install.exitCode) << install.out << install.err;
    ASSERT_TRUE(Installed(folder + "bin\\Brantock.exe"));
    // The record is named after the edition, e.g. record-access.
    const std::string recordFile = Prefix() + "/install/record-access";
    EXPECT_TRUE(fs::exists(recordFile));
    // The user changed the template database since.
    ztest::WriteFile(Native(folder + "bin\\DefaultStelmar.mdb"), "my template");

    // No media and no INSTALLDIR are given, so the folder and the file list can come only from the
    // record.
    const ztest::ProgramResult removed = ztest::RunProgram(
        {ZARNSETUP_PROGRAM, "--prefix", Prefix(), "--media", "/nonexistent", "--uninstall", Script("access")},
        {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(0, removed.exitCode) << removed.out << removed.err;
    EXPECT_FALSE(Installed(folder + "bin\\Brantock.exe"));
    EXPECT_FALSE(Installed(folder + "bin\\Dorvane.exe"));
    // The working database is kept by the uninstall.
    EXPECT_TRUE(Installed(folder + "bin\\Stelmar.mdb")); // the database stays
    // A file changed since the install is kept with its content, and the output says why.
    EXPECT_EQ("my template", ztest::ReadFile(Native(folder + "bin\\DefaultStelmar.mdb")));
    EXPECT_NE(std::string::npos,
              removed.out.find("kept C:\\Zarn Elsewhere\\bin\\DefaultStelmar.mdb: changed since the install"))
        << removed.out;
    for (const char* service : {"Brantock", "ZarnMorlService", "Dorvane", "RelayonController"})
        EXPECT_FALSE(KeyExists(kServicesKey + service)) << service;
    // A nonzero reg query shows that the InstallDir value is gone.
    EXPECT_NE(0, Reg({"query", kZarnKey, "/v", "InstallDir"}).exitCode);
    EXPECT_FALSE(fs::exists(recordFile));
}

// An uninstall that cannot write the registry removes nothing and says so.
TEST_F(InstallRecovery, UninstallChecksItCanWriteBeforeItRemovesAnything)
{
    ASSERT_EQ(0, Setup("--install", "access").exitCode);
    const std::string registry = Prefix() + "/registry.db";
    // chattr +i makes the registry file immutable. It needs privileges and a filesystem that
    // supports the flag, so the test is skipped where it fails.
    if (ztest::RunProgram({"chattr", "+i", registry}).exitCode != 0)
        GTEST_SKIP() << "chattr +i is not available here";
    const ztest::ProgramResult refused = Setup("--uninstall", "access");
    // The flag is cleared before any check, so the second uninstall and the teardown can write the
    // registry again.
    ztest::RunProgram({"chattr", "-i", registry});
    // The refusal exits with 1, not the 2 that a stopped install gives.
    EXPECT_EQ(1, refused.exitCode) << refused.out << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("the registry cannot be written")) << refused.err;
    EXPECT_TRUE(Installed(kInstallDir + "bin\\Brantock.exe"));
    EXPECT_TRUE(KeyExists(kServicesKey + "Brantock"));

    // Once the registry is writable, the same uninstall removes everything, so the refusal had
    // left the install whole.
    const ztest::ProgramResult removed = Setup("--uninstall", "access");
    EXPECT_EQ(0, removed.exitCode) << removed.out << removed.err;
    EXPECT_FALSE(Installed(kInstallDir + "bin\\Brantock.exe"));
    EXPECT_FALSE(KeyExists(kServicesKey + "Brantock"));
}

// INSTALLDIR as the installer keeps folders, and never outside its drive.
TEST_F(InstallRecovery, TheInstallFolderIsAFolderOfDriveC)
{
    // Case 1 gets a trailing backslash added; in case 2 the ".." above the root collapse to
    // C:\\tmp\\x\\; case 3 is 3 + 262 = 265 characters and is refused.
    const struct {
        std::string given;
        std::string installed; // "" when refused before anything is done
    } cases[] = {
        {"C:\\ZarnNoSlashBin", "C:\\ZarnNoSlashBin\\"},
        {"C:\\..\\..\\..\\tmp\\x\\", "C:\\tmp\\x\\"},
        {"C:\\" + std::string(262, 'z'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        fs::remove_all(Prefix());
        Touch();
        const ZarnSetup::MachineState before = State();
        const ztest::ProgramResult install = Setup("--install", "access", "", {"--property", "INSTALLDIR=" + c.given});
        // A refused folder exits with 2 and must leave the machine exactly as the snapshot before
        // the run.
        if (c.installed.empty()) {
            EXPECT_EQ(2, install.exitCode) << install.out << install.err;
            EXPECT_NE(std::string::npos, install.err.find("longer than Windows allows")) << install.err;
            ExpectSame(before, State());
            continue;
        }
        ASSERT_EQ(0, install.exitCode) << install.out << install.err;
        EXPECT_TRUE(Installed(c.installed + "bin\\ZarnMorlService.exe"));
        // rfind(..., 0) == 0 is a prefix test: the installed file's host path must lie under the
        // prefix's drive_c.
        EXPECT_EQ(0u, Native(c.installed + "bin\\ZarnMorlService.exe").rfind(Prefix() + "/drive_c/", 0));
        EXPECT_NE(std::string::npos, Reg({"query", kZarnKey, "/v", "InstallDir"}).out.find(c.installed));
        const std::string odbc = ztest::ReadFile(Prefix() + "/odbc/odbc.ini");
        // The data source points into the installed folder as normalised, e.g.
        // DBQ=C:\\tmp\\x\\bin\\Stelmar.mdb.
        EXPECT_NE(std::string::npos, odbc.find("DBQ=" + c.installed + "bin\\Stelmar.mdb")) << odbc;
        EXPECT_EQ(0, Setup("--uninstall", "access").exitCode);
        StopServices();
    }
    // One place outside the prefix where a path climbing with ".." could have landed; nothing may
    // appear there.
    EXPECT_FALSE(fs::exists(PrefixDir() + "/tmp/x"));
}

} // namespace

namespace {

// Installed again after an uninstall: the kept database is taken up again
// without a question, to the same folder or another one (the application
// folder follows the install); when the user removed it, the data source
// follows the new folder; a data source the user had made before stays the
// user's.
TEST_F(InstallRecovery, AReinstallAfterAnUninstallUsesTheDatabaseOfItsOwnFolder)
{
    // The data source's file as the library reads it: the registry's view of the ini files.
    const auto dataSourceFile = [&] {
        // Sets the root and ZARN_PREFIX for this test's prefix before Prepare, then reads DBQ
        // through the registry view.
        ZarnPrefix::SetRoot(Prefix());
        ::setenv("ZARN_PREFIX", Prefix().c_str(), 1);
        OdbcEnvironment::Prepare();
        return std::string(MswRegistry::GetStringValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\Stelmar20_2000\\DBQ"));
    };
    // removeKept defaults to false, so only the row that sets it removes the kept database.
    const struct {
        const char* name;
        const char* userDatabase; // a data source of the user's before the first install
        const char* second; // the folder of the second install
        const char* database; // the data source's file after it
        bool removeKept = false; // the user removes the kept database before the second install
    } cases[] = {
        {"another folder", nullptr, "C:\\ZarnSecond\\", "C:\\ZarnFirst\\bin\\Stelmar.mdb"},
        {"another folder, the kept database removed", nullptr, "C:\\ZarnSecond\\", "C:\\ZarnSecond\\bin\\Stelmar.mdb",
         true},
        {"the same folder", nullptr, "C:\\ZarnFirst\\", "C:\\ZarnFirst\\bin\\Stelmar.mdb"},
        {"the user's own data source", "C:\\Data\\Mine.mdb", "C:\\ZarnSecond\\", "C:\\Data\\Mine.mdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Prefix());
        Touch();
        // Before the first install, the user's own database is made from the media's template and
        // odbc.ini is written to point at it.
        if (c.userDatabase) {
            fs::create_directories(fs::path(Native(c.userDatabase)).parent_path());
            fs::copy_file(std::string(ZARN_MEDIA_DIR) + "/setup/DefaultStelmar.mdb", Native(c.userDatabase));
            ztest::WriteFile(Prefix() + "/odbc/odbc.ini",
                             std::string("[Stelmar20_2000]\nDriver=Microsoft Access Driver (*.mdb)\nDBQ=")
                                 + c.userDatabase + "\n");
        }
        // The first install and uninstall always use C:\\ZarnFirst\\, whose database the uninstall
        // keeps.
        ASSERT_EQ(0, Setup("--install", "access", "", {"--property", "INSTALLDIR=C:\\ZarnFirst\\"}).exitCode);
        ASSERT_EQ(0, Setup("--uninstall", "access").exitCode);
        StopServices();
        if (c.removeKept)
            fs::remove(Native("C:\\ZarnFirst\\bin\\Stelmar.mdb"));
        const ztest::ProgramResult again = Setup("--install", "access", "", {"--property", std::string("INSTALLDIR=") + c.second});
        ASSERT_EQ(0, again.exitCode) << again.out << again.err;
        // Taking up the kept database must not ask about overwriting it.
        EXPECT_EQ(std::string::npos, again.out.find("overwrite your database")) << again.out;
        const std::string locations = Reg({"query", kZarnKey, "/v", "Dll location"}).out;
        // The application folder always follows the second install, whichever database is used.
        EXPECT_NE(std::string::npos, locations.find(std::string(c.second) + "bin\\Application")) << locations;
        const std::string odbc = ztest::ReadFile(Prefix() + "/odbc/odbc.ini");
        // The newlines around the DBQ line make the match exact, so a longer path that starts the
        // same way does not pass.
        EXPECT_NE(std::string::npos, odbc.find(std::string("\nDBQ=") + c.database + "\n")) << odbc;
        // The library's view of the data source must agree with odbc.ini.
        EXPECT_EQ(c.database, dataSourceFile());
        EXPECT_TRUE(Installed(c.database));
        // Without a user database and without removal, ZarnFirst's database is left in place.
        if (!c.userDatabase && !c.removeKept) {
            EXPECT_TRUE(Installed("C:\\ZarnFirst\\bin\\Stelmar.mdb")); // the first install's database stays
        }
        // When the folder changed, nothing of the application may still name ZarnFirst. The data
        // source may name it only in the case where it keeps ZarnFirst's database.
        if (std::string(c.second) != "C:\\ZarnFirst\\") {
            EXPECT_EQ(std::string::npos, locations.find("ZarnFirst")) << locations;
            if (c.userDatabase || c.removeKept) {
                EXPECT_EQ(std::string::npos, odbc.find("ZarnFirst")) << odbc;
            }
        }
        // The data source stays the installation's: a third install elsewhere keeps its database again.
        if (!c.userDatabase) {
            ASSERT_EQ(0, Setup("--uninstall", "access").exitCode);
            StopServices();
            ASSERT_EQ(0, Setup("--install", "access", "", {"--property", "INSTALLDIR=C:\\ZarnThird\\"}).exitCode);
            EXPECT_NE(std::string::npos,
                      ztest::ReadFile(Prefix() + "/odbc/odbc.ini").find(std::string("DBQ=") + c.database + "\n"));
        }
        ASSERT_EQ(0, Setup("--uninstall", "access").exitCode);
        StopServices();
    }
}

} // namespace

namespace {

// The SDK setup on a developer's machine: the product installed, Visual C++
// 6.0 with its service pack. Its own record: its uninstall leaves the product.
TEST_F(InstallRecovery, TheSdkInstallsBesideTheProductAndUninstalls)
{
    // The product is installed first; the SDK setup installs beside it.
    ASSERT_EQ(0, Setup("--install", "access").exitCode);
    const std::string vs = "HKLM\\SOFTWARE\\Microsoft\\VisualStudio\\6.0";
    // These keys stand for Visual C++ 6.0 with service pack 5 and a common folder at
    // C:\\VS98\\Common.
    ASSERT_EQ(0, Reg({"add", vs + "\\Setup\\Microsoft Visual C++", "/f"}).exitCode);
    ASSERT_EQ(0, Reg({"add", vs + "\\ServicePacks", "/v", "sp5", "/t", "REG_DWORD", "/d", "1", "/f"}).exitCode);
    ASSERT_EQ(0, Reg({"add", vs + "\\Setup", "/v", "VsCommonDir", "/d", "C:\\VS98\\Common", "/f"}).exitCode);
    // The template folder is created so the wizard files have somewhere to go.
    fs::create_directories(Native("C:\\VS98\\Common\\MSDev98\\Template"));
    const std::string wizard = "C:\\VS98\\Common\\MSDev98\\Template\\ZarnAppWizard3_1.awx";
    const std::string database = kInstallDir + "VeskSimulator\\Database\\VeskSimulator.mdb";

    const ztest::ProgramResult install = Setup("--install", "sdk");
    ASSERT_EQ(0, install.exitCode) << install.out << install.err;
    // The script's log shows each function's return; 1 from both means the requirement check and
    // the SDK install each succeeded.
    EXPECT_NE(std::string::npos, install.out.find("< CheckSDKRequirements returned 1")) << install.out;
    EXPECT_NE(std::string::npos, install.out.find("< ZarnSDKInstall returned 1")) << install.out;
    EXPECT_EQ(std::string::npos, install.out.find("failed to copy")) << install.out;
    EXPECT_EQ(std::string::npos, install.out.find("Error in copying template files")) << install.out;
    EXPECT_TRUE(Installed(database));
    EXPECT_TRUE(Installed(wizard));
    EXPECT_TRUE(Installed("C:\\VS98\\Common\\MSDev98\\Template\\ZARNAPPWIZARD3_1.hlp"));
    EXPECT_NE(std::string::npos,
              Reg({"query", "HKLM\\SOFTWARE\\Vantrell\\VeskSimulator\\Settings", "/v", "Equipment Name"}).out.find(
                  "Simulator"));

    // The SDK uninstall removes its wizard but keeps the simulator's database and the product.
    // Record-access stays, so the SDK keeps its own record.
    const ztest::ProgramResult removed = Setup("--uninstall", "sdk");
    EXPECT_EQ(0, removed.exitCode) << removed.out << removed.err;
    EXPECT_FALSE(Installed(wizard));
    EXPECT_TRUE(Installed(database)); // the simulator's database stays
    EXPECT_TRUE(Installed(kInstallDir + "bin\\Brantock.exe")); // the product stays
    EXPECT_TRUE(fs::exists(Prefix() + "/install/record-access"));
    // The product's uninstall still works after the SDK's.
    EXPECT_EQ(0, Setup("--uninstall", "access").exitCode);
}

} // namespace
