// The setup host: its command line, and actions run through the real program
// with scripted answers and their transcript.
#include <gtest/gtest.h>

#include <linux/keyctl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "InstallJournal.h"
#include "KernelTestSeam.h"
#include "MsiUndo.h"
#include "OdbcEnvironment.h"
#include "OdbcTestSeam.h"
#include "PgCluster.h"
#include "ProcessApi.h"
#include "SetupHost.h"
#include "SetupScript.h"
#include "SqlDmo.h"
#include "SqlDmoTestSeam.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "ZarnPrefix.h"

#ifndef ZARNSETUP_PROGRAM
// A build may define the program to run; without that the bare name is run.
#define ZARNSETUP_PROGRAM "zarnsetup"
#endif

namespace {

// Options come before the actions. --prefix takes one value; each --property NAME=VALUE is kept in
// the order given, and an empty value is allowed. --answers names the answers file, and the
// arguments left over are the actions, kept in order.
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

// Each bad command line fails with its own message. The cases are: no action; an option at the end
// with no value; a property without a name or without "="; an unknown option; an action name that
// differs only in case or is no action at all; and an INSTALLDIR holding a double quote, refused
// whatever follows it.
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
        {{"--property", "INSTALLDIR=C:\\Zarn\" & rm -rf x\\", "UninstallMultos"},
         "INSTALLDIR cannot hold a double quote"},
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
    // Copied into a map so each property is looked up by name whatever order DefaultProperties
    // gives. operator[] reads a missing one as empty, so the empty checks also catch a property
    // that is absent.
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
    using Result = ztest::ProgramResult;

    // No display: the host answers from its script, never with a window.
    // extraEnv entries are NAME=VALUE; without withPrefix the test's prefix is not passed.
    Result Run(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {}, bool withPrefix = true)
    {
        // The prefix goes to the front first and the program name is put in front of it, giving
        // the program, --prefix, the folder, then the test's arguments.
        if (withPrefix)
            args.insert(args.begin(), {"--prefix", PrefixDir() + "/prefix"});
        args.insert(args.begin(), ZARNSETUP_PROGRAM);
        // Each variable's old value, or nullopt when it was unset, is kept so that afterwards it
        // is put back as it was rather than left set or empty.
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        for (const std::string& e : extraEnv) {
            const std::string name = e.substr(0, e.find('='));
            const char* old = std::getenv(name.c_str());
            // The name is what comes before the first "="; the value is set in this process so the
            // child inherits it.
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), e.substr(name.size() + 1).c_str(), 1);
        }
        // RunProgram drops DISPLAY and WAYLAND_DISPLAY from the child's environment.
        Result r = ztest::RunProgram(args, {"DISPLAY", "WAYLAND_DISPLAY"});
        for (const auto& [name, old] : saved) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        return r;
    }

    // Always the same file in the prefix folder, so each call replaces the answers of the call
    // before.
    std::string Answers(const std::string& text)
    {
        const std::string path = PrefixDir() + "/answers.txt";
        ztest::WriteFile(path, text);
        return path;
    }
};

