#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FileApi.h"
#include "KernelObject.h"
#include "MswProcess.h"
#include "ProcessApi.h"
#include "TestPrefix.h"
#include "WinError.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;

namespace {

// The path of the test program that most tests run, under the build's binary folder.
std::string TestProg()
{
    return ztest::BinaryDir() + "/testtools/zarn_testprog";
}
// The folder that MswProcessNetTest points ZARN_TOOLS_DIR at; the net inside it writes each call
// to the log that NetLog() reads.
std::string FakeToolsDir()
{
    return ztest::BinaryDir() + "/testtools/tools";
}

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied into m_old before setenv because setenv may overwrite what getenv
    // returned. A variable that was unset leaves m_old empty, so the destructor unsets it rather
    // than setting an empty value.
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the caller's pointer is kept, so the name must outlive the object; every use here
    // passes a string literal.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Collects what the process itself writes to its standard output and error.
class CapturedOutput {
public:
    // The flush comes first so that text buffered earlier still goes to the real terminal. Then
    // copies of descriptors 1 and 2 are kept and both are pointed at the file, so output from this
    // process and from children that inherit them lands in the file.
    explicit CapturedOutput(const std::string& file)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        m_out = ::dup(1);
        m_err = ::dup(2);
        ::dup2(m_fd, 1);
        ::dup2(m_fd, 2);
    }
    ~CapturedOutput() { Restore(); }
    // Flushes again so buffered output reaches the file before the old descriptors return. Setting
    // m_fd to -1 makes a later call, such as the destructor's after an explicit Restore, do
    // nothing.
    void Restore()
    {
        if (m_fd < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_out, 1);
        ::dup2(m_err, 2);
        ::close(m_out);
        ::close(m_err);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1, m_out = -1, m_err = -1;
};

// Makes the target folder, replaces any earlier copy and gives the owner read, write and execute
// rights so the copy can be run.
void CopyExecutable(const std::string& from, const std::string& to)
{
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all);
}

class MswProcessTest : public PrefixTest {
protected:
    std::string Temp(const char* name) { return PrefixDir() + "/" + name; }
    // What the test program received after "args <file>", as it writes it.
    static std::string Received(const std::vector<std::string>& arguments)
    {
        // A count line, then one bracketed line per argument; for {"a", ""} the text is
        // "2\n[a]\n[]\n".
        std::string out = std::to_string(arguments.size()) + "\n";
        for (const std::string& a : arguments)
            out += "[" + a + "]\n";
        return out;
    }
};

TEST_F(MswProcessTest, ArgumentsArriveAsWindowsSplitsThem)
{
    struct Case {
        const char* tail; // after "<program> args <file> "
        std::vector<std::string> arguments;
    };
    // Each tail must reach the program as exactly the listed arguments under the Windows rules for
    // blanks, quotes and backslashes.
    const Case cases[] = {
        {"a b", {"a", "b"}},
        {" \t a   b  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\\\\b", {"a\\\\b"}}, // backslashes not before a quote are literal
        {"a\\\"b", {"a\"b"}}, // \" is a quote
        {"a\\\\\\\"b", {"a\\\"b"}}, // \\\" is a backslash and a quote
        {"\"a\\\\\" b", {"a\\", "b"}}, // \\" is a backslash, then the closing quote
        {"\"\" x", {"", "x"}}, // an empty quoted argument stays
        {"\"a\"\"b\"", {"a\"b"}}, // "" inside quotes is a quote
        {"\"open ended", {"open ended"}},
        {"a\"b c\"d", {"ab cd"}},
    };
    // Every case overwrites the same output file, so each case compares only its own result.
    const std::string out = Temp("args.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        const std::string line = TestProg() + " args " + out + " " + c.tail;
        // ASSERT ends the test at the first run that fails to start, since the file would then
        // still hold the previous case's text.
        ASSERT_EQ(MswProcess::Run(line.c_str(), true), 0u);
        EXPECT_EQ(ztest::ReadFile(out), Received(c.arguments));
    }
}

