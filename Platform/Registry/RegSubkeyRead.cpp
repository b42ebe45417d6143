#include "RegSubkeyRead.h"

#include <sqlite3.h>

#include <algorithm>

#include "RegInternal.h"

namespace {

// Subkeys in the order the enumeration gives (by upper-cased name); the
// values in the same order of keys, so that they come subkey by subkey, each
// subkey's in the order of its index (by name): put in creation order here,
// which costs less than SQLite sorting every subkey's rows on its own.
const char* const kSubkeysSql = "SELECT id, name FROM reg_keys WHERE parent=? ORDER BY uname";
const char* const kValuesSql = "SELECT v.key, v.id, v.name, v.type, v.data FROM reg_keys k "
                               "JOIN reg_values v ON v.key=k.id WHERE k.parent=? ORDER BY k.uname";

class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_st);
            m_st = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    operator sqlite3_stmt*() const { return m_st; }

private:
    sqlite3_stmt* m_st = nullptr;
};

// A column's bytes through its value: one column lookup instead of two.
std::string_view Bytes(sqlite3_stmt* st, int i)
{
    sqlite3_value* v = sqlite3_column_value(st, i);
    const void* p = sqlite3_value_blob(v);
    return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

// The snapshot ends with the read, whatever way it returns.
class ReadScope {
public:
    explicit ReadScope(RegStore::Connection* c) : m_c(c), m_status(RegStore::BeginRead(c)) {}
    ~ReadScope()
    {
        if (m_status == ERROR_SUCCESS)
            RegStore::EndRead(m_c);
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
    LONG Status() const { return m_status; }

private:
    RegStore::Connection* m_c;
    LONG m_status;
};

} // namespace

LONG RegReadSubkeysWithValues(HKEY key, CRegSubkeyValues* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    out->Clear();
    LONG e = ERROR_SUCCESS;
    RegStore::Connection* c = RegStore::Get(&e);
    if (!c)
        return e;
    // The key's existence and the two queries see one state, whatever other
    // processes write.
    ReadScope snapshot(c);
    if (snapshot.Status() != ERROR_SUCCESS)
        return snapshot.Status();
    int64_t id;
    e = RegInternal::Resolve(key, KEY_ENUMERATE_SUB_KEYS, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    sqlite3* db = RegStore::Db(c);
    Statement subkeys(db, kSubkeysSql), values(db, kValuesSql);
    if (!subkeys || !values)
        return ERROR_REGISTRY_IO_FAILED;
    const auto fail = [&](int rc) {
        out->Clear();
        return RegStore::ErrorFromSqlite(rc);
    };
    sqlite3_bind_int64(subkeys, 1, id);
    int rc;
    while ((rc = sqlite3_step(subkeys)) == SQLITE_ROW) {
        const std::string_view name = Bytes(subkeys, 1);
        CRegSubkeyValues::Key k;
        k.id = sqlite3_column_int64(subkeys, 0);
        k.nameAt = out->m_names.size();
        k.nameLength = static_cast<uint32_t>(name.size());
        out->m_names.append(name);
        out->m_keys.push_back(k);
    }
    if (rc != SQLITE_DONE)
        return fail(rc);
    sqlite3_bind_int64(values, 1, id);
    RegStore::ValueRows& rows = out->m_values;
    std::vector<int64_t> ids; // of the rows of the subkey at hand
    std::vector<RegStore::ValueRows::Row> group;
    std::vector<uint32_t> order;
    const auto inCreationOrder = [&](const CRegSubkeyValues::Key& k) {
        RegStore::ValueRows::Row* r = rows.rows.data() + k.firstValue;
        const size_t n = ids.size();
        if (n <= 16) {
            // A device's handful of values: sorted in place.
            for (size_t i = 1; i < n; ++i)
                for (size_t j = i; j > 0 && ids[j - 1] > ids[j]; --j) {
                    std::swap(ids[j - 1], ids[j]);
                    std::swap(r[j - 1], r[j]);
                }
            return;
        }
        if (std::is_sorted(ids.begin(), ids.end()))
            return;
        order.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return ids[a] < ids[b]; });
        group.assign(r, r + n);
        for (size_t i = 0; i < n; ++i)
            r[i] = group[order[i]];
    };
    size_t at = 0; // the subkey whose values come now
    while ((rc = sqlite3_step(values)) == SQLITE_ROW) {
        const int64_t owner = sqlite3_column_int64(values, 0);
        if (at == out->m_keys.size())
            return fail(SQLITE_CORRUPT); // values without a subkey: not one state
        if (out->m_keys[at].id != owner || out->m_keys[at].valueCount == 0) {
            if (out->m_keys[at].valueCount > 0)
                inCreationOrder(out->m_keys[at]);
            // Subkeys without values have no rows: pass them.
            while (at < out->m_keys.size() && out->m_keys[at].id != owner)
                ++at;
            if (at == out->m_keys.size())
                return fail(SQLITE_CORRUPT); // the two queries disagree: not one state
            if (out->m_keys[at].valueCount > 0)
                return fail(SQLITE_CORRUPT); // a subkey's rows not together
            out->m_keys[at].firstValue = static_cast<uint32_t>(rows.size());
            ids.clear();
        }
        ++out->m_keys[at].valueCount;
        ids.push_back(sqlite3_column_int64(values, 1));
        rows.Append(Bytes(values, 2), static_cast<DWORD>(sqlite3_column_int64(values, 3)), Bytes(values, 4),
                    std::string_view());
    }
    if (rc == SQLITE_DONE && at < out->m_keys.size() && out->m_keys[at].valueCount > 0)
        inCreationOrder(out->m_keys[at]);
    if (rc != SQLITE_DONE)
        return fail(rc);
    return ERROR_SUCCESS;
}
