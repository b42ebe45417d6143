// The store's file and schema: <prefix>/registry.db, private to the user, in
// WAL mode, laid out once.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "RegStoreInternal.h"
#include "ZarnPrefix.h"

namespace RegStore {

namespace {

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Switching a new database to WAL takes a lock that the busy handler does not
// wait for, so several processes opening a fresh prefix at once may be told
// "locked". The mode sticks to the file once set: retry until it reads "wal".
bool EnableWal(sqlite3* db)
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
        bool wal = false;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                wal = mode && strcasecmp(mode, "wal") == 0;
            }
        }
        sqlite3_finalize(st);
        if (wal)
            return true;
        if (rc != SQLITE_ROW && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED)
            return false;
        usleep(10000);
    }
    return false;
}

// A key's last-write time moves with every change of its values or subkeys,
// whoever writes them; an unchanged time is not written again.
#define ZARN_NOW "CAST(strftime('%s','now') AS INTEGER)"
// A key's values together, in creation order: ids count up within a key.
#define ZARN_VALUE_COLUMNS                                                                                             \
    "(key INTEGER NOT NULL, id INTEGER NOT NULL, name BLOB NOT NULL, uname BLOB NOT NULL, type INTEGER NOT NULL, "     \
    "data BLOB NOT NULL, PRIMARY KEY(key, id), UNIQUE(key, uname)) WITHOUT ROWID"
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name BLOB NOT NULL,
  uname BLOB NOT NULL,
  sd BLOB,
  mtime INTEGER NOT NULL DEFAULT 0,
  UNIQUE(parent, uname));
-- A key's subkeys listed with their names from the index alone.
CREATE INDEX IF NOT EXISTS reg_keys_names ON reg_keys(parent, uname, name);
CREATE TABLE IF NOT EXISTS reg_values)" ZARN_VALUE_COLUMNS R"(;
CREATE TRIGGER IF NOT EXISTS reg_values_inserted AFTER INSERT ON reg_values BEGIN
  UPDATE reg_keys SET mtime=)" ZARN_NOW R"( WHERE id=NEW.key AND mtime<>)" ZARN_NOW R"(; END;
CREATE TRIGGER IF NOT EXISTS reg_values_updated AFTER UPDATE ON reg_values BEGIN
  UPDATE reg_keys SET mtime=)" ZARN_NOW R"( WHERE id=NEW.key AND mtime<>)" ZARN_NOW R"(; END;
CREATE TRIGGER IF NOT EXISTS reg_values_deleted AFTER DELETE ON reg_values BEGIN
  UPDATE reg_keys SET mtime=)" ZARN_NOW R"( WHERE id=OLD.key AND mtime<>)" ZARN_NOW R"(; END;
CREATE TRIGGER IF NOT EXISTS reg_keys_inserted AFTER INSERT ON reg_keys BEGIN
  UPDATE reg_keys SET mtime=)" ZARN_NOW R"( WHERE id=NEW.parent AND mtime<>)" ZARN_NOW R"(; END;
CREATE TRIGGER IF NOT EXISTS reg_keys_deleted AFTER DELETE ON reg_keys BEGIN
  UPDATE reg_keys SET mtime=)" ZARN_NOW R"( WHERE id=OLD.parent AND mtime<>)" ZARN_NOW R"(; END;
)";
#undef ZARN_NOW

// 1: names compared by their Unicode upper-case form; last-write times kept.
// 2: a key's values stored together in creation order (by (key, id)), and
// subkeys' names in an index of their own, so that reading them seeks no
// row by row.
constexpr int kSchemaVersion = 2;

// Moves the values of a store laid out before version 2 to the table of
// (key, id), ids and all; the old table's triggers go with it and are made
// again with the schema.
const char* const kValuesByKey = "CREATE TABLE reg_values_by_key" ZARN_VALUE_COLUMNS
                                 ";"
                                 "INSERT INTO reg_values_by_key(key,id,name,uname,type,data) "
                                 "SELECT key,id,name,uname,type,data FROM reg_values;"
                                 "DROP TABLE reg_values;"
                                 "ALTER TABLE reg_values_by_key RENAME TO reg_values";
