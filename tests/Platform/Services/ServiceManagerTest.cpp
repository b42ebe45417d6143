// The service manager of the emulated machine, through its Win32 calls: the
// entries, the run states, one start at a time, start-pending, and prefixes
// that are machines of their own.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RegKey.h"
#include "ServicesTestSeam.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "TlHelp32.h"
#include "WinError.h"
#include "WinReg.h"
#include "WinSvc.h"
#include "ZarnPrefix.h"

// environ is passed to posix_spawn, so each starter inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

class ServiceManagerTest : public PrefixTest {
protected:
    // Each test gets a copy of the test service program at C:\TestService.exe in its prefix, and a
    // stop timeout of 5000 ms.
    void SetUp() override
    {
        PrefixTest::SetUp();
        fs::copy_file(ZARN_TEST_SERVICE, ZarnPrefix::Root() + "/drive_c/TestService.exe");
        ZarnSetServiceStopTimeout(5000);
    }
    void TearDown() override
    {
        // Stops every service the test installed, ignoring errors for those not running, then
        // kills and reaps any starter processes still recorded.
        for (const std::string& name : m_installed)
            Control(name);
        for (pid_t pid : m_children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        PrefixTest::TearDown();
    }

    // Installs a service; 0 or the error.
    DWORD Install(const std::string& name, const std::string& image)
    {
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
        SC_HANDLE service = CreateService(manager, name.c_str(), ("Display " + name).c_str(), SERVICE_ALL_ACCESS,
                                          SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                          image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        // GetLastError is read before CloseServiceHandle has a chance to change it.
        const DWORD error = service ? 0 : GetLastError();
        if (service) {
            CloseServiceHandle(service);
            // Only a created service is recorded, so TearDown stops only those.
            m_installed.push_back(name);
        }
        CloseServiceHandle(manager);
        return error;
    }
    // Starts (start) or stops a service; 0 or the error.
    static DWORD Control(const std::string& name, bool start = false)
    {
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = OpenService(manager, name.c_str(), SERVICE_START | SERVICE_STOP);
        DWORD error = service ? 0 : GetLastError();
        if (service) {
            SERVICE_STATUS status;
            const BOOL ok = start ? StartService(service, 0, nullptr) : ControlService(service, SERVICE_CONTROL_STOP, &status);
            error = ok ? 0 : GetLastError();
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager);
        return error;
    }
    static DWORD State(const std::string& name)
    {
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = OpenService(manager, name.c_str(), SERVICE_QUERY_STATUS);
        SERVICE_STATUS status{};
        // 0 stands for a service that cannot be opened or queried, apart from every SERVICE_*
        // state.
        const DWORD state = service && QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return state;
    }
    // This prefix's processes of an executable.
    static int Processes(const char* exe)
    {
        // Counts processes by executable name. The tests rely on it counting only this prefix's
        // processes: after switching to another prefix it must see 0.
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        int n = 0;
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
            n += std::string(entry.szExeFile) == exe;
        CloseHandle(snapshot);
        return n;
    }
    static bool Listed(const std::string& name)
    {
        // Reads up to 64 entries; the tests expect a service here exactly when its state is
        // SERVICE_RUNNING.
        std::vector<ZarnServiceInfo> running(64);
        const DWORD n = ZarnEnumServices(true, running.data(), static_cast<DWORD>(running.size()));
        for (DWORD i = 0; i < n; ++i)
            if (name == running[i].name)
                return true;
        return false;
    }
    static void WaitFor(const std::function<bool()>& done)
    {
        // Polls every 10 ms, at most 1000 times (about ten seconds), and returns silently on
        // timeout; callers check the state afterwards.
        for (int i = 0; i < 1000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A starter process of the fixture: "start NAME".
    pid_t SpawnStarter(const std::string& name)
    {
        // Copies into std::string give argv the writable char buffers that posix_spawn takes.
        std::string program = ZARN_TEST_SERVICE, verb = "start", service = name;
        char* argv[] = {program.data(), verb.data(), service.data(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(0, posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ));
        // Recorded so TearDown kills and reaps the starter if the test does not.
        m_children.push_back(pid);
        return pid;
    }
    static int ExitCode(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // -1 marks a child that did not exit normally, such as one killed by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> m_installed;
    std::vector<pid_t> m_children;
};

TEST_F(ServiceManagerTest, EntriesAreKeptWhereWindowsKeepsThemAndNamesIgnoreCase)
{
    ASSERT_EQ(0u, Install("TestService", "\"C:\\TestService.exe\" 0"));
    CRegKeyHandle key;
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\TestService", KEY_READ));
    DWORD type = 0, size = 0;
    // A null buffer asks only for the type and size; ImagePath must be stored as REG_EXPAND_SZ.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(key.Get(), "ImagePath", nullptr, &type, nullptr, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
    for (const char* value : {"DisplayName", "Type", "Start", "ErrorControl", "ObjectName"})
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(key.Get(), value, nullptr, &type, nullptr, &size)) << value;

    // The same name in other letter case counts as the same service.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_EXISTS), Install("TESTSERVICE", "C:\\TestService.exe"));
    // The refused names are an empty one, one with a backslash, one with a slash, and one 257
    // characters long.
    for (const std::string& bad : {std::string(), std::string("a\\b"), std::string("a/b"), std::string(257, 'x')})
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), Install(bad, "C:\\TestService.exe")) << bad;
    // A remote machine name gives no manager.
    EXPECT_EQ(nullptr, OpenSCManager("OTHERPC", nullptr, SC_MANAGER_CONNECT));

    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenService(manager, "testservice", DELETE_ACCESS);
    ASSERT_TRUE(service);
    EXPECT_TRUE(DeleteService(service));
    // A second delete on the same handle fails as already marked; once that handle is closed, the
    // service is gone.
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE), GetLastError());
    CloseServiceHandle(service);
    EXPECT_EQ(nullptr, OpenService(manager, "TestService", SERVICE_QUERY_STATUS));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST), GetLastError());
    CloseServiceHandle(manager);
}

