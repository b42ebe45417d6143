// The least work SQLite needs to read the device catalog from the registry's
// store (registry.db): one read-only connection, the path walked once, and
// per category one query of its devices with their values. Shared by the
// benchmark and the two yardstick windows, which show what it reads.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace LeastWork {

// A connection of its own, with a cold page cache; null when the file does
// not open.
class Registry {
public:
    explicit Registry(const std::string& file)
    {
        // The connection is one thread's alone: without SQLite's mutexes, as the registry's.
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return;
        }
        // The registry's own page cache (16 MB), not SQLite's default.
        sqlite3_exec(m_db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT id FROM reg_keys WHERE parent=? AND uname=CAST(? AS BLOB)", -1, &m_child,
                           nullptr);
        // Devices in the listing's order (by upper-case name), each device's
        // values in creation order; a device without values has one row.
        sqlite3_prepare_v2(m_db,
                           "SELECT k.id, k.name, v.data FROM reg_keys k LEFT JOIN reg_values v ON v.key=k.id "
                           "WHERE k.parent=? ORDER BY k.uname, v.id",
                           -1, &m_devices, nullptr);
    }
    ~Registry()
    {
        sqlite3_finalize(m_child);
        sqlite3_finalize(m_devices);
        sqlite3_close(m_db);
    }
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    bool Open() const { return m_db && m_child && m_devices; }
    void Begin() { sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr); }
    void End() { sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); }

    // The key of HKEY_LOCAL_MACHINE\SOFTWARE\Vantrell\Zarn\Devices; 0 when none.
    int64_t DevicesKey()
    {
        int64_t key = 1; // HKEY_LOCAL_MACHINE
        for (const char* part : {"SOFTWARE", "VANTRELL", "ZARN", "DEVICES"})
            key = key ? Child(key, part) : 0;
        return key;
    }

    // The key of the subkey of that upper-case name; 0 when none.
    int64_t Child(int64_t parent, const char* upper)
    {
        sqlite3_bind_int64(m_child, 1, parent);
        sqlite3_bind_text(m_child, 2, upper, -1, SQLITE_STATIC);
        const int64_t id = sqlite3_step(m_child) == SQLITE_ROW ? sqlite3_column_int64(m_child, 0) : 0;
        sqlite3_reset(m_child);
        return id;
    }

    // Calls row(device key, device name, value data, value index) for every
    // value of every device of the category key, in order; a device without
    // values comes once, with index -1. The data are the stored bytes (a
    // string with its terminating zero). Gives the devices' count.
    template <class Row> int EachDeviceValue(int64_t category, Row&& row)
    {
        sqlite3_bind_int64(m_devices, 1, category);
        int64_t last = 0;
        int devices = 0, index = 0;
        while (sqlite3_step(m_devices) == SQLITE_ROW) {
            const int64_t key = sqlite3_column_int64(m_devices, 0);
            if (key != last) {
                last = key;
                ++devices;
                index = 0;
            }
            const bool value = sqlite3_column_type(m_devices, 2) != SQLITE_NULL;
            row(key, Column(1), value ? Column(2) : std::string_view(), value ? index++ : -1);
        }
        sqlite3_reset(m_devices);
        return devices;
    }

private:
    std::string_view Column(int i) const
    {
        const void* p = sqlite3_column_blob(m_devices, i);
        return std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(m_devices, i)));
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_child = nullptr;
    sqlite3_stmt* m_devices = nullptr;
};

} // namespace LeastWork
