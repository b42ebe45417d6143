// The value operations of the store. A value is found in its key's listing
// when the key has one, else by a query.
#include <algorithm>
#include <string>

#include "RegStoreInternal.h"

namespace RegStore {

namespace {

void ReadValue(const Statement& st, Value* out)
{
    const Statement::TypeColumn type = st.TypeAt(1);
    out->name = st.Bytes(0);
    out->type = type.type;
    out->data = st.Bytes(2);
    out->raw = type.raw;
}

} // namespace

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
    Statement st(c, kGetValue, key, u);
    e = st.Row(ERROR_FILE_NOT_FOUND);
    if (e != ERROR_SUCCESS)
        return e;
    ReadValue(st, &c->found);
    *found = ValueView{c->found.name, c->found.type, c->found.data, c->found.raw};
    return ERROR_SUCCESS;
}

LONG ValueAt(Connection* c, int64_t key, DWORD index, Value* out)
{
    Statement st(c, kValueAt, key, index);
    const LONG e = st.Row(ERROR_NO_MORE_ITEMS);
    if (e != ERROR_SUCCESS)
        return e;
    ReadValue(st, out);
    return ERROR_SUCCESS;
}

LONG SetValue(Connection* c, int64_t key, std::string_view name, DWORD type, std::string_view data, bool raw)
{
    const LONG check = CheckValueName(name);
    if (check != ERROR_SUCCESS)
        return check;
    Statement st(c, kSetValue, key, name, Upper(name), static_cast<int64_t>(type) | (raw ? kRawForm : 0), data);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    const int rc = st.Step();
    ++c->stamp;
    return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
}

LONG DeleteValue(Connection* c, int64_t key, std::string_view name)
{
    const LONG e = Statement(c, kDeleteValue, key, Upper(name)).Run();
    if (e != ERROR_SUCCESS)
        return e;
    ++c->stamp;
    return sqlite3_changes(c->db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

} // namespace RegStore
