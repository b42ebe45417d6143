// Saves and loads a large resource-layout configuration (100 equipment x 20
// resources x 7 devices) and a version-1 one of the same size, and prints each
// time as a ratio to raw SQLite writing and reading the same number of values
// in one transaction.
//
// Usage: bench_config [prefix folder]   (default: a new temporary folder)
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ConfigLayout.h"
#include "ConfigLayoutV1.h"
#include "ConfigTypes.h"
#include "ZarnPrefix.h"

namespace {

constexpr int kEquipment = 100;
constexpr int kResources = 20;
constexpr int kDevices = 7;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Config {
    CString name;
    int version;
    CResponseFieldList fields;
    CTambletList equipment;
    CDeviceList resources;
    CCDeviceAssignmentList assignments;
    ConfigurationRef Ref() { return ConfigurationRef{name, version, fields, equipment, resources, assignments}; }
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
    for (int r = 0; r < kResources; ++r)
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

// Values written: resource layout 4 per global and 3 per local resource; version 1
// 7 per item (Local and Global), items = 5 slots + resources.
int ValueCount(int version)
{
    if (version == 1)
        return 1 + kEquipment * (CEquipment::SLOT_COUNT + kResources) * 7;
    return 1 + kResources * 4 + kEquipment * kResources * 3;
}

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Raw SQLite: inserts and selects the same number of rows in one transaction.
void RawSqlite(const std::string& folder, int rows, double& write, double& read)
{
    const std::string path = folder + "/raw.db";
    unlink(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "CREATE TABLE v(key INTEGER, name TEXT, type INTEGER, data BLOB, PRIMARY KEY(key, name))");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO v VALUES(?,?,?,?)", -1, &insert, nullptr);
    auto start = Clock::now();
    Exec(db, "BEGIN");
    for (int i = 0; i < rows; ++i) {
        std::string name = "Devices" + std::to_string(i);
        sqlite3_bind_int(insert, 1, i / 3);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, 1);
        sqlite3_bind_blob(insert, 4, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    Exec(db, "COMMIT");
    write = Seconds(start);
    sqlite3_finalize(insert);

    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, data FROM v WHERE key = ?", -1, &select, nullptr);
    start = Clock::now();
    for (int key = 0; key <= rows / 3; ++key) {
        sqlite3_bind_int(select, 1, key);
        while (sqlite3_step(select) == SQLITE_ROW) {
        }
        sqlite3_reset(select);
    }
    read = Seconds(start);
    sqlite3_finalize(select);
    sqlite3_close(db);
}

void Run(int version, const std::string& folder)
{
    Config c{version == 1 ? "BenchV1" : "Bench", version, {}, {}, {}, {}};
    Fill(c);
    CString message;
    auto start = Clock::now();
    bool ok = version == 1 ? ConfigLayoutV1::SaveConfiguration(c.Ref(), message)
                           : ConfigLayout::SaveConfiguration(c.Ref(), message);
    const double save = Seconds(start);
    if (!ok) {
        std::fprintf(stderr, "save failed: %s\n", message.GetString());
        std::exit(1);
    }

    Config loaded{c.name, version, {}, {}, {}, {}};
    CStringArray skipped;
    auto ref = loaded.Ref();
    start = Clock::now();
    if (version == 1)
        ConfigLayoutV1::LoadConfiguration(ref, skipped);
    else
        ConfigLayout::LoadConfiguration(ref, skipped);
    const double load = Seconds(start);

    const int values = ValueCount(version);
    double rawWrite = 0, rawRead = 0;
    RawSqlite(folder, values, rawWrite, rawRead);
    std::printf("%-16s %6d values  save %8.3f s (%6.1fx raw SQLite %.3f s)  load %8.3f s (%6.1fx raw SQLite %.3f s)\n",
                version == 1 ? "version 1.0" : "resource layout", values, save, save / rawWrite, rawWrite, load,
                load / rawRead, rawRead);
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
        mkdir(folder.c_str(), 0700);
    } else {
        char tmpl[] = "/tmp/bench_config.XXXXXX";
        if (!mkdtemp(tmpl))
            return 1;
        folder = tmpl;
    }
    ZarnPrefix::SetRoot(folder + "/prefix");
    std::printf("%d equipment x %d resources x %d devices\n", kEquipment, kResources, kDevices);
    Run(CONFIG_VERSION_3_3, folder);
    Run(CONFIG_VERSION_1_0, folder);
    return 0;
}
