// libFuzzer target: RegRestoreKey on arbitrary file contents must give an
// error code or a restored key, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

struct Setup {
    std::string folder;
    HKEY key = nullptr;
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
