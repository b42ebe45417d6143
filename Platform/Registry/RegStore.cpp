#include "RegStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <atomic>
#include <exception>
#include <map>
#include <unordered_map>

#include "AfxText.h"
#include "ZarnPrefix.h"

namespace RegStore {

// The current user's profile under HKEY_USERS.
static const char* const kCurrentUserKey = "S-1-5-21-0-0-0-1000";

namespace {

// Every statement the store runs, prepared once per connection and found by
// its number.
enum Sql : int {
    kBegin,
    kBeginImmediate,
    kCommit,
    kRollback,
    kSavepointWrite,
    kReleaseWrite,
    kRollbackWrite,
    kSavepointTx,
    kReleaseTx,
    kRollbackTx,
    kDataVersion,
    kKeyExists,
    kFindChild,
    kCreateChild,
    kParentOf,
    kKeyName,
    kHasChildren,
    kDeleteTreeValues,
    kDeleteTreeKeys,
    kDeleteContentKeys,
    kChildAt,
    kChildren,
    kSubkeys,
    kKeyTime,
    kSetKeyTime,
    kInfoKeys,
    kInfoValues,
    kGetValue,
    kValueAt,
    kValues,
    kSetValue,
    kDeleteValue,
    kGetSd,
    kSetSd,
    kListValues,
    kListSomeValues,
    kListSubkeys,
    kListSubkeysMarked,
    kListChildValues,
    kKeyDepth,
    kChildValuesByKey,
    kSubtreeKeys,
    kSubtreeValues,
    kInsertValue,
    kSqlCount
};

// The keys below ?1 with their depth, cut one level past the deepest a key
// may be (?2), so that a damaged store with a loop still ends.
#define ZARN_SUBTREE                                                                                                   \
    "WITH RECURSIVE t(id, depth) AS (SELECT ?1, 0 UNION ALL "                                                          \
    "SELECT k.id, t.depth + 1 FROM reg_keys k JOIN t ON k.parent=t.id WHERE t.depth <= ?2) "

// Savepoints of one name nest: RELEASE and ROLLBACK TO act on the innermost.
const char* const kSqlText[kSqlCount] = {
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT zarn_write",
    "RELEASE zarn_write",
    "ROLLBACK TO zarn_write",
    "SAVEPOINT zarn_tx",
    "RELEASE zarn_tx",
    "ROLLBACK TO zarn_tx",
    "PRAGMA data_version",
    "SELECT 1 FROM reg_keys WHERE id=?",
    "SELECT id FROM reg_keys WHERE parent=? AND uname=?",
    "INSERT INTO reg_keys(parent,name,uname,mtime) VALUES(?,?,?,?)",
    "SELECT parent FROM reg_keys WHERE id=?",
    "SELECT name FROM reg_keys WHERE id=?",
    "SELECT 1 FROM reg_keys WHERE parent=? LIMIT 1",
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
    "DELETE FROM reg_values WHERE key IN (SELECT id FROM t)",
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
    "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t)",
    "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
    "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t) AND id<>?1",
    "SELECT name, mtime FROM reg_keys WHERE parent=? ORDER BY uname LIMIT 1 OFFSET ?",
    "SELECT id, name FROM reg_keys WHERE parent=? ORDER BY uname",
    "SELECT id, name, mtime FROM reg_keys WHERE parent=? ORDER BY uname",
    "SELECT mtime FROM reg_keys WHERE id=?",
    "UPDATE reg_keys SET mtime=? WHERE id=?",
    "SELECT COUNT(*), IFNULL(MAX(LENGTH(name)),0) FROM reg_keys WHERE parent=?",
    "SELECT COUNT(*), IFNULL(MAX(LENGTH(name)),0), IFNULL(MAX(LENGTH(data)),0) FROM reg_values WHERE key=?",
    "SELECT name, type, data FROM reg_values WHERE key=? AND uname=?",
    "SELECT name, type, data FROM reg_values WHERE key=? ORDER BY id LIMIT 1 OFFSET ?",
    "SELECT name, type, data FROM reg_values WHERE key=? ORDER BY id",
    // An overwrite updates the row in place, so the value keeps its position.
    "INSERT INTO reg_values(key,name,uname,type,data) VALUES(?1,?2,?3,?4,?5) "
    "ON CONFLICT(key,uname) DO UPDATE SET type=excluded.type, data=excluded.data",
    "DELETE FROM reg_values WHERE key=? AND uname=?",
    "SELECT sd FROM reg_keys WHERE id=?",
    "UPDATE reg_keys SET sd=? WHERE id=?",
    // In index order (by uname): no sort in SQLite; creation order is made of
    // the ids, and the read order is the listing's lookup order.
    "SELECT name, type, data, uname, id FROM reg_values WHERE key=? ORDER BY uname",
    "SELECT name, type, data, uname, id FROM reg_values WHERE key=? ORDER BY uname LIMIT ?",
    "SELECT id, name, mtime, uname FROM reg_keys WHERE parent=? ORDER BY uname LIMIT ?",
    // The same, each subkey marked by whether it has subkeys of its own.
    "SELECT id, name, mtime, uname, EXISTS(SELECT 1 FROM reg_keys g WHERE g.parent=k.id) FROM reg_keys k "
    "WHERE parent=? ORDER BY uname LIMIT ?",
    "SELECT v.key, v.name, v.type, v.data, v.uname, v.id FROM reg_keys k JOIN reg_values v ON v.key=k.id "
    "WHERE k.parent=? LIMIT ?",
    // Levels up to the root, cut past the deepest a key may be (a damaged store with a loop still ends).
    "WITH RECURSIVE up(id, n) AS (SELECT ?1, 0 UNION ALL SELECT k.parent, up.n + 1 FROM reg_keys k JOIN up ON "
    "k.id=up.id WHERE k.parent<>0 AND up.n<=?2) SELECT MAX(n) FROM up",
    // Subkey by subkey in enumeration order; each subkey's rows in its index's
    // order (by name), which costs less than SQLite sorting them by id.
    "SELECT v.key, v.id, v.name, v.type, v.data FROM reg_keys k JOIN reg_values v ON v.key=k.id WHERE k.parent=? "
    "ORDER BY k.uname",
    ZARN_SUBTREE "SELECT k.id, k.parent, k.name, k.uname, k.mtime, t.depth FROM t JOIN reg_keys k ON k.id=t.id "
                 "WHERE t.depth > 0",
    ZARN_SUBTREE "SELECT v.key, v.id, v.name, v.type, v.data FROM reg_values v WHERE v.key IN (SELECT id FROM t)",
    "INSERT INTO reg_values(key,name,uname,type,data) VALUES(?,?,?,?,?)",
};
#undef ZARN_SUBTREE

// A key with more values or subkeys than this is read by a query per call
// (and listed whole only for an enumeration); bytes: of every listing kept.
constexpr int64_t kListedValuesMax = 256;
constexpr int64_t kListedSubkeysMax = 4096;
constexpr size_t kListedBytesMax = 64u << 20;
constexpr size_t kListedRoomKept = 4u << 20;
// The values of a listed key's subkeys are read with one query when they
// are at most this many rows together (a catalog of 20,000 devices fits).
constexpr int64_t kChildValuesMax = 1 << 16;

// A key of at most this many values is searched in order: most keys hold a
// handful, and a load lists thousands of them.
constexpr size_t kValuesSearchedInOrder = 8;

// A key's values as listed: count rows from first in rows (the connection's
// buffer, or the key's own enumeration snapshot), in creation order. whole:
// false when the key has too many to keep.
struct ValueEntry {
    bool whole = false;
    const ValueRows* rows = nullptr;
    ValueList snapshot; // what an enumeration holds, made on its first use
    uint32_t first = 0, count = 0;
    uint32_t byName = UINT32_MAX; // where the key's rows ordered by uname start in the name index
    DWORD maxName = 0, maxData = 0;

