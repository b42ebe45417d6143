// libFuzzer target: RegRestoreKey on arbitrary file contents must give an
// error code or a restored key, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "HiveTestSeam.h"
#include "RegStore.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

struct Setup {
    std::string folder;
    HKEY key = nullptr;
    ~Setup() { std::filesystem::remove_all(folder); }
    Setup()
    {
        char templ[] = "/tmp/zarn-fuzz-XXXXXX";
        folder = mkdtemp(templ);
        ZarnPrefix::SetRoot(folder + "/prefix");
        HANDLE token;
        OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token);
        TOKEN_PRIVILEGES tp{};
        tp.PrivilegeCount = 1;
        LookupPrivilegeValue(nullptr, SE_RESTORE_NAME, &tp.Privileges[0].Luid);
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
        CloseHandle(token);
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // A throwaway store: commits need not reach the disk, so that inputs
        // run at the speed of the reader rather than of fsync.
        LONG error = ERROR_SUCCESS;
        if (RegStore::Connection* c = RegStore::Get(&error))
            sqlite3_exec(RegStore::Db(c), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    const std::string file = setup.folder + "/input.hiv";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    RegRestoreKey(setup.key, file.c_str(), 0);
    return 0;
}