TEST_F(ServiceManagerTest, AStartEndsInTheStateItsProgramReaches)
{
    const struct {
        const char* image;
        DWORD startError;
        DWORD state;
    } cases[] = {
        {"\"C:\\TestService.exe\" 0", 0, SERVICE_RUNNING},
        {"C:\\TestService 0", 0, SERVICE_RUNNING}, // ".exe" completed as Windows does
        {"\"C:\\TestService.exe\" fail", ERROR_PROCESS_ABORTED, SERVICE_STOPPED},
        {"\"C:\\Missing.exe\"", ERROR_FILE_NOT_FOUND, SERVICE_STOPPED},
    };
    int n = 0;
    // Each case gets its own name, Service0 upward, so entries from earlier cases never clash.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string name = "Service" + std::to_string(n++);
        ASSERT_EQ(0u, Install(name, c.image));
        EXPECT_EQ(SERVICE_STOPPED, State(name));
        // The start call itself returns the error that matches the program's outcome.
        EXPECT_EQ(c.startError, Control(name, true));
        EXPECT_EQ(c.state, State(name));
        EXPECT_EQ(c.state == SERVICE_RUNNING, Listed(name));
        if (c.state != SERVICE_RUNNING) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE), Control(name));
            continue;
        }
        // Exactly one process runs the service, and a second start is refused without starting
        // another.
        EXPECT_EQ(1, Processes("TestService.exe"));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING), Control(name, true));
        EXPECT_EQ(1, Processes("TestService.exe"));
        EXPECT_EQ(0u, Control(name));
        EXPECT_EQ(SERVICE_STOPPED, State(name));
        EXPECT_EQ(0, Processes("TestService.exe"));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE), Control(name));
    }
}

TEST_F(ServiceManagerTest, AServiceThatIgnoresItsStopIsEndedAfterTheTimeout)
{
    // The timeout drops to 300 ms. The stubborn program ignores the stop, so the stop call must
    // take at least that long and then end the process.
    ZarnSetServiceStopTimeout(300);
    ASSERT_EQ(0u, Install("Stubborn", "\"C:\\TestService.exe\" stubborn"));
    ASSERT_EQ(0u, Control("Stubborn", true));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0u, Control("Stubborn"));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
    EXPECT_EQ(0, Processes("TestService.exe"));
    EXPECT_EQ(SERVICE_STOPPED, State("Stubborn"));
}

TEST_F(ServiceManagerTest, StartersAtOnceStartTheServiceOnce)
{
    ASSERT_EQ(0u, Install("Slow", "\"C:\\TestService.exe\" 200"));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<pid_t> starters;
        // Four starter processes race to start one service. Exit code 0 is counted as the single
        // real start, and 1 as finding it already running.
        for (int i = 0; i < 4; ++i)
            starters.push_back(SpawnStarter("Slow"));
        int started = 0, already = 0;
        for (pid_t pid : starters) {
            const int code = ExitCode(pid);
            started += code == 0;
            already += code == 1;
        }
        // ExitCode has already reaped these starters, so TearDown must not kill their pids again.
        m_children.clear();
        EXPECT_EQ(1, started);
        EXPECT_EQ(3, already);
        EXPECT_EQ(1, Processes("TestService.exe"));
        EXPECT_EQ(0u, Control("Slow"));
        EXPECT_EQ(0, Processes("TestService.exe")) << "the stop reaches the one process started";
    }
}

