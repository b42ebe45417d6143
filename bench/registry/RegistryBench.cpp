// Registry benchmark. Both sides use the store's own schema, the same rows and
// the same transactions: a configuration-shaped tree (200 keys x 10 values)
// read in one read transaction and written in one transaction, against raw
// SQLite doing the least work for the same result (one read transaction and
// one query per key; one transaction of prepared inserts); and enumeration of
// 10^2..10^5 values and subkeys of one key against one SELECT of them. Values
// are enumerated both ways a caller reads them: RegEnumValue with the data,
// and as the tools do, RegEnumValue for the name and then RegQueryValueEx for
// the size and the data; each outside and inside a read transaction. SQLite
// on the raw side gets the registry's page cache (16 MB), not its default. The
// registry is opened before any clock starts; each line is the median of
// several runs. A summary with the ratios and the growth follows the table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RegStore.h"
#include "RegTransaction.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

// The configuration-shaped tree has 200 keys of 10 values each, so one write or read touches 2,000
// values on either side.
constexpr int kKeys = 200;
constexpr int kValues = 10;
// Enumeration sizes; the arrays of paths and ids below have one slot for each of these four,
// indexed through SizeIndex.
const int kSizes[] = {100, 1000, 10000, 100000};

// Temporary directory made in Populate; the registry's store lives in its prefix subfolder and the
// raw side's raw.db beside it.
std::string g_dir;

std::string ValueName(int v)
{
    return "Value" + std::to_string(v);
}
std::string KeyName(int k)
{
    return "Config" + std::to_string(k);
}
// Value data that differs for every key and value, e.g. Data(3, 7) is "value 3.7 of the
// configuration", 30 characters; two- and three-digit keys make it one or two characters longer.
std::string Data(int k, int v)
{
    return "value " + std::to_string(k) + "." + std::to_string(v) + " of the configuration";
}

// Creates or opens the key and aborts the whole benchmark on failure; the caller owns the returned
// handle and must close it.
HKEY CreateKey(HKEY parent, const std::string& path)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        std::abort();
    return key;
}

// ---- the registry side

// A change rolled back: the registry forgets every path and listing it knew,
// so that the next pass reads the store as after another process's write.
void Unlearn()
{
    CRegTransaction tx;
    HKEY key = nullptr;
    // Only the pending change matters, not the key, so the handle is closed at once and the
    // transaction is left without a commit.
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Bench\\Touched", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)
        == ERROR_SUCCESS)
        RegCloseKey(key);
}

void RegistryWrite(const std::string& path, bool overwrite)
{
    // Every key and value below is written inside this one transaction; nothing reaches the store
    // until the commit near the end succeeds.
    CRegTransaction tx;
    // Removes the previous tree first, so the rewrite starts from nothing; its result is not
    // checked, so the first pass, when the key does not yet exist, goes on.
    if (overwrite)
        SHDeleteKey(HKEY_LOCAL_MACHINE, path.c_str());
    HKEY base = CreateKey(HKEY_LOCAL_MACHINE, path);
    for (int k = 0; k < kKeys; ++k) {
        HKEY key = CreateKey(base, KeyName(k));
        for (int v = 0; v < kValues; ++v) {
            const std::string d = Data(k, v);
            // The size counts the terminating zero, so a 30-character string stores 31 bytes; the
            // raw side binds the same size, so both stores hold identical bytes.
            RegSetValueEx(key, ValueName(v).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(d.c_str()),
                          static_cast<DWORD>(d.size() + 1));
        }
        RegCloseKey(key);
    }
    RegCloseKey(base);
    if (tx.Commit() != ERROR_SUCCESS)
        std::abort();
}

