#include "RegStoreStatement.h"

#include "RegStoreInternal.h"

namespace RegStore {

namespace {

// The keys below ?1 with their depth, cut one level past the deepest a key
// may be (?2), so that a damaged store with a loop still ends.
#define ZARN_SUBTREE                                                                                                   \
    "WITH RECURSIVE t(id, depth) AS (SELECT ?1, 0 UNION ALL "                                                          \
    "SELECT k.id, t.depth + 1 FROM reg_keys k JOIN t ON k.parent=t.id WHERE t.depth <= ?2) "
#define ZARN_TREE "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM reg_keys k JOIN t ON k.parent=t.id) "
// A new value of key ?1 goes after the key's others: the ids of a key's
// values are its creation order.
#define ZARN_NEW_VALUE                                                                                                 \
    "INSERT INTO reg_values(key,id,name,uname,type,data) "                                                             \
    "VALUES(?1,(SELECT IFNULL(MAX(id),0)+1 FROM reg_values WHERE key=?1),?2,?3,?4,?5)"

const char* SqlText(Sql sql)
{
    switch (sql) {
    case kBegin:
        return "BEGIN";
    case kBeginImmediate:
        return "BEGIN IMMEDIATE";
    case kCommit:
        return "COMMIT";
    case kRollback:
        return "ROLLBACK";
    // Savepoints of one name nest: RELEASE and ROLLBACK TO act on the innermost.
    case kSavepointWrite:
        return "SAVEPOINT zarn_write";
    case kReleaseWrite:
        return "RELEASE zarn_write";
    case kRollbackWrite:
        return "ROLLBACK TO zarn_write";
    case kSavepointTx:
        return "SAVEPOINT zarn_tx";
    case kReleaseTx:
        return "RELEASE zarn_tx";
    case kRollbackTx:
        return "ROLLBACK TO zarn_tx";
    case kDataVersion:
        return "PRAGMA data_version";
    case kKeyExists:
        return "SELECT 1 FROM reg_keys WHERE id=?";
    case kFindChild:
        return "SELECT id FROM reg_keys WHERE parent=? AND uname=?";
    case kCreateChild:
        return "INSERT INTO reg_keys(parent,name,uname,mtime) VALUES(?,?,?,?)";
    case kParentOf:
        return "SELECT parent FROM reg_keys WHERE id=?";
    case kKeyName:
        return "SELECT name FROM reg_keys WHERE id=?";
    case kHasChildren:
        return "SELECT 1 FROM reg_keys WHERE parent=? LIMIT 1";
    case kDeleteTreeValues:
        return ZARN_TREE "DELETE FROM reg_values WHERE key IN (SELECT id FROM t)";
    case kDeleteTreeKeys:
        return ZARN_TREE "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t)";
    case kDeleteContentKeys:
        return ZARN_TREE "DELETE FROM reg_keys WHERE id IN (SELECT id FROM t) AND id<>?1";
    case kChildAt:
        return "SELECT name, mtime FROM reg_keys WHERE parent=? ORDER BY uname LIMIT 1 OFFSET ?";
    case kChildren:
        return "SELECT id, name FROM reg_keys WHERE parent=? ORDER BY uname";
    case kKeyTime:
        return "SELECT mtime FROM reg_keys WHERE id=?";
    case kSetKeyTime:
        return "UPDATE reg_keys SET mtime=? WHERE id=?";
    case kInfoKeys:
        return "SELECT COUNT(*), IFNULL(MAX(LENGTH(name)),0) FROM reg_keys WHERE parent=?";
    case kInfoValues:
        return "SELECT COUNT(*), IFNULL(MAX(LENGTH(name)),0), IFNULL(MAX(LENGTH(data)),0) FROM reg_values WHERE key=?";
    case kGetValue:
        return "SELECT name, type, data FROM reg_values WHERE key=? AND uname=?";
    case kValueAt:
        return "SELECT name, type, data FROM reg_values WHERE key=? ORDER BY id LIMIT 1 OFFSET ?";
    case kSetValue:
        // An overwrite updates the row in place, so the value keeps its position.
        return ZARN_NEW_VALUE " ON CONFLICT(key,uname) DO UPDATE SET type=excluded.type, data=excluded.data";
    case kDeleteValue:
        return "DELETE FROM reg_values WHERE key=? AND uname=?";
    case kGetSd:
        return "SELECT sd FROM reg_keys WHERE id=?";
    case kSetSd:
        return "UPDATE reg_keys SET sd=? WHERE id=?";
    // In the table's order, (key, id): creation order without a sort.
    case kListValues:
        return "SELECT name, type, data, uname FROM reg_values WHERE key=? ORDER BY id";
    case kListSomeValues:
        return "SELECT name, type, data, uname FROM reg_values WHERE key=? ORDER BY id LIMIT ?";
    case kListSubkeys:
        return "SELECT id, name, mtime, uname FROM reg_keys WHERE parent=? ORDER BY uname LIMIT ?";
    case kListSubkeysMarked:
        // The same, each subkey marked by whether it has subkeys of its own.
        return "SELECT id, name, mtime, uname, EXISTS(SELECT 1 FROM reg_keys g WHERE g.parent=k.id) FROM reg_keys k "
               "WHERE parent=? ORDER BY uname LIMIT ?";
    case kListChildValues:
        return "SELECT v.key, v.name, v.type, v.data, v.uname FROM reg_keys k JOIN reg_values v ON v.key=k.id "
               "WHERE k.parent=? ORDER BY k.uname, v.id";
    case kKeyDepth:
        // Levels up to the root, cut past the deepest a key may be (a damaged
        // store with a loop still ends).
        return "WITH RECURSIVE up(id, n) AS (SELECT ?1, 0 UNION ALL SELECT k.parent, up.n + 1 FROM reg_keys k JOIN up "
               "ON k.id=up.id WHERE k.parent<>0 AND up.n<=?2) SELECT MAX(n) FROM up";
    case kChildValuesByKey:
        // Subkey by subkey in enumeration order, each subkey's rows in creation order.
        return "SELECT v.key, v.id, v.name, v.type, v.data FROM reg_keys k JOIN reg_values v ON v.key=k.id "
               "WHERE k.parent=? ORDER BY k.uname, v.id";
    case kSubtreeKeys:
        return ZARN_SUBTREE "SELECT k.id, k.parent, k.name, k.uname, k.mtime, t.depth FROM t "
                            "JOIN reg_keys k ON k.id=t.id WHERE t.depth > 0";
    case kSubtreeValues:
        return ZARN_SUBTREE "SELECT v.key, v.id, v.name, v.type, v.data FROM reg_values v "
                            "WHERE v.key IN (SELECT id FROM t)";
    case kInsertValue:
        return ZARN_NEW_VALUE;
    case kSqlCount:
        break;
    }
    return "";
}

#undef ZARN_NEW_VALUE
#undef ZARN_TREE
#undef ZARN_SUBTREE

} // namespace

sqlite3_stmt* Prepared(Connection* c, Sql sql)
{
    sqlite3_stmt*& st = c->statements[sql];
    if (st) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return st;
    }
    if (sqlite3_prepare_v3(c->db, SqlText(sql), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    return st;
}

int Run(Connection* c, Sql sql)
{
    sqlite3_stmt* st = Prepared(c, sql);
    if (!st)
        return sqlite3_errcode(c->db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(c->db);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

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

} // namespace RegStore
