// The reg tool's walks as whole processes: `reg query KEY /s` and `reg export
// KEY FILE` of flat keys (10,000 and 100,000 values; 10,000 and 100,000
// subkeys of one value each) and of nested trees (10^4 and 10^5 leaves under
// fan-outs of 10 and 100, one value in every key), against the sqlite3
// command-line tool printing the same rows from the prefix's registry (for
// subkeys, every key's path with its values). Median of the runs of each,
// taken in turn; prints the times, the time per row (value or key) and the
// ratios, and whether each shape costs the same per row at 10^4 and 10^5.
//
// Usage: bench_reg_tool [runs] [case...]   (reg is looked for beside this program)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

long long KeyId(const std::string& name)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2((g_prefix + "/registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM reg_keys WHERE CAST(name AS TEXT)=?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const long long id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (id < 0) {
        std::fprintf(stderr, "no key %s\n", name.c_str());
        std::exit(1);
    }
    return id;
}

struct Case {
    std::string key;
    int leaves; // values of the key itself (fanout 0), or keys at the bottom of the tree
    int fanout; // subkeys of each key below the top one's (the top one takes what is left)
    long long rows = 0; // values, or keys under the key
};

// count subkeys of path, each with levels of fanout subkeys below it.
void AppendTree(std::string& text, const std::string& path, int count, int levels, int fanout, long long& keys)
{
    for (int k = 0; k < count; ++k) {
        const std::string child = path + "\\K" + std::to_string(k);
        text += "[" + child + "]\r\n\"Value\"=\"data of key " + std::to_string(keys) + "\"\r\n";
        ++keys;
        if (levels > 0)
            AppendTree(text, child, fanout, levels - 1, fanout, keys);
    }
}

// A tree of the given leaves where every key has fanout subkeys but the top
// one, which has what is left over.
void FillTree(std::string& text, const std::string& path, int leaves, int fanout, long long& keys)
{
    int per = 1, levels = 0;
    while (per * fanout < leaves) {
        per *= fanout;
        ++levels;
    }
    AppendTree(text, path, leaves / per, levels, fanout, keys);
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it is made, for long runs
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    g_reg = (std::filesystem::path(argv[0]).parent_path() / "reg").string();
    char folder[] = "/tmp/bench-reg-tool-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    g_prefix = std::string(folder) + "/prefix";

    std::vector<Case> cases = {{"Values10000", 10000, 0},     {"Values100000", 100000, 0},
                               {"Keys10000", 10000, 10000},   {"Keys100000", 100000, 100000},
                               {"Tree10000F10", 10000, 10},   {"Tree100000F10", 100000, 10},
                               {"Tree10000F100", 10000, 100}, {"Tree100000F100", 100000, 100}};
    if (argc > 2) {
        std::vector<Case> chosen;
        for (int i = 2; i < argc; ++i)
            for (const Case& c : cases)
                if (c.key == argv[i])
                    chosen.push_back(c);
        cases = chosen;
    }
    for (Case& c : cases) {
        const std::string path = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\" + c.key;
        std::string text = "REGEDIT4\r\n\r\n[" + path + "]\r\n";
        if (c.fanout == 0) {
            for (int v = 0; v < c.leaves; ++v)
                text += "\"Value" + std::to_string(v) + "\"=\"data of value " + std::to_string(v) + "\"\r\n";
            c.rows = c.leaves;
        } else {
            FillTree(text, path, c.leaves, c.fanout, c.rows);
        }
        const std::string file = g_prefix + ".fill.reg";
        std::ofstream(file, std::ios::binary) << text;
        const double ms = Run({g_reg, "--prefix", g_prefix, "import", file});
        std::printf("%s: %lld %s imported in %.0f ms\n", c.key.c_str(), c.rows, c.fanout ? "keys" : "values", ms);
    }

    std::printf("reg walks against sqlite3 printing the same rows (median of %d whole processes; ms, and us per "
                "value or key)\n",
                runs);
    std::printf("%-15s %7s %9s %9s %9s %6s %6s %6s %7s %7s\n", "key", "rows", "sqlite3", "query /s", "export", "us/row",
                "q/row", "e/row", "query x", "export x");
    const std::string db = g_prefix + "/registry.db";
    const std::string out = std::string(folder) + "/out.reg";
    bool met = true;
    std::map<std::string, double> perRow; // shape -> the walks' slower time per row at 10^4
    for (const Case& c : cases) {
        const long long id = KeyId(c.key);
        // For subkeys: every key below with its path, as reg prints them.
        const std::string sql = c.fanout == 0
            ? "SELECT name, type, data FROM reg_values WHERE key=" + std::to_string(id)
            : "WITH RECURSIVE t(id, path) AS (SELECT id, CAST(name AS TEXT) FROM reg_keys WHERE id="
                + std::to_string(id)
                + " UNION ALL SELECT k.id, t.path || '\\' || CAST(k.name AS TEXT) FROM reg_keys k JOIN t ON "
                  "k.parent=t.id) SELECT t.path, v.name, v.type, v.data FROM t LEFT JOIN reg_values v ON v.key=t.id";
        const std::string key = "HKLM\\SOFTWARE\\Bench\\" + c.key;
        std::vector<double> base, query, exported;
        for (int i = 0; i < runs; ++i) {
            base.push_back(Run({"sqlite3", db, sql}));
            query.push_back(Run({g_reg, "--prefix", g_prefix, "query", key, "/s"}));
            exported.push_back(Run({g_reg, "--prefix", g_prefix, "export", key, out, "/y"}));
        }
        const double b = Median(base), q = Median(query), e = Median(exported);
        const double us = 1000.0 / static_cast<double>(c.rows);
        std::printf("%-15s %7lld %9.1f %9.1f %9.1f %6.2f %6.2f %6.2f %6.2fx %6.2fx\n", c.key.c_str(), c.rows, b, q, e,
                    b * us, q * us, e * us, q / b, e / b);
        met = met && q / b <= 3 && e / b <= 3;
        // The same shape ten times larger costs at most 1.5x per row.
        std::string shape = c.key;
        const size_t zeros = shape.find("0000");
        const bool large = shape.compare(zeros, 5, "00000") == 0;
        shape.erase(zeros, large ? 5 : 4);
        const double worst = std::max(q, e) * us;
        if (!large) {
            perRow[shape] = worst;
        } else if (perRow.count(shape)) {
            const double growth = worst / perRow[shape];
            std::printf("  %s: per row %.2fx the 10^4 size's\n", c.key.c_str(), growth);
            met = met && growth <= 1.5;
        }
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average: %.2f %.2f %.2f, %ld cores\n", load[0], load[1], load[2],
                    sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("target (at most 3x sqlite3, at most 1.5x per row at 10^5 against 10^4): %s\n", met ? "met" : "missed");
    std::filesystem::remove_all(folder);
    return 0;
}