    std::string_view Uname(size_t i) const { return rows->Uname(first + i); }
    ValueView At(size_t i) const { return (*rows)[first + i]; }
};

struct SubkeyEntry {
    bool whole = false;
    bool sorted = false; // unames in byte order, so lookups may search them
    KeyList list;
    DWORD maxName = 0;
    uint32_t next = 0; // the row after the last one found: a load opens the subkeys in their order
};

// Key id -> index, in one open-addressed table (0 is no key).
class IdMap {
public:
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t Find(int64_t id) const
    {
        if (m_slots.empty() || id == 0)
            return kNone;
        for (size_t i = Slot(id);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i].id == id)
                return m_slots[i].value;
            if (m_slots[i].id == 0)
                return kNone;
        }
    }
    void Put(int64_t id, uint32_t value)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        for (size_t i = Slot(id);; i = (i + 1) & (m_slots.size() - 1)) {
            if (m_slots[i].id == id) {
                m_slots[i].value = value;
                return;
            }
            if (m_slots[i].id == 0) {
                m_slots[i] = Entry{id, value};
                ++m_count;
                return;
            }
        }
    }
    void Clear()
    {
        // A configuration's keys fit and are wiped, not grown again at
        // every load; a larger table is not wiped at every change.
        if (m_slots.size() > 16384)
            std::vector<Entry>().swap(m_slots);
        else if (m_count > 0)
            std::fill(m_slots.begin(), m_slots.end(), Entry{});
        m_count = 0;
    }

private:
    struct Entry {
        int64_t id = 0;
        uint32_t value = 0;
    };
    size_t Slot(int64_t id) const
    {
        return static_cast<size_t>(static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull >> 20) & (m_slots.size() - 1);
    }
    void Grow()
    {
        std::vector<Entry> old(m_slots.empty() ? 64 : m_slots.size() * 2);
        old.swap(m_slots);
        m_count = 0;
        for (const Entry& e : old)
            if (e.id != 0)
                Put(e.id, e.value);
    }
    std::vector<Entry> m_slots;
    size_t m_count = 0;
};

// Listings of one kind, found by key id.
template <class Entry>
struct EntryTable {
    IdMap index;
    std::vector<Entry> entries;

    Entry* Find(int64_t id)
    {
        const uint32_t at = index.Find(id);
        return at == IdMap::kNone ? nullptr : &entries[at];
    }
    Entry& Put(int64_t id, Entry&& entry)
    {
        const uint32_t at = index.Find(id);
        if (at != IdMap::kNone)
            return entries[at] = std::move(entry);
        index.Put(id, static_cast<uint32_t>(entries.size()));
        entries.push_back(std::move(entry));
        return entries.back();
    }
    void Clear()
    {
        index.Clear();
        entries.clear();
    }
};

// Key ids known to exist: a load finds thousands of keys, and a node per id
// cost more than the lookups.
class IdSet {
public:
    bool Contains(int64_t id) const { return m_ids.Find(id) != IdMap::kNone; }
    void Insert(int64_t id)
    {
        if (id != 0)
            m_ids.Put(id, 0);
    }
    void Clear() { m_ids.Clear(); }

private:
    IdMap m_ids;
};

// Bumped in a forked child, so that it leaves its parent's connection alone
// without asking for its pid at every call.
std::atomic<uint64_t> g_forks{0};
void AfterFork()
{
    g_forks.fetch_add(1);
}

std::atomic<uint64_t> g_epochs{0};

} // namespace

struct Connection {
    sqlite3* db = nullptr;
    uint64_t generation = 0;
    uint64_t forks = 0;
    uint64_t epoch = 0; // bumped at every reopen, so stale transactions notice
    int depth = 0; // registry transaction nesting
    int readDepth = 0; // read snapshot nesting
    bool readOpen = false; // the read snapshot's SQLite transaction is open
    std::array<sqlite3_stmt*, kSqlCount> statements{};

    // What the connection knows of the key tree; valid until a change.
    uint64_t stamp = 1;
    int64_t dataVersion = -1;
    std::unordered_map<std::string, int64_t> paths; // parent id + upper-cased name -> key id
    IdSet alive;
    std::map<uintptr_t, int64_t> roots;
    // Listings of the keys read at listedStamp; dropped at the next change.
    uint64_t listedStamp = 0;
    size_t listedBytes = 0;
    EntryTable<ValueEntry> valueLists;
    EntryTable<SubkeyEntry> subkeyLists;
    // The rows of the value listings not held by an enumeration, and the
    // lookup order of the keys of many values.
    ValueRows valueRows;
    std::vector<uint32_t> nameIndex;
    // Room for the lookup key of a path and a value name, and for a value
    // read by a query, kept between calls.
    std::string pathKey, valueKey;
    Value found;
    // Room for the order of the rows of one listing of a key's subkeys' values.
    struct ChildRows {
        std::vector<ValueRows::Row> rows;
        std::vector<int64_t> keys, ids;
        std::vector<uint32_t> order;
        std::vector<bool> placed;
        std::vector<int64_t> leaves;
    } childRows;

    void Forget()
    {
        paths.clear();
        alive.Clear();
        roots.clear();
        DropListings();
        ++stamp;
    }
    void DropListings()
    {
        valueLists.Clear();
        subkeyLists.Clear();
        // The room of a configuration's listings is kept for the next load;
        // more than that is given back.
        if (valueRows.bytes.capacity() > kListedRoomKept
            || valueRows.rows.capacity() * sizeof(ValueRows::Row) > kListedRoomKept) {
            std::string().swap(valueRows.bytes);
            std::vector<ValueRows::Row>().swap(valueRows.rows);
        } else {
            valueRows.Clear();
        }
        if (nameIndex.capacity() > kListedRoomKept / sizeof(uint32_t))
            std::vector<uint32_t>().swap(nameIndex);
        else
            nameIndex.clear();
        listedBytes = 0;
        listedStamp = stamp;
    }
    // The listings are those of the current stamp from here on.
    void FreshListings()
    {
        if (listedStamp != stamp || listedBytes > kListedBytesMax)
            DropListings();
    }

    void Close()
    {
        for (sqlite3_stmt*& st : statements) {
            sqlite3_finalize(st);
            st = nullptr;
        }
        Forget();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
        depth = 0;
        readDepth = 0;
        readOpen = false;
        dataVersion = -1;
    }
    // A forked child must not touch its parent's SQLite connection: leave it.
    void Abandon()
    {
        statements.fill(nullptr);
        Forget();
        db = nullptr;
        depth = 0;
        readDepth = 0;
        readOpen = false;
        dataVersion = -1;
    }
    ~Connection() { Close(); }