TEST_F(ServiceManagerTest, AStartIsPendingUntilReadyAndUndoneWhenItsStarterDies)
{
    ASSERT_EQ(0u, Install("Slow", "\"C:\\TestService.exe\" 4000")); // pending long enough under load
    // The killed-starter pass runs first; the service must be stopped afterwards so the second
    // pass can start it again.
    for (bool killStarter : {true, false}) {
        SCOPED_TRACE(killStarter ? "starter killed" : "starter waits");
        const pid_t starter = SpawnStarter("Slow");
        // The starter records the start once the service's process exists.
        WaitFor([] { return State("Slow") == SERVICE_START_PENDING; });
        EXPECT_EQ(SERVICE_START_PENDING, State("Slow"));
        EXPECT_EQ(1, Processes("TestService.exe"));
        // A service still pending is not listed.
        EXPECT_FALSE(Listed("Slow"));
        if (killStarter) {
            kill(starter, SIGKILL);
            waitpid(starter, nullptr, 0);
            // The state reads stopped as soon as the starter is gone, and the service's process
            // ends shortly after.
            EXPECT_EQ(SERVICE_STOPPED, State("Slow"));
            WaitFor([] { return Processes("TestService.exe") == 0; });
            EXPECT_EQ(0, Processes("TestService.exe")) << "no unrecorded service is left running";
        } else {
            EXPECT_EQ(0, ExitCode(starter));
            EXPECT_EQ(SERVICE_RUNNING, State("Slow"));
            EXPECT_TRUE(Listed("Slow"));
            EXPECT_EQ(0u, Control("Slow"));
        }
        m_children.clear();
    }
}

TEST_F(ServiceManagerTest, AnotherPrefixNeitherSeesNorStopsThisOnesService)
{
    ASSERT_EQ(0u, Install("TestService", "\"C:\\TestService.exe\" 0"));
    ASSERT_EQ(0u, Control("TestService", true));
    const std::string here = ZarnPrefix::Root();
    ztest::TempDir other;
    // Both ZarnPrefix and ZARN_PREFIX are switched, the variable for processes started from here.
    ZarnPrefix::SetRoot(other.path() + "/prefix");
    ::setenv("ZARN_PREFIX", (other.path() + "/prefix").c_str(), 1);
    fs::copy_file(ZARN_TEST_SERVICE, ZarnPrefix::Root() + "/drive_c/TestService.exe");
    EXPECT_EQ(0, Processes("TestService.exe"));
    // Installing the same name succeeds, because the other prefix has no such entry.
    EXPECT_EQ(0u, Install("TestService", "\"C:\\TestService.exe\" 0")) << "not installed on this machine";
    EXPECT_EQ(SERVICE_STOPPED, State("TestService"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE), Control("TestService"));
    // The other prefix's entry is dropped from TearDown's list. After switching back, this
    // prefix's running service is recorded again so TearDown stops it.
    m_installed.clear();
    ZarnPrefix::SetRoot(here);
    ::setenv("ZARN_PREFIX", here.c_str(), 1);
    m_installed.push_back("TestService");
    // Nothing done in the other prefix touched this one's running service.
    EXPECT_EQ(SERVICE_RUNNING, State("TestService"));
    EXPECT_EQ(1, Processes("TestService.exe"));
}

} // namespace

// A service gets the service manager's environment, never its starter's:
// what the administrator typed for a set-up (a password) stays out of it.
TEST_F(ServiceManagerTest, AServiceGetsTheManagersEnvironmentNotItsStarters)
{
    ASSERT_EQ(0u, Install("Quiet", "\"C:\\TestService.exe\" 0"));
    // Reads /proc/PID/environ of the last process with that name. It turns the zero separators
    // into newlines and prepends one, so every entry, the first included, can be found as
    // "\nNAME=".
    const auto environment = [](const char* exe) {
        std::string text;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
            if (std::string(entry.szExeFile) == exe)
                text = ztest::ReadFile("/proc/" + std::to_string(entry.th32ProcessID) + "/environ");
        CloseHandle(snapshot);
        std::replace(text.begin(), text.end(), '\0', '\n');
        return "\n" + text;
    };
    // The service is started both by StartService and by the net tool, each time with the
    // variables set in this process.
    for (const bool byNet : {false, true}) {
        SCOPED_TRACE(byNet ? "net start" : "StartService");
        ::setenv("PGPASSWORD", "Admin-Secret-1", 1);
        ::setenv("PGUSER", "postgres", 1);
        ::setenv("ZARN_SETUP_UNDO", "/tmp/undo-of-a-setup", 1);
        if (byNet) {
            const ztest::ProgramResult r = ztest::RunProgram({ZARN_NET_TOOL, "start", "Quiet"});
            EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        } else {
            EXPECT_EQ(0u, Control("Quiet", true));
        }
        ::unsetenv("PGPASSWORD");
        ::unsetenv("PGUSER");
        ::unsetenv("ZARN_SETUP_UNDO");
        const std::string env = environment("TestService.exe");
        // The service must carry the prefix variable and a PATH and HOME from the manager.
        EXPECT_NE(std::string::npos, env.find("\nZARN_PREFIX=" + ZarnPrefix::Root() + "\n")) << env;
        EXPECT_NE(std::string::npos, env.find("\nPATH=")) << env;
        EXPECT_NE(std::string::npos, env.find("\nHOME=")) << env;
        for (const char* secret : {"PGPASSWORD", "Admin-Secret-1", "PGUSER", "ZARN_SETUP_UNDO"})
            EXPECT_EQ(std::string::npos, env.find(secret)) << env;
        // Stopped so the next pass starts a fresh process whose environment is read anew.
        EXPECT_EQ(0u, Control("Quiet"));
    }
}
