// The listing cache: a key's values and subkeys read once per change stamp
// into one buffer of the connection, and the subkeys' values with them inside
// a read snapshot; views of them answer the lookups and enumerations.
#include <algorithm>
#include <memory>

#include "RegStoreInternal.h"

namespace RegStore {

void Connection::Forget()
{
    paths.clear();
    alive.Clear();
    roots.clear();
    DropListings();
    ++stamp;
}

void Connection::DropListings()
{
    listed.Clear();
    // The room of a configuration's listings is kept for the next load;
    // more than that is given back.
    if (valueRows.bytes.capacity() > kListedRoomKept
        || valueRows.rows.capacity() * sizeof(ValueRows::Row) > kListedRoomKept) {
        valueRows.bytes.Release();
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

namespace {

// The lookup order of a whole listing of many values.
void IndexNames(Connection* c, ValueEntry& entry)
{
    const size_t n = entry.count;
    if (n <= kValuesSearchedInOrder)
        return;
    entry.byName = static_cast<uint32_t>(c->nameIndex.size());
    for (uint32_t i = 0; i < n; ++i)
        c->nameIndex.push_back(i);
    const auto first = c->nameIndex.begin() + entry.byName;
    const auto byUname = [&](uint32_t a, uint32_t b) { return entry.Uname(a) < entry.Uname(b); };
    if (!std::is_sorted(first, c->nameIndex.end(), byUname))
        std::sort(first, c->nameIndex.end(), byUname);
}

// Appends a value row of the statement's columns from 'name' on: name, type,
// data, uname.
void AppendValueRow(ValueRows& rows, const Statement& st, int name)
{
    const Statement::TypeColumn type = st.TypeAt(name + 1);
    rows.Append(st.View(name), type.type, st.View(name + 2), st.View(name + 3), type.raw);
}

void Measure(ValueEntry& entry)
{
    for (uint32_t i = 0; i < entry.count; ++i) {
        const ValueRows::Row& r = entry.rows->rows[entry.first + i];
        entry.maxName = std::max(entry.maxName, static_cast<DWORD>(r.name));
        entry.maxData = std::max(entry.maxData, static_cast<DWORD>(r.data));
    }
}

} // namespace

ValueEntry* LoadValues(Connection* c, int64_t key, bool all, LONG* error)
{
    c->FreshListings();
    if (ValueEntry* have = c->listed.FindValues(key); have && (have->whole || !all))
        return have;
    Statement st = all ? Statement(c, kListValues, key) : Statement(c, kListSomeValues, key, kListedValuesMax + 1);
    if (!st) {
        *error = ERROR_REGISTRY_IO_FAILED;
        return nullptr;
    }
    std::shared_ptr<ValueRows> own = all ? std::make_shared<ValueRows>() : nullptr;
    ValueRows& rows = all ? *own : c->valueRows;
    const size_t base = rows.rows.size(), baseBytes = rows.bytes.size();
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW)
        AppendValueRow(rows, st, 0);
    const size_t n = rows.rows.size() - base;
    if (rc != SQLITE_DONE || (!all && static_cast<int64_t>(n) > kListedValuesMax)) {
        rows.rows.resize(base);
        rows.bytes.Truncate(baseBytes);
        if (rc != SQLITE_DONE) {
            *error = FromSqlite(rc);
            return nullptr;
        }
        return &c->listed.PutValues(key, ValueEntry{});
    }
    ValueEntry entry;
    entry.whole = true;
    entry.rows = &rows;
    entry.snapshot = std::move(own);
    entry.first = static_cast<uint32_t>(base);
    entry.count = static_cast<uint32_t>(n);
    Measure(entry);
    IndexNames(c, entry);
    c->listedBytes += rows.bytes.size() - baseBytes + n * sizeof(ValueRows::Row);
    return &c->listed.PutValues(key, std::move(entry));
}

namespace {

// The values of every subkey of id, listed with one query. The rows come
// key by key in the listing's order; they are made into entries a window of
// keys at a time, so a key of many subkeys costs the same per row as one of
// few. Past the listings' room, or when the rows do not follow the listing,
// the rest is left to a query per key.
void ListChildValues(Connection* c, int64_t id, const KeyRows& children)
{
    Statement st(c, kListChildValues, id);
    if (!st)
        return;
    // The rows' bytes go straight to the connection's buffer, in creation
    // order; the rows of keys not kept are squeezed out as they are settled.
    ValueRows& all = c->valueRows;
    std::vector<int64_t>& keys = c->childRows.keys; // of the rows read since the last settled window
    const size_t count = children.rows.size();
    size_t done = 0; // children before this one have their entries
    size_t at = 0; // the child whose rows are being read
    size_t base = all.rows.size(), baseBytes = all.bytes.size();
    keys.clear();
    // The rows read so far, of the children from done up to until, become
    // their entries; children of no rows get empty ones.
    const auto settle = [&](size_t until) {
        const size_t rows = keys.size();
        size_t read = 0, kept = base;
        for (; done < until; ++done) {
            const int64_t key = children.rows[done].id;
            size_t last = read;
            while (last < rows && keys[last] == key)
                ++last;
            const size_t n = last - read;
            ListedKey& listed = c->listed.Get(key);
            listed.exists = true;
            if (!listed.hasValues && static_cast<int64_t>(n) <= kListedValuesMax) {
                ValueEntry entry;
                entry.whole = true;
                entry.rows = &all;
                entry.first = static_cast<uint32_t>(kept);
                entry.count = static_cast<uint32_t>(n);
                for (size_t i = read; i < last; ++i)
                    all.rows[kept++] = all.rows[base + i];
                Measure(entry);
                IndexNames(c, entry);
                listed.values = std::move(entry);
                listed.hasValues = true;
            }
            read = last;
        }
        all.rows.resize(kept);
        // The bytes of rows not kept stay until the listings go.
        c->listedBytes += all.bytes.size() - baseBytes + rows * sizeof(ValueRows::Row);
        base = all.rows.size();
        baseBytes = all.bytes.size();
        keys.clear();
    };
    // Drops the rows read since the last settled window.
    const auto drop = [&] {
        all.rows.resize(base);
        all.bytes.Truncate(baseBytes);
    };
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
        const int64_t key = st.Int(0);
        if (children.rows[at].id != key) {
            size_t found = at + 1;
            while (found < count && children.rows[found].id != key)
                ++found;
            if (found == count) {
                drop();
                return;
            }
            // A new child starts: a full window is settled first.
            if (keys.size() >= static_cast<size_t>(kChildValuesMax)) {
                settle(found);
                if (c->listedBytes > kListedBytesMax)
                    return;
            }
            at = found;
        }
        keys.push_back(key);
        AppendValueRow(all, st, 1);
    }
    if (rc != SQLITE_DONE) {
        drop();
        return;
    }
    settle(count);
}

} // namespace

const SubkeyEntry* LoadSubkeys(Connection* c, int64_t id, bool all, LONG* error)
{
    c->FreshListings();
    if (const SubkeyEntry* have = c->listed.FindSubkeys(id); have && (have->whole || !all))
        return have;
    // Inside a read snapshot a walk of the tree mostly follows, which would
    // list every subkey's subkeys, leaves included: the leaves are known here.
    const bool marked = c->readOpen;
    Statement st(c, marked ? kListSubkeysMarked : kListSubkeys, id, all ? int64_t{-1} : kListedSubkeysMax + 1);
    if (!st) {
        *error = ERROR_REGISTRY_IO_FAILED;
        return nullptr;
    }
    auto list = std::make_shared<KeyRows>();
    SubkeyEntry entry;
    std::vector<int64_t>& leaves = c->childRows.leaves;
    leaves.clear();
    int rc;
    bool sorted = true;
    while ((rc = st.Step()) == SQLITE_ROW) {
        if (marked && st.Int(4) == 0)
            leaves.push_back(st.Int(0));
        const std::string_view name = st.View(1), uname = st.View(3);
        if (sorted && !list->rows.empty() && uname < list->Uname(list->rows.size() - 1))
            sorted = false;
        list->rows.push_back(KeyRows::Row{st.Int(0), st.Int(2), list->bytes.size(),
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
    SubkeyEntry& kept = c->listed.PutSubkeys(id, std::move(entry));
    if (!whole || kept.list->rows.empty() || !marked)
        return &kept;
    // Inside a read snapshot a listing is mostly followed by reads of every
    // subkey's values: read them all at once. Each subkey gets its listings
    // and is opened: room for them all at once.
    const KeyList children = kept.list; // the reserve may move the entry
    const size_t n = children->rows.size();
    c->listed.Reserve(n);
    ListChildValues(c, id, *children);
    // The leaves' own listings, empty (adding them may move the parent's).
    static const KeyList kNoKeys = std::make_shared<const KeyRows>();
    for (const int64_t leaf : c->childRows.leaves) {
        ListedKey& k = c->listed.Get(leaf);
        k.exists = true;
        if (k.hasSubkeys)
            continue;
        k.subkeys.whole = true;
        k.subkeys.sorted = true;
        k.subkeys.list = kNoKeys;
        k.hasSubkeys = true;
    }
    return c->listed.FindSubkeys(id);
}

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
    if (entry->snapshot) {
        *out = entry->snapshot;
        return ERROR_SUCCESS;
    }
    // Rows in the connection's buffer: an enumeration gets its own, which
    // goes with its handle. Kept with the listing, a walk's copies of every
    // key it passed stayed until the next change, in fresh pages.
    auto own = std::make_shared<ValueRows>();
    own->rows.reserve(entry->count);
    size_t bytes = 0;
    for (uint32_t i = 0; i < entry->count; ++i) {
        const ValueRows::Row& r = entry->rows->rows[entry->first + i];
        bytes += size_t{r.name} + r.uname + r.data;
    }
    own->bytes.Reserve(bytes);
    for (uint32_t i = 0; i < entry->count; ++i) {
        const ValueView v = entry->At(i);
        own->Append(v.name, v.type, v.data, entry->Uname(i), v.raw);
    }
    *out = std::move(own);
    return ERROR_SUCCESS;
}

} // namespace RegStore
