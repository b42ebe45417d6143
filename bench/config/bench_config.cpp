// Saves and loads a large configuration (100 equipment x 20 resources x 7
// devices) in both layouts, beside the least work SQLite needs for the same
// rows: the registry's own schema and triggers, the rows a save leaves in the
// registry, the same journal and sync settings, one transaction each way.
//
//   least-work read:  one read transaction, one query per key
//   raw read:         one SELECT of every row of the subtree
//   raw write:        one transaction of prepared inserts (and, for an
//                     overwrite, prepared deletes of the former rows first)
//
// The registry is opened and the records are built before any clock starts.
// Each benchmark runs several times, the runs of all of them interleaved; the
// medians and their ratios are printed.
//
// Usage: bench_config [google benchmark flags]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ConfigLayout.h"
#include "ConfigLayoutV1.h"
#include "ConfigTypes.h"
#include "RegTransaction.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

constexpr int kEquipment = 100;
constexpr int kResources = 20;
constexpr int kDevices = 7;
// Many short runs, interleaved, so that the shared machine's changes of
// speed fall on both sides of each ratio.
constexpr int kRepetitions = 21;
constexpr double kSecondsPerRun = 0.15;

struct Config {
    CString name;
    int version;
    CResponseFieldList fields;
    CTambletList equipment;
    CDeviceList resources;
    CCDeviceAssignmentList assignments;
    ConfigurationRef Ref() { return ConfigurationRef{name, version, fields, equipment, resources, assignments}; }
    ~Config()
    {
        equipment.DeleteAll();
        resources.DeleteAll();
        assignments.DeleteAll();
    }
};

CStringArray DeviceNames(int seed)
{
    CStringArray names;
    for (int d = 0; d < kDevices; ++d)
        names.Add(FormatString("HSM %d - %d", seed, d));
    return names;
}

void Fill(Config& c)
{
    for (int f = 0; f < 10 && c.version != 1; ++f)
        c.fields.AddTail(CResponseField(FormatString("Field%d", f), f % 2, f));
    for (int r = 0; r < kResources && c.version != 1; ++r)
        c.resources.AddTail(new CDevice(FormatString("Crypto%d", r + 1), 0, 0, 1, "", 0, r, DeviceNames(r)));
    for (int e = 0; e < kEquipment; ++e) {
        CEquipment* equipment = new CEquipment(FormatString("Line%03d", e), "COM1", "0");
        for (int r = 0; r < kResources; ++r)
            equipment->GetDeviceList().AddTail(
                new CDevice(FormatString("Crypto%d", r + 1), 0, 0, 1, "", 0, r, DeviceNames(e + r)));
        if (c.version == 1)
            for (int slot = 0; slot < CEquipment::SLOT_COUNT; ++slot)
                equipment->GetKeyReader(slot)->SetStored(true);
        c.equipment.AddTail(equipment);
    }
}

Config& Records(int version)
{
    static Config resource{"Bench", CONFIG_VERSION_3_3, {}, {}, {}, {}};
    static Config v1{"BenchV1", CONFIG_VERSION_1_0, {}, {}, {}, {}};
    Config& c = version == 1 ? v1 : resource;
    if (c.equipment.IsEmpty())
        Fill(c);
    return c;
}

bool Save(Config& c, const CString& name)
{
    ConfigurationRef ref = c.Ref();
    ref.name = name;
    CString message;
    const bool ok = c.version == 1 ? ConfigLayoutV1::SaveConfiguration(ref, message)
                                   : ConfigLayout::SaveConfiguration(ref, message);
    if (!ok)
        std::fprintf(stderr, "save failed: %s\n", message.GetString());
    return ok;
}

// ---- the raw side -------------------------------------------------------

bool Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), error ? error : "");
    sqlite3_free(error);
    return false;
}

struct KeyRow {
    int64_t id, parent;
    std::string name, uname, sd;
};
struct ValueRow {
    int64_t key;
    std::string name, uname, data;
    int type;
};
struct Rows {
    std::vector<KeyRow> keys; // parents before children; keys[0] is the configuration key
    std::vector<ValueRow> values;
};

std::string Blob(sqlite3_stmt* st, int column)
{
    const void* p = sqlite3_column_blob(st, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, column)))
             : std::string();
}

