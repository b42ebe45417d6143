// The reg tool's walks as whole processes: `reg query KEY /s` and `reg export
// KEY FILE` of a key with 10,000 values, one with 100,000 values and one with
// 10,000 subkeys of one value each, against the sqlite3 command-line tool
// selecting the same rows from the prefix's registry. Median of 5 runs of
// each, taken in turn; prints the times and the ratios.
//
// Usage: bench_reg_tool [runs]   (reg is looked for beside this program)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace {

std::string g_reg;
std::string g_prefix;

// Runs a program with its output thrown away; the wall time in ms.
double Run(const std::vector<std::string>& args)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Import(const std::string& text)
{
    const std::string file = g_prefix + ".fill.reg";
    std::ofstream(file, std::ios::binary) << text;
    Run({g_reg, "--prefix", g_prefix, "import", file});
}

long long KeyId(const char* name)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2((g_prefix + "/registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM reg_keys WHERE CAST(name AS TEXT)=?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    const long long id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (id < 0) {
        std::fprintf(stderr, "no key %s\n", name);
        std::exit(1);
    }
    return id;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    g_reg = (std::filesystem::path(argv[0]).parent_path() / "reg").string();
    char folder[] = "/tmp/bench-reg-tool-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    g_prefix = std::string(folder) + "/prefix";

    struct Case {
        const char* key;
        int keys, values; // keys 0: the values sit in the key itself
    };
    const Case cases[] = {{"Values10000", 0, 10000}, {"Values100000", 0, 100000}, {"Keys10000", 10000, 1}};
    for (const Case& c : cases) {
        std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\" + std::string(c.key) + "]\r\n";
        if (c.keys == 0) {
            for (int v = 0; v < c.values; ++v)
                text += "\"Value" + std::to_string(v) + "\"=\"data of value " + std::to_string(v) + "\"\r\n";
        } else {
            for (int k = 0; k < c.keys; ++k)
                text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\" + std::string(c.key) + "\\Key" + std::to_string(k)
                    + "]\r\n\"Value\"=\"data of key " + std::to_string(k) + "\"\r\n";
        }
        Import(text);
    }

    std::printf("reg walks against sqlite3 selecting the same rows (median of %d whole processes, ms)\n", runs);
    std::printf("%-14s %10s %10s %10s %8s %8s\n", "key", "sqlite3", "query /s", "export", "query x", "export x");
    const std::string db = g_prefix + "/registry.db";
    const std::string out = std::string(folder) + "/out.reg";
    bool met = true;
    for (const Case& c : cases) {
        const long long id = KeyId(c.key);
        const std::string sql = c.keys == 0
            ? "SELECT name, type, data FROM reg_values WHERE key=" + std::to_string(id)
            : "SELECT k.name, v.name, v.type, v.data FROM reg_keys k JOIN reg_values v ON v.key=k.id WHERE k.parent="
                + std::to_string(id);
        const std::string key = std::string("HKLM\\SOFTWARE\\Bench\\") + c.key;
        std::vector<double> base, query, exported;
        for (int i = 0; i < runs; ++i) {
            base.push_back(Run({"sqlite3", db, sql}));
            query.push_back(Run({g_reg, "--prefix", g_prefix, "query", key, "/s"}));
            exported.push_back(Run({g_reg, "--prefix", g_prefix, "export", key, out, "/y"}));
        }
        const double b = Median(base), q = Median(query), e = Median(exported);
        std::printf("%-14s %10.1f %10.1f %10.1f %7.2fx %7.2fx\n", c.key, b, q, e, q / b, e / b);
        met = met && q / b <= 3 && e / b <= 3;
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::printf("target (at most 3x): %s\n", met ? "met" : "missed");
    std::filesystem::remove_all(folder);
    return 0;
}
