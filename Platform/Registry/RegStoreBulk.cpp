// Reads and writes of many rows at once: a key's subkeys with their values
// (a catalog), a whole subtree (a hive file saved), and a tree written below
// a key (a hive file restored).
#include "RegStoreInternal.h"

namespace RegStore {

namespace {

// A value row of the columns key, id, name, type, data.
LONG KeyedValueRow(const Statement& st, const ValueRowFn& row)
{
    const Statement::TypeColumn type = st.TypeAt(3);
    return row(st.Int(0), st.Int(1), ValueView{st.View(2), type.type, st.View(4), type.raw});
}

} // namespace

LONG EachSubkey(Connection* c, int64_t id, const KeyRowFn& row)
{
    Statement st(c, kChildren, id);
    return st.Rows([&] { return row(st.Int(0), st.View(1)); });
}

LONG EachChildValue(Connection* c, int64_t id, const ValueRowFn& row)
{
    Statement st(c, kChildValuesByKey, id);
    return st.Rows([&] { return KeyedValueRow(st, row); });
}

LONG SubtreeKeys(Connection* c, int64_t id, std::vector<SubtreeKey>* out)
{
    Statement st(c, kSubtreeKeys, id, kMaxKeyDepth);
    return st.Rows([&] {
        out->push_back(SubtreeKey{st.Int(0), st.Int(1), st.Int(4), static_cast<int>(st.Int(5)), st.Bytes(2),
                                  st.Bytes(3)});
        return ERROR_SUCCESS;
    });
}

LONG SubtreeValues(Connection* c, int64_t id, const ValueRowFn& row)
{
    Statement st(c, kSubtreeValues, id, kMaxKeyDepth);
    return st.Rows([&] { return KeyedValueRow(st, row); });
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
    const LONG e = Statement(m_c, kCreateChild, parent, Unchanged{name}, Unchanged{uname}, mtime).Run();
    if (e != ERROR_SUCCESS)
        return e;
    *id = sqlite3_last_insert_rowid(m_c->db);
    return ERROR_SUCCESS;
}

LONG TreeWriter::AddValue(int64_t key, std::string_view name, std::string_view uname, DWORD type,
                          std::string_view data, bool raw)
{
    const LONG check = CheckValueName(name);
    if (check != ERROR_SUCCESS)
        return check;
    return Statement(m_c, kInsertValue, key, Unchanged{name}, Unchanged{uname},
                     static_cast<int64_t>(type) | (raw ? kRawForm : 0), Unchanged{data})
        .Run();
}

} // namespace RegStore