    sqlite3_stmt* PrepareRaw(Sql sql)
    {
        sqlite3_stmt*& st = statements[sql];
        if (st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            return st;
        }
        if (sqlite3_prepare_v3(db, kSqlText[sql], -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            st = nullptr;
        }
        return st;
    }
    class Stmt;
    Stmt Prepare(Sql sql);
    // Runs a statement without results; the SQLite result code.
    int Run(Sql sql)
    {
        sqlite3_stmt* st = PrepareRaw(sql);
        if (!st)
            return sqlite3_errcode(db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(db);
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }
};

// A cached statement, reset when it goes out of use so that it never keeps a
// read snapshot open (a stale snapshot cannot take the write lock later).
class Connection::Stmt {
public:
    explicit Stmt(sqlite3_stmt* st) : m_st(st) {}
    Stmt(Stmt&& o) noexcept : m_st(o.m_st) { o.m_st = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept
    {
        if (m_st)
            sqlite3_reset(m_st);
        m_st = o.m_st;
        o.m_st = nullptr;
        return *this;
    }
    ~Stmt()
    {
        if (m_st)
            sqlite3_reset(m_st);
    }
    operator sqlite3_stmt*() const { return m_st; }
    bool operator!() const { return m_st == nullptr; }

private:
    sqlite3_stmt* m_st;
};

Connection::Stmt Connection::Prepare(Sql sql)
{
    return Stmt(PrepareRaw(sql));
}

namespace {

// Trivially destructible, so late users (static destructors) see null, not a dead object.
thread_local Connection* t_conn = nullptr;
thread_local bool t_threadEnded = false;

struct ThreadCleanup {
    ~ThreadCleanup()
    {
        delete t_conn;
        t_conn = nullptr;
        t_threadEnded = true;
    }
};
thread_local ThreadCleanup t_cleanup;

LONG FromSqlite(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_REGISTRY_CORRUPT;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

int64_t Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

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

std::string ColumnBytes(sqlite3_stmt* st, int i)
{
    const void* p = sqlite3_column_blob(st, i);
    const int n = sqlite3_column_bytes(st, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

void BindText(sqlite3_stmt* st, int i, std::string_view text)
{
    if (text.empty())
        sqlite3_bind_zeroblob(st, i, 0);
    else
        sqlite3_bind_blob(st, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A key's last-write time moves with every change of its values or subkeys,
// whoever writes them; an unchanged time is not written again.
#define ZARN_NOW "CAST(strftime('%s','now') AS INTEGER)"
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name BLOB NOT NULL,
  uname BLOB NOT NULL,
  sd BLOB,
  mtime INTEGER NOT NULL DEFAULT 0,
  UNIQUE(parent, uname));
CREATE TABLE IF NOT EXISTS reg_values(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL,
  name BLOB NOT NULL,
  uname BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, uname));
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
constexpr int kSchemaVersion = 1;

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

void Opened(Connection* c)
{
    c->generation = ZarnPrefix::Generation();
    c->epoch = g_epochs.fetch_add(1) + 1;
    c->forks = g_forks.load();
    c->dataVersion = -1;
    c->Forget();
}

LONG Open(Connection* c)
{
    std::string path;
    try {
        path = ZarnPrefix::Root() + "/registry.db";
    } catch (const std::exception&) {
        return ERROR_CANTOPEN; // the prefix folder cannot be made or used
    }
    MakePrivate(path);
    int rc = sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        c->Close();
        return ERROR_CANTOPEN;
    }
    sqlite3_busy_timeout(c->db, 30000);
    sqlite3_extended_result_codes(c->db, 1);
    sqlite3_create_function(c->db, "zarn_upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, UpperFunction, nullptr,
                            nullptr);
    // temp_store: the journals of the savepoints inside a transaction stay in
    // memory instead of spilling to a temporary file page by page.
    if (!EnableWal(c->db) || !Exec(c->db, "PRAGMA synchronous=FULL") || !Exec(c->db, "PRAGMA temp_store=MEMORY")
        || !Exec(c->db, "PRAGMA cache_size=-16384")) {
        c->Close();
        return ERROR_REGISTRY_IO_FAILED;
    }
    // The schema is laid out once; later opens only read, so that they do not
    // wait for another connection's transaction.
    bool laidOut = false;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(c->db, "SELECT 1 FROM reg_keys WHERE id=2", -1, &st, nullptr) == SQLITE_OK)
            laidOut = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
    }
    if (laidOut && IntPragma(c->db, "PRAGMA user_version", 0) >= kSchemaVersion) {
        Opened(c);
        return ERROR_SUCCESS;
    }
    rc = sqlite3_exec(c->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const int version = IntPragma(c->db, "PRAGMA user_version", 0);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(c->db, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // The two real roots; every other hive is a key below them.
        rc = sqlite3_exec(c->db,
                          "INSERT OR IGNORE INTO reg_keys(id,parent,name,uname) VALUES"
                          "(1,0,'HKEY_LOCAL_MACHINE','HKEY_LOCAL_MACHINE'),(2,0,'HKEY_USERS','HKEY_USERS')",
                          nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK && version < 1) {
        // Stores laid out before compared names by their ASCII upper case.
        rc = sqlite3_exec(c->db,
                          "UPDATE OR IGNORE reg_keys SET uname=zarn_upper(name) WHERE uname<>zarn_upper(name);"
                          "UPDATE OR IGNORE reg_values SET uname=zarn_upper(name) WHERE uname<>zarn_upper(name)",
                          nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK && version < kSchemaVersion)
        rc = sqlite3_exec(c->db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), nullptr, nullptr,
                          nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        LONG e = FromSqlite(rc);
        c->Close();
        return e;
    }
    Opened(c);
    return ERROR_SUCCESS;
}

// Notices a change committed by another connection since the last look.
void CheckForeign(Connection* c)
{
    Connection::Stmt st = c->Prepare(kDataVersion);
    if (!st || sqlite3_step(st) != SQLITE_ROW) {
        c->Forget();
        return;
    }
    const int64_t v = sqlite3_column_int64(st, 0);
    if (v != c->dataVersion) {
        c->dataVersion = v;
        c->Forget();
    }
}

// The read snapshot gives way to a write and comes back after it.
void SuspendRead(Connection* c)
{
    if (!c->readOpen)
        return;
    c->Run(kCommit);
    c->readOpen = false;
}

void ResumeRead(Connection* c)
{
    if (c->readDepth == 0 || c->readOpen || c->depth > 0)
        return;
    if (c->Run(kBegin) != SQLITE_OK)
        return;
    c->readOpen = true;
    CheckForeign(c); // its read starts the snapshot
}

// Appends the upper-case form of name (as Upper gives it).
void AppendUpper(std::string& out, std::string_view name)
{
    for (unsigned char ch : name)
        if (ch >= 0x80) {
            out += Upper(name);
            return;
        }
    const size_t at = out.size();
    out.append(name);
    for (size_t i = at; i < out.size(); ++i)
        if (out[i] >= 'a' && out[i] <= 'z')
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
}

bool IsAscii(std::string_view text)
{
    unsigned char high = 0;
    for (unsigned char ch : text)
        high |= ch;
    return high < 0x80;
}

// uname equals the upper-case form of the ASCII name.
bool EqualsUpperAscii(std::string_view uname, std::string_view name)
{
    if (uname.size() != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        if (uname[i] != ch)
            return false;
    }
    return true;
}

// uname against the upper-case form of the ASCII name, as bytes compare.
int CompareUpperAscii(std::string_view uname, std::string_view name)
{
    const size_t n = std::min(uname.size(), name.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = static_cast<unsigned char>(uname[i]);
        unsigned char b = static_cast<unsigned char>(name[i]);
        if (b >= 'a' && b <= 'z')
            b = static_cast<unsigned char>(b - 'a' + 'A');
        if (a != b)
            return a < b ? -1 : 1;
    }
    return uname.size() < name.size() ? -1 : uname.size() > name.size() ? 1 : 0;
}

std::string CacheKey(int64_t parent, std::string_view uname)
{
    std::string k(sizeof parent, '\0');
    std::memcpy(k.data(), &parent, sizeof parent);
    k.append(uname);
    return k;
}

// The same key made of the name itself, into room that is kept.
void SetCacheKey(std::string& key, int64_t parent, std::string_view name)
{
    key.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
    AppendUpper(key, name);
}

// UTF-16 units of valid UTF-8 text.
size_t Utf16Length(std::string_view text)
{
    size_t n = 0;
    for (unsigned char ch : text) {
        if ((ch & 0xC0) != 0x80)
            ++n;
        if (ch >= 0xF0)
            ++n;
    }
    return n;
}

} // namespace

Connection* Get(LONG* error)
{
    // The usual call: the thread's connection is open, and neither a fork
    // nor a change of prefix came since.
    if (Connection* c = t_conn;
        c && c->db && c->forks == g_forks.load(std::memory_order_relaxed) && c->generation == ZarnPrefix::Generation())
        return c;
    if (t_threadEnded) {
        if (error)
            *error = ERROR_INVALID_HANDLE_STATE;
        return nullptr;
    }
    (void)&t_cleanup; // makes sure the thread's cleanup runs
    static const bool forkWatched = pthread_atfork(nullptr, nullptr, AfterFork) == 0;
    (void)forkWatched;
    if (!t_conn)
        t_conn = new Connection;
    Connection* c = t_conn;
    if (c->db && c->forks != g_forks.load(std::memory_order_relaxed))
        c->Abandon();
    if (c->db && c->generation != ZarnPrefix::Generation())
        c->Close();
    if (!c->db) {
        LONG e = Open(c);
        if (e != ERROR_SUCCESS) {
            if (error)
                *error = e;
            return nullptr;
        }
    }
    return c;
}

sqlite3* Db(Connection* c)
{
    return c->db;
}

const char* SchemaSql()
{
    return kSchema;
}

std::string Upper(std::string_view name)
{
    for (unsigned char ch : name)
        if (ch >= 0x80)
            return AfxText::UpperCase(name);
    std::string u(name);
    for (char& ch : u)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return u;
}

LONG CheckKeyName(std::string_view name)
{
    if (name.empty())
        return ERROR_INVALID_PARAMETER;
    // One pass settles the usual plain ASCII name.
    bool ascii = true;
    for (unsigned char ch : name) {
        if (ch == '\\' || ch == '\0')
            return ERROR_INVALID_PARAMETER;
        ascii &= ch < 0x80;
    }
    if (ascii)
        return name.size() <= ZARN_REG_MAX_KEY_NAME ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    if (!AfxText::IsUtf8(name))
        return ERROR_NO_UNICODE_TRANSLATION;
    return Utf16Length(name) <= ZARN_REG_MAX_KEY_NAME ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

bool ValidKeyName(std::string_view name)
{
    return CheckKeyName(name) == ERROR_SUCCESS;
}

LONG CheckValueName(std::string_view name)
{
    if (name.find('\0') != std::string_view::npos)
        return ERROR_INVALID_PARAMETER;
    if (!AfxText::IsUtf8(name))
        return ERROR_NO_UNICODE_TRANSLATION;
    return Utf16Length(name) <= ZARN_REG_MAX_VALUE_NAME ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

WriteScope::WriteScope(Connection* c, bool singleStatement) : m_c(c), m_status(ERROR_SUCCESS)
{
    if (c->depth > 0) {
        if (singleStatement)
            return; // a failing statement undoes itself and leaves the transaction going
        m_savepoint = true;
        const int rc = c->Run(kSavepointWrite);
        m_status = FromSqlite(rc);
        m_open = rc == SQLITE_OK;
        return;
    }
    if (singleStatement && !c->readOpen)
        return;
    SuspendRead(c);
    const int rc = c->Run(kBeginImmediate);
    m_status = FromSqlite(rc);
    m_open = rc == SQLITE_OK;
    if (m_open)
        CheckForeign(c);
    else
        ResumeRead(c);
}

WriteScope::~WriteScope()
{
    if (!m_open)
        return;
    if (m_savepoint) {
        m_c->Run(kRollbackWrite);
        m_c->Run(kReleaseWrite);
    } else {
        m_c->Run(kRollback);
    }
    m_c->Forget();
    if (!m_savepoint)
        ResumeRead(m_c);
}

LONG WriteScope::Commit()
{
    if (!m_open)
        return m_status;
    const int rc = m_c->Run(m_savepoint ? kReleaseWrite : kCommit);
    if (rc != SQLITE_OK)
        return FromSqlite(rc); // the destructor rolls back
    m_open = false;
    if (!m_savepoint)
        ResumeRead(m_c);
    return ERROR_SUCCESS;
}

LONG BeginTransaction(Connection* c)
{
    if (c->depth == 0) {
        SuspendRead(c);
        const int rc = c->Run(kBeginImmediate);
        if (rc != SQLITE_OK) {
            ResumeRead(c);
            return FromSqlite(rc);
        }
        CheckForeign(c);
    } else {
        const int rc = c->Run(kSavepointTx);
        if (rc != SQLITE_OK)
            return FromSqlite(rc);
    }
    ++c->depth;
    return ERROR_SUCCESS;
}

LONG EndTransaction(Connection* c, bool commit)
{
    if (c->depth <= 0)
        return ERROR_INVALID_HANDLE_STATE;
    --c->depth;
    int rc;
    if (c->depth == 0) {
        rc = c->Run(commit ? kCommit : kRollback);
        if (rc != SQLITE_OK && commit) {
            c->Run(kRollback);
            c->Forget();
        }
    } else {
        if (!commit)
            c->Run(kRollbackTx);
        rc = c->Run(kReleaseTx);
    }
    if (!commit)
        c->Forget();
    if (c->depth == 0)
        ResumeRead(c);
    return FromSqlite(rc);
}

int TransactionDepth(Connection* c)
{
    return c->depth;
}

uint64_t Epoch(Connection* c)
{
    return c->epoch;
}

LONG BeginRead(Connection* c)
{
    ++c->readDepth;
    if (c->depth > 0 || c->readOpen)
        return ERROR_SUCCESS;
    const int rc = c->Run(kBegin);
    if (rc != SQLITE_OK) {
        --c->readDepth;
        return FromSqlite(rc);
    }
    c->readOpen = true;
    CheckForeign(c);
    return ERROR_SUCCESS;
}

void EndRead(Connection* c)
{
    if (c->readDepth <= 0)
        return;
    if (--c->readDepth == 0 && c->readOpen) {
        c->Run(kCommit);
        c->readOpen = false;
    }
}

int ReadDepth(Connection* c)
{
    return c->readDepth;
}

uint64_t ChangeStamp(Connection* c)
{
    if (c->depth == 0 && !c->readOpen)
        CheckForeign(c);
    return c->stamp;
}

uint64_t KnownStamp(Connection* c)
{
    return c->stamp;
}

namespace {

// The listings read a column's bytes through its value: one column lookup
// instead of two. The connection is its thread's alone (opened without
// SQLite's mutexes), so the unlocked value is safe to read.
std::string_view ColumnView(sqlite3_stmt* st, int i)
{
    sqlite3_value* v = sqlite3_column_value(st, i);
    const void* p = sqlite3_value_blob(v);
    return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

// The lookup order of a whole listing of many values. read: where each row
// of the listing was read from, when they were read by name (then the name
// order is known and only checked).
void IndexNames(Connection* c, ValueEntry& entry, const std::vector<uint32_t>* read = nullptr)
{
    const size_t n = entry.count;
    if (n <= kValuesSearchedInOrder)
        return;
    entry.byName = static_cast<uint32_t>(c->nameIndex.size());
    if (read) {
        c->nameIndex.resize(entry.byName + n);
        uint32_t* byName = c->nameIndex.data() + entry.byName;
        for (uint32_t i = 0; i < n; ++i)
            byName[(*read)[i]] = i;
    } else {
        for (uint32_t i = 0; i < n; ++i)
            c->nameIndex.push_back(i);
    }
    const auto first = c->nameIndex.begin() + entry.byName;
    const auto byUname = [&](uint32_t a, uint32_t b) { return entry.Uname(a) < entry.Uname(b); };
    if (!std::is_sorted(first, c->nameIndex.end(), byUname))
        std::sort(first, c->nameIndex.end(), byUname);
}

// Appends a value row of the statement's columns from 'name' on: name, type,
// data, uname.
void AppendValueRow(ValueRows& rows, sqlite3_stmt* st, int name)
{
    rows.Append(ColumnView(st, name), static_cast<DWORD>(sqlite3_column_int64(st, name + 1)), ColumnView(st, name + 2),
                ColumnView(st, name + 3));
}

void Measure(ValueEntry& entry)
{
    for (uint32_t i = 0; i < entry.count; ++i) {
        const ValueRows::Row& r = entry.rows->rows[entry.first + i];
        entry.maxName = std::max(entry.maxName, static_cast<DWORD>(r.name));
        entry.maxData = std::max(entry.maxData, static_cast<DWORD>(r.data));
    }
}

// The key's values, listed once per stamp. all: list them however many there
// are (in rows of their own, for the enumerations); otherwise a key with too
// many comes back not whole.
ValueEntry* LoadValues(Connection* c, int64_t key, bool all, LONG* error)
{
    c->FreshListings();
    if (ValueEntry* have = c->valueLists.Find(key); have && (have->whole || !all))
        return have;
    Connection::Stmt st = c->Prepare(all ? kListValues : kListSomeValues);
    if (!st) {
        *error = ERROR_REGISTRY_IO_FAILED;
        return nullptr;
    }
    sqlite3_bind_int64(st, 1, key);
    if (!all)
        sqlite3_bind_int64(st, 2, kListedValuesMax + 1);
    std::shared_ptr<ValueRows> own = all ? std::make_shared<ValueRows>() : nullptr;
    ValueRows& rows = all ? *own : c->valueRows;
    const size_t base = rows.rows.size(), baseBytes = rows.bytes.size();
    std::vector<int64_t>& ids = c->childRows.ids;
    ids.clear();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        AppendValueRow(rows, st, 0);
        ids.push_back(sqlite3_column_int64(st, 4));
    }
    const size_t n = rows.rows.size() - base;
    if (rc != SQLITE_DONE || (!all && static_cast<int64_t>(n) > kListedValuesMax)) {
        rows.rows.resize(base);
        rows.bytes.resize(baseBytes);
        if (rc != SQLITE_DONE) {
            *error = FromSqlite(rc);
            return nullptr;
        }
        return &c->valueLists.Put(key, ValueEntry{});
    }
    // Read in index order (by uname): put them in creation order.
    std::vector<uint32_t>& order = c->childRows.order;
    order.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    if (!std::is_sorted(ids.begin(), ids.end())) {
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return ids[a] < ids[b]; });
        // Moved in place along the permutation's cycles: a listing of many
        // values costs no second copy of its rows.
        ValueRows::Row* const r = rows.rows.data() + base;
        std::vector<bool>& placed = c->childRows.placed;
        placed.assign(n, false);
        for (size_t i = 0; i < n; ++i) {
            if (placed[i] || order[i] == i)
                continue;
            const ValueRows::Row first = r[i];
            size_t at = i;
            while (order[at] != i) {
                r[at] = r[order[at]];
                placed[at] = true;
                at = order[at];
            }
            r[at] = first;
            placed[at] = true;
        }
    }
    ValueEntry entry;
    entry.whole = true;
    entry.rows = &rows;
    entry.snapshot = std::move(own);
    entry.first = static_cast<uint32_t>(base);
    entry.count = static_cast<uint32_t>(n);
    Measure(entry);
    IndexNames(c, entry, &order);
    c->listedBytes += rows.bytes.size() - baseBytes + n * sizeof(ValueRows::Row);
    return &c->valueLists.Put(key, std::move(entry));
}

// The values of every subkey of id, listed with one query; nothing is kept
// when there are too many.
void ListChildValues(Connection* c, int64_t id, const KeyRows& children)
{
    Connection::Stmt st = c->Prepare(kListChildValues);
    if (!st)
        return;
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_int64(st, 2, kChildValuesMax + 1);
    // The rows' bytes go straight to the connection's buffer; their order is
    // settled in room the connection keeps.
    ValueRows& all = c->valueRows;
    const size_t base = all.rows.size(), baseBytes = all.bytes.size();
    Connection::ChildRows& r = c->childRows;
    r.keys.clear();
    r.ids.clear();
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (r.keys.size() >= static_cast<size_t>(kChildValuesMax))
            break;
        r.keys.push_back(sqlite3_column_int64(st, 0));
        AppendValueRow(all, st, 1);
        r.ids.push_back(sqlite3_column_int64(st, 5));
    }
    if (rc != SQLITE_DONE) {
        all.rows.resize(base);
        all.bytes.resize(baseBytes);
        return;
    }
    // Each key's rows in creation order. The rows mostly come key by key in
    // the listing's order; otherwise they are sorted by key first.
    const size_t rows = r.keys.size();
    r.order.resize(rows);
    for (uint32_t i = 0; i < rows; ++i)
        r.order[i] = i;
    bool inListingOrder = true;
    {
        size_t at = 0;
        for (const KeyRows::Row& child : children.rows)
            while (at < rows && r.keys[at] == child.id)
                ++at;
        inListingOrder = at == rows;
    }
    const auto byId = [&](uint32_t a, uint32_t b) { return r.ids[a] < r.ids[b]; };
    if (!inListingOrder)
        std::sort(r.order.begin(), r.order.end(), [&](uint32_t a, uint32_t b) {
            return r.keys[a] != r.keys[b] ? r.keys[a] < r.keys[b] : r.ids[a] < r.ids[b];
        });
    size_t next = 0; // in listing order: where the next child's rows start
    const auto rowsOf = [&](int64_t key) {
        auto first = inListingOrder ? r.order.begin() + static_cast<std::ptrdiff_t>(next)
                                    : std::lower_bound(r.order.begin(), r.order.end(), key,
                                                       [&](uint32_t i, int64_t k) { return r.keys[i] < k; });
        auto last = first;
        while (last != r.order.end() && r.keys[*last] == key)
            ++last;
        if (inListingOrder) {
            next = static_cast<size_t>(last - r.order.begin());
            if (!std::is_sorted(first, last, byId))
                std::sort(first, last, byId);
        }
        return std::make_pair(first, last);
    };
    // The rows are laid again key by key in creation order; those of keys
    // not kept are dropped (their bytes stay until the listings go).
    r.rows.assign(all.rows.begin() + static_cast<std::ptrdiff_t>(base), all.rows.end());
    all.rows.resize(base);
    for (const KeyRows::Row& child : children.rows) {
        const auto [first, last] = rowsOf(child.id);
        if (c->valueLists.Find(child.id))
            continue;
        const size_t n = static_cast<size_t>(last - first);
        if (static_cast<int64_t>(n) > kListedValuesMax)
            continue;
        ValueEntry entry;
        entry.whole = true;
        entry.rows = &all;
        entry.first = static_cast<uint32_t>(all.rows.size());
        entry.count = static_cast<uint32_t>(n);
        for (auto at = first; at != last; ++at)
            all.rows.push_back(r.rows[*at]);
        Measure(entry);
        IndexNames(c, entry);
        c->valueLists.Put(child.id, std::move(entry));
    }
    c->listedBytes += all.bytes.size() - baseBytes + rows * sizeof(ValueRows::Row);
}

const SubkeyEntry* LoadSubkeys(Connection* c, int64_t id, bool all, LONG* error)
{
    c->FreshListings();
    if (const SubkeyEntry* have = c->subkeyLists.Find(id); have && (have->whole || !all))
        return have;
    // Inside a read snapshot a walk of the tree mostly follows, which would
    // list every subkey's subkeys, leaves included: the leaves are known here.
    const bool marked = c->readOpen;
    Connection::Stmt st = c->Prepare(marked ? kListSubkeysMarked : kListSubkeys);
    if (!st) {
        *error = ERROR_REGISTRY_IO_FAILED;
        return nullptr;
    }
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_int64(st, 2, all ? -1 : kListedSubkeysMax + 1);
    auto list = std::make_shared<KeyRows>();
    SubkeyEntry entry;
    std::vector<int64_t>& leaves = c->childRows.leaves;
    leaves.clear();
    int rc;
    bool sorted = true;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (marked && sqlite3_column_int(st, 4) == 0)
            leaves.push_back(sqlite3_column_int64(st, 0));
        const std::string_view name = ColumnView(st, 1), uname = ColumnView(st, 3);
        if (sorted && !list->rows.empty() && uname < list->Uname(list->rows.size() - 1))
            sorted = false;
        list->rows.push_back(KeyRows::Row{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 2), list->bytes.size(),
                                          static_cast<uint32_t>(name.size()), static_cast<uint32_t>(uname.size())});
        list->bytes.append(name).append(uname);
        entry.maxName = std::max(entry.maxName, static_cast<DWORD>(name.size()));
    }
    if (rc != SQLITE_DONE) {
        *error = FromSqlite(rc);
        return nullptr;
    }
    entry.whole = all || static_cast<int64_t>(list->rows.size()) <= kListedSubkeysMax;
    if (entry.whole) {
        entry.sorted = sorted;
        c->listedBytes += list->bytes.size() + list->rows.size() * sizeof(KeyRows::Row);
        entry.list = std::move(list);
    }
    const bool whole = entry.whole;
    SubkeyEntry& kept = c->subkeyLists.Put(id, std::move(entry));
    if (!whole || kept.list->rows.empty() || !marked)
        return &kept;
    // Inside a read snapshot a listing is mostly followed by reads of every
    // subkey's values: read them all at once.
    ListChildValues(c, id, *kept.list);
    // The leaves' own listings, empty (adding them may move the parent's).
    static const KeyList kNoKeys = std::make_shared<const KeyRows>();
    for (const int64_t leaf : c->childRows.leaves) {
        if (c->subkeyLists.Find(leaf))
            continue;
        SubkeyEntry none;
        none.whole = true;
        none.sorted = true;
        none.list = kNoKeys;
        c->subkeyLists.Put(leaf, std::move(none));
    }
    return c->subkeyLists.Find(id);
}

} // namespace

LONG ListedSubkeys(Connection* c, int64_t id, KeyList* out)
{
    LONG e = ERROR_SUCCESS;
    const SubkeyEntry* entry = LoadSubkeys(c, id, true, &e);
    if (!entry)
        return e;
    *out = entry->list;
    return ERROR_SUCCESS;
}

LONG ListedValues(Connection* c, int64_t key, ValueList* out)
{
    LONG e = ERROR_SUCCESS;
    ValueEntry* entry = LoadValues(c, key, true, &e);
    if (!entry)
        return e;
    if (!entry->snapshot) {
        // Rows in the connection's buffer: an enumeration gets its own.
        auto own = std::make_shared<ValueRows>();
        own->rows.reserve(entry->count);
        for (uint32_t i = 0; i < entry->count; ++i) {
            const ValueView v = entry->At(i);
            own->Append(v.name, v.type, v.data, entry->Uname(i));
        }
        entry->snapshot = std::move(own);
    }
    *out = entry->snapshot;
    return ERROR_SUCCESS;
}

bool KeyExists(Connection* c, int64_t id)
{
    if (c->alive.Contains(id))
        return true;
    Connection::Stmt st = c->Prepare(kKeyExists);
    if (!st)
        return false;
    sqlite3_bind_int64(st, 1, id);
    if (sqlite3_step(st) != SQLITE_ROW)
        return false;
    c->alive.Insert(id);
    return true;
}

LONG FindChild(Connection* c, int64_t parent, std::string_view name, int64_t* id)
{
    // A fresh listing of the parent answers first: the paths known were
    // found before it, and any change since would have dropped it.
    c->FreshListings();
    SubkeyEntry* listed = c->subkeyLists.Find(parent);
    if (listed && listed->whole && listed->sorted) {
        const KeyRows& rows = *listed->list;
        // An ASCII name is compared with its upper case as it goes, not made first.
        const bool ascii = IsAscii(name);
        std::string& upper = c->valueKey;
        if (!ascii) {
            upper.clear();
            AppendUpper(upper, name);
        }
        const auto compare = [&](size_t i) {
            return ascii ? CompareUpperAscii(rows.Uname(i), name) : rows.Uname(i).compare(upper);
        };
        // A load opens the subkeys in their order: the row after the last one
        // found is tried first.
        size_t at = listed->next;
        if (at >= rows.size() || compare(at) != 0) {
            at = rows.size();
            for (size_t lo = 0, hi = rows.size(); lo < hi;) {
                const size_t mid = lo + (hi - lo) / 2;
                const int cmp = compare(mid);
                if (cmp == 0) {
                    at = mid;
                    break;
                }
                (cmp < 0 ? lo = mid + 1 : hi = mid);
            }
            if (at == rows.size())
                return ERROR_FILE_NOT_FOUND;
        }
        // Not kept as a path: the listing answers again while it is valid.
        listed->next = static_cast<uint32_t>(at + 1);
        *id = rows.rows[at].id;
        c->alive.Insert(*id);
        return ERROR_SUCCESS;
    }
    std::string& cacheKey = c->pathKey;
    SetCacheKey(cacheKey, parent, name);
    const std::string_view u = std::string_view(cacheKey).substr(sizeof parent);
    if (auto it = c->paths.find(cacheKey); it != c->paths.end()) {
        *id = it->second;
        return ERROR_SUCCESS;
    }
    Connection::Stmt st = c->Prepare(kFindChild);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, parent);
    BindText(st, 2, u);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        *id = sqlite3_column_int64(st, 0);
        c->paths.emplace(cacheKey, *id);
        c->alive.Insert(*id);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : FromSqlite(rc);
}

LONG CreateChild(Connection* c, int64_t parent, std::string_view name, int64_t* id)
{
    const LONG check = CheckKeyName(name);
    if (check != ERROR_SUCCESS)
        return check;
    Connection::Stmt st = c->Prepare(kCreateChild);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    const std::string u = Upper(name);
    sqlite3_bind_int64(st, 1, parent);
    BindText(st, 2, name);
    BindText(st, 3, u);
    sqlite3_bind_int64(st, 4, Now());
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        return FromSqlite(rc);
    *id = sqlite3_last_insert_rowid(c->db);
    ++c->stamp;
    c->paths[CacheKey(parent, u)] = *id;
    c->alive.Insert(*id);
    return ERROR_SUCCESS;
}

LONG ParentOf(Connection* c, int64_t id, int64_t* parent)
{
    Connection::Stmt st = c->Prepare(kParentOf);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    if (sqlite3_step(st) != SQLITE_ROW)
        return ERROR_KEY_DELETED;
    *parent = sqlite3_column_int64(st, 0);
    return ERROR_SUCCESS;
}

LONG KeyDepth(Connection* c, int64_t id, int* depth)
{
    Connection::Stmt st = c->Prepare(kKeyDepth);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_int(st, 2, kMaxKeyDepth);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    *depth = sqlite3_column_int(st, 0);
    return ERROR_SUCCESS;
}

LONG KeyName(Connection* c, int64_t id, std::string* name)
{
    Connection::Stmt st = c->Prepare(kKeyName);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    if (sqlite3_step(st) != SQLITE_ROW)
        return ERROR_KEY_DELETED;
    *name = ColumnBytes(st, 0);
    return ERROR_SUCCESS;
}

LONG HasChildren(Connection* c, int64_t id, bool* has)
{
    Connection::Stmt st = c->Prepare(kHasChildren);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return FromSqlite(rc);
    *has = rc == SQLITE_ROW;
    return ERROR_SUCCESS;
}

bool IsHiveRoot(Connection* c, int64_t id)
{
    if (id == 1 || id == 2)
        return true;
    int64_t parent = 0;
    if (ParentOf(c, id, &parent) != ERROR_SUCCESS)
        return false;
    if (parent == 2)
        return true; // a user's hive (HKEY_CURRENT_USER is one)
    if (parent != 1)
        return false;
    std::string name;
    if (KeyName(c, id, &name) != ERROR_SUCCESS)
        return false;
    const std::string u = Upper(name);
    return u == "SOFTWARE" || u == "SYSTEM";
}

LONG DeleteTree(Connection* c, int64_t id, bool keepKey)
{
    for (Sql sql : {kDeleteTreeValues, keepKey ? kDeleteContentKeys : kDeleteTreeKeys}) {
        Connection::Stmt st = c->Prepare(sql);
        if (!st)
            return ERROR_REGISTRY_IO_FAILED;
        sqlite3_bind_int64(st, 1, id);
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) {
            c->Forget();
            return FromSqlite(rc);
        }
    }
    c->Forget();
    return ERROR_SUCCESS;
}

