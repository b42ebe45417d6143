// Registry benchmark: a configuration-shaped tree (200 keys x 10 values)
// written in one registry transaction and read back, against raw SQLite
// inserting and selecting the same rows in one transaction; and the time of
// RegSaveKey + RegRestoreKey of that tree. Goal: writes within 3x of SQLite.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "RegTransaction.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

constexpr int kKeys = 200;
constexpr int kValues = 10;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string Data(int k, int v)
{
    return "value " + std::to_string(k) + "." + std::to_string(v) + " of the configuration";
}

void RegistryWrite(int round)
{
    CRegTransaction tx;
    HKEY base;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Bench\\Round" + std::to_string(round)).c_str(), 0, nullptr, 0,
                   KEY_ALL_ACCESS, nullptr, &base, nullptr);
    for (int k = 0; k < kKeys; ++k) {
        HKEY key;
        RegCreateKeyEx(base, ("Config" + std::to_string(k)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                       nullptr);
        for (int v = 0; v < kValues; ++v) {
            const std::string d = Data(k, v);
            RegSetValueEx(key, ("Value" + std::to_string(v)).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(d.c_str()), static_cast<DWORD>(d.size() + 1));
        }
        RegCloseKey(key);
    }
    RegCloseKey(base);
    if (tx.Commit() != ERROR_SUCCESS)
        std::fprintf(stderr, "commit failed\n");
}

size_t RegistryRead(int round)
{
    size_t bytes = 0;
    HKEY base;
    RegOpenKeyEx(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Bench\\Round" + std::to_string(round)).c_str(), 0, KEY_READ, &base);
    for (int k = 0; k < kKeys; ++k) {
        HKEY key;
        RegOpenKeyEx(base, ("Config" + std::to_string(k)).c_str(), 0, KEY_READ, &key);
        for (DWORD i = 0;; ++i) {
            char name[64], data[256];
            DWORD cch = sizeof name, cb = sizeof data;
            if (RegEnumValue(key, i, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &cb) != ERROR_SUCCESS)
                break;
            bytes += cb;
        }
        RegCloseKey(key);
    }
    RegCloseKey(base);
    return bytes;
}

struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const std::string& path)
    {
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE k(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT, UNIQUE(parent,name));"
                     "CREATE TABLE v(id INTEGER PRIMARY KEY, key INTEGER, name TEXT, data BLOB, UNIQUE(key,name));",
                     nullptr, nullptr, nullptr);
    }
    ~Raw() { sqlite3_close(db); }

    void Write(int round)
    {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *ik, *iv;
        sqlite3_prepare_v2(db, "INSERT INTO k(parent,name) VALUES(?,?)", -1, &ik, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO v(key,name,data) VALUES(?,?,?)", -1, &iv, nullptr);
        for (int k = 0; k < kKeys; ++k) {
            const std::string kn = "Config" + std::to_string(k);
            sqlite3_bind_int(ik, 1, round);
            sqlite3_bind_text(ik, 2, kn.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(ik);
            sqlite3_reset(ik);
            const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
            for (int v = 0; v < kValues; ++v) {
                const std::string vn = "Value" + std::to_string(v), d = Data(k, v);
                sqlite3_bind_int64(iv, 1, id);
                sqlite3_bind_text(iv, 2, vn.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_blob(iv, 3, d.c_str(), static_cast<int>(d.size() + 1), SQLITE_TRANSIENT);
                sqlite3_step(iv);
                sqlite3_reset(iv);
            }
        }
        sqlite3_finalize(ik);
        sqlite3_finalize(iv);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    size_t Read(int round)
    {
        size_t bytes = 0;
        sqlite3_stmt *sk, *sv;
        sqlite3_prepare_v2(db, "SELECT id FROM k WHERE parent=? AND name=?", -1, &sk, nullptr);
        sqlite3_prepare_v2(db, "SELECT name, data FROM v WHERE key=? ORDER BY id", -1, &sv, nullptr);
        for (int k = 0; k < kKeys; ++k) {
            const std::string kn = "Config" + std::to_string(k);
            sqlite3_bind_int(sk, 1, round);
            sqlite3_bind_text(sk, 2, kn.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(sk);
            sqlite3_bind_int64(sv, 1, sqlite3_column_int64(sk, 0));
            sqlite3_reset(sk);
            while (sqlite3_step(sv) == SQLITE_ROW)
                bytes += static_cast<size_t>(sqlite3_column_bytes(sv, 1));
            sqlite3_reset(sv);
        }
        sqlite3_finalize(sk);
        sqlite3_finalize(sv);
        return bytes;
    }
};

void Enable(const char* privilege)
{
    HANDLE token;
    OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token);
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    LookupPrivilegeValue(nullptr, privilege, &tp.Privileges[0].Luid);
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
    CloseHandle(token);
}

} // namespace

int main()
{
    char templ[] = "/tmp/zarn-bench-XXXXXX";
    const std::string dir = mkdtemp(templ);
    ZarnPrefix::SetRoot(dir + "/prefix");
    Raw raw(dir + "/raw.db");

    double regWrite = 0, regRead = 0, rawWrite = 0, rawRead = 0;
    size_t check = 0;
    for (int r = 0; r < kRounds; ++r) {
        auto t0 = Clock::now();
        RegistryWrite(r);
        auto t1 = Clock::now();
        check += RegistryRead(r);
        auto t2 = Clock::now();
        raw.Write(r);
        auto t3 = Clock::now();
        check -= raw.Read(r);
        auto t4 = Clock::now();
        regWrite += Ms(t1 - t0);
        regRead += Ms(t2 - t1);
        rawWrite += Ms(t3 - t2);
        rawRead += Ms(t4 - t3);
    }
    std::printf("tree: %d keys x %d values, %d rounds (mean per round)\n", kKeys, kValues, kRounds);
    std::printf("write  registry %8.2f ms  raw SQLite %8.2f ms  ratio %.2fx (goal <= 3x)\n", regWrite / kRounds,
                rawWrite / kRounds, regWrite / rawWrite);
    std::printf("read   registry %8.2f ms  raw SQLite %8.2f ms  ratio %.2fx\n", regRead / kRounds, rawRead / kRounds,
                regRead / rawRead);
    if (check != 0)
        std::printf("warning: registry and SQLite read different byte counts\n");

    Enable(SE_BACKUP_NAME);
    Enable(SE_RESTORE_NAME);
    HKEY src, dst;
    RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Bench\\Round0", 0, KEY_READ, &src);
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\BenchRestored", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &dst,
                   nullptr);
    double save = 0, restore = 0;
    for (int r = 0; r < kRounds; ++r) {
        const std::string file = dir + "/tree" + std::to_string(r) + ".hiv";
        auto t0 = Clock::now();
        const LONG es = RegSaveKey(src, file.c_str(), nullptr);
        auto t1 = Clock::now();
        const LONG er = RegRestoreKey(dst, file.c_str(), 0);
        auto t2 = Clock::now();
        if (es != ERROR_SUCCESS || er != ERROR_SUCCESS)
            std::printf("hive round %d failed: save %ld restore %ld\n", r, static_cast<long>(es),
                        static_cast<long>(er));
        save += Ms(t1 - t0);
        restore += Ms(t2 - t1);
    }
    std::printf("hive   RegSaveKey %8.2f ms  RegRestoreKey %8.2f ms  total %8.2f ms\n", save / kRounds,
                restore / kRounds, (save + restore) / kRounds);
    RegCloseKey(src);
    RegCloseKey(dst);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