TEST_F(MswProcessTest, TheProgramNameTakesQuotesWithoutEscapes)
{
    // One copy sits in a plain folder and one in a folder with a blank, and both are reached
    // through their Windows paths.
    CopyExecutable(TestProg(), ZarnPrefix::ToNative("C:\\bin") + "/svc.exe");
    CopyExecutable(TestProg(), ZarnPrefix::ToNative("C:\\") + "/Program Files/Zarn/svc.exe");
    const std::string out = Temp("program.txt");
    // The program name ends at a closing quote or at the first blank outside quotes. In the last
    // form the quote opens at C:, closes after bin\, and svc.exe follows, so the name is
    // C:\bin\svc.exe.
    for (const char* program : {"\"C:\\Program Files\\Zarn\\svc.exe\"", "C:\\bin\\svc.exe", "  \t C:\\bin\\svc.exe",
                                "\"C:\\bin\\\"svc.exe" /* the backslash does not escape the quote */}) {
        SCOPED_TRACE(program);
        const std::string line = std::string(program) + " args " + out + " -i";
        ASSERT_EQ(MswProcess::Run(line.c_str(), true), 0u);
        // Whichever way the program was named, only -i follows the output file.
        EXPECT_EQ(ztest::ReadFile(out), Received({"-i"}));
    }
}

TEST_F(MswProcessTest, QuotedArgumentsArriveUnchanged)
{
    // Hard cases for quoting: an empty argument, a lone quote, a trailing backslash, and
    // backslashes just before a quote. Each must arrive unchanged after QuoteArgument and the
    // Windows split.
    const std::vector<std::string> arguments = {"plain", "", "a b", "a\"b", "a\\b", "end\\", "\"", "a b\\", "x \\\" y",
                                                "\\\\\""};
    const std::string out = Temp("quoted.txt");
    std::string line = TestProg() + " args " + out;
    for (const std::string& a : arguments)
        line += " " + MswProcess::QuoteArgument(a.c_str()).str();
    ASSERT_EQ(MswProcess::Run(line.c_str(), true), 0u);
    EXPECT_EQ(ztest::ReadFile(out), Received(arguments));
}

