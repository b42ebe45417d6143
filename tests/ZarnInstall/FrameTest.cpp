// The library frame: start-up, message-box styles, the installed-executable runners.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "InstalledRunners.h"
#include "InstallerUi.h"
#include "MsiHost.h"
#include "Resource.h"
#include "SessionUiPort.h"
#include "TestPrefix.h"
#include "WinSock2.h"
#include "WinsockTestSeam.h"
#include "ZarnPrefix.h"
#include "ZarnInstallApp.h"
#include "ZarnInstallExports.h"

namespace {

using FrameTest = PrefixTest;

TEST_F(FrameTest, StartUpSucceedsAndTitlesLibraryBoxesWithTheModuleName)
{
    ASSERT_TRUE(EnsureZarnInstallStarted());
    // A second call does not start the library again and gives the same answer.
    EXPECT_TRUE(EnsureZarnInstallStarted()); // once only, same answer
    EXPECT_EQ(CString("ZarnInstall"), AfxGetAppName()) << "library boxes take their caption from it";
    EXPECT_TRUE(theApp.m_strUserName.IsEmpty());
    EXPECT_TRUE(theApp.m_strPassword.IsEmpty());
    EXPECT_TRUE(theApp.m_strInstance.IsEmpty());
    // The box takes its text from the resource id, its caption from the application name and its
    // type MB_OK.
    ShowLibraryBox(IDP_SOCKETS_INIT_FAILED);
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_EQ("ZarnInstall", Ui().Records()[0].caption);
    EXPECT_EQ("Windows sockets initialization failed.", Ui().Records()[0].text);
    EXPECT_EQ(MB_OK, Ui().Records()[0].type);
}

TEST_F(FrameTest, SocketsThatCannotStartVersion11FailTheStartUp)
{
    const int before = WsaStartupCount();
    // Forcing the granted sockets version to 2.2 makes the version check refuse. The seam is reset
    // right after the call so later code gets the normal version.
    WsaSetGrantedVersionForTest(MAKEWORD(2, 2));
    const BOOL started = theApp.InitInstance();
    WsaSetGrantedVersionForTest(0);
    EXPECT_FALSE(started);
    // The startup count returning to its earlier value shows the refused start was cleaned up.
    EXPECT_EQ(before, WsaStartupCount()) << "a refused version must be cleaned up";
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_EQ("ZarnInstall", Ui().Records()[0].caption);
    EXPECT_EQ("Windows sockets initialization failed.", Ui().Records()[0].text);
    EXPECT_EQ(MB_OK, Ui().Records()[0].type);
}

// Throws on the first box, as a port may; records the rest.
class ThrowingOnceUiPort : public IUiPort {
public:
    int ShowMessage(const UiMessage& message) override
    {
        if (m_thrown++ == 0)
            throw std::runtime_error("no one to answer");
        texts.push_back(message.text.str());
        return IDOK;
    }
    int RunDialog(CUiDialog&) override { return IDCANCEL; }
    std::vector<std::string> texts;

private:
    int m_thrown = 0;
};

TEST_F(FrameTest, AStartUpThatThrowsFailsTheActionInsteadOfLeavingTheLibrary)
{
    // A process of its own: the start-up runs once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process starts with a fresh, not yet started library. Exit code 0 means two
    // things: the action returned false, and the one recorded box carries the exception's message
    // after the action's name.
    EXPECT_EXIT(
        {
            auto port = std::make_shared<ThrowingOnceUiPort>();
            UiPort::Install(port);
            // The failed sockets start-up shows its box, which throws.
            WsaSetGrantedVersionForTest(MAKEWORD(2, 2));
            const bool result = ZarnUserGroupsAdd();
            const bool reported = port->texts.size() == 1
                && port->texts[0] == "ZarnUserGroupsAdd failed with an unexpected error:\nno one to answer";
            std::exit(!result && reported ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FrameTest, FourMessageBoxStyles)
{
    ASSERT_TRUE(EnsureZarnInstallStarted());
    // The queued IDNO is what the first, question box returns.
    Ui().QueueAnswer(IDNO);
    EXPECT_EQ(IDNO, ShowInstallerBox("question", "Database Selection", MB_YESNO | MB_ICONQUESTION));
    ShowWarningBox("warning");
    ShowServiceErrorBox("service");
    ShowLibraryBox("library", MB_OKCANCEL);
    const auto r = Ui().Records();
    ASSERT_EQ(4u, r.size());
    // Each style has its own caption and type; the library box keeps the caller's MB_OKCANCEL.
    EXPECT_EQ("Database Selection", r[0].caption);
    EXPECT_EQ(0x52024u, r[0].type);
    EXPECT_EQ("Zarn Install", r[1].caption);
    EXPECT_EQ(0x53030u, r[1].type);
    EXPECT_EQ("ZarnInstall.DLL", r[2].caption);
    EXPECT_EQ(0x1010u, r[2].type);
    EXPECT_EQ("ZarnInstall", r[3].caption);
    EXPECT_EQ(MB_OKCANCEL, r[3].type);
}

TEST_F(FrameTest, SessionPortPassesBoxesToTheHostsPort)
{
    auto host = std::make_shared<CScriptedUiPort>();
    host->QueueAnswer(IDRETRY);
    CSessionUiPort port;
    UiMessage m;
    m.text = "retry?";
    m.caption = "Zarn Install";
    m.type = MB_RETRYCANCEL;
    ZMsi::SetUiPort(host);
    // While the host port is set, the session port passes the box on and returns the host's queued
    // answer.
    EXPECT_EQ(IDRETRY, port.ShowMessage(m));
    ZMsi::SetUiPort(nullptr);
    // With no host port, IDRETRY still comes back and the host records only the first box.
    EXPECT_EQ(IDRETRY, port.ShowMessage(m)); // unattended: the default button
    EXPECT_EQ(1u, host->Records().size());
}

// Each test gets a fresh installer session, opened in SetUp and closed in TearDown.
class RunnerTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        h = ZMsi::OpenSession();
    }
    void TearDown() override
    {
        ZMsi::CloseSession(h);
        PrefixTest::TearDown();
    }
    MSIHANDLE h = 0;
};

using Runner = DWORD (*)(MSIHANDLE, LPCSTR, LPCSTR, LPCSTR, CString&);

TEST_F(RunnerTest, CommandLinesQuoteThePathAndAppendTheSwitch)
{
    // The programs do not exist: nothing starts, and the result says so.
    const struct {
        Runner run;
        const char* expected;
    } cases[] = {
        {RunInstalledUninstallSwitch, "\"C:\\Zarn\\Bin\\svc.exe\" -u"},
        {RunInstalledInstallSwitch, "\"C:\\Zarn\\Bin\\svc.exe\" -i"},
        {RunInstalledUnregServerSwitch, "\"C:\\Zarn\\Bin\\svc.exe\" /unregserver"},
        {RunInstalledServiceSwitch, "\"C:\\Zarn\\Bin\\svc.exe\" /service"},
    };
    // The property's folder, the subfolder and the program are joined and quoted, then the switch
    // follows after a space: "C:\\Zarn\\" + "Bin\\" + "svc.exe".
    ASSERT_EQ(0u, MsiSetPropertyA(h, "INSTALLDIR", "C:\\Zarn\\"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        CString commandLine;
        // The programs do not exist, so each call returns non-zero yet still fills in the command
        // line.
        EXPECT_NE(0u, c.run(h, "INSTALLDIR", "Bin\\", "svc.exe", commandLine));
        EXPECT_EQ(c.expected, commandLine);
    }
}

TEST_F(RunnerTest, RunsTheInstalledProgramWithItsSwitch)
{
    const std::string bin = PrefixDir() + "/Zarn Base/Bin";
    ASSERT_EQ(0, ::mkdir((PrefixDir() + "/Zarn Base").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(bin.c_str(), 0755));
    const std::string args = PrefixDir() + "/args.txt";
    ztest::WriteFile(bin + "/svc.exe", "#!/bin/sh\necho \"$@\" > '" + args + "'\n");
    ASSERT_EQ(0, ::chmod((bin + "/svc.exe").c_str(), 0755));
    const std::string folder = ZarnPrefix::ToWindows(PrefixDir() + "/Zarn Base") + "\\";
    ASSERT_EQ(0u, MsiSetPropertyA(h, "INSTALLDIR", folder.c_str()));
    CString commandLine;
    EXPECT_EQ(0u, RunInstalledServiceSwitch(h, "INSTALLDIR", "Bin\\", "svc.exe", commandLine));
    EXPECT_EQ(("\"" + folder + "Bin\\svc.exe\" /service").c_str(), commandLine);
    // The file holds exactly "/service", so the switch reaches the program as its only argument.
    EXPECT_EQ("/service\n", ztest::ReadFile(args));
}

TEST_F(RunnerTest, AStartedProgramIsASuccessWhateverItsExitCode)
{
    // The callers show a non-zero result as a system error text.
    const std::string bin = PrefixDir() + "/Zarn/Bin";
    ASSERT_EQ(0, ::mkdir((PrefixDir() + "/Zarn").c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(bin.c_str(), 0755));
    const std::string folder = ZarnPrefix::ToWindows(PrefixDir() + "/Zarn") + "\\";
    ASSERT_EQ(0u, MsiSetPropertyA(h, "INSTALLDIR", folder.c_str()));
    for (const char* code : {"2", "5"}) {
        ztest::WriteFile(bin + "/svc.exe", std::string("#!/bin/sh\nexit ") + code + "\n");
        ASSERT_EQ(0, ::chmod((bin + "/svc.exe").c_str(), 0755));
        // Whatever the script's exit code, 2 or 5, every runner returns 0 once the program has
        // started.
        for (Runner run : {RunInstalledInstallSwitch, RunInstalledServiceSwitch, RunInstalledUninstallSwitch,
                           RunInstalledUnregServerSwitch}) {
            CString commandLine;
            EXPECT_EQ(0u, run(h, "INSTALLDIR", "Bin\\", "svc.exe", commandLine)) << commandLine << " exit " << code;
        }
    }
}

TEST_F(RunnerTest, NoSeparatorIsAddedAfterTheFolder)
{
    ASSERT_EQ(0u, MsiSetPropertyA(h, "INSTALLDIR", "C:\\Zarn"));
    CString commandLine;
    RunInstalledServiceSwitch(h, "INSTALLDIR", "Bin\\", "svc.exe", commandLine);
    // The folder is used exactly as stored: "C:\\Zarn" + "Bin\\" gives "C:\\ZarnBin\\".
    EXPECT_EQ("\"C:\\ZarnBin\\svc.exe\" /service", commandLine);
}

TEST_F(RunnerTest, AnUnreadablePropertyRunsNothing)
{
    // A 260-character folder is too long to read, so the call returns ERROR_MORE_DATA and leaves
    // the command line unchanged.
    ASSERT_EQ(0u, MsiSetPropertyA(h, "INSTALLDIR", std::string(260, 'C').c_str()));
    CString commandLine = "untouched";
    SetLastError(0);
    EXPECT_EQ(DWORD(ERROR_MORE_DATA), RunInstalledServiceSwitch(h, "INSTALLDIR", "Bin\\", "svc.exe", commandLine));
    EXPECT_EQ("untouched", commandLine);
    // A handle that is not an open session gives ERROR_INVALID_HANDLE, again without touching the
    // command line.
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE),
              RunInstalledInstallSwitch(h + 1000, "INSTALLDIR", "Bin\\", "svc.exe", commandLine));
    EXPECT_EQ("untouched", commandLine);
}

} // namespace