TEST_F(SetupProgram, EverySucceedingActionExitsZero)
{
    // An action that returns 1 has succeeded. Each action shows "> name" before it runs and "<
    // name returned N" after.
    const Result r = Run({"UninstallMultos", "UninstallMultos"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("> UninstallMultos\n< UninstallMultos returned 1\n"
              "> UninstallMultos\n< UninstallMultos returned 1\n",
              r.out);
}

TEST_F(SetupProgram, TranscriptShowsEachBoxWithTheScriptedAnswerAndStopsAtTheFirstFailure)
{
    // The line starting with # is a comment, and IDOK answers the box of the second action. That
    // action returns 0, a failure, so the third never starts and the run exits 1.
    const Result r = Run({"--answers", Answers("# the box of the first failing action\nIDOK\n"), "UninstallMultos",
                          "ShouldInstallContinue", "UninstallMultos"});
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_EQ(
        "> UninstallMultos\n< UninstallMultos returned 1\n"
        "> ShouldInstallContinue\n"
        "[Vantrell Zarn] Vantrell Zarn is not allowed to be applied to the installed version of the product. -> IDOK\n"
        "< ShouldInstallContinue returned 0\n",
        r.out);
    EXPECT_NE(std::string::npos, r.err.find("ShouldInstallContinue failed; the remaining actions were not run"));
}

TEST_F(SetupProgram, UnattendedBoxesGetTheirDefaultButton)
{
    // Nobody answers: the database dialog is cancelled, so the action fails.
    const Result r = Run({"InstallDatabase"});
    EXPECT_EQ(1, r.exitCode);
    // With no answers file a dialog shows by its class name in brackets, and the default button it
    // got follows the arrow.
    EXPECT_EQ("> InstallDatabase\n[dialog CdlgCreateDatabase] -> IDCANCEL\n< InstallDatabase returned 0\n", r.out);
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
        // CheckSQLServer runs first, so the bad answer stops the host with exit 2 before the
        // second action can start.
        const Result r = Run({"--answers", Answers(c.answers), "CheckSQLServer", "UninstallMultos"});
        EXPECT_EQ(2, r.exitCode) << c.answers;
        EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
        EXPECT_EQ(std::string::npos, r.out.find("> UninstallMultos")) << r.out;
    }
    // An answers file that does not exist is a usage error too, with exit 2.
    const Result missing = Run({"--answers", PrefixDir() + "/none.txt", "UninstallMultos"});
    EXPECT_EQ(2, missing.exitCode);
    EXPECT_NE(std::string::npos, missing.err.find("cannot read"));
}

TEST_F(SetupProgram, WithAnAnswersFileEveryBoxIsAnsweredFromIt)
{
    const std::string box =
        "the box [Vantrell Zarn] Vantrell Zarn is not allowed to be applied to the installed version of the product.";
    const struct {
        const char* name;
        std::string answers;
        std::vector<std::string> actions;
        std::string error;
        int exitCode = 2;
    } cases[] = {
        {"an answer that is not a button",
         "# OK box\n\nIDYES\n",
         {"ShouldInstallContinue", "UninstallMultos"},
         "line 3: IDYES is not a button of " + box},
        {"the answers run out", "", {"ShouldInstallContinue", "UninstallMultos"}, "no answer left for " + box},
        // What succeeded is no failure: the answers it did not need are a warning.
        {"answers left over",
         "# none is used\nIDYES\nIDNO\n",
         {"UninstallMultos"},
         "zarnsetup: warning: ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--answers", Answers(c.answers)};
        args.insert(args.end(), c.actions.begin(), c.actions.end());
        const Result r = Run(args);
        EXPECT_EQ(c.exitCode, r.exitCode) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
        if (c.exitCode == 0) {
            EXPECT_NE(std::string::npos, r.err.find(": line 2: an answer that was not used (2 unused in all); every "
                                                    "action succeeded"))
                << r.err;
        }
    }
    // After a failed action the answers meant for the actions not run are not a usage error.
    const Result failed = Run({"--answers", Answers("IDOK\nIDOK\n"), "ShouldInstallContinue", "ShouldInstallContinue"});
    EXPECT_EQ(1, failed.exitCode) << failed.err;
    EXPECT_NE(std::string::npos, failed.err.find("line 2: an answer that was not used (1 unused in all)"))
        << failed.err;
}

TEST_F(SetupProgram, AnInstallFolderHoldingAQuoteIsRefusedBeforeAnyAction)
{
    // Refused with exit 2 before any action starts, so nothing reaches stdout.
    const Result r = Run({"--property", "INSTALLDIR=C:\\Zarn\" /service \"\\", "UninstallMultos"});
    EXPECT_EQ(2, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("INSTALLDIR cannot hold a double quote")) << r.err;
    EXPECT_EQ("", r.out);
}

TEST_F(SetupProgram, AFolderIsNotAnAnswersFile)
{
    // The prefix folder itself, given as the answers file, is refused by its path with exit 2.
    const Result r = Run({"--answers", PrefixDir(), "UninstallMultos"});
    EXPECT_EQ(2, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(PrefixDir() + " is a folder, not an answers file")) << r.err;
    EXPECT_EQ("", r.out);
}

TEST_F(SetupProgram, AnUnusablePrefixIsAClearErrorNotACrash)
{
    // A regular file stands where the prefix would be; the last check shows it was neither written
    // over nor cut.
    const std::string file = PrefixDir() + "/a-file";
    ztest::WriteFile(file, "not a folder");
    const struct {
        const char* name;
        std::vector<std::string> args, env;
        std::string error;
    } cases[] = {
        {"--prefix naming a file",
         {"--prefix", file, "UninstallMultos"},
         {},
         "the prefix " + file + " is not a folder"},
        {"ZARN_PREFIX naming a file",
         {"UninstallMultos"},
         {"ZARN_PREFIX=" + file},
         "the prefix " + file + " is not a folder"},
        {"ZARN_PREFIX naming /proc/self",
         {"UninstallMultos"},
         {"ZARN_PREFIX=/proc/self"},
         "cannot use the prefix /proc/self"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // withPrefix is false, so the prefix comes only from the case's --prefix or ZARN_PREFIX.
        // Every case exits 2 with the program's name before the message and prints nothing on
        // stdout.
        const Result r = Run(c.args, c.env, false);
        EXPECT_EQ(2, r.exitCode) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("zarnsetup: " + c.error)) << r.err;
        EXPECT_EQ("", r.out);
    }
    EXPECT_EQ("not a folder", ztest::ReadFile(file));
}

} // namespace