TEST_F(MswProcessTest, MissingProgramGivesFileNotFound)
{
    // A bare name, a Windows path, a POSIX path and a quoted name with a blank all give
    // ERROR_FILE_NOT_FOUND when the program is missing.
    for (const char* line : {"zarn-no-such-program-xyz arg", "C:\\nowhere\\missing.exe -i", "/nonexistent/prog",
                             "\"C:\\Program Files\\missing.exe\""}) {
        SCOPED_TRACE(line);
        // 77 marks an exit code that was never written; when nothing starts, the variable must
        // keep it.
        DWORD exitCode = 77;
        EXPECT_EQ(MswProcess::Run(line, true, nullptr, nullptr, FALSE, 0, &exitCode),
                  static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(exitCode, 77u);
    }
    // An empty or all-blank line names no program, which gives ERROR_INVALID_PARAMETER rather than
    // "not found".
    for (const char* blank : {"", " \t "})
        EXPECT_EQ(MswProcess::Run(blank, true), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "[" << blank << "]";
}

TEST_F(MswProcessTest, ExitCodeIsHandedBack)
{
    DWORD exitCode = 0;
    // Run's return only tells whether the program started; the program's own exit code comes back
    // through the last argument.
    ASSERT_EQ(MswProcess::Run((TestProg() + " exit 3").c_str(), true, nullptr, nullptr, FALSE, 0, &exitCode), 0u);
    EXPECT_EQ(exitCode, 3u);
    ASSERT_EQ(MswProcess::Run((TestProg() + " exit 0").c_str(), true, nullptr, nullptr, FALSE, 0, &exitCode), 0u);
    EXPECT_EQ(exitCode, 0u);
}

TEST_F(MswProcessTest, ArgumentsArriveSplitAndNeverThroughAShell)
{
    const std::string out = Temp("args.txt");
    const std::string marker = Temp("injected");
    // The line mixes shell syntax: a quoted command substitution, a semicolon in single quotes and
    // a glob star.
    const std::string line = TestProg() + " args " + out + " \"a b\" c\\\"d \"$(touch " + marker + ")\" ';' *";
    ASSERT_EQ(MswProcess::Run(line.c_str(), true), 0u);
    // Five arguments arrive. The $( ) text stays literal, the single quotes stay around the
    // semicolon because Windows splitting treats them as ordinary characters, and * is not
    // expanded.
    EXPECT_EQ(ztest::ReadFile(out), "5\n[a b]\n[c\"d]\n[$(touch " + marker + ")]\n[';']\n[*]\n");
    // The missing marker file shows that no shell ran the command substitution.
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(MswProcessTest, ExeSuffixIsCompletedOrDropped)
{
    // A program named svc.exe started as "svc", and one built without the
    // suffix started as "prog.exe".
    const std::string withSuffix = ZarnPrefix::ToNative("C:\\bin") + "/svc.exe";
    CopyExecutable(TestProg(), withSuffix);
    DWORD exitCode = 0;
    // C:\bin\svc finds svc.exe because the suffix is completed.
    ASSERT_EQ(MswProcess::Run("C:\\bin\\svc exit 5", true, nullptr, nullptr, FALSE, 0, &exitCode), 0u);
    EXPECT_EQ(exitCode, 5u);
    // A path and name written in upper case reach the same copy.
    ASSERT_EQ(MswProcess::Run("C:\\BIN\\SVC.EXE exit 6", true, nullptr, nullptr, FALSE, 0, &exitCode), 0u);
    EXPECT_EQ(exitCode, 6u);
    // The test program has no suffix on disk, so the .exe given here is dropped to find it.
    ASSERT_EQ(MswProcess::Run((TestProg() + ".exe exit 7").c_str(), true, nullptr, nullptr, FALSE, 0, &exitCode), 0u);
    EXPECT_EQ(exitCode, 7u);
}

TEST_F(MswProcessTest, SwitchRunnersGiveTheirCommandLine)
{
    const std::string log = Temp("switches.txt");
    // The test program adds each switch it receives as a line in this log.
    ScopedEnv env("ZARN_TESTPROG_LOG", log);
    CopyExecutable(TestProg(), ZarnPrefix::ToNative("C:\\bin") + "/svc.exe");
    CopyExecutable(TestProg(), ZarnPrefix::ToNative("C:\\") + "/Program Files/Zarn/svc.exe");

    CString line;
    // Each runner puts the command line it ran into line: the path, then its one switch.
    EXPECT_EQ(MswProcess::RunServiceSwitch("C:\\bin\\svc.exe", line), 0u);
    EXPECT_EQ(line, "C:\\bin\\svc.exe /service");
    EXPECT_EQ(MswProcess::RunInstallSwitch("C:\\bin\\svc.exe", line), 0u);
    EXPECT_EQ(line, "C:\\bin\\svc.exe -i");
    EXPECT_EQ(MswProcess::RunUninstallSwitch("C:\\bin\\svc.exe", line), 0u);
    EXPECT_EQ(line, "C:\\bin\\svc.exe -u");
    // A folder with a blank is quoted rather than read as the program C:\Program.
    EXPECT_EQ(MswProcess::RunUnregServerSwitch("C:\\Program Files\\Zarn\\svc.exe", line), 0u);
    EXPECT_EQ(line, "\"C:\\Program Files\\Zarn\\svc.exe\" /unregserver");
    // One log line per run, in order, shows that each switch reached the program.
    EXPECT_EQ(ztest::ReadFile(log), "/service\n-i\n-u\n/unregserver\n");

    EXPECT_EQ(MswProcess::RunInstallSwitch("C:\\bin\\gone.exe", line), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // line is filled in even when the program is missing.
    EXPECT_EQ(line, "C:\\bin\\gone.exe -i");
}

TEST_F(MswProcessTest, SwitchRunnersReportTheStartNotTheProgramsExitCode)
{
    // Callers show a non-zero result as a system error: an exit code 2 or 5
    // would read as "file not found" or "Access is denied".
    ScopedEnv log("ZARN_TESTPROG_LOG", Temp("switches.txt"));
    // Only the plain path is copied here; every runner below uses it.
    CopyExecutable(TestProg(), ZarnPrefix::ToNative("C:\\bin") + "/svc.exe");
    using Runner = DWORD (*)(const CString&, CString&, DWORD*);
    // All four runners share this signature, with the pointer for the exit code last.
    for (const char* code : {"2", "5"}) {
        // For this scope the test program exits with the given code when it runs a switch.
        ScopedEnv fail("ZARN_TESTPROG_SWITCH_EXIT", code);
        for (Runner run : {Runner(MswProcess::RunInstallSwitch), Runner(MswProcess::RunServiceSwitch),
                           Runner(MswProcess::RunUninstallSwitch), Runner(MswProcess::RunUnregServerSwitch)}) {
            CString line;
            DWORD exitCode = 0;
            // 0 comes back because the program started; its 2 or 5 is only passed through
            // exitCode.
            EXPECT_EQ(run("C:\\bin\\svc.exe", line, &exitCode), 0u) << line;
            EXPECT_EQ(exitCode, static_cast<DWORD>(std::stoul(code))) << line;
        }
    }
    CString line;
    DWORD exitCode = 77;
    EXPECT_EQ(MswProcess::RunServiceSwitch("C:\\bin\\gone.exe", line, &exitCode),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(exitCode, 77u) << "nothing ran, so there is no exit code";
}

TEST_F(MswProcessTest, NoWindowMeansNoTerminalOutput)
{
    const std::string captured = Temp("captured.txt");
    {
        CapturedOutput capture(captured);
        // With CREATE_NO_WINDOW the child writes nothing to the captured descriptors, so the file
        // stays empty.
        MswProcess::Run((TestProg() + " print").c_str(), true, nullptr, nullptr, FALSE, CREATE_NO_WINDOW);
    }
    EXPECT_EQ(ztest::ReadFile(captured), "");
    {
        CapturedOutput capture(captured);
        // With flags of 0 the child writes to the captured descriptors, so both of its lines show
        // up.
        MswProcess::Run((TestProg() + " print").c_str(), true, nullptr, nullptr, FALSE, 0);
    }
    const std::string shown = ztest::ReadFile(captured);
    EXPECT_NE(shown.find("to stdout\n"), std::string::npos);
    EXPECT_NE(shown.find("to stderr\n"), std::string::npos);
}

TEST_F(MswProcessTest, HandlesAreInheritedOnlyWhenAsked)
{
    // Anything at 3 or above is beyond stdin, stdout and stderr, so this descriptor can reach a
    // child only by inheritance.
    const int fd = ::open("/dev/null", O_RDONLY); // no close-on-exec
    ASSERT_GE(fd, 3);
    const std::string out = Temp("fds.txt");
    const std::string line = TestProg() + " fds " + out;
    ASSERT_EQ(MswProcess::Run(line.c_str(), true, nullptr, nullptr, FALSE, 0), 0u);
    // With FALSE the fds subcommand finds none of our extra descriptors, so its file is empty.
    EXPECT_EQ(ztest::ReadFile(out), "");
    ASSERT_EQ(MswProcess::Run(line.c_str(), true, nullptr, nullptr, TRUE, 0), 0u);
    // With TRUE the open descriptor is listed as its number followed by a blank.
    EXPECT_NE(ztest::ReadFile(out).find(std::to_string(fd) + " "), std::string::npos);
    ::close(fd);
}

TEST_F(MswProcessTest, WithoutWaitReturnsAtOnce)
{
    const std::string file = Temp("later");
    // The child creates the file only after a delay, so just after a run without waiting the file
    // cannot exist yet.
    ASSERT_EQ(MswProcess::Run((TestProg() + " touch-later 400 " + file).c_str(), false), 0u);
    EXPECT_FALSE(fs::exists(file));
    // Checks every 20 ms for up to ten seconds, so that the child, left on its own, is seen to
    // finish.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(MswProcessTest, RunHiddenWaitsInItsFolderAndGivesTheExitCode)
{
    const std::string work = Temp("work");
    fs::create_directories(work);
    // RunHidden takes the folder as a Windows path, so the native work folder is converted first.
    const CString folder = ZarnPrefix::ToWindows(work).c_str();
    struct Case {
        std::string line;
        CString folder;
        DWORD started;
        DWORD exitCode; // 77: none handed back
        const char* madeInWork;
    } cases[] = {
        {TestProg() + " exit 4", CString(), ERROR_SUCCESS, 4, nullptr},
        {TestProg() + " exit 0", folder, ERROR_SUCCESS, 0, nullptr},
        // A relative name is the child's current folder's; it is made before the run returns.
        {TestProg() + " touch-later 50 made-here", folder, ERROR_SUCCESS, 0, "made-here"},
        {"C:\\bin\\gone.exe exit 3", folder, ERROR_FILE_NOT_FOUND, 77, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DWORD exitCode = 77;
        // Like Run, RunHidden returns the start result and hands the exit code back separately.
        EXPECT_EQ(MswProcess::RunHidden(c.line.c_str(), c.folder, &exitCode), c.started);
        EXPECT_EQ(exitCode, c.exitCode);
        // Finding the relative file in the work folder shows the child ran there and had finished
        // before RunHidden returned.
        if (c.madeInWork) {
            EXPECT_TRUE(fs::exists(work + "/" + c.madeInWork));
        }
    }

    // Hidden: no terminal output, none of our descriptors.
    const std::string captured = Temp("captured.txt");
    {
        CapturedOutput capture(captured);
        // Run only with a line, so RunHidden's defaults hold: no folder and no exit code.
        ASSERT_EQ(MswProcess::RunHidden((TestProg() + " print").c_str()), 0u);
    }
    EXPECT_EQ(ztest::ReadFile(captured), "");
    const int fd = ::open("/dev/null", O_RDONLY); // no close-on-exec
    ASSERT_GE(fd, 3);
    // The open descriptor fd must not reach a hidden child either.
    ASSERT_EQ(MswProcess::RunHidden((TestProg() + " fds " + Temp("fds.txt")).c_str()), 0u);
    EXPECT_EQ(ztest::ReadFile(Temp("fds.txt")), "");
    ::close(fd);
}

// Reads until ReadFile fails or gives zero bytes, which happens once every write end of the pipe
// is closed.
std::string ReadToEnd(HANDLE pipe)
{
    std::string text;
    char buffer[256];
    DWORD read = 0;
    // The loop ends on a failed read or an empty one, so a read that returns nothing also stops
    // it.
    while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    return text;
}

TEST_F(MswProcessTest, StartRedirectedGivesBothOutputsOnOnePipe)
{
    HANDLE readEnd = nullptr, process = nullptr;
    bool pipeMade = false;
    // pipeMade reports whether the pipe was made, apart from whether the child started.
    ASSERT_EQ(MswProcess::StartRedirected((TestProg() + " print").c_str(), readEnd, process, &pipeMade), 0u);
    EXPECT_TRUE(pipeMade);
    // The pipe ends with the child: no write end of ours is left open.
    const std::string text = ReadToEnd(readEnd);
    EXPECT_NE(text.find("to stdout\n"), std::string::npos) << text;
    EXPECT_NE(text.find("to stderr\n"), std::string::npos) << text;
    EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    DWORD code = 77;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 0u);
    // After a successful start the caller owns both handles and must close them.
    CloseHandle(readEnd);
    CloseHandle(process);

    // A child that cannot start: the pipe was made, nothing is left open.
    EXPECT_EQ(MswProcess::StartRedirected("C:\\bin\\gone.exe", readEnd, process, &pipeMade),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // After a failed start both handles come back null, so the caller has nothing to close.
    EXPECT_TRUE(pipeMade);
    EXPECT_EQ(readEnd, nullptr);
    EXPECT_EQ(process, nullptr);
}

// Net tests put a host program named net first on PATH and point ZARN_TOOLS_DIR at the tools
// folder, so only the tools folder's net may answer.
class MswProcessNetTest : public MswProcessTest {
protected:
    void SetUp() override
    {
        MswProcessTest::SetUp();
        // A host program called net, first on the path: it must never run.
        const std::string hostBin = Temp("hostbin");
        fs::create_directories(hostBin);
        ztest::WriteFile(hostBin + "/net", "#!/bin/sh\ntouch " + Temp("host-net-ran") + "\n");
        fs::permissions(hostBin + "/net", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Falls back to /usr/bin:/bin when PATH is unset, so the host folder is still the first
        // entry searched.
        m_path.emplace("PATH", hostBin + ":" + (path ? path : "/usr/bin:/bin"));
        m_tools.emplace("ZARN_TOOLS_DIR", FakeToolsDir());
        m_log.emplace("ZARN_FAKE_NET_LOG", Temp("net.log"));
    }
    void TearDown() override
    {
        EXPECT_FALSE(fs::exists(Temp("host-net-ran"))) << "the host's net was run";
        // The variables are put back in the reverse order of setting, and before the base TearDown
        // runs.
        m_log.reset();
        m_tools.reset();
        m_path.reset();
        MswProcessTest::TearDown();
    }
    std::string NetLog() { return ztest::ReadFile(Temp("net.log")); }

    // Held in optionals so SetUp can set them after the base SetUp, and TearDown can put them back
    // before the base TearDown.
    std::optional<ScopedEnv> m_path, m_tools, m_log;
};

TEST_F(MswProcessNetTest, NetStartAndStopRunTheProjectTool)
{
    EXPECT_EQ(MswProcess::NetStart("Kestrin"), 0u);
    EXPECT_EQ(MswProcess::NetStart("running"), 0u); // already running is a success
    EXPECT_EQ(MswProcess::NetStop("Zarn Relayon"), 0u);
    // net ran: its own exit code is not a system error code.
    EXPECT_EQ(MswProcess::NetStart("broken"), 0u);
    EXPECT_EQ(MswProcess::NetStop("broken"), 0u);
    // One line per call, in call order, each holding the bracketed subcommand and service name.
    EXPECT_EQ(NetLog(),
              "[start] [Kestrin]\n[start] [running]\n[stop] [Zarn Relayon]\n[start] [broken]\n[stop] [broken]\n");
}

TEST_F(MswProcessNetTest, ToolNamesNeverFallBackToTheHost)
{
    DWORD exitCode = 9;
    // NET.EXE, in upper case and with the suffix, still finds the net in the tools folder.
    EXPECT_EQ(MswProcess::Run("NET.EXE start x", true, nullptr, nullptr, FALSE, 0, &exitCode), 0u);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(NetLog(), "[start] [x]\n");

    // With no tool in the tools folder, net is missing, whatever the path holds.
    const std::string empty = Temp("notools");
    fs::create_directories(empty);
    // This inner ScopedEnv replaces the folder for the rest of the test and puts the fixture's
    // value back before the fixture restores its own.
    ScopedEnv tools("ZARN_TOOLS_DIR", empty);
    EXPECT_EQ(MswProcess::NetStart("Kestrin"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(MswProcess::Run("netsh advfirewall show", true), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // ToolsFolder returns the variable's current value, here the empty folder set just above.
    EXPECT_EQ(ZarnProcess::ToolsFolder(), empty);
}

} // namespace
