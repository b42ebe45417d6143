#include "RegStore.h"

#include <strings.h>

#include <time.h>
#include <unistd.h>

#include <map>

#include "ZarnPrefix.h"

namespace RegStore {

// The current user's profile under HKEY_USERS.
static const char* const kCurrentUserKey = "S-1-5-21-0-0-0-1000";

struct Connection {
    sqlite3* db = nullptr;
    uint64_t generation = 0;
    pid_t pid = 0;
    uint64_t epoch = 0; // bumped at every reopen, so stale transactions notice
    int depth = 0; // registry transaction nesting
    int savepoints = 0;
    bool failed = false;
    std::map<std::string, sqlite3_stmt*> statements;
    std::map<uintptr_t, int64_t> roots;

    void Close()
    {
        for (auto& [sql, st] : statements)
            sqlite3_finalize(st);
        statements.clear();
        roots.clear();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
        depth = 0;
        savepoints = 0;
    }
    ~Connection() { Close(); }

    sqlite3_stmt* PrepareRaw(const char* sql)
    {
        auto it = statements.find(sql);
        if (it != statements.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            return nullptr;
        statements[sql] = st;
        return st;
    }
    class Stmt;
    Stmt Prepare(const char* sql);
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

Connection::Stmt Connection::Prepare(const char* sql)
{
    return Stmt(PrepareRaw(sql));
}

namespace {

uint64_t g_epochs = 0;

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
)";

LONG Open(Connection* c)
{
    const std::string path = ZarnPrefix::Root() + "/registry.db";
    int rc = sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        c->Close();
        return ERROR_CANTOPEN;
    }
    sqlite3_busy_timeout(c->db, 30000);
    sqlite3_extended_result_codes(c->db, 1);
    if (!EnableWal(c->db) || !Exec(c->db, "PRAGMA synchronous=FULL")) {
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
    if (laidOut) {
        c->generation = ZarnPrefix::Generation();
        c->epoch = ++g_epochs;
        c->pid = getpid();
        return ERROR_SUCCESS;
    }
    rc = sqlite3_exec(c->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(c->db, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // The two real roots; every other hive is a key below them.
        rc = sqlite3_exec(c->db,
                          "INSERT OR IGNORE INTO reg_keys(id,parent,name,uname) VALUES"
                          "(1,0,'HKEY_LOCAL_MACHINE','HKEY_LOCAL_MACHINE'),(2,0,'HKEY_USERS','HKEY_USERS')",
                          nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        LONG e = FromSqlite(rc);
        c->Close();
        return e;
    }
    c->generation = ZarnPrefix::Generation();
    c->epoch = ++g_epochs;
    c->pid = getpid();
    return ERROR_SUCCESS;
}

} // namespace

Connection* Get(LONG* error)
{
    if (t_threadEnded) {
        if (error)
            *error = ERROR_INVALID_HANDLE_STATE;
        return nullptr;
    }
    (void)&t_cleanup; // makes sure the thread's cleanup runs
    if (!t_conn)
        t_conn = new Connection;
    Connection* c = t_conn;
    if (c->db && c->pid != getpid()) {
        // A forked child must not touch its parent's SQLite connection: leave it.
        c->db = nullptr;
        c->statements.clear();
        c->roots.clear();
        c->depth = 0;
    }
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

std::string Upper(std::string_view name)
{
    std::string u(name);
    for (char& ch : u)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return u;
}

bool ValidKeyName(std::string_view name)
{
    return !name.empty() && name.size() <= ZARN_REG_MAX_KEY_NAME && name.find('\\') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

WriteScope::WriteScope(Connection* c) : m_c(c), m_status(ERROR_SUCCESS)
{
    int rc;
    if (c->depth > 0) {
        m_savepoint = true;
        rc = sqlite3_exec(c->db, "SAVEPOINT zarn_write", nullptr, nullptr, nullptr);
    } else {
        rc = sqlite3_exec(c->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    m_status = FromSqlite(rc);
    m_open = rc == SQLITE_OK;
}

WriteScope::~WriteScope()
{
    if (!m_open)
        return;
    if (m_savepoint) {
        sqlite3_exec(m_c->db, "ROLLBACK TO zarn_write", nullptr, nullptr, nullptr);
        sqlite3_exec(m_c->db, "RELEASE zarn_write", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(m_c->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    m_c->roots.clear();
}

LONG WriteScope::Commit()
{
    if (!m_open)
        return m_status;
    const int rc = sqlite3_exec(m_c->db, m_savepoint ? "RELEASE zarn_write" : "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return FromSqlite(rc); // the destructor rolls back
    m_open = false;
    return ERROR_SUCCESS;
}

LONG BeginTransaction(Connection* c)
{
    int rc;
    if (c->depth == 0)
        rc = sqlite3_exec(c->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    else
        rc = sqlite3_exec(c->db, ("SAVEPOINT zarn_tx" + std::to_string(c->depth)).c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return FromSqlite(rc);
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
        rc = sqlite3_exec(c->db, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK && commit) {
            sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    } else {
        const std::string name = "zarn_tx" + std::to_string(c->depth);
        if (!commit)
            sqlite3_exec(c->db, ("ROLLBACK TO " + name).c_str(), nullptr, nullptr, nullptr);
        rc = sqlite3_exec(c->db, ("RELEASE " + name).c_str(), nullptr, nullptr, nullptr);
    }
    if (!commit)
        c->roots.clear();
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

bool KeyExists(Connection* c, int64_t id)
{
    Connection::Stmt st = c->Prepare("SELECT 1 FROM reg_keys WHERE id=?");
    if (!st)
        return false;
    sqlite3_bind_int64(st, 1, id);
    return sqlite3_step(st) == SQLITE_ROW;
}

LONG FindChild(Connection* c, int64_t parent, std::string_view name, int64_t* id)
{
    Connection::Stmt st = c->Prepare("SELECT id FROM reg_keys WHERE parent=? AND uname=?");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, parent);
    const std::string u = Upper(name);
    sqlite3_bind_blob(st, 2, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        *id = sqlite3_column_int64(st, 0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : FromSqlite(rc);
}

LONG CreateChild(Connection* c, int64_t parent, std::string_view name, int64_t* id)
{
    Connection::Stmt st = c->Prepare("INSERT INTO reg_keys(parent,name,uname,mtime) VALUES(?,?,?,?)");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, parent);
    sqlite3_bind_blob(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const std::string u = Upper(name);
    sqlite3_bind_blob(st, 3, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, Now());
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        return FromSqlite(rc);
    *id = sqlite3_last_insert_rowid(c->db);
    return ERROR_SUCCESS;
}

LONG ParentOf(Connection* c, int64_t id, int64_t* parent)
{
    Connection::Stmt st = c->Prepare("SELECT parent FROM reg_keys WHERE id=?");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    if (sqlite3_step(st) != SQLITE_ROW)
        return ERROR_KEY_DELETED;
    *parent = sqlite3_column_int64(st, 0);
    return ERROR_SUCCESS;
}

LONG KeyName(Connection* c, int64_t id, std::string* name)
{
    Connection::Stmt st = c->Prepare("SELECT name FROM reg_keys WHERE id=?");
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
    Connection::Stmt st = c->Prepare("SELECT 1 FROM reg_keys WHERE parent=? LIMIT 1");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return FromSqlite(rc);
    *has = rc == SQLITE_ROW;
    return ERROR_SUCCESS;
}

LONG DeleteTree(Connection* c, int64_t id, bool keepKey)
{
    const char* vals = keepKey
        ? "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
          "DELETE FROM reg_values WHERE key IN (SELECT id FROM t)"
        : "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
          "DELETE FROM reg_values WHERE key IN (SELECT id FROM t)";
    const char* keys = keepKey
        ? "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
          "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t) AND id<>?1"
        : "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
          "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t)";
    for (const char* sql : {vals, keys}) {
        Connection::Stmt st = c->Prepare(sql);
        if (!st)
            return ERROR_REGISTRY_IO_FAILED;
        sqlite3_bind_int64(st, 1, id);
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    c->roots.clear();
    return ERROR_SUCCESS;
}

LONG ChildAt(Connection* c, int64_t id, DWORD index, std::string* name, int64_t* mtime)
{
    Connection::Stmt st = c->Prepare("SELECT name, mtime FROM reg_keys WHERE parent=? ORDER BY uname LIMIT 1 OFFSET ?");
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
    Connection::Stmt st = c->Prepare("SELECT id, name FROM reg_keys WHERE parent=? ORDER BY uname");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out->emplace_back(sqlite3_column_int64(st, 0), ColumnBytes(st, 1));
    return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
}

LONG Info(Connection* c, int64_t id, KeyInfo* info)
{
    Connection::Stmt st = c->Prepare("SELECT COUNT(*), IFNULL(MAX(LENGTH(name)),0) FROM reg_keys WHERE parent=?");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    if (sqlite3_step(st) != SQLITE_ROW)
        return ERROR_REGISTRY_IO_FAILED;
    info->subKeys = static_cast<DWORD>(sqlite3_column_int64(st, 0));
    info->maxSubKeyLen = static_cast<DWORD>(sqlite3_column_int64(st, 1));
    st = c->Prepare(
        "SELECT COUNT(*), IFNULL(MAX(LENGTH(name)),0), IFNULL(MAX(LENGTH(data)),0) FROM reg_values WHERE key=?");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    if (sqlite3_step(st) != SQLITE_ROW)
        return ERROR_REGISTRY_IO_FAILED;
    info->values = static_cast<DWORD>(sqlite3_column_int64(st, 0));
    info->maxValueNameLen = static_cast<DWORD>(sqlite3_column_int64(st, 1));
    info->maxValueLen = static_cast<DWORD>(sqlite3_column_int64(st, 2));
    st = c->Prepare("SELECT mtime FROM reg_keys WHERE id=?");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, id);
    if (sqlite3_step(st) != SQLITE_ROW)
        return ERROR_KEY_DELETED;
    info->mtime = sqlite3_column_int64(st, 0);
    return ERROR_SUCCESS;
}

LONG GetValue(Connection* c, int64_t key, std::string_view name, Value* out)
{
    Connection::Stmt st = c->Prepare("SELECT name, type, data FROM reg_values WHERE key=? AND uname=?");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    const std::string u = Upper(name);
    sqlite3_bind_blob(st, 2, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    out->name = ColumnBytes(st, 0);
    out->type = static_cast<DWORD>(sqlite3_column_int64(st, 1));
    out->data = ColumnBytes(st, 2);
    return ERROR_SUCCESS;
}

LONG ValueAt(Connection* c, int64_t key, DWORD index, Value* out)
{
    Connection::Stmt st =
        c->Prepare("SELECT name, type, data FROM reg_values WHERE key=? ORDER BY id LIMIT 1 OFFSET ?");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    sqlite3_bind_int64(st, 2, index);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    out->name = ColumnBytes(st, 0);
    out->type = static_cast<DWORD>(sqlite3_column_int64(st, 1));
    out->data = ColumnBytes(st, 2);
    return ERROR_SUCCESS;
}

LONG Values(Connection* c, int64_t key, std::vector<Value>* out)
{
    Connection::Stmt st = c->Prepare("SELECT name, type, data FROM reg_values WHERE key=? ORDER BY id");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Value v;
        v.name = ColumnBytes(st, 0);
        v.type = static_cast<DWORD>(sqlite3_column_int64(st, 1));
        v.data = ColumnBytes(st, 2);
        out->push_back(std::move(v));
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
}

LONG SetValue(Connection* c, int64_t key, std::string_view name, DWORD type, std::string_view data)
{
    // An overwrite updates the row in place, so the value keeps its position.
    Connection::Stmt st = c->Prepare("INSERT INTO reg_values(key,name,uname,type,data) VALUES(?1,?2,?3,?4,?5) "
                                     "ON CONFLICT(key,uname) DO UPDATE SET type=excluded.type, data=excluded.data");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    sqlite3_bind_blob(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const std::string u = Upper(name);
    sqlite3_bind_blob(st, 3, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 4, type);
    sqlite3_bind_blob(st, 5, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    if (data.empty())
        sqlite3_bind_zeroblob(st, 5, 0);
    const int rc = sqlite3_step(st);
    return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
}

LONG DeleteValue(Connection* c, int64_t key, std::string_view name)
{
    Connection::Stmt st = c->Prepare("DELETE FROM reg_values WHERE key=? AND uname=?");
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    sqlite3_bind_int64(st, 1, key);
    const std::string u = Upper(name);
    sqlite3_bind_blob(st, 2, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        return FromSqlite(rc);
    return sqlite3_changes(c->db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG GetOwnSd(Connection* c, int64_t id, std::string* sd)
{
    Connection::Stmt st = c->Prepare("SELECT sd FROM reg_keys WHERE id=?");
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
    Connection::Stmt st = c->Prepare("UPDATE reg_keys SET sd=? WHERE id=?");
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
    auto it = c->roots.find(h);
    if (it != c->roots.end() && KeyExists(c, it->second)) {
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
    *id = cur;
    return ERROR_SUCCESS;
}

} // namespace RegStore
