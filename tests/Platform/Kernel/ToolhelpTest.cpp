// Process snapshots, process handles and named events of the emulated
// machine: a prefix sees, opens and signals only its own processes and events.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "KernelTestSeam.h"
#include "Synch.h"
#include "TestPrefix.h"
#include "TlHelp32.h"
#include "WinError.h"
#include "ZarnPrefix.h"

namespace {

// Records every sleep process it spawns, then kills and reaps each one in TearDown, so a failing
// test leaves no running children behind.
class ToolhelpTest : public PrefixTest {
protected:
    void TearDown() override
    {
        for (pid_t pid : m_children) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        PrefixTest::TearDown();
    }
    // "sleep 30" with ZARN_PREFIX set to prefix ("" for none).
    pid_t Spawn(const std::string& prefix)
    {
        // The child's environment holds only PATH and, when given, ZARN_PREFIX. The tests below
        // rely on that variable to decide which prefix a process belongs to.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
        if (!prefix.empty())
            env.push_back("ZARN_PREFIX=" + prefix);
        std::vector<char*> envp;
        // The pointers point into env, which must outlive posix_spawn. Both live until this
        // function returns.
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        char program[] = "/bin/sleep", seconds[] = "30";
        char* argv[] = {program, seconds, nullptr};
        pid_t pid = 0;
        EXPECT_EQ(0, posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()));
        m_children.push_back(pid);
        return pid;
    }
    // Walks a process snapshot and collects the ids of the entries whose exe name equals exe
    // exactly.
    static std::vector<DWORD> Listed(const char* exe)
    {
        std::vector<DWORD> ids;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        EXPECT_NE(INVALID_HANDLE_VALUE, snapshot);
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
            if (std::string(entry.szExeFile) == exe)
                ids.push_back(entry.th32ProcessID);
        CloseHandle(snapshot);
        return ids;
    }

    std::vector<pid_t> m_children;
};

TEST_F(ToolhelpTest, OnlyThisPrefixsProcessesAreListedOpenedAndEnded)
{
    ztest::TempDir other;
    const pid_t mine1 = Spawn(ZarnPrefix::Root());
    // Four children are spawned: two in this prefix, one in another prefix, and one in no prefix
    // at all.
    const pid_t foreign = Spawn(other.path() + "/prefix");
    const pid_t none = Spawn("");
    const pid_t mine2 = Spawn(ZarnPrefix::Root());
    // The pause gives the children time to exec, so that the snapshot names them "sleep".
    usleep(100000); // the children have exec'd

    const std::vector<DWORD> listed = Listed("sleep");
    std::vector<DWORD> expected = {static_cast<DWORD>(mine1), static_cast<DWORD>(mine2)};
    // The listing is expected in ascending id order, so the spawned ids are sorted before
    // comparing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listed) << "ascending ids, this prefix's only";
    EXPECT_TRUE(ZarnIsPrefixProcess(mine1));

    for (pid_t pid : {foreign, none}) {
        EXPECT_FALSE(ZarnIsPrefixProcess(pid));
        // A process outside the prefix cannot be opened: OpenProcess returns null with
        // ERROR_INVALID_PARAMETER, and a module snapshot of it is refused.
        EXPECT_EQ(nullptr, OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
        EXPECT_EQ(INVALID_HANDLE_VALUE, CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
    }

    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, mine1);
    ASSERT_NE(INVALID_HANDLE_VALUE, modules);
    MODULEENTRY32 module{};
    module.dwSize = sizeof module;
    ASSERT_TRUE(Module32First(modules, &module));
    EXPECT_STREQ("sleep", module.szModule);
    const std::string path = module.szExePath;
    // Characters 1 and 2 must be ":\\", as in a path with a drive letter, and the path must end in
    // "\\sleep".
    EXPECT_TRUE(path.size() > 3 && path.compare(1, 2, ":\\") == 0 && path.substr(path.size() - 6) == "\\sleep")
        << "the full path in Windows form: " << path;
    // The module snapshot of a prefix process holds exactly one module, the program itself.
    EXPECT_FALSE(Module32Next(modules, &module));
    CloseHandle(modules);

    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, mine1);
    ASSERT_NE(nullptr, process);
    // A 50 ms wait times out while sleep is running. After TerminateProcess, the handle becomes
    // signalled.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(process, 50));
    EXPECT_TRUE(TerminateProcess(process, 0));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(process, 5000));
    CloseHandle(process);
    // mine1 is reaped here. Once it has ended, ZarnProcessStartTime gives 0 for it.
    waitpid(mine1, nullptr, 0);
    EXPECT_EQ(0ull, ZarnProcessStartTime(mine1));
    // With WNOHANG, waitpid returns 0 while a child still runs, which shows that the refused calls
    // above left the foreign processes alone.
    for (pid_t pid : {foreign, none})
        EXPECT_EQ(0, waitpid(pid, nullptr, WNOHANG)) << "never signalled";
}

TEST_F(ToolhelpTest, NamedEventsBelongToTheirPrefix)
{
    const char kName[] = "Zarn Toolhelp Test Event";
    HANDLE mine = CreateEvent(nullptr, FALSE, FALSE, kName);
    ASSERT_NE(nullptr, mine);
    // Creating the same name again returns a handle to the existing event and sets
    // ERROR_ALREADY_EXISTS.
    HANDLE again = CreateEvent(nullptr, FALSE, FALSE, kName);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    ASSERT_NE(nullptr, again);

    const std::string here = ZarnPrefix::Root();
    ztest::TempDir other;
    // Both the root and ZARN_PREFIX switch to the other prefix for this middle part, and both are
    // restored afterwards.
    ZarnPrefix::SetRoot(other.path() + "/prefix");
    ::setenv("ZARN_PREFIX", (other.path() + "/prefix").c_str(), 1);
    HANDLE theirs = CreateEvent(nullptr, FALSE, FALSE, kName);
    ASSERT_NE(nullptr, theirs);
    EXPECT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError()) << "another machine's event";
    EXPECT_TRUE(SetEvent(theirs));
    CloseHandle(theirs);
    // The other prefix's event is unlinked by name while that prefix is still current.
    ZarnUnlinkEvent(kName);
    ZarnPrefix::SetRoot(here);
    ::setenv("ZARN_PREFIX", here.c_str(), 1);

    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(mine, 50)) << "the other prefix's set is not ours";
    // again names the same event as mine, so setting it releases a wait on mine.
    EXPECT_TRUE(SetEvent(again));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(mine, 1000));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(mine, 50)) << "auto-reset lets one waiter through";
    CloseHandle(again);
    CloseHandle(mine);
    ZarnUnlinkEvent(kName);
}

} // namespace