size_t RegistryRead(const std::string& path)
{
    // Held for the whole walk, so all 200 keys are read from one snapshot; it ends when the
    // function returns.
    CRegReadTransaction snapshot;
    size_t bytes = 0;
    HKEY base;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &base) != ERROR_SUCCESS)
        std::abort();
    for (int k = 0; k < kKeys; ++k) {
        HKEY key;
        if (RegOpenKeyEx(base, KeyName(k).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            std::abort();
        // Enumerates until RegEnumValue stops succeeding; the buffers fit names like "Value9" and
        // data of at most 33 bytes with room to spare.
        for (DWORD i = 0;; ++i) {
            char name[64], data[256];
            DWORD cch = sizeof name, cb = sizeof data;
            if (RegEnumValue(key, i, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &cb) != ERROR_SUCCESS)
                break;
            // Adds the data size the call reported, which includes the terminating zero.
            bytes += cb;
        }
        RegCloseKey(key);
    }
    RegCloseKey(base);
    return bytes;
}

// ---- the raw side: the store's schema in a database of its own

// The tables, indexes and triggers of the registry's file, in the order it made them.
void CopyStoreSchema(sqlite3* to)
{
    // Reads the schema from the registry's own file, so registry.db must already exist; Populate
    // writes through the registry before constructing Raw for this reason.
    sqlite3* store = nullptr;
    sqlite3_stmt* st = nullptr;
    // The LIKE pattern escapes the underscore so only objects whose names begin with "sqlite_" are
    // skipped; entries without SQL text are skipped too.
    if (sqlite3_open_v2((g_dir + "/prefix/registry.db").c_str(), &store, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(store,
                              "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' "
                              "ESCAPE '\\' ORDER BY rowid",
                              -1, &st, nullptr)
            != SQLITE_OK)
        std::abort();
    while (sqlite3_step(st) == SQLITE_ROW)
        if (sqlite3_exec(to, reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), nullptr, nullptr, nullptr)
            != SQLITE_OK)
            std::abort();
    sqlite3_finalize(st);
    sqlite3_close(store);
}

// The least-work side: a database of its own with the store's schema, and prepared statements
// reused by Write and Read.
struct Raw {
    sqlite3* db = nullptr;
    sqlite3_stmt *findKey = nullptr, *insertKey = nullptr, *insertValue = nullptr, *values = nullptr,
                 *deleteTree = nullptr, *deleteValues = nullptr;

    Raw()
    {
        sqlite3_open((g_dir + "/raw.db").c_str(), &db);
        // Sets WAL journaling, full sync and a 16 MB page cache before the schema is created.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-16384;", nullptr,
                     nullptr, nullptr);
        CopyStoreSchema(db);
        // Seeds the root and SOFTWARE keys with ids 1 and 3, so Write and Read can start their
        // path at id 3.
        sqlite3_exec(db,
                     "INSERT OR IGNORE INTO reg_keys(id,parent,name,uname) VALUES(1,0,'HKEY_LOCAL_MACHINE',"
                     "'HKEY_LOCAL_MACHINE'),(3,1,'SOFTWARE','SOFTWARE')",
                     nullptr, nullptr, nullptr);
        Prepare("SELECT id FROM reg_keys WHERE parent=? AND uname=?", &findKey);
        Prepare("INSERT INTO reg_keys(parent,name,uname,mtime) VALUES(?,?,?,?)", &insertKey);
        // Each value's id is one more than the largest already under the same key, so a key's ten
        // values get ids 1 to 10 in insertion order, which the values query then sorts by.
        Prepare("INSERT INTO reg_values(key,id,name,uname,type,data) "
                "VALUES(?1,(SELECT IFNULL(MAX(id),0)+1 FROM reg_values WHERE key=?1),?2,?3,?4,?5)",
                &insertValue);
        Prepare("SELECT name, type, data FROM reg_values WHERE key=? ORDER BY id", &values);
        // The recursive query gathers the given key and every key below it; deleteValues uses the
        // same walk to find the values to remove.
        Prepare("WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
                "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t)",
                &deleteTree);
        Prepare("WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
                "DELETE FROM reg_values WHERE key IN (SELECT id FROM t)",
                &deleteValues);
    }
    ~Raw()
    {
        for (sqlite3_stmt* st : {findKey, insertKey, insertValue, values, deleteTree, deleteValues})
            sqlite3_finalize(st);
        sqlite3_close(db);
    }
    void Prepare(const char* sql, sqlite3_stmt** st) { sqlite3_prepare_v2(db, sql, -1, st, nullptr); }

    // Matches on the upper-cased name as a blob, as the store keeps it; gives 0 when no such child
    // exists, and a parent of 0 also gives 0.
    int64_t Find(int64_t parent, const std::string& name)
    {
        const std::string u = RegStore::Upper(name);
        sqlite3_bind_int64(findKey, 1, parent);
        sqlite3_bind_blob(findKey, 2, u.data(), static_cast<int>(u.size()), SQLITE_STATIC);
        const int64_t id = sqlite3_step(findKey) == SQLITE_ROW ? sqlite3_column_int64(findKey, 0) : 0;
        sqlite3_reset(findKey);
        return id;
    }
    // Stores the name as given and upper-cased, with mtime 0; the new key's id is read as the
    // connection's last inserted rowid.
    int64_t Insert(int64_t parent, const std::string& name)
    {
        const std::string u = RegStore::Upper(name);
        sqlite3_bind_int64(insertKey, 1, parent);
        sqlite3_bind_blob(insertKey, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insertKey, 3, u.data(), static_cast<int>(u.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insertKey, 4, 0);
        sqlite3_step(insertKey);
        sqlite3_reset(insertKey);
        return sqlite3_last_insert_rowid(db);
    }

    void Write(const std::string& name, bool overwrite)
    {
        // BEGIN IMMEDIATE takes the write lock before the first read, so the lookups and inserts
        // below run as one writer's transaction.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        int64_t bench = Find(3, "Bench");
        if (!bench)
            bench = Insert(3, "Bench");
        if (overwrite) {
            if (const int64_t old = Find(bench, name)) {
                // Values go first: deleting the keys first would leave the recursive walk unable
                // to reach the values of the removed descendants.
                for (sqlite3_stmt* st : {deleteValues, deleteTree}) {
                    sqlite3_bind_int64(st, 1, old);
                    sqlite3_step(st);
                    sqlite3_reset(st);
                }
            }
        }
        // With overwrite, the old tree is gone, so this inserts a fresh base; without it, callers
        // pass a new name each time.
        const int64_t base = Insert(bench, name);
        for (int k = 0; k < kKeys; ++k) {
            const int64_t id = Insert(base, KeyName(k));
            for (int v = 0; v < kValues; ++v) {
                const std::string vn = ValueName(v), u = RegStore::Upper(vn), d = Data(k, v);
                sqlite3_bind_int64(insertValue, 1, id);
                sqlite3_bind_blob(insertValue, 2, vn.data(), static_cast<int>(vn.size()), SQLITE_STATIC);
                sqlite3_bind_blob(insertValue, 3, u.data(), static_cast<int>(u.size()), SQLITE_STATIC);
                sqlite3_bind_int64(insertValue, 4, REG_SZ);
                sqlite3_bind_blob(insertValue, 5, d.c_str(), static_cast<int>(d.size() + 1), SQLITE_STATIC);
                sqlite3_step(insertValue);
                sqlite3_reset(insertValue);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }

    size_t Read(const std::string& name)
    {
        size_t bytes = 0;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // An unknown Bench or name yields 0, and every lookup below it finds nothing.
        const int64_t base = Find(Find(3, "Bench"), name);
        for (int k = 0; k < kKeys; ++k) {
            sqlite3_bind_int64(values, 1, Find(base, KeyName(k)));
            while (sqlite3_step(values) == SQLITE_ROW)
                bytes += static_cast<size_t>(sqlite3_column_bytes(values, 2));
            sqlite3_reset(values);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        return bytes;
    }
};

// Created in Populate once registry.db exists; deleted in main after the runs.
Raw* g_raw = nullptr;

// ---- configuration-shaped tree

void BM_ConfigWriteNew(benchmark::State& state)
{
    // Static, so every iteration of every repetition and of both arguments writes under a new name
    // (New0, New1, ...) and never meets an existing tree.
    static int round = 0;
    const bool registry = state.range(0) == 0;
    for (auto _ : state) {
        const std::string name = "New" + std::to_string(round++);
        if (registry)
            RegistryWrite("SOFTWARE\\Bench\\" + name, false);
        else
            g_raw->Write(name, false);
    }
}

// Rewrites the same tree every pass; on the first pass there is nothing to delete.
void BM_ConfigWriteOverwrite(benchmark::State& state)
{
    const bool registry = state.range(0) == 0;
    for (auto _ : state) {
        if (registry)
            RegistryWrite("SOFTWARE\\Bench\\Same", true);
        else
            g_raw->Write("Same", true);
    }
}

void BM_ConfigRead(benchmark::State& state)
{
    const bool registry = state.range(0) == 0;
    size_t bytes = 0;
    for (auto _ : state) {
        if (registry) {
            // Only the registry side forgets what it knew, and that work stays outside the timed
            // part; the raw side keeps only SQLite's page cache.
            state.PauseTiming();
            Unlearn();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(bytes = registry ? RegistryRead("SOFTWARE\\Bench\\Read") : g_raw->Read("Read"));
    }
    // The run is marked as an error only when the total both differs from 2,000 × 30 and is under
    // 1,000 bytes, that is, when almost nothing was read.
    if (bytes != static_cast<size_t>(kKeys) * kValues * Data(0, 0).size() && bytes < 1000)
        state.SkipWithError("read back too little");
}

// ---- enumeration of one key's values and subkeys

std::string g_valuePaths[4], g_subkeyPaths[4];
// Key ids found through RegStore::Walk in Populate, used by the single-SELECT ways.
int64_t g_valueIds[4], g_subkeyIds[4];
sqlite3* g_side = nullptr; // a plain connection onto registry.db

// Maps a size argument back to its slot; any size not in kSizes aborts.
int SizeIndex(int64_t n)
{
    for (int i = 0; i < 4; ++i)
        if (kSizes[i] == n)
            return i;
    std::abort();
}

// How values are enumerated: RegEnumValue with the data outside any
// transaction (0) or inside a read transaction (1); RegEnumValue for the name,
// then RegQueryValueEx for the size and for the data, as the tools read,
// outside (2) or inside (3) a read transaction; one SELECT (4).
constexpr int kValuesSelect = 4;

void BM_EnumValues(benchmark::State& state)
{
    const int i = SizeIndex(state.range(1));
    const int how = static_cast<int>(state.range(0));
    sqlite3_stmt* st = nullptr;
    // Prepared once, outside the timed loop, even for the ways that go through the registry API.
    sqlite3_prepare_v2(g_side, "SELECT name, type, data FROM reg_values WHERE key=? ORDER BY id", -1, &st, nullptr);
    for (auto _ : state) {
        size_t n = 0;
        if (how == kValuesSelect) {
            sqlite3_bind_int64(st, 1, g_valueIds[i]);
            while (sqlite3_step(st) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
                benchmark::DoNotOptimize(sqlite3_column_blob(st, 2));
                ++n;
            }
            sqlite3_reset(st);
        } else {
            // A handle of its own each time and nothing known, so that every
            // pass builds its listing.
            state.PauseTiming();
            Unlearn();
            state.ResumeTiming();
            // A snapshot only for ways 1 and 3; it is deleted after the key is closed, and
            // deleting nullptr does nothing.
            CRegReadTransaction* snapshot = how == 1 || how == 3 ? new CRegReadTransaction : nullptr;
            HKEY key = nullptr;
            RegOpenKeyEx(HKEY_LOCAL_MACHINE, g_valuePaths[i].c_str(), 0, KEY_READ, &key);
            for (DWORD index = 0;; ++index) {
                char name[64];
                // The values are REG_DWORD, 4 bytes each, so 64 bytes always suffice.
                BYTE data[64];
                DWORD cch = sizeof name, cb = sizeof data, type;
                if (how < 2) {
                    if (RegEnumValue(key, index, name, &cch, nullptr, &type, data, &cb) != ERROR_SUCCESS)
                        break;
                } else {
                    if (RegEnumValue(key, index, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                        break;
                    DWORD size = 0;
                    // First asks only for the size, then reads the data; a size beyond the buffer
                    // ends the loop, and the count check below then flags the run.
                    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size > cb
                        || RegQueryValueEx(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS)
                        break;
                    benchmark::DoNotOptimize(data[0]);
                }
                ++n;
            }
            RegCloseKey(key);
            delete snapshot;
        }
        // Every way must list exactly n items; a short listing marks the whole run as an error.
        if (n != static_cast<size_t>(state.range(1)))
            state.SkipWithError("wrong count");
    }
    sqlite3_finalize(st);
    state.SetComplexityN(state.range(1));
    // Items per second come out as iterations times n, e.g. 5 iterations at n=1000 count 5,000
    // items.
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void BM_EnumSubkeys(benchmark::State& state)
{
    const int i = SizeIndex(state.range(1));
    const int how = static_cast<int>(state.range(0));
    sqlite3_stmt* st = nullptr;
    // Ordered by upper-case name, the order the registry lists subkeys; mtime is read as
    // RegEnumKeyEx fills the FILETIME.
    sqlite3_prepare_v2(g_side, "SELECT name, mtime FROM reg_keys WHERE parent=? ORDER BY uname", -1, &st, nullptr);
    for (auto _ : state) {
        size_t n = 0;
        // Here the SELECT is way 2; ways 0 and 1 are the registry outside and inside a read
        // transaction.
        if (how == 2) {
            sqlite3_bind_int64(st, 1, g_subkeyIds[i]);
            while (sqlite3_step(st) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
                ++n;
            }
            sqlite3_reset(st);
        } else {
            state.PauseTiming();
            Unlearn();
            state.ResumeTiming();
            CRegReadTransaction* snapshot = how == 1 ? new CRegReadTransaction : nullptr;
            HKEY key = nullptr;
            RegOpenKeyEx(HKEY_LOCAL_MACHINE, g_subkeyPaths[i].c_str(), 0, KEY_READ, &key);
            for (DWORD index = 0;; ++index) {
                char name[64];
                DWORD cch = sizeof name;
                FILETIME ft;
                if (RegEnumKeyEx(key, index, name, &cch, nullptr, nullptr, nullptr, &ft) != ERROR_SUCCESS)
                    break;
                ++n;
            }
            RegCloseKey(key);
            delete snapshot;
        }
        if (n != static_cast<size_t>(state.range(1)))
            state.SkipWithError("wrong count");
    }
    sqlite3_finalize(st);
    state.SetComplexityN(state.range(1));
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

// The runs of one size follow each other, so that the machine's load moves
// all the ways of reading it alike.
void ValueArgs(benchmark::internal::Benchmark* b)
{
    // Naming the arguments makes run names like "BM_EnumValues/how:2/n:1000", the form Summary
    // looks up.
    b->ArgNames({"how", "n"});
    for (int n : kSizes)
        for (int how = 0; how <= kValuesSelect; ++how)
            b->Args({how, n});
}

void SubkeyArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"how", "n"});
    for (int n : kSizes)
        for (int how = 0; how < 3; ++how)
            b->Args({how, n});
}

// A fixed five iterations bound the number of trees each repetition adds to both stores; ArgName
// makes names end in "/raw:0" or "/raw:1".
BENCHMARK(BM_ConfigWriteNew)->ArgName("raw")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigWriteOverwrite)->ArgName("raw")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigRead)->ArgName("raw")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumValues)->Apply(ValueArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumSubkeys)->Apply(SubkeyArgs)->Unit(benchmark::kMillisecond);

// Keeps the median of every benchmark for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Filled from the median aggregate only, so each name appears once; the time is in the
    // benchmark's unit, milliseconds here.
    std::map<std::string, double> medians; // "function/args" -> ms
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        // Still prints the table as the console reporter does.
        ConsoleReporter::ReportRuns(runs);
    }
    // Gives 0 for a benchmark that did not run, e.g. one left out by a filter; Summary then prints
    // a ratio of 0 instead of dividing by it.
    double At(const std::string& name) const
    {
        auto it = medians.find(name);
        return it == medians.end() ? 0 : it->second;
    }
};

void Summary(const MedianReporter& r)
{
    std::printf("\nSummary (medians, ms)\n");
    struct Line {
        const char* what;
        const char* name;
    };
    for (const Line& l :
         {Line{"write, new name", "BM_ConfigWriteNew"}, Line{"write, overwrite", "BM_ConfigWriteOverwrite"},
          Line{"read (read transaction)", "BM_ConfigRead"}}) {
        // A ratio above 1 means the registry took longer than the raw side.
        const double reg = r.At(std::string(l.name) + "/raw:0"), raw = r.At(std::string(l.name) + "/raw:1");
        std::printf("  %-26s registry %8.2f  least work %8.2f  ratio %.2fx\n", l.what, reg, raw,
                    raw > 0 ? reg / raw : 0);
    }
    struct Enumeration {
        const char* fn;
        int ways; // the last is the SELECT
        const char* header;
    };
    for (const Enumeration& e :
         {Enumeration{"BM_EnumValues", kValuesSelect + 1,
                      "with data outside / inside a read transaction, name then RegQueryValueEx outside / inside"},
          Enumeration{"BM_EnumSubkeys", 3, "outside / inside a read transaction"}}) {
        std::printf("  %s: per item (us) %s / one SELECT; ratios to the SELECT; growth per item against n=%d\n", e.fn,
                    e.header, kSizes[0]);
        // Per-item time of each way at the smallest size, the base for the growth column.
        std::vector<double> first(static_cast<size_t>(e.ways), 0);
        for (int n : kSizes) {
            std::vector<double> per(static_cast<size_t>(e.ways));
            for (int how = 0; how < e.ways; ++how) {
                // Milliseconds times 1000 over n gives microseconds per item, e.g. 12 ms for
                // n=10000 is 1.2 µs.
                per[how] =
                    r.At(std::string(e.fn) + "/how:" + std::to_string(how) + "/n:" + std::to_string(n)) * 1000 / n;
                if (n == kSizes[0])
                    first[how] = per[how];
            }
            // The last way of each function is the single SELECT, the divisor of every ratio.
            const double select = per[e.ways - 1];
            std::printf("    %6d ", n);
            for (int how = 0; how < e.ways; ++how)
                std::printf(" %7.3f", per[how]);
            std::printf("  ratios");
            for (int how = 0; how + 1 < e.ways; ++how)
                std::printf(" %.2fx", select > 0 ? per[how] / select : 0);
            std::printf("  growth");
            // Growth is per-item time against n=100, e.g. 0.6 µs at 100,000 over 0.5 µs at 100
            // prints 1.20.
            for (int how = 0; how + 1 < e.ways; ++how)
                std::printf(" %.2f", first[how] > 0 ? per[how] / first[how] : 0);
            std::printf("\n");
        }
    }
}

void Populate()
{
    char templ[] = "/tmp/zarn-bench-XXXXXX";
    g_dir = mkdtemp(templ);
    // Set before any registry call, so the store is created under this temporary directory.
    ZarnPrefix::SetRoot(g_dir + "/prefix");
    RegistryWrite("SOFTWARE\\Bench\\Read", false); // also opens the registry before any clock
    // Must follow the registry write above, since Raw copies its schema from the registry's file.
    g_raw = new Raw;
    g_raw->Write("Read", false);

    LONG e;
    RegStore::Connection* c = RegStore::Get(&e);
    // Each size is built and committed in a transaction of its own.
    for (int i = 0; i < 4; ++i) {
        CRegTransaction tx;
        g_valuePaths[i] = "SOFTWARE\\Enum\\Values" + std::to_string(kSizes[i]);
        g_subkeyPaths[i] = "SOFTWARE\\Enum\\Keys" + std::to_string(kSizes[i]);
        HKEY values = CreateKey(HKEY_LOCAL_MACHINE, g_valuePaths[i]);
        HKEY keys = CreateKey(HKEY_LOCAL_MACHINE, g_subkeyPaths[i]);
        for (int n = 0; n < kSizes[i]; ++n) {
            const DWORD d = static_cast<DWORD>(n);
            RegSetValueEx(values, ("v" + std::to_string(n)).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d),
                          sizeof d);
            // The subkey is only created; the handle is closed at once and the key stays empty.
            RegCloseKey(CreateKey(keys, "k" + std::to_string(n)));
        }
        RegCloseKey(values);
        RegCloseKey(keys);
        tx.Commit();
        int64_t root = 0;
        // The ids are looked up after the commit, from the HKEY_LOCAL_MACHINE root down the same
        // paths the registry ways open.
        RegStore::RootId(c, HKEY_LOCAL_MACHINE, &root);
        RegStore::Walk(c, root, g_valuePaths[i], &g_valueIds[i]);
        RegStore::Walk(c, root, g_subkeyPaths[i], &g_subkeyIds[i]);
    }
    // Opened read-only after all enumeration data is committed; the SELECT ways read through it.
    sqlite3_open_v2((g_dir + "/prefix/registry.db").c_str(), &g_side, SQLITE_OPEN_READONLY, nullptr);
    // The registry's own page cache (RegStore opens with 16 MB), not SQLite's default 2 MB.
    sqlite3_exec(g_side, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // Five runs of each line unless told otherwise; the median is what counts.
    std::vector<char*> args(argv, argv + argc);
    // Repetitions are added only when none were given; aggregates-only is always added, so the
    // reporter receives the median it keeps.
    std::string reps = "--benchmark_repetitions=5", only = "--benchmark_report_aggregates_only=true";
    bool hasReps = false;
    for (int i = 1; i < argc; ++i)
        hasReps = hasReps || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!hasReps)
        args.push_back(reps.data());
    args.push_back(only.data());
    int n = static_cast<int>(args.size());
    // Initialize consumes the flags it recognises and updates n.
    benchmark::Initialize(&n, args.data());
    // Populated after flag parsing and before any run, so no timed part creates the store or its
    // data.
    Populate();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Summary(reporter);
    benchmark::Shutdown();
    // Both connections are closed before the directory holding their files is removed.
    sqlite3_close(g_side);
    delete g_raw;
    std::error_code ec;
    // The error code keeps a failed removal from throwing at exit.
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