void BindBlob(sqlite3_stmt* st, int i, const std::string& b)
{
    sqlite3_bind_blob(st, i, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
}

// The rows of a saved configuration, read from the registry's own file.
Rows ReadRows(sqlite3* db, const char* upperName)
{
    Rows rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT k.id, k.parent, k.name, k.uname, k.sd FROM reg_keys k JOIN reg_keys p ON k.parent=p.id "
                       "WHERE k.uname=CAST(?1 AS BLOB) AND p.uname=CAST('APPCONFIG' AS BLOB)",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, upperName, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW)
        rows.keys.push_back(
            {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), Blob(st, 2), Blob(st, 3), Blob(st, 4)});
    sqlite3_finalize(st);
    sqlite3_stmt* children = nullptr;
    sqlite3_stmt* values = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, parent, name, uname, sd FROM reg_keys WHERE parent=?", -1, &children, nullptr);
    sqlite3_prepare_v2(db, "SELECT key, name, uname, type, data FROM reg_values WHERE key=? ORDER BY id", -1, &values,
                       nullptr);
    for (size_t i = 0; i < rows.keys.size(); ++i) {
        sqlite3_bind_int64(children, 1, rows.keys[i].id);
        while (sqlite3_step(children) == SQLITE_ROW)
            rows.keys.push_back({sqlite3_column_int64(children, 0), sqlite3_column_int64(children, 1),
                                 Blob(children, 2), Blob(children, 3), Blob(children, 4)});
        sqlite3_reset(children);
        sqlite3_bind_int64(values, 1, rows.keys[i].id);
        while (sqlite3_step(values) == SQLITE_ROW)
            rows.values.push_back({sqlite3_column_int64(values, 0), Blob(values, 1), Blob(values, 2), Blob(values, 4),
                                   sqlite3_column_int(values, 3)});
        sqlite3_reset(values);
    }
    sqlite3_finalize(children);
    sqlite3_finalize(values);
    return rows;
}

// A database of the registry's schema (tables, indexes, triggers copied from
// the registry's file) with the registry's journal and sync settings.
struct RawStore {
    sqlite3* db = nullptr;
    Rows rows;
    int64_t parentId = 0;
    std::vector<int64_t> written; // ids of the keys of the last raw write
    sqlite3_stmt* insertKey = nullptr;
    sqlite3_stmt* insertValue = nullptr;
    sqlite3_stmt* deleteKey = nullptr;
    sqlite3_stmt* deleteValues = nullptr;
    sqlite3_stmt* listKey = nullptr;