LONG ChildAt(Connection* c, int64_t id, DWORD index, std::string* name, int64_t* mtime)
{
    Connection::Stmt st = c->Prepare(kChildAt);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_int64(st, 2, index);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    *name = ColumnBytes(st, 0);
    if (mtime)
        *mtime = sqlite3_column_int64(st, 1);
    return ERROR_SUCCESS;
}

LONG Children(Connection* c, int64_t id, std::vector<std::pair<int64_t, std::string>>* out)
{
    Connection::Stmt st = c->Prepare(kChildren);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out->emplace_back(sqlite3_column_int64(st, 0), ColumnBytes(st, 1));
    return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
}

LONG Subkeys(Connection* c, int64_t id, std::vector<KeyRecord>* out)
{
    Connection::Stmt st = c->Prepare(kSubkeys);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out->push_back(KeyRecord{sqlite3_column_int64(st, 0), ColumnBytes(st, 1), sqlite3_column_int64(st, 2)});
    return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
}

LONG KeyTime(Connection* c, int64_t id, int64_t* mtime)
{
    Connection::Stmt st = c->Prepare(kKeyTime);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return ERROR_KEY_DELETED;
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    *mtime = sqlite3_column_int64(st, 0);
    return ERROR_SUCCESS;
}

LONG SetKeyTime(Connection* c, int64_t id, int64_t mtime)
{
    Connection::Stmt st = c->Prepare(kSetKeyTime);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, mtime);
    sqlite3_bind_int64(st, 2, id);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        return FromSqlite(rc);
    ++c->stamp;
    return sqlite3_changes(c->db) > 0 ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG Info(Connection* c, int64_t id, KeyInfo* info)
{
    // From the key's listings (an enumeration usually follows); counted by a
    // query for a key with too many to list.
    LONG e = ERROR_SUCCESS;
    const SubkeyEntry* keys = LoadSubkeys(c, id, false, &e);
    if (!keys)
        return e;
    if (keys->whole) {
        info->subKeys = static_cast<DWORD>(keys->list->size());
        info->maxSubKeyLen = keys->maxName;
    } else {
        Connection::Stmt st = c->Prepare(kInfoKeys);
        if (!st)
            return ERROR_REGISTRY_IO_FAILED;
        sqlite3_bind_int64(st, 1, id);
        if (sqlite3_step(st) != SQLITE_ROW)
            return ERROR_REGISTRY_IO_FAILED;
        info->subKeys = static_cast<DWORD>(sqlite3_column_int64(st, 0));
        info->maxSubKeyLen = static_cast<DWORD>(sqlite3_column_int64(st, 1));
    }
    const ValueEntry* values = LoadValues(c, id, false, &e);
    if (!values)
        return e;
    if (values->whole) {
        info->values = static_cast<DWORD>(values->count);
        info->maxValueNameLen = values->maxName;
        info->maxValueLen = values->maxData;
    } else {
        Connection::Stmt st = c->Prepare(kInfoValues);
        if (!st)
            return ERROR_REGISTRY_IO_FAILED;
        sqlite3_bind_int64(st, 1, id);
        if (sqlite3_step(st) != SQLITE_ROW)
            return ERROR_REGISTRY_IO_FAILED;
        info->values = static_cast<DWORD>(sqlite3_column_int64(st, 0));
        info->maxValueNameLen = static_cast<DWORD>(sqlite3_column_int64(st, 1));
        info->maxValueLen = static_cast<DWORD>(sqlite3_column_int64(st, 2));
    }
    return KeyTime(c, id, &info->mtime);
}