namespace {

TEST(SetupScriptText, ReadsItsSectionsInOrder)
{
    // A files line that starts with a bracketed property is a folder, not a new section. A files
    // folder gets a trailing backslash ("bin" gives "bin\\"), and steps and keep patterns are kept
    // in the order written.
    ZarnSetup::SetupScript script;
    std::string error;
    ASSERT_TRUE(ZarnSetup::ParseSetupScript("# a comment\n[properties]\nProductName = Vantrell Zarn\n"
                                            "[files]\nbin = product/Bin/*.exe\n[TempFolder]x\\ = setup/*.sql\n"
                                            "[registry]\nHKLM\\SOFTWARE\\Z\\Dir = [INSTALLDIR]bin\n"
                                            "[install]\nCheckAdministrator\n@copy-files\n@write-registry\n"
                                            "[uninstall]\n@remove-registry\n@remove-files\n"
                                            "[keep]\n*.mdb\nkept?.db\n",
                                            script, error))
        << error;
    ASSERT_EQ(1u, script.properties.size());
    EXPECT_EQ("Vantrell Zarn", script.properties[0].second);
    ASSERT_EQ(2u, script.files.size());
    EXPECT_EQ("bin\\", script.files[0].folder);
    EXPECT_EQ("[TempFolder]x\\", script.files[1].folder);
    ASSERT_EQ(1u, script.registry.size());
    EXPECT_EQ((std::vector<std::string>{"CheckAdministrator", "@copy-files", "@write-registry"}), script.install);
    EXPECT_EQ((std::vector<std::string>{"@remove-registry", "@remove-files"}), script.uninstall);
    EXPECT_EQ((std::vector<std::string>{"*.mdb", "kept?.db"}), script.keep);
    // [INSTALLDIR] becomes C:\Z\, giving C:\Z\bin. An unknown [NONE] becomes empty and an unclosed
    // "[x" stays as written, so "[NONE]bin [x" gives "bin [x".
    EXPECT_EQ("C:\\Z\\bin", ZarnSetup::FormatWithProperties("[INSTALLDIR]bin", {{"INSTALLDIR", "C:\\Z\\"}}));
    EXPECT_EQ("bin [x", ZarnSetup::FormatWithProperties("[NONE]bin [x", {}));
}

TEST(SetupScriptText, RefusesWhatIsNoScript)
{
    // Each text fails with the line it went wrong on, counted from 1 and including section
    // headers. The cases are: a step outside any section, an unknown section, a property without
    // "=", a quote in INSTALLDIR, and a source leaving the media folder by ".." or an absolute
    // path. They also cover a folder leaving INSTALLDIR, a malformed registry line, an uninstall
    // step under [install], and a keep line naming a folder.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"CheckAdministrator\n", "line 1: \"CheckAdministrator\" is outside any section"},
        {"[steps]\n", "line 1: unknown section [steps]"},
        {"[properties]\nNOVALUE\n", "line 2: a property is NAME=VALUE"},
        {"[properties]\nINSTALLDIR=C:\\a\"b\n", "line 2: INSTALLDIR cannot hold a double quote"},
        {"[files]\nbin = ../../etc/passwd\n", "line 2: a source is a path below the media folder"},
        {"[files]\nbin = /etc/passwd\n", "line 2: a source is a path below the media folder"},
        {"[files]\n..\\..\\ = setup/x\n", "line 2: a folder is a path below INSTALLDIR"},
        {"[registry]\nHKLM\\ = x\n", "line 2: a registry line is"},
        {"[install]\n@remove-files\n", "line 2: unknown step @remove-files in [install]"},
        {"[keep]\nbin\\*.mdb\n", "line 2: a keep line is a file name, no folder"},
    };
    for (const auto& c : cases) {
        ZarnSetup::SetupScript script;
        std::string error;
        EXPECT_FALSE(ZarnSetup::ParseSetupScript(c.text, script, error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

TEST(SetupScriptText, TheProjectsScriptsAreValid)
{
    for (const char* edition : {"access", "sqlserver", "db2", "server", "database-server"}) {
        // Each edition's .zss script in the source tree must parse and have steps for both install
        // and uninstall.
        const std::string text = ztest::ReadFile(std::string(ZARN_SOURCE_DIR) + "/setup/" + edition + ".zss");
        ZarnSetup::SetupScript script;
        std::string error;
        EXPECT_TRUE(ZarnSetup::ParseSetupScript(text, script, error)) << edition << ": " << error;
        EXPECT_FALSE(script.install.empty()) << edition;
        EXPECT_FALSE(script.uninstall.empty()) << edition;
    }
    // Every edition keeps the product database, whatever becomes of the installation.
    for (const char* edition : {"access", "sqlserver", "db2", "server", "database-server", "sdk"}) {
        // The sdk script is held here only to its keep list, which must be *.mdb alone.
        const std::string text = ztest::ReadFile(std::string(ZARN_SOURCE_DIR) + "/setup/" + edition + ".zss");
        ZarnSetup::SetupScript script;
        std::string error;
        ASSERT_TRUE(ZarnSetup::ParseSetupScript(text, script, error)) << edition << ": " << error;
        EXPECT_EQ(std::vector<std::string>{"*.mdb"}, script.keep) << edition;
    }
}

} // namespace

namespace {

// Folders as the installer keeps them, from every way of giving them.
TEST(SetupHostOptions, DirectoryPropertiesEndWithABackslashAndStayOnTheirDrive)
{
    // "C:\" and 262 characters make a folder of 265, which is refused as longer than Windows
    // allows.
    const std::string longName(262, 'x');
    const struct {
        const char* name;
        std::string given;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"INSTALLDIR", "C:\\ZarnNoSlashBin", "C:\\ZarnNoSlashBin\\"},
        {"INSTALLDIR", "C:\\Zarn\\", "C:\\Zarn\\"},
        {"INSTALLDIR", "C:\\..\\..\\..\\tmp\\x\\", "C:\\tmp\\x\\"},
        {"INSTALLDIR", "C:/a/./b/../c", "C:\\a\\c\\"},
        {"INSTALLDIR", "C:\\" + longName, nullptr},
        {"TempFolder", "D:\\Temp", "D:\\Temp\\"},
        {"SourceDir", "C:\\Media\\..", "C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ZarnSetup::Options o;
        std::string error;
        const bool parsed = ZarnSetup::ParseOptions({"--property", std::string(c.name) + "=" + c.given, "CheckAdministrator"},
                                                    o, error);
        if (!c.expected) {
            EXPECT_FALSE(parsed);
            EXPECT_NE(std::string::npos, error.find("longer than Windows allows")) << error;
            continue;
        }
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(c.expected, o.properties[0].second);
    }
    // ProductName is not a folder: kept as given.
    ZarnSetup::Options o;
    std::string error;
    ASSERT_TRUE(ZarnSetup::ParseOptions({"--property", "ProductName=A\\..", "CheckAdministrator"}, o, error));
    EXPECT_EQ("A\\..", o.properties[0].second);
}

} // namespace

namespace {

// An install cut short leaves programs it started running and things they
// made outside the machine's state (noted as commands that undo them). Its
// rollback ends the programs, then runs the notes, the last first; a note
// that fails stays, with the journal, for the next rollback. Once an action
// returns, the notes of its programs go.
class InstallUndo : public PrefixTest {
protected:
    // A journal written in a test leaves the variable naming its notes file set in this process;
    // it is cleared so the next test starts without it.
    void TearDown() override
    {
        ::unsetenv(ZMsi::kUndoVariable);
        PrefixTest::TearDown();
    }
    static HANDLE Start(const std::string& commandLine)
    {
        STARTUPINFO si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // The command line is copied because CreateProcess takes it as a writable buffer.
        std::string line = commandLine;
        EXPECT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                  &si, &pi));
        return pi.hProcess;
    }
    static std::string RollBack()
    {
        char* text = nullptr;
        size_t size = 0;
        // open_memstream gathers the rollback's output and error streams into one buffer. text and
        // size are final only once the stream is closed, so fclose comes before they are read, and
        // the buffer is then released with free.
        FILE* out = open_memstream(&text, &size);
        const bool whole = ZarnSetup::RollBack(out, out);
        std::fclose(out);
        std::string said(text, size);
        std::free(text);
        // "whole\n" is the tail of "not whole\n", so the tests check that the text starts with the
        // one they expect (find returns 0).
        return (whole ? "whole\n" : "not whole\n") + said;
    }
};

TEST_F(InstallUndo, ARollbackEndsTheInstallsProgramsAndRunsTheirUndoNotesLastFirst)
{
    std::string error;
    // The journal of an install under way; a rollback removes it only when every step worked.
    ASSERT_TRUE(ZarnSetup::WriteJournal(ZarnSetup::TakeMachineState({}), {}, error)) << error;
    const HANDLE running = Start("sleep 600");
    const std::string order = PrefixDir() + "/order";
    // Notes run last first: the second echo, then the first, then exit 3. That last failure makes
    // the rollback not whole and keeps the journal.
    ASSERT_TRUE(ZMsi::NoteUndo("sh -c \"exit 3\""));
    ASSERT_TRUE(ZMsi::NoteUndo("sh -c \"echo first >> " + order + "\""));
    ASSERT_TRUE(ZMsi::NoteUndo("sh -c \"echo second >> " + order + "\""));

    const std::string said = RollBack();
    EXPECT_EQ(0u, said.find("not whole\n")) << said;
    // WAIT_OBJECT_0 with a zero timeout means the sleeping program has already ended.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(running, 0)) << said;
    CloseHandle(running);
    EXPECT_NE(std::string::npos, said.find("rollback: ended sleep")) << said;
    EXPECT_EQ("second\nfirst\n", ztest::ReadFile(order));
    EXPECT_NE(std::string::npos, said.find("cannot undo with sh -c \"exit 3\"")) << said;
    EXPECT_TRUE(ZarnSetup::JournalExists());

    // The next rollback tries the note that failed, and only that one.
    const std::string again = RollBack();
    // The second rollback fails again on exit 3 alone. order still holds each line once, so the
    // echoes that worked were not run again.
    EXPECT_EQ(0u, again.find("not whole\n")) << again;
    EXPECT_EQ("second\nfirst\n", ztest::ReadFile(order));
    EXPECT_NE(std::string::npos, again.find("cannot undo with sh -c \"exit 3\"")) << again;
}

TEST_F(InstallUndo, TheNotesOfAnActionThatReturnedAreNotRun)
{
    std::string error;
    ASSERT_TRUE(ZarnSetup::WriteJournal(ZarnSetup::TakeMachineState({}), {}, error)) << error;
    const std::string order = PrefixDir() + "/order";
    ASSERT_TRUE(ZMsi::NoteUndo("sh -c \"echo undone >> " + order + "\""));
    // Once the action returns its note is dropped, so the rollback runs nothing, is whole, and
    // removes the journal.
    ZarnSetup::ActionReturned();
    const std::string said = RollBack();
    EXPECT_EQ(0u, said.find("whole\n")) << said;
    EXPECT_FALSE(std::filesystem::exists(order));
    EXPECT_FALSE(ZarnSetup::JournalExists());
}

// What an undo answers when it finds nothing left to undo is its note's to
// say; a note of the first format (a command line alone) was db2cmd's.
TEST_F(InstallUndo, AnUndoThatGivesItsNotesAlreadyUndoneAnswerCountsAsDone)
{
    const std::string gone = "sh -c \"echo 'GONE  nothing to drop'; exit 4\"";
    const std::string db2Gone = "sh -c \"echo 'SQL1013N  The database could not be found.'; exit 4\"";
    // A note line is the command, a tab, and the answer that counts as done when the command's
    // output shows it; an empty answer counts for nothing. A line with no tab is the first format,
    // where only db2cmd's SQL1013N counts. A note counted as done leaves the rollback whole and
    // the journal gone.
    const struct {
        const char* name;
        std::string line; // as in the notes file
        bool done;
    } cases[] = {
        {"its own answer", gone + "\tGONE", true},
        {"another answer", gone + "\tSQL1013N", false},
        {"no answer", db2Gone + "\t", false},
        {"the first format, DB2's answer", db2Gone, true},
        {"the first format, a failure", gone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        ASSERT_TRUE(ZarnSetup::WriteJournal(ZarnSetup::TakeMachineState({}), {}, error)) << error;
        ztest::WriteFile(std::getenv(ZMsi::kUndoVariable), c.line + "\n");
        const std::string said = RollBack();
        EXPECT_EQ(0u, said.find(c.done ? "whole\n" : "not whole\n")) << said;
        EXPECT_EQ(!c.done, ZarnSetup::JournalExists()) << said;
        // The notes file and the journal are cleared so each case starts from nothing.
        std::filesystem::remove(std::getenv(ZMsi::kUndoVariable));
        ZarnSetup::FinishJournal();
    }
    // A note is one line, its answer after a tab.
    std::string error;
    ASSERT_TRUE(ZarnSetup::WriteJournal(ZarnSetup::TakeMachineState({}), {}, error)) << error;
    // NoteUndo refuses a command holding a newline, setting errno to EINVAL, and an answer holding
    // a tab; neither call writes the notes file.
    EXPECT_FALSE(ZMsi::NoteUndo("sh -c \"exit 0\"\nrm -rf /"));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_FALSE(ZMsi::NoteUndo("sh -c \"exit 0\"", "a\tb"));
    EXPECT_FALSE(std::filesystem::exists(std::getenv(ZMsi::kUndoVariable)));
}

// The SQL-DMO stand-in builds a database as "<name>$new": an install killed
// before the rename leaves it, and the next run's rollback drops it with the
// login the creation kept in the user's keyring, never on disk. A creation
// that went through kept nothing: the rollback leaves its database.
TEST_F(InstallUndo, ARollbackDropsTheDatabaseAKilledCreationWasBuilding)
{
    ZARN_REQUIRE_PG(pg);
    const std::string prefix = ZarnPrefix::Root();
    // This first run lays out the prefix that the creation and the later run share.
    const ztest::ProgramResult laidOut = ztest::RunProgram({ZARNSETUP_PROGRAM, "--prefix", prefix, "CheckAdministrator"});
    ASSERT_EQ(0, laidOut.exitCode) << laidOut.out << laidOut.err;
    ASSERT_TRUE(OdbcEnvironment::SetInstance("(local)", pg->Host(), pg->Port()));
    // Lists the matching databases by name, comma-separated and sorted, with the trailing
    // whitespace psql prints removed; the list is empty when there are none.
    auto databases = [&] {
        std::string out;
        EXPECT_TRUE(pg->Psql("SELECT string_agg(datname, ',' ORDER BY datname) FROM pg_database WHERE datname "
                             "LIKE 'Stelmar%'",
                             "postgres", &out))
            << out;
        while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
            out.pop_back();
        return out;
    };
    const struct {
        const char* name;
        bool killed;
        bool droppedMeanwhile; // by hand, before the next run
        const char* left; // the databases the rollback leaves
        const char* says;
    } cases[] = {
        {"killed between the CREATE and the RENAME", true, false, "", "Dropped the database 'Stelmar$new'"},
        {"killed there, the database dropped since", true, true, "", "The database 'Stelmar$new' is gone already"},
        {"killed after the creation went through", false, false, "Stelmar", "No login is kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pg->Psql("DROP DATABASE IF EXISTS \"Stelmar\"; DROP DATABASE IF EXISTS \"Stelmar$new\""));
        std::string error;
        ASSERT_TRUE(ZarnSetup::WriteJournal(ZarnSetup::TakeMachineState({}), {}, error)) << error;
        const std::string notes = std::getenv(ZMsi::kUndoVariable);
        // The creation runs in a child so it can be killed mid-way. The child kills itself in both
        // cases and never exits normally, so the rollback is left to the next run.
        const pid_t pid = fork();
        if (pid == 0) {
            // The install's creation, killed on the spot or killed once it returned.
            void (*kill)() = [] { ::raise(SIGKILL); };
            // With the hook set, the child dies after the CREATE and before the rename, leaving
            // "<name>$new". With nullptr the creation completes and the child dies once it has
            // returned.
            SQLDMO::Test::SetBeforeRename(c.killed ? kill : nullptr);
            SQLDMO::SQLServerPtr server;
            SQLDMO::Database d;
            d.Name = "Stelmar";
            if (FAILED(CoInitialize(nullptr)) || FAILED(SQLDMO::CreateServer(server))
                || FAILED(server->Connect("(local)", "sa", ztest::PgCluster::kSaPassword))
                || FAILED(server->DatabasesAdd(d)))
                _exit(1);
            ::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        // A child that exits instead of dying by a signal took the _exit(1) path, meaning a step
        // of the creation failed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the creation failed";
        EXPECT_EQ(c.killed ? "Stelmar$new" : "Stelmar", databases());

        // The note names the login's key, not its password; the key waits in the keyring.
        const std::string noted = ztest::ReadFile(notes);
        EXPECT_EQ(std::string::npos, noted.find(ztest::PgCluster::kSaPassword)) << noted;
        // The note's command, the part before the tab, splits into seven arguments. argv[1] is
        // undo-create, argv[5] is the database being built, and argv[6] is the description of the
        // keyring key holding the login.
        const std::vector<std::string> argv = ZarnProcess::CommandLineArguments(noted.substr(0, noted.find('\t')));
        ASSERT_EQ(7u, argv.size()) << noted;
        EXPECT_EQ("undo-create", argv[1]);
        EXPECT_EQ("Stelmar$new", argv[5]);
        const std::string key = argv[6];
        auto kept = [&key] {
            // keyctl's search returns a key serial of 0 or more when the user keyring holds a
            // "user" key of that description, and -1 otherwise.
            return ::syscall(SYS_keyctl, KEYCTL_SEARCH, KEY_SPEC_USER_KEYRING, "user", key.c_str(), 0L) >= 0;
        };
        EXPECT_EQ(c.killed, kept());

        // The next run, as the user starts it, rolls the install back.
        if (c.droppedMeanwhile) {
            ASSERT_TRUE(pg->Psql("DROP DATABASE \"Stelmar$new\""));
        }
        ::unsetenv(ZMsi::kUndoVariable);
        // With the notes variable unset, this run finds the notes through the journal in the
        // prefix and rolls the install back before its action.
        const ztest::ProgramResult next = ztest::RunProgram({ZARNSETUP_PROGRAM, "--prefix", prefix, "CheckAdministrator"},
                                                            {"DISPLAY", "WAYLAND_DISPLAY"});
        EXPECT_EQ(0, next.exitCode) << next.out << next.err;
        EXPECT_NE(std::string::npos, next.out.find("rollback: undid with ")) << next.out;
        EXPECT_NE(std::string::npos, next.out.find(c.says)) << next.out;
        EXPECT_EQ(c.left, databases());
        // After the rollback the key is gone from the keyring, and the notes file and the journal
        // are gone too, in every case.
        EXPECT_FALSE(kept());
        EXPECT_FALSE(std::filesystem::exists(notes));
        EXPECT_FALSE(ZarnSetup::JournalExists());
    }
    ASSERT_TRUE(pg->Psql("DROP DATABASE IF EXISTS \"Stelmar\""));
}

// The files a script keeps stay through a rollback, SQLite's beside them
// too, unless the script copies one of their name; a journal of the first
// format, which named no kept files, keeps what its host kept: *.mdb.
TEST_F(InstallUndo, KeptFilesStayAndAFirstFormatJournalKeepsEveryMdbTheScriptDidNotCopy)
{
    const std::string folder = ZarnPrefix::Root() + "/drive_c/Zarn";
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        std::vector<std::string> patterns;
        bool firstFormat;
    } cases[] = {
        {"kept by the script", {"*.MDB"}, false},
        {"kept by nothing", {}, false},
        {"a first-format journal", {}, true},
    };
    for (const auto& c : cases) {
        // KeptFiles holds the keep patterns and the names the script copies. Template.mdb is
        // copied, so it goes in every case, even where *.mdb is kept.
        const ZarnSetup::KeptFiles kept{c.patterns, {"Template.mdb"}};
        std::string error;
        ASSERT_TRUE(ZarnSetup::WriteJournal(ZarnSetup::TakeMachineState(kept), kept, error)) << error;
        if (c.firstFormat) {
            // What the hosts before wrote: the same lines under the first header.
            const std::string journal = ZarnSetup::InstallFolder() + "/journal";
            std::string text = ztest::ReadFile(journal);
            // With no patterns the journal has no P lines, so swapping the header for version 1
            // gives the text a first-format host wrote.
            ASSERT_EQ(0u, text.find("zarnsetup-journal 2\n")) << text;
            ASSERT_EQ(std::string::npos, text.find("\nP ")) << text;
            text.replace(0, std::strlen("zarnsetup-journal 2"), "zarnsetup-journal 1");
            ztest::WriteFile(journal, text);
        }
        for (const char* name : {"Stelmar.mdb", "Stelmar.mdb-wal", "Template.mdb", "notes.txt"})
            ztest::WriteFile(folder + "/" + name, name);
        const std::string said = RollBack();
        EXPECT_EQ(0u, said.find("whole\n")) << c.name << said;
        // "*.MDB" matches Stelmar.mdb whatever the case, and the -wal file beside it stays with
        // it. With no pattern and a second-format journal, both go.
        const bool keeps = !c.patterns.empty() || c.firstFormat;
        EXPECT_EQ(keeps, std::filesystem::exists(folder + "/Stelmar.mdb")) << c.name;
        EXPECT_EQ(keeps, std::filesystem::exists(folder + "/Stelmar.mdb-wal")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder + "/Template.mdb")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder + "/notes.txt")) << c.name;
        EXPECT_FALSE(ZarnSetup::JournalExists()) << c.name;
        // The kept files are removed so the next case starts without them.
        std::filesystem::remove(folder + "/Stelmar.mdb");
        std::filesystem::remove(folder + "/Stelmar.mdb-wal");
    }
}

} // namespace