#undef ZARN_VALUE_COLUMNS

void UpperFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const void* p = sqlite3_value_blob(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    const std::string u = Upper(std::string_view(static_cast<const char*>(p), p ? static_cast<size_t>(n) : 0));
    sqlite3_result_blob(ctx, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

int IntPragma(sqlite3* db, const char* sql, int fallback)
{
    sqlite3_stmt* st = nullptr;
    int v = fallback;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return v;
}

// The registry and its journal are the user's alone: created 0600 (SQLite
// gives the WAL files the database's mode), and an older, wider mode narrowed.
// An existing database is never opened here: closing any descriptor of it
// drops every lock this process holds on it, those of connections already
// open (another thread's, another loaded copy of this code's), and another
// program closing its connection would then take the log for its own and
// remove it under them.
void MakePrivate(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string side = path + suffix;
        struct stat st;
        if (lstat(side.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
            chmod(side.c_str(), 0600);
    }
}

} // namespace

sqlite3* OpenFile(LONG* error)
{
    std::string path;
    try {
        path = ZarnPrefix::Root() + "/registry.db";
    } catch (const std::exception&) {
        *error = ERROR_CANTOPEN; // the prefix folder cannot be made or used
        return nullptr;
    }
    sqlite3* db = nullptr;
    const auto fail = [&](LONG e) {
        sqlite3_close_v2(db);
        *error = e;
        return nullptr;
    };
    MakePrivate(path);
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK)
        return fail(ERROR_CANTOPEN);
    sqlite3_busy_timeout(db, 30000);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_create_function(db, "zarn_upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, UpperFunction, nullptr,
                            nullptr);
    // temp_store: the journals of the savepoints inside a transaction stay in
    // memory instead of spilling to a temporary file page by page.
    if (!EnableWal(db) || !Exec(db, "PRAGMA synchronous=FULL") || !Exec(db, "PRAGMA temp_store=MEMORY")
        || !Exec(db, "PRAGMA cache_size=-16384")) {
        return fail(ERROR_REGISTRY_IO_FAILED);
    }
    // The schema is laid out once; later opens only read, so that they do not
    // wait for another connection's transaction.
    bool laidOut = false;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT 1 FROM reg_keys WHERE id=2", -1, &st, nullptr) == SQLITE_OK)
            laidOut = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
    }
    if (laidOut && IntPragma(db, "PRAGMA user_version", 0) >= kSchemaVersion)
        return db;
    rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const int version = IntPragma(db, "PRAGMA user_version", 0);
    if (rc == SQLITE_OK && version < 2
        && IntPragma(db,
                     "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='reg_values' "
                     "AND sql NOT LIKE '%WITHOUT ROWID%'",
                     0)
            > 0)
        rc = sqlite3_exec(db, kValuesByKey, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // The two real roots; every other hive is a key below them.
        rc = sqlite3_exec(db,
                          "INSERT OR IGNORE INTO reg_keys(id,parent,name,uname) VALUES"
                          "(1,0,'HKEY_LOCAL_MACHINE','HKEY_LOCAL_MACHINE'),(2,0,'HKEY_USERS','HKEY_USERS')",
                          nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK && version < 1) {
        // Stores laid out before compared names by their ASCII upper case.
        rc = sqlite3_exec(db,
                          "UPDATE OR IGNORE reg_keys SET uname=zarn_upper(name) WHERE uname<>zarn_upper(name);"
                          "UPDATE OR IGNORE reg_values SET uname=zarn_upper(name) WHERE uname<>zarn_upper(name)",
                          nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK && version < kSchemaVersion)
        rc = sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), nullptr, nullptr,
                          nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(FromSqlite(rc));
    return db;
}

} // namespace RegStore