namespace {

void ReadValue(sqlite3_stmt* st, Value* out)
{
    out->name = ColumnBytes(st, 0);
    out->type = static_cast<DWORD>(sqlite3_column_int64(st, 1));
    out->data = ColumnBytes(st, 2);
}

} // namespace

LONG GetValue(Connection* c, int64_t key, std::string_view name, Value* out)
{
    ValueView found;
    const LONG e = FindValue(c, key, name, &found);
    if (e == ERROR_SUCCESS)
        *out = Value{std::string(found.name), found.type, std::string(found.data)};
    return e;
}

LONG FindValue(Connection* c, int64_t key, std::string_view name, ValueView* found)
{
    LONG e = ERROR_SUCCESS;
    // The key's values at once: a reader of one value mostly reads its
    // siblings too. Not inside a registry transaction, whose writes would drop
    // the listing again and again.
    const ValueEntry* entry = c->depth == 0 ? LoadValues(c, key, false, &e) : nullptr;
    if (!entry && e != ERROR_SUCCESS)
        return e;
    // An ASCII name among a few values is compared as it stands, without
    // making its upper-case form.
    if (entry && entry->whole && entry->byName == UINT32_MAX && IsAscii(name)) {
        for (size_t i = 0, n = entry->count; i < n; ++i)
            if (EqualsUpperAscii(entry->Uname(i), name)) {
                *found = entry->At(i);
                return ERROR_SUCCESS;
            }
        return ERROR_FILE_NOT_FOUND;
    }
    std::string& upper = c->valueKey;
    upper.clear();
    AppendUpper(upper, name);
    const std::string_view u = upper;
    if (entry && entry->whole) {
        if (entry->byName == UINT32_MAX) {
            for (size_t i = 0, n = entry->count; i < n; ++i)
                if (entry->Uname(i) == u) {
                    *found = entry->At(i);
                    return ERROR_SUCCESS;
                }
            return ERROR_FILE_NOT_FOUND;
        }
        const auto first = c->nameIndex.begin() + entry->byName;
        const auto last = first + entry->count;
        const auto at =
            std::lower_bound(first, last, u, [&](uint32_t i, std::string_view n) { return entry->Uname(i) < n; });
        if (at == last || entry->Uname(*at) != u)
            return ERROR_FILE_NOT_FOUND;
        *found = entry->At(*at);
        return ERROR_SUCCESS;
    }
    Connection::Stmt st = c->Prepare(kGetValue);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    BindText(st, 2, u);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    ReadValue(st, &c->found);
    *found = ValueView{c->found.name, c->found.type, c->found.data};
    return ERROR_SUCCESS;
}

