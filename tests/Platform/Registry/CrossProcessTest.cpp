#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "RegTransaction.h"
#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

DWORD ReadCounter()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Cross", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    DWORD v = 0, size = sizeof v, type = 0;
    LONG rc = RegQueryValueEx(key, "n", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    // Leave an enumeration half done: it must not pin an old snapshot.
    char name[64];
    DWORD cch = sizeof name;
    RegEnumValue(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? v : 0xFFFFFFFF;
}

void WriteCounter(DWORD v)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Cross", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegSetValueEx(key, "m", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
}

} // namespace

using CrossProcessTest = PrefixTest;

// Another process's write is seen by the next read on the same thread.
TEST_F(CrossProcessTest, WritesOfAnotherProcessAreSeenAtOnce)
{
    WriteCounter(1);
    ASSERT_EQ(ReadCounter(), 1u);
    for (DWORD next = 2; next < 5; ++next) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteCounter(next);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(ReadCounter(), next);
    }
}

namespace {

constexpr int kSavedKeys = 8;
constexpr int kSavedValues = 12;

// One configuration-shaped save: every value of every key holds the save's number.
bool Save(DWORD n)
{
    CRegTransaction tx;
    if (SHDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Saved") != ERROR_SUCCESS && n > 1)
        return false;
    for (int k = 0; k < kSavedKeys; ++k) {
        HKEY key = nullptr;
        const std::string path = "SOFTWARE\\Saved\\Key" + std::to_string(k);
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)
            != ERROR_SUCCESS)
            return false;
        for (int v = 0; v < kSavedValues; ++v)
            RegSetValueEx(key, ("v" + std::to_string(v)).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n),
                          sizeof n);
        RegCloseKey(key);
    }
    return tx.Commit() == ERROR_SUCCESS;
}

// Every number the load met (one when it saw one save whole).
std::vector<DWORD> Load()
{
    std::vector<DWORD> seen;
    HKEY root = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Saved", 0, KEY_READ, &root) != ERROR_SUCCESS)
        return seen;
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD cch = sizeof name;
        if (RegEnumKeyEx(root, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY key = nullptr;
        if (RegOpenKeyEx(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            seen.push_back(0); // gone under the load
            continue;
        }
        for (DWORD j = 0;; ++j) {
            DWORD v = 0, size = sizeof v;
            cch = sizeof name;
            if (RegEnumValue(key, j, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS)
                break;
            if (std::find(seen.begin(), seen.end(), v) == seen.end())
                seen.push_back(v);
        }
        RegCloseKey(key);
    }
    RegCloseKey(root);
    return seen;
}

} // namespace

// A load inside a read transaction sees one save whole while another process
// keeps saving beside it.
TEST_F(CrossProcessTest, ALoadInAReadTransactionSeesOneSaveWhole)
{
    ASSERT_TRUE(Save(1));
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        for (DWORD n = 2;; ++n)
            if (!Save(n))
                _exit(1);
    }
    // Stops the saver however the test ends.
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    } reaper{saver};
    DWORD last = 0;
    // At least 200 loads, and on until the saver has saved beside them (a
    // loaded machine may start it late); bounded all the same.
    for (int load = 0; load < 200 || (last <= 1 && load < 200000); ++load) {
        CRegReadTransaction snapshot;
        ASSERT_EQ(snapshot.Status(), ERROR_SUCCESS);
        const std::vector<DWORD> seen = Load();
        ASSERT_EQ(seen.size(), 1u) << "load " << load << " mixed saves";
        EXPECT_GE(seen[0], last); // never older than a former load
        last = seen[0];
    }
    EXPECT_GT(last, 1u) << "the saver never saved while the loads ran";
}

// Inside a read transaction another process's save is not seen until the
// transaction ends; a write of the reader's own is durable at once.
TEST_F(CrossProcessTest, AReadTransactionKeepsItsSnapshotAndLetsWritesThrough)
{
    WriteCounter(1);
    {
        CRegReadTransaction snapshot;
        ASSERT_EQ(ReadCounter(), 1u);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteCounter(2);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(ReadCounter(), 1u);
        {
            CRegReadTransaction inner;
            EXPECT_EQ(ReadCounter(), 1u);
        }
        EXPECT_EQ(ReadCounter(), 1u);

        // The write ends the snapshot: it lands now and the reads after it see it.
        WriteCounter(3);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(ReadCounter() == 3 ? 0 : 1);
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process did not see the write";
        EXPECT_EQ(ReadCounter(), 3u);
    }
    EXPECT_EQ(ReadCounter(), 3u);
}

namespace {

// The counter as another program (the SQLite shell) reads it from the file;
// its connection closes when it ends, as every other program's does.
std::string CounterSeenByAnotherProgram()
{
    const std::string command = "sqlite3 '" + ZarnPrefix::Root()
        + "/registry.db' \"SELECT hex(data) FROM reg_values WHERE CAST(name AS TEXT)='n'\" 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

// A second connection opened in this process (another thread here; another
// copy of the registry in a loaded library in the setup) must keep the first
// one's hold on the file: else another program closing its connection takes
// the log for its own and removes it, and the first one's later writes are lost.
TEST_F(CrossProcessTest, ASecondConnectionInTheProcessKeepsTheFirstOnesWritesSeen)
{
    WriteCounter(1);
    std::thread second([] { EXPECT_EQ(ReadCounter(), 1u); });
    second.join();
    EXPECT_EQ("01000000", CounterSeenByAnotherProgram());
    WriteCounter(3);
    EXPECT_EQ(ReadCounter(), 3u);
    EXPECT_EQ("03000000", CounterSeenByAnotherProgram());
}