    bool Open(const std::string& registryFile, const std::string& path, const char* upperName)
    {
        sqlite3* reg = nullptr;
        if (sqlite3_open_v2(registryFile.c_str(), &reg, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return false;
        std::vector<std::string> schema;
        sqlite3_stmt* st = nullptr;
        // The registry's own collation functions are not needed by the rows written here.
        sqlite3_prepare_v2(reg,
                           "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
                           "ORDER BY type='table' DESC",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            schema.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        rows = ReadRows(reg, upperName);
        sqlite3_close(reg);
        if (rows.keys.empty())
            return false;
        remove(path.c_str());
        // The registry's own settings, its 16 MB page cache among them.
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || !Exec(db, "PRAGMA journal_mode=WAL")
            || !Exec(db, "PRAGMA synchronous=FULL") || !Exec(db, "PRAGMA cache_size=-16384"))
            return false;
        for (const std::string& sql : schema)
            if (!Exec(db, sql))
                return false;
        // A parent for the configuration key, as AppConfig is in the registry.
        if (!Exec(db,
                  "INSERT INTO reg_keys(parent, name, uname) VALUES(0, CAST('AppConfig' AS BLOB), "
                  "CAST('APPCONFIG' AS BLOB))"))
            return false;
        parentId = sqlite3_last_insert_rowid(db);
        sqlite3_prepare_v2(db, "INSERT INTO reg_keys(parent, name, uname, sd) VALUES(?,?,?,?)", -1, &insertKey,
                           nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO reg_values(key,id,name,uname,type,data) "
                           "VALUES(?1,(SELECT IFNULL(MAX(id),0)+1 FROM reg_values WHERE key=?1),?2,?3,?4,?5)",
                           -1, &insertValue, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM reg_keys WHERE id=?", -1, &deleteKey, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM reg_values WHERE key=?", -1, &deleteValues, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT 0, id, name, 0, NULL FROM reg_keys WHERE parent=?1 UNION ALL "
                           "SELECT 1, id, name, type, data FROM reg_values WHERE key=?1",
                           -1, &listKey, nullptr);
        return true;
    }
    ~RawStore()
    {
        for (sqlite3_stmt* st : {insertKey, insertValue, deleteKey, deleteValues, listKey})
            sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // Prepared deletes of the rows of the last write, children first.
    void DeleteWritten()
    {
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            sqlite3_bind_int64(deleteValues, 1, *it);
            sqlite3_step(deleteValues);
            sqlite3_reset(deleteValues);
            sqlite3_bind_int64(deleteKey, 1, *it);
            sqlite3_step(deleteKey);
            sqlite3_reset(deleteKey);
        }
        written.clear();
    }

    // One transaction: the former rows deleted (overwrite), then every row inserted.
    bool Write(bool overwrite)
    {
        if (!Exec(db, "BEGIN IMMEDIATE"))
            return false;
        if (overwrite)
            DeleteWritten();
        written.clear();
        std::map<int64_t, int64_t> ids{{rows.keys[0].parent, parentId}};
        for (const KeyRow& k : rows.keys) {
            sqlite3_bind_int64(insertKey, 1, ids[k.parent]);
            BindBlob(insertKey, 2, k.name);
            BindBlob(insertKey, 3, k.uname);
            BindBlob(insertKey, 4, k.sd);
            if (sqlite3_step(insertKey) != SQLITE_DONE)
                return false;
            sqlite3_reset(insertKey);
            ids[k.id] = sqlite3_last_insert_rowid(db);
            written.push_back(ids[k.id]);
        }
        for (const ValueRow& v : rows.values) {
            sqlite3_bind_int64(insertValue, 1, ids[v.key]);
            BindBlob(insertValue, 2, v.name);
            BindBlob(insertValue, 3, v.uname);
            sqlite3_bind_int(insertValue, 4, v.type);
            BindBlob(insertValue, 5, v.data);
            if (sqlite3_step(insertValue) != SQLITE_DONE)
                return false;
            sqlite3_reset(insertValue);
        }
        return Exec(db, "COMMIT");
    }

    // One read transaction, one query per key, walking down from the configuration key.
    size_t ReadPerKey()
    {
        size_t got = 0;
        Exec(db, "BEGIN");
        std::vector<int64_t> pending{written.front()};
        while (!pending.empty()) {
            const int64_t key = pending.back();
            pending.pop_back();
            sqlite3_bind_int64(listKey, 1, key);
            while (sqlite3_step(listKey) == SQLITE_ROW) {
                if (sqlite3_column_int(listKey, 0) == 0)
                    pending.push_back(sqlite3_column_int64(listKey, 1));
                got += static_cast<size_t>(sqlite3_column_bytes(listKey, 2) + sqlite3_column_bytes(listKey, 4));
            }
            sqlite3_reset(listKey);
        }
        Exec(db, "COMMIT");
        return got;
    }

    // One SELECT of every row of the subtree (its key ids are known).
    size_t ReadAll()
    {
        size_t got = 0;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT name, data FROM reg_values WHERE key BETWEEN ? AND ?", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, written.front());
        sqlite3_bind_int64(st, 2, written.back());
        while (sqlite3_step(st) == SQLITE_ROW)
            got += static_cast<size_t>(sqlite3_column_bytes(st, 0) + sqlite3_column_bytes(st, 1));
        sqlite3_finalize(st);
        return got;
    }
};

std::string g_folder;

RawStore& Raw(int version)
{
    static RawStore stores[2];
    RawStore& s = stores[version == 1 ? 1 : 0];
    if (!s.db) {
        Config& c = Records(version);
        if (!Save(c, c.name)
            || !s.Open(g_folder + "/prefix/registry.db", g_folder + (version == 1 ? "/raw1.db" : "/raw.db"),
                       version == 1 ? "BENCHV1" : "BENCH")
            || !s.Write(false)) {
            std::fprintf(stderr, "raw store could not be set up\n");
            std::exit(1);
        }
    }
    return s;
}

// ---- benchmarks ---------------------------------------------------------

// A change rolled back: the registry forgets every path and listing it knew,
// so that each load reads the store as after another process's write.
void Unlearn()
{
    CRegTransaction tx;
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Touched", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                       nullptr)
        == ERROR_SUCCESS)
        RegCloseKey(key);
}

void Load(benchmark::State& state)
{
    const int version = static_cast<int>(state.range(0));
    Config& c = Records(version);
    if (!Save(c, c.name)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            Config loaded{c.name, version, {}, {}, {}, {}};
            CStringArray skipped;
            ConfigurationRef ref = loaded.Ref();
            Unlearn();
            state.ResumeTiming();
            const bool ok = version == 1 ? ConfigLayoutV1::LoadConfiguration(ref, skipped)
                                         : ConfigLayout::LoadConfiguration(ref, skipped);
            if (version != 1) // the opening command reads the fields as well
                ConfigLayout::LoadResponseFields(c.name, loaded.fields);
            benchmark::DoNotOptimize(ok);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void SaveOver(benchmark::State& state)
{
    Config& c = Records(static_cast<int>(state.range(0)));
    Save(c, c.name);
    for (auto _ : state)
        if (!Save(c, c.name))
            state.SkipWithError("save failed");
}

void SaveNew(benchmark::State& state)
{
    Config& c = Records(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        LayoutRegistry::DeleteKeyTree(ConfigLayout::ConfigurationKey(c.name + "New"));
        state.ResumeTiming();
        if (!Save(c, c.name + "New"))
            state.SkipWithError("save failed");
    }
}

void RawWriteNew(benchmark::State& state)
{
    RawStore& raw = Raw(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Exec(raw.db, "BEGIN IMMEDIATE");
        raw.DeleteWritten();
        Exec(raw.db, "COMMIT");
        state.ResumeTiming();
        if (!raw.Write(false))
            state.SkipWithError("raw write failed");
    }
}

void RawWriteOver(benchmark::State& state)
{
    RawStore& raw = Raw(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!raw.Write(true))
            state.SkipWithError("raw write failed");
}

void LeastWorkRead(benchmark::State& state)
{
    RawStore& raw = Raw(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.ReadPerKey());
}

void RawRead(benchmark::State& state)
{
    RawStore& raw = Raw(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.ReadAll());
}

// Collects the medians and prints them, with the ratios, at the end.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nMedians of %d runs (ms) and ratios; values per configuration: resource layout %zu, "
                    "version 1.0 %zu\n",
                    kRepetitions, Raw(7).rows.values.size(), Raw(1).rows.values.size());
        for (int version : {7, 1}) {
            const std::string v = "/" + std::to_string(version);
            const double load = medians["Load" + v], leastRead = medians["LeastWorkRead" + v];
            const double rawRead = medians["RawRead" + v];
            const double saveNew = medians["SaveNew" + v], saveOver = medians["SaveOver" + v];
            const double rawNew = medians["RawWriteNew" + v], rawOver = medians["RawWriteOver" + v];
            std::printf("%-16s load %7.2f = %4.2fx least-work read %6.2f (raw SELECT %5.2f)\n",
                        version == 1 ? "version 1.0" : "resource layout", load, load / leastRead, leastRead, rawRead);
            std::printf("%-16s save new %7.2f = %4.2fx raw write %6.2f; overwrite %7.2f = %4.2fx raw %6.2f\n", "",
                        saveNew, saveNew / rawNew, rawNew, saveOver, saveOver / rawOver, rawOver);
        }
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/bench_config.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    g_folder = tmpl;
    ZarnPrefix::SetRoot(g_folder + "/prefix");
    // Open the registry before any clock starts.
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn\\AppConfig", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                   nullptr);
    RegCloseKey(key);
    Raw(7);
    Raw(1);

    for (auto* bench :
         {benchmark::RegisterBenchmark("Load", Load), benchmark::RegisterBenchmark("LeastWorkRead", LeastWorkRead),
          benchmark::RegisterBenchmark("RawRead", RawRead), benchmark::RegisterBenchmark("SaveNew", SaveNew),
          benchmark::RegisterBenchmark("RawWriteNew", RawWriteNew), benchmark::RegisterBenchmark("SaveOver", SaveOver),
          benchmark::RegisterBenchmark("RawWriteOver", RawWriteOver)})
        bench->Arg(7)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(kRepetitions)
            ->MinTime(kSecondsPerRun)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    // The repetitions of all benchmarks run interleaved, so that a change of
    // the shared machine's load falls on both sides of each ratio.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    return 0;
}
