// Stress: kill -9 at random moments of RegSaveKey, reg import and reg export
// /y, many times more than the tests do, and count any state that is not
// whole (an empty or partial hive, a half import, a damaged old file).
//
// Usage: stress_hive_kill [rounds per kind, default 300]
#include <hivex.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RegTransaction.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

// Path of the reg program next to this one, set once in main before any call to Reg.
std::string g_reg;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs reg with args; kills it after killAfter microseconds (< 0: never).
int Reg(std::vector<std::string> args, int killAfter = -1)
{
    // execv takes its program path from argv[0], so the reg path goes first, ahead of the caller's
    // arguments.
    args.insert(args.begin(), g_reg);
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; the parent then sees exit code 127.
        _exit(127);
    }
    // With killAfter 0 the kill may land before reg has even started.
    if (killAfter >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(killAfter));
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A run ended by a signal, such as this kill, returns -1 rather than an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Turns on the backup privilege in this process's token, which RegSaveKey requires; no call's
// result is checked.
void EnableBackup()
{
    HANDLE token;
    OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token);
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    LookupPrivilegeValue(nullptr, SE_BACKUP_NAME, &tp.Privileges[0].Luid);
    AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    CloseHandle(token);
}

// Builds 40 keys K0..K39 under SOFTWARE\Src, each with 50 values V0..V49; for example, key K3
// value V7 holds data followed by "7", giving 2000 values in all.
std::string Script(const char* data)
{
    std::string text = "REGEDIT4\r\n";
    for (int k = 0; k < 40; ++k) {
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Src\\K" + std::to_string(k) + "]\r\n";
        for (int v = 0; v < 50; ++v)
            text += "\"V" + std::to_string(v) + "\"=\"" + data + std::to_string(v) + "\"\r\n";
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // nothing buffered for a forked child to repeat
    g_reg = std::filesystem::path(argv[0]).parent_path() / "reg";
    char templ[] = "/tmp/zarn-stress-XXXXXX";
    const std::string folder = mkdtemp(templ);
    const std::string prefix = folder + "/prefix";
    ZarnPrefix::SetRoot(prefix);
    setenv("ZARN_PREFIX", prefix.c_str(), 1);
    std::mt19937 rng(std::random_device{}());
    int bad = 0;

    const std::string oldScript = folder + "/old.reg", newScript = folder + "/new.reg";
    std::ofstream(oldScript, std::ios::binary) << Script("old value ");
    std::ofstream(newScript, std::ios::binary) << Script("new value ");
    // The starting state is the old data, which every import round returns to.
    Reg({"import", oldScript});
    HKEY src;
    RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Src", 0, KEY_READ, &src);
    EnableBackup();

    // RegSaveKey killed: no file, or the whole hive.
    int saves = 0;
    for (int i = 0; i < rounds; ++i) {
        const std::string file = folder + "/killed.hiv";
        // Removing the file first means that any file found after the kill came from this round's
        // save.
        std::filesystem::remove(file);
        const pid_t pid = fork();
        if (pid == 0)
            _exit(RegSaveKey(src, file.c_str(), nullptr) == ERROR_SUCCESS ? 0 : 1);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(rng)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (!std::filesystem::exists(file))
            continue;
        ++saves;
        hive_h* h = hivex_open(file.c_str(), 0);
        // A whole save holds all 40 K keys under its root; a file hivex cannot open, or one with
        // fewer keys, counts as bad.
        if (!h || hivex_node_nr_children(h, hivex_root(h)) != 40) {
            ++bad;
            std::printf("save round %d: a file that is not the whole hive\n", i);
        }
        if (h)
            hivex_close(h);
    }
    std::printf("RegSaveKey: %d kills, %d left a whole hive, the rest no file\n", rounds, saves);

    // reg import killed: the old state or the new one, whole.
    const std::string probe = folder + "/probe.reg";
    int imports = 0;
    for (int i = 0; i < rounds; ++i) {
        Reg({"import", newScript}, std::uniform_int_distribution<int>(0, 60000)(rng));
        std::filesystem::remove(probe);
        // This export is not killed, so the probe shows the state the killed import left.
        Reg({"export", "HKLM\\SOFTWARE\\Src", probe});
        std::string utf16 = Read(probe), text;
        // Skips the first two bytes and keeps the first byte of each two-byte unit, which is
        // enough for the ASCII markers searched below.
        for (size_t j = 2; j + 1 < utf16.size(); j += 2)
            text += utf16[j];
        // A state holding both old and new values is counted as half applied.
        const bool isOld = text.find("new value") == std::string::npos;
        const bool isNew = text.find("old value") == std::string::npos;
        if (!isOld && !isNew) {
            ++bad;
            std::printf("import round %d: half of the file applied\n", i);
        }
        imports += isNew;
        // Putting the old data back lets the next round's import make a visible change again.
        if (isNew)
            Reg({"import", oldScript});
    }
    std::printf("reg import: %d kills, %d had landed whole, the rest left the old state\n", rounds, imports);

    // reg export /y killed: the old file stays whole until the new one is.
    const std::string out = folder + "/out.reg";
    // The reference file holds the old data; the new data is imported next, so any export that
    // completes must differ from it.
    Reg({"export", "HKLM\\SOFTWARE\\Src", out});
    const std::string before = Read(out);
    Reg({"import", newScript});
    int exports = 0;
    for (int i = 0; i < rounds; ++i) {
        Reg({"export", "HKLM\\SOFTWARE\\Src", out, "/y"}, std::uniform_int_distribution<int>(0, 150000)(rng));
        const std::string now = Read(out);
        // An unchanged file means the kill came before the replacement.
        if (now == before)
            continue;
        // A complete export ends with two CRLFs in two-byte form, which is 8 bytes.
        if (now.size() < 4 || now.compare(now.size() - 8, 8, std::string("\r\0\n\0\r\0\n\0", 8)) != 0) {
            ++bad;
            std::printf("export round %d: a partial file (%zu bytes)\n", i, now.size());
        }
        ++exports;
    }
    std::printf("reg export /y: %d kills, %d had replaced the file whole, the rest left the old one\n", rounds,
                exports);
    RegCloseKey(src);
    std::filesystem::remove_all(folder);
    std::printf("%s: %d states that were not whole\n", bad ? "FAILED" : "passed", bad);
    // The exit code is 1 when any round left a state that was not whole.
    return bad ? 1 : 0;
}
