#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "TestPrefix.h"
#include "WinReg.h"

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
