// The service steps and the Relayon exports on a prefix of their own, with the
// product's service programs installed in it and the real net and netsh tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DatabasePassword.h"
#include "KernelTestSeam.h"
#include "MsiHost.h"
#include "MswBytes.h"
#include "WinReg.h"
#include "MswRegistry.h"
#include "PrefixAddress.h"
#include "PrefixTestSeam.h"
#include "ServiceInstall.h"
#include "ServicesTestSeam.h"
#include "Synch.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "TestRegistry.h"
#include "TlHelp32.h"
#include "WinSvc.h"
#include "ZarnInstallApp.h"
#include "ZarnInstallExports.h"
#include "ZarnPrefix.h"

// The POSIX environment, copied into the spawned children so they inherit this process's settings.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The root of the service entries. Registered and the ImagePath check read the service name under
// it.
const char kServicesKey[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";
// The root under which the COM-server services register their CLSID entries.
const char kClasses[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\";

class ServicesTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        ASSERT_TRUE(EnsureZarnInstallStarted());
        // Host path of the prefix's C:\Program Files\Vantrell\Zarn, the same folder INSTALLDIR
        // names below.
        m_install = PrefixDir() + "/prefix/drive_c/Program Files/Vantrell/Zarn";
        fs::create_directories(m_install + "/Bin");
        // Copies every product program into Bin so the install steps find the executables they
        // run. The prefix is fresh, so no target file exists yet.
        for (const auto& e : fs::directory_iterator(ZARN_PRODUCT_BIN))
            fs::copy_file(e.path(), m_install + "/Bin/" + e.path().filename().string());
        h = ZMsi::OpenSession();
        // The expected ImagePath values in the tests are built from this INSTALLDIR plus
        // "Bin\<name>.exe".
        ASSERT_EQ(0u, MsiSetPropertyA(h, "INSTALLDIR", "C:\\Program Files\\Vantrell\\Zarn\\"));
        // Sets the stop timeout the service steps use to 5000 before any step runs.
        ZarnSetServiceStopTimeout(5000);
    }
    void TearDown() override
    {
        // Nothing this test started may outlive it.
        for (const char* name : {"RelayonController", "Dorvane", "ZarnCollector", "Brantock", "ZarnMorlService"})
            Net("stop", name);
        StopCommunicator(); // a Relayon the controller started
        // SIGKILL followed by waitpid reaps each spawned child, so none survives or stays a zombie
        // after the test.
        for (pid_t pid : m_children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // Removes the named stop event so the next test does not find a leftover one.
        ZarnUnlinkEvent("Relayon Stop Event");
        ZMsi::CloseSession(h);
        PrefixTest::TearDown();
    }

    // The project's net tool; output gets what it printed on both streams.
    static int Net(const char* verb, const char* name, std::string* output = nullptr)
    {
        // Runs the net tool with a verb and a name and returns its exit code. Tests compare the
        // output text exactly.
        const ztest::ProgramResult r = ztest::RunProgram({ZARN_NET_TOOL, verb, name});
        if (output)
            *output = r.out + r.err;
        return r.exitCode;
    }

    // Returns the service's current state, or 0 when it cannot be opened or queried. Win32 states
    // start at SERVICE_STOPPED (1), so 0 means "no entry".
    static DWORD State(const char* name)
    {
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = OpenService(manager, name, SERVICE_QUERY_STATUS);
        SERVICE_STATUS status{};
        const DWORD state = service && QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
        if (service)
            CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return state;
    }

    static bool Registered(const char* name) { return MswRegistry::KeyExists(CString(kServicesKey) + name); }

    // Starts a program as a process of the given prefix; waits until it has
    // written its ready file.
    pid_t Spawn(const std::string& program, const char* mode, const std::string& prefix)
    {
        // The ready-file name carries the child count, so each spawn waits on its own file: the
        // first on ready.0, the second on ready.1.
        const std::string ready = PrefixDir() + "/ready." + std::to_string(m_children.size());
        std::vector<std::string> env;
        // Copies the environment minus any ZARN_PREFIX entry, then appends the chosen one, so the
        // child sees exactly one prefix.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("ZARN_PREFIX=", 0) != 0)
                env.push_back(*e);
        env.push_back("ZARN_PREFIX=" + prefix);
        std::vector<char*> envp;
        // envp points into env's strings, so env must stay alive until posix_spawn returns.
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // argv needs non-const char*, hence the writable copies of program, mode and the ready
        // path.
        std::string p = program, m = mode, r = ready;
        char* argv[] = {p.data(), m.data(), r.data(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(0, posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()));
        // The pid is recorded before the wait, so TearDown kills even a child that never got
        // ready.
        m_children.push_back(pid);
        // Polls up to 500 times at 10 ms apart, giving the child about five seconds to write its
        // ready file.
        for (int i = 0; i < 500 && !fs::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(fs::exists(ready)) << program << " did not get ready";
        return pid;
    }

    std::string RelayonCopy(const std::string& fileName)
    {
        const std::string target = PrefixDir() + "/" + fileName;
        // The fake Relayon is copied under the requested file name, overwriting any earlier copy
        // of the same name.
        fs::copy_file(ZARN_FAKE_RELAYON, target, fs::copy_options::overwrite_existing);
        return target;
    }

    // WNOHANG returns 0 while the child still runs. Once the child has been reaped, waitpid fails,
    // so Alive stays false from then on.
    static bool Alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

    static bool EndsWithin(pid_t pid, int ms)
    {
        // Polls ms/10 times at 10 ms apart; for example, 3000 ms gives 300 checks.
        for (int i = 0; i < ms / 10; ++i) {
            if (!Alive(pid))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Makes folder a prefix of its own with the product's programs in it, and
    // runs body with this process and the tools it starts on that prefix.
    void InPrefix(const std::string& folder, const std::function<void()>& body)
    {
        // Both the in-process root and the environment variable are switched, so this process and
        // the tools it starts use the same prefix.
        ZarnPrefix::SetRoot(folder);
        ::setenv("ZARN_PREFIX", folder.c_str(), 1);
        // Calling Root lays out the folder before the programs are copied into it.
        ZarnPrefix::Root(); // laid out and marked before files go in
        const std::string bin = folder + "/drive_c/Program Files/Vantrell/Zarn/Bin";
        // Programs are copied only on first use. A second InPrefix on the same folder keeps what
        // the first one installed there.
        if (!fs::exists(bin)) {
            fs::create_directories(bin);
            for (const auto& e : fs::directory_iterator(ZARN_PRODUCT_BIN))
                fs::copy_file(e.path(), bin + "/" + e.path().filename().string());
        }
        body();
        // An ASSERT that fails inside body returns only from the lambda, so this restore still
        // runs and later checks are back on the fixture's prefix.
        const std::string own = PrefixDir() + "/prefix";
        ZarnPrefix::SetRoot(own);
        ::setenv("ZARN_PREFIX", own.c_str(), 1);
    }

    // Live processes of this prefix whose program has the file name.
    static int Processes(const char* exeName)
    {
        // Counts snapshot entries whose file name equals exeName exactly, case included.
        int n = 0;
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
            if (std::string(entry.szExeFile) == exeName)
                ++n;
        CloseHandle(snapshot);
        return n;
    }

    // Host path of the install folder, used to remove or inspect the copied programs.
    std::string m_install;
    // Every pid Spawn started, killed and reaped in TearDown.
    std::vector<pid_t> m_children;
    MSIHANDLE h = 0;
};

struct ServiceRow {
    const char* name;
    bool (*install)(MSIHANDLE);
    bool (*uninstall)(MSIHANDLE);
    // Server-style services are started by their install step; executable-style services are left
    // stopped.
    bool comServer;
    const char* classId; // the class the server registers
};

// One row per product service: its name, its install and uninstall exports, and for COM servers
// the CLSID to check.
const ServiceRow kServices[] = {
    {"RelayonController", InstallRelayonControllerService, UninstallRelayonControllerService, false, nullptr},
    {"Dorvane", InstallDorvaneService, UninstallDorvaneService, false, nullptr},
    {"ZarnCollector", InstallZarnCollectorService, UninstallZarnCollectorService, false, nullptr},
    {"Brantock", InstallBrantockService, UninstallBrantockService, true, "{D839D228-0EC9-4A0E-AEB0-CCF31FE68F9F}"},
    {"ZarnMorlService", InstallMorlService, UninstallMorlService, true, "{16CBBE9D-E79B-459A-B23E-8AD8EF59FA4C}"},
};

TEST_F(ServicesTest, EachServiceInstallsThenUninstalls)
{
    // Each service is installed and then uninstalled before the next row, so every row starts
    // without an entry.
    for (const ServiceRow& s : kServices) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(s.install(h));
        EXPECT_TRUE(Registered(s.name));
        CString image;
        EXPECT_TRUE(MswRegistry::GetString(image, CString(kServicesKey) + s.name + "\\ImagePath"));
        // ImagePath is the quoted full path of "<name>.exe" under INSTALLDIR's Bin folder.
        EXPECT_EQ(CString("\"C:\\Program Files\\Vantrell\\Zarn\\Bin\\") + s.name + ".exe\"", image);
        // The executable style is not started; the server style is.
        EXPECT_EQ(s.comServer ? SERVICE_RUNNING : SERVICE_STOPPED, State(s.name));
        if (s.classId) {
            EXPECT_TRUE(MswRegistry::KeyExists(CString(kClasses) + "CLSID\\" + s.classId + "\\LocalServer32"));
        }

        ASSERT_TRUE(s.uninstall(h));
        EXPECT_FALSE(Registered(s.name));
        // After uninstall, State returns 0 because no service entry is left to open.
        EXPECT_EQ(0u, State(s.name)) << "no entry is left to query";
        if (s.classId) {
            EXPECT_FALSE(MswRegistry::KeyExists(CString(kClasses) + "CLSID\\" + s.classId));
        }
    }
    EXPECT_TRUE(Ui().Records().empty()) << Ui().Records()[0].text;
}

TEST_F(ServicesTest, AnInstalledExecutableServiceStartsAndStopsThroughNet)
{
    ASSERT_TRUE(InstallDorvaneService(h));
    // Installing over an existing entry still succeeds, and the later checks see a single service.
    ASSERT_TRUE(InstallDorvaneService(h)) << "a second install replaces the first";
    std::string out;
    EXPECT_EQ(0, Net("start", "Dorvane", &out));
    EXPECT_EQ("The Dorvane service is starting.\nThe Dorvane service was started successfully.\n\n", out);
    EXPECT_EQ(SERVICE_RUNNING, State("Dorvane"));
    // The lower-case name finds the same service: exit code 2 and message 2182 report it already
    // started.
    EXPECT_EQ(2, Net("start", "dorvane", &out));
    EXPECT_EQ("The requested service has already been started.\n\nMore help is available by typing NET HELPMSG "
              "2182.\n\n",
              out);
    // Uninstalling stops it first.
    ASSERT_TRUE(UninstallDorvaneService(h));
    EXPECT_FALSE(Registered("Dorvane"));
    // Once uninstalled, the name is unknown to net, which reports message 2185 with exit code 2.
    EXPECT_EQ(2, Net("stop", "Dorvane", &out));
    EXPECT_EQ("The service name is invalid.\n\nMore help is available by typing NET HELPMSG 2185.\n\n", out);
}

TEST_F(ServicesTest, AMissingProgramFailsWithOneBoxAndRunsNothingMore)
{
    // Removing the program makes the step's first command fail: it runs the program with -u to
    // remove an older registration.
    fs::remove(m_install + "/Bin/ZarnCollector.exe");
    EXPECT_FALSE(InstallZarnCollectorService(h));
    ASSERT_EQ(1u, Ui().Records().size());
    EXPECT_EQ("ZarnInstall.DLL", Ui().Records()[0].caption);
    // The failure of that first command ends the step. That gives one box, no install command and
    // no service entry.
    EXPECT_EQ(
        "Error uninstalling the service:\nCommand Line: '\"C:\\Program Files\\Vantrell\\Zarn\\Bin\\ZarnCollector\" "
        "-u'\nLast Error: The system cannot find the file specified (2).",
        Ui().Records()[0].text);
    EXPECT_FALSE(Registered("ZarnCollector"));
}

TEST_F(ServicesTest, RelayonControllerGetsItsFirewallExceptionFirst)
{
    ASSERT_TRUE(InstallRelayonControllerService(h));
    // The rule's value name is the program path, which holds backslashes.
    const std::string program = "C:\\Program Files\\Vantrell\\Zarn\\bin\\Relayon.exe";
    std::string rule;
    // Finds the authorized-application rule whose value name equals the Relayon path; rule stays
    // empty if there is none.
    for (const auto& [name, text] : ztest::FirewallRules("StandardProfile", "AuthorizedApplications"))
        if (name == program)
            rule = text;
    EXPECT_EQ(program + ":*:Enabled:Zarn Relayon", rule);
}

TEST_F(ServicesTest, FirstInstallOfTheKestrinServiceWritesItsSettingsOnce)
{
    const CString zarn = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\";
    ASSERT_TRUE(InstallMorlService(h));
    CString dll, password;
    EXPECT_TRUE(MswRegistry::GetString(dll, zarn + "Dll location"));
    EXPECT_EQ("C:\\Program Files\\Vantrell\\Zarn\\bin\\Application", dll);
    EXPECT_TRUE(MswRegistry::GetString(password, zarn + "MORL\\Password"));
    // 48 hex characters, which is 24 bytes of triple-DES cipher text.
    EXPECT_EQ(48, password.GetLength());
    // What the first install stores is a cipher text the password getter reads.
    CByteArray cipher, plain;
    ASSERT_TRUE(MswBytes::HexToBytes(cipher, password));
    TripleDesSchedule enc, dec;
    // BuildDatabaseKey fills both schedules; only the decryption one is needed here.
    BuildDatabaseKey(enc, dec);
    ASSERT_TRUE(TripleDesDecrypt(dec, cipher, plain, 0));
    EXPECT_EQ("Hollowbriant", CString(reinterpret_cast<const char*>(plain.GetData()), int(plain.GetSize())));

    // A second install leaves both as they are.
    ASSERT_TRUE(MswRegistry::SetString(zarn + "Dll location", "D:\\Apps", true));
    // Marker values written here show whether a later install overwrites them.
    ASSERT_TRUE(MswRegistry::SetString(zarn + "MORL\\Password", "00", true));
    ASSERT_TRUE(InstallMorlService(h));
    EXPECT_EQ("D:\\Apps", MswRegistry::GetStringValue(zarn + "Dll location"));
    EXPECT_EQ("00", MswRegistry::GetStringValue(zarn + "MORL\\Password"));

    // "Dll location" missing with a password present: only the location is written.
    ASSERT_TRUE(MswRegistry::DeleteValue(zarn + "Dll location"));
    // With the location deleted but the password present, the install rewrites the default
    // location and leaves "00" untouched.
    ASSERT_TRUE(InstallMorlService(h));
    EXPECT_EQ("C:\\Program Files\\Vantrell\\Zarn\\bin\\Application",
              MswRegistry::GetStringValue(zarn + "Dll location"));
    EXPECT_EQ("00", MswRegistry::GetStringValue(zarn + "MORL\\Password"));
}

TEST_F(ServicesTest, NoRelayonMeansStoppedWithoutABox)
{
    // With no Relayon running, the stop succeeds and shows no box.
    EXPECT_TRUE(StopCommunicator());
    EXPECT_TRUE(Ui().Records().empty());
}

TEST_F(ServicesTest, RelayonThatObeysEndsOnItsStopEvent)
{
    // The stop finds Relayon under either program file name.
    for (const char* name : {"Relayon.exe", "RELAYON_D.EXE"}) {
        SCOPED_TRACE(name);
        // In "obey" mode the fake Relayon ends by itself when the stop event is set. It runs on
        // this prefix's root.
        const pid_t pid = Spawn(RelayonCopy(name), "obey", ZarnPrefix::Root());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(StopCommunicator());
        // Less than four seconds shows the stop used the event and did not wait for the forced
        // end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it ended by itself, not killed";
    }
    EXPECT_TRUE(Ui().Records().empty());
}

TEST_F(ServicesTest, OnlyTheLowerOfTwoRelayonsIsStopped)
{
    const std::string program = RelayonCopy("Relayon.exe");
    const pid_t first = Spawn(program, "obey", ZarnPrefix::Root());
    const pid_t second = Spawn(program, "obey", ZarnPrefix::Root());
    // Only the lower pid is expected to end; the higher one must survive the same stop.
    const pid_t lower = std::min(first, second), higher = std::max(first, second);
    EXPECT_TRUE(StopCommunicator());
    EXPECT_TRUE(EndsWithin(lower, 3000));
    // A 200 ms grace period lets a wrongly sent stop take effect before the higher pid is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Alive(higher));
}

TEST_F(ServicesTest, RelayonOfAnotherPrefixIsNeverTouched)
{
    ztest::TempDir other;
    // The stranger runs on another prefix in "ignore" mode, so only a forced end could stop it.
    const pid_t stranger = Spawn(RelayonCopy("Relayon.exe"), "ignore", other.path());
    EXPECT_TRUE(StopCommunicator()) << "this prefix has no Relayon";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Alive(stranger));
}

// Slow: waits the full five seconds before it ends Relayon by force.
TEST_F(ServicesTest, RelayonThatIgnoresItsStopEventIsEndedAfterFiveSeconds)
{
    const pid_t pid = Spawn(RelayonCopy("Relayon.exe"), "ignore", ZarnPrefix::Root());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(StopCommunicator());
    const auto took = std::chrono::steady_clock::now() - start;
    // 4.9 seconds is the lower bound for the five-second wait, with a small margin for clock
    // granularity.
    EXPECT_GE(took, std::chrono::milliseconds(4900));
    // After the wait, the ignoring Relayon is ended by force within two more seconds.
    EXPECT_TRUE(EndsWithin(pid, 2000));
    EXPECT_TRUE(Ui().Records().empty());
}

TEST_F(ServicesTest, TheControllerStartsRelayonAndUninstallStopsIt)
{
    ASSERT_TRUE(InstallRelayonControllerService(h));
    ASSERT_EQ(0, Net("start", "RelayonController"));
    // Starting the controller service alone does not start Relayon.
    EXPECT_FALSE(IsCommunicatorRunning());
    ASSERT_TRUE(StartCommunicator()) << (Ui().Records().empty() ? "" : Ui().Records()[0].text);
    EXPECT_TRUE(IsCommunicatorRunning());
    ASSERT_TRUE(UninstallRelayonControllerService(h));
    // Uninstalling the controller also ends the Relayon it started.
    EXPECT_FALSE(IsCommunicatorRunning());
    EXPECT_FALSE(Registered("RelayonController"));
    EXPECT_EQ(0u, State("RelayonController"));
}

// Relayon and its controller keep their fixed ports, yet the two prefixes'
// programs never meet: each prefix has a loopback address of its own.
TEST_F(ServicesTest, TwoPrefixesAreTwoMachines)
{
    ztest::TempDir other;
    // The second prefix lies inside a temporary folder. InPrefix lays it out on first use.
    const std::string b = other.path() + "/prefix";
    // Each prefix has its own loopback address; A's must exist before the comparison inside B.
    const std::string addressA = ZarnPrefix::LoopbackAddressText();
    ASSERT_FALSE(addressA.empty());

    ASSERT_TRUE(InstallRelayonControllerService(h));
    ASSERT_EQ(0, Net("start", "RelayonController"));
    ASSERT_TRUE(StartCommunicator()) << (Ui().Records().empty() ? "" : Ui().Records()[0].text);
    EXPECT_TRUE(IsCommunicatorRunning());

    InPrefix(b, [&] {
        EXPECT_NE(addressA, ZarnPrefix::LoopbackAddressText());
        EXPECT_FALSE(IsCommunicatorRunning()) << "A's Relayon is not B's";
        EXPECT_FALSE(StartCommunicator()) << "B has no controller";
        ASSERT_EQ(1u, Ui().Records().size());
        // Without a controller in B, the start fails with one box that reports the controller
        // could not be reached.
        EXPECT_NE(std::string::npos, Ui().Records()[0].text.Find("Unable to start Relayon through its controller"));
        EXPECT_TRUE(StopCommunicator());
    });
    EXPECT_TRUE(IsCommunicatorRunning()) << "B's stop left A's Relayon alone";
    // Processes counts only this prefix, so one Relayon means B started none.
    EXPECT_EQ(1, Processes("Relayon.exe"));

    // A controller of B's own starts, stays and serves B alone.
    InPrefix(b, [&] {
        ASSERT_TRUE(InstallRelayonControllerService(h));
        std::string out;
        ASSERT_EQ(0, Net("start", "RelayonController", &out)) << out;
        // The 300 ms wait lets a controller that ends at once show as stopped before its state is
        // checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(SERVICE_RUNNING, State("RelayonController")) << "it did not end at once";
        EXPECT_EQ(1, Processes("RelayonController.exe"));
        EXPECT_FALSE(IsCommunicatorRunning());
        EXPECT_TRUE(StartCommunicator()) << Ui().Records().back().text;
        EXPECT_TRUE(IsCommunicatorRunning());
        EXPECT_EQ(1, Processes("Relayon.exe"));
        EXPECT_TRUE(StopCommunicator());
        EXPECT_FALSE(IsCommunicatorRunning());
        EXPECT_EQ(0, Net("stop", "RelayonController"));
    });
    EXPECT_TRUE(IsCommunicatorRunning()) << "A's Relayon still runs";
    EXPECT_EQ(1, Processes("Relayon.exe"));
    EXPECT_EQ(SERVICE_RUNNING, State("RelayonController"));
}

TEST_F(ServicesTest, ConcurrentStartsRunTheServiceOnce)
{
    ASSERT_TRUE(InstallDorvaneService(h));
    // Sixteen rounds give the four racing starters repeated chances to double-start the service.
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        // Four starters let go at the same moment, their output kept apart.
        std::string net = ZARN_NET_TOOL, verb = "start", name = "Dorvane";
        char* argv[] = {net.data(), verb.data(), name.data(), nullptr};
        std::vector<pid_t> starters;
        for (int i = 0; i < 4; ++i) {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // Both output streams go to /dev/null, so the four starters' text does not mix; only
            // exit codes are compared.
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid = 0;
            EXPECT_EQ(0, posix_spawn(&pid, net.c_str(), &actions, nullptr, argv, environ));
            posix_spawn_file_actions_destroy(&actions);
            starters.push_back(pid);
        }
        int started = 0, already = 0;
        for (pid_t pid : starters) {
            int status = 0;
            waitpid(pid, &status, 0);
            // A starter ended by a signal counts as -1, neither started nor already started.
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            started += code == 0;
            already += code == 2;
        }
        EXPECT_EQ(1, started);
        EXPECT_EQ(3, already) << "the others find it started";
        // Exactly one Dorvane process exists, so the race did not start a second one.
        EXPECT_EQ(1, Processes("Dorvane.exe"));
        EXPECT_EQ(0, Net("stop", "Dorvane"));
        EXPECT_EQ(0, Processes("Dorvane.exe")) << "net stop reaches every process it started";
    }
}

TEST_F(ServicesTest, AStartIsPendingUntilReadyAndUndoneWhenItsStarterDies)
{
    // The service reports running once the test puts "ready" beside it: the
    // pending state lasts as long as the test needs, however slow the machine.
    const std::string folder = PrefixDir() + "/prefix/drive_c";
    // The program sits at the drive_c root to match "C:\SlowService.exe" in the command line. The
    // service waits for the ready file beside it.
    const std::string program = folder + "/SlowService.exe", ready = folder + "/ready";
    fs::copy_file(ZARN_SLOW_SERVICE, program);
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    SC_HANDLE service = CreateService(manager, "SlowService", "Slow Service", SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                      "\"C:\\SlowService.exe\" gate", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);

    // net start with no name lists the started services. A pending service must not appear in that
    // list.
    const auto listed = [] {
        const ztest::ProgramResult r = ztest::RunProgram({ZARN_NET_TOOL, "start"});
        return r.out.find("Slow Service") != std::string::npos;
    };
    // Waits (a minute at most, for a loaded machine) until done() holds.
    const auto waitFor = [](const auto& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    // Runs the killed-starter case first, then the waiting one. The ready file is removed each
    // time so the gate starts closed.
    for (bool killStarter : {true, false}) {
        SCOPED_TRACE(killStarter ? "starter killed" : "starter waits");
        fs::remove(ready);
        std::string net = ZARN_NET_TOOL, verb = "start", name = "SlowService";
        char* argv[] = {net.data(), verb.data(), name.data(), nullptr};
        pid_t starter = 0;
        ASSERT_EQ(0, posix_spawn(&starter, net.c_str(), nullptr, nullptr, argv, environ));
        // Waits for the process and then for a state other than stopped, so the pending check does
        // not catch the moment before the start.
        waitFor([&] { return Processes("SlowService.exe") > 0; });
        waitFor([&] { return State("SlowService") != SERVICE_STOPPED; });
        EXPECT_EQ(SERVICE_START_PENDING, State("SlowService"));
        EXPECT_FALSE(listed()) << "not started yet";
        if (killStarter) {
            kill(starter, SIGKILL);
            waitpid(starter, nullptr, 0);
            // Killing the starter undoes the pending start: the state is stopped at once, then the
            // process is ended.
            EXPECT_EQ(SERVICE_STOPPED, State("SlowService"));
            EXPECT_FALSE(listed());
            waitFor([&] { return Processes("SlowService.exe") == 0; });
            EXPECT_EQ(0, Processes("SlowService.exe")) << "no unrecorded service is left running";
        } else {
            // Writing the ready file lets the service report running; the blocked starter then
            // exits with 0.
            ztest::WriteFile(ready, "");
            int status = 0;
            ASSERT_EQ(starter, waitpid(starter, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(SERVICE_RUNNING, State("SlowService"));
            EXPECT_TRUE(listed());
            EXPECT_EQ(1, Processes("SlowService.exe"));
            EXPECT_EQ(0, Net("stop", "SlowService"));
            EXPECT_EQ(0, Processes("SlowService.exe"));
        }
    }
}

} // namespace