LONG ValueAt(Connection* c, int64_t key, DWORD index, Value* out)
{
    Connection::Stmt st = c->Prepare(kValueAt);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    sqlite3_bind_int64(st, 2, index);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    ReadValue(st, out);
    return ERROR_SUCCESS;
}

LONG Values(Connection* c, int64_t key, std::vector<Value>* out)
{
    Connection::Stmt st = c->Prepare(kValues);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Value v;
        ReadValue(st, &v);
        out->push_back(std::move(v));
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
}

LONG SetValue(Connection* c, int64_t key, std::string_view name, DWORD type, std::string_view data)
{
    const LONG check = CheckValueName(name);
    if (check != ERROR_SUCCESS)
        return check;
    Connection::Stmt st = c->Prepare(kSetValue);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    BindText(st, 2, name);
    BindText(st, 3, Upper(name));
    sqlite3_bind_int64(st, 4, type);
    BindText(st, 5, data);
    const int rc = sqlite3_step(st);
    ++c->stamp;
    return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
}

LONG DeleteValue(Connection* c, int64_t key, std::string_view name)
{
    Connection::Stmt st = c->Prepare(kDeleteValue);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    BindText(st, 2, Upper(name));
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        return FromSqlite(rc);
    ++c->stamp;
    return sqlite3_changes(c->db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG GetOwnSd(Connection* c, int64_t id, std::string* sd)
{
    Connection::Stmt st = c->Prepare(kGetSd);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    if (sqlite3_step(st) != SQLITE_ROW)
        return ERROR_KEY_DELETED;
    *sd = ColumnBytes(st, 0);
    return ERROR_SUCCESS;
}

LONG SetOwnSd(Connection* c, int64_t id, const std::string& sd)
{
    Connection::Stmt st = c->Prepare(kSetSd);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    if (sd.empty())
        sqlite3_bind_null(st, 1);
    else
        sqlite3_bind_blob(st, 1, sd.data(), static_cast<int>(sd.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, id);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        return FromSqlite(rc);
    return sqlite3_changes(c->db) > 0 ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG Walk(Connection* c, int64_t parent, std::string_view path, int64_t* id)
{
    int64_t cur = parent;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string_view::npos)
            j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (!part.empty()) {
            LONG e = FindChild(c, cur, part, &cur);
            if (e != ERROR_SUCCESS)
                return e;
        }
        i = j + 1;
    }
    *id = cur;
    return ERROR_SUCCESS;
}

LONG RootId(Connection* c, HKEY predefined, int64_t* id)
{
    const uintptr_t h = reinterpret_cast<uintptr_t>(predefined);
    if (auto it = c->roots.find(h); it != c->roots.end()) {
        *id = it->second;
        return ERROR_SUCCESS;
    }
    int64_t base;
    const char* path;
    switch (h) {
    case 0x80000002u:
        base = 1;
        path = "";
        break;
    case 0x80000003u:
        base = 2;
        path = "";
        break;
    case 0x80000000u:
        base = 1;
        path = "SOFTWARE\\Classes";
        break;
    case 0x80000001u:
        base = 2;
        path = kCurrentUserKey;
        break;
    case 0x80000005u:
        base = 1;
        path = "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current";
        break;
    default:
        return ERROR_INVALID_HANDLE;
    }
    int64_t cur = base;
    LONG e = Walk(c, base, path, &cur);
    if (e == ERROR_FILE_NOT_FOUND) {
        // The hives that live below another key are made on first use.
        WriteScope w(c);
        if (w.Status() != ERROR_SUCCESS)
            return w.Status();
        cur = base;
        std::string_view rest = path;
        while (!rest.empty()) {
            const size_t j = rest.find('\\');
            std::string_view part = rest.substr(0, j);
            int64_t next;
            e = FindChild(c, cur, part, &next);
            if (e == ERROR_FILE_NOT_FOUND)
                e = CreateChild(c, cur, part, &next);
            if (e != ERROR_SUCCESS)
                return e;
            cur = next;
            rest = j == std::string_view::npos ? std::string_view() : rest.substr(j + 1);
        }
        e = w.Commit();
    }
    if (e != ERROR_SUCCESS)
        return e;
    c->roots[h] = cur;
    c->alive.Insert(cur);
    *id = cur;
    return ERROR_SUCCESS;
}

namespace {

// The rows of a statement bound to id, each handed to row.
template <class Row>
LONG EachRow(Connection* c, Sql sql, int64_t id, const Row& row)
{
    Connection::Stmt st = c->Prepare(sql);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    if (sql == kSubtreeKeys || sql == kSubtreeValues)
        sqlite3_bind_int(st, 2, kMaxKeyDepth);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const LONG e = row(static_cast<sqlite3_stmt*>(st));
        if (e != ERROR_SUCCESS)
            return e;
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
}

// A value row of the columns key, id, name, type, data.
LONG KeyedValueRow(sqlite3_stmt* st, const ValueRowFn& row)
{
    return row(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
               ValueView{ColumnView(st, 2), static_cast<DWORD>(sqlite3_column_int64(st, 3)), ColumnView(st, 4)});
}

// Binds bytes that outlive the statement's step, without a copy.
void BindStatic(sqlite3_stmt* st, int i, std::string_view bytes)
{
    if (bytes.empty())
        sqlite3_bind_zeroblob(st, i, 0);
    else
        sqlite3_bind_blob(st, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

} // namespace

LONG EachSubkey(Connection* c, int64_t id, const KeyRowFn& row)
{
    return EachRow(c, kChildren, id,
                   [&](sqlite3_stmt* st) { return row(sqlite3_column_int64(st, 0), ColumnView(st, 1)); });
}

LONG EachChildValue(Connection* c, int64_t id, const ValueRowFn& row)
{
    return EachRow(c, kChildValuesByKey, id, [&](sqlite3_stmt* st) { return KeyedValueRow(st, row); });
}

LONG SubtreeKeys(Connection* c, int64_t id, std::vector<SubtreeKey>* out)
{
    return EachRow(c, kSubtreeKeys, id, [&](sqlite3_stmt* st) {
        out->push_back(SubtreeKey{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
                                  sqlite3_column_int64(st, 4), sqlite3_column_int(st, 5),
                                  std::string(ColumnView(st, 2)), std::string(ColumnView(st, 3))});
        return ERROR_SUCCESS;
    });
}

LONG SubtreeValues(Connection* c, int64_t id, const ValueRowFn& row)
{
    return EachRow(c, kSubtreeValues, id, [&](sqlite3_stmt* st) { return KeyedValueRow(st, row); });
}

// The store's triggers set a key's last-write time to now at every write
// below it; the writer gives every key its time itself, so they are off for
// its statements (on this connection only).
TreeWriter::TreeWriter(Connection* c) : m_c(c)
{
    sqlite3_db_config(c->db, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &m_triggers);
    if (m_triggers)
        sqlite3_db_config(c->db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

TreeWriter::~TreeWriter()
{
    if (m_triggers)
        sqlite3_db_config(m_c->db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    ++m_c->stamp;
}

LONG TreeWriter::Empty(int64_t id, bool* changed)
{
    const int64_t before = sqlite3_total_changes64(m_c->db);
    const LONG e = DeleteTree(m_c, id, true);
    *changed = sqlite3_total_changes64(m_c->db) != before;
    return e;
}

LONG TreeWriter::AddKey(int64_t parent, std::string_view name, std::string_view uname, int64_t mtime, int64_t* id)
{
    const LONG check = CheckKeyName(name);
    if (check != ERROR_SUCCESS)
        return check;
    Connection::Stmt st = m_c->Prepare(kCreateChild);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, parent);
    BindStatic(st, 2, name);
    BindStatic(st, 3, uname);
    sqlite3_bind_int64(st, 4, mtime);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        return FromSqlite(rc);
    *id = sqlite3_last_insert_rowid(m_c->db);
    return ERROR_SUCCESS;
}

LONG TreeWriter::AddValue(int64_t key, std::string_view name, std::string_view uname, DWORD type,
                          std::string_view data)
{
    const LONG check = CheckValueName(name);
    if (check != ERROR_SUCCESS)
        return check;
    Connection::Stmt st = m_c->Prepare(kInsertValue);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    BindStatic(st, 2, name);
    BindStatic(st, 3, uname);
    sqlite3_bind_int64(st, 4, type);
    BindStatic(st, 5, data);
    const int rc = sqlite3_step(st);
    return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
}

LONG ErrorFromSqlite(int rc)
{
    return FromSqlite(rc);
}

} // namespace RegStore
