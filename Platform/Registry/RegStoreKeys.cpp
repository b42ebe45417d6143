// The key operations of the store: finding, making and removing keys, their
// names, times, depth and security descriptors.
#include <string>

#include "RegStoreInternal.h"

namespace RegStore {

namespace {

// The current user's profile under HKEY_USERS.
const char* const kCurrentUserKey = "S-1-5-21-0-0-0-1000";

} // namespace

// Answers from three places, cheapest first: the ids already known to exist, a fresh listing that
// saw the key among its parent's subkeys, then a query. A key found by the query goes into alive,
// so the next call for it asks nothing.
bool KeyExists(Connection* c, int64_t id)
{
    if (c->alive.Contains(id))
        return true;
    // A key listed among its parent's subkeys since the last change exists.
    c->FreshListings();
    if (const ListedKey* listed = c->listed.Find(id); listed && listed->exists)
        return true;
    Statement st(c, kKeyExists, id);
    // Any result but success, a failed query included, reads as no key.
    if (st.Row(ERROR_FILE_NOT_FOUND) != ERROR_SUCCESS)
        return false;
    c->alive.Insert(id);
    return true;
}

// Tries three sources in turn: a whole, sorted listing of the parent, then the paths already
// found, then a query whose answer is kept in paths and alive.
LONG FindChild(Connection* c, int64_t parent, std::string_view name, int64_t* id)
{
    // A fresh listing of the parent answers first: the paths known were
    // found before it, and any change since would have dropped it.
    c->FreshListings();
    SubkeyEntry* listed = c->listed.FindSubkeys(parent);
    if (listed && listed->whole && listed->sorted) {
        const KeyRows& rows = *listed->list;
        // An ASCII name is compared with its upper case as it goes, not made first.
        const bool ascii = IsAscii(name);
        // The connection's room for a value name serves as scratch here; whatever it held is
        // overwritten.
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
        // Example: a load opens A, B, C in order; finding A at row 0 sets next to 1, so the lookup
        // of B matches row 1 at once with no search.
        if (at >= rows.size() || compare(at) != 0) {
            at = rows.size();
            // Binary search over the half-open range [lo, hi) of unames in byte order; at stays
            // rows.size() as the not-found mark.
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
        // A child its parent's listing marks as existing is already known to KeyExists; any other
        // goes into alive.
        if (const ListedKey* child = c->listed.Find(*id); !child || !child->exists)
            c->alive.Insert(*id);
        return ERROR_SUCCESS;
    }
    std::string& cacheKey = c->pathKey;
    // The key is the parent id's bytes followed by the upper-cased name, so u is that name alone
    // and is what the query matches on.
    SetCacheKey(cacheKey, parent, name);
    const std::string_view u = std::string_view(cacheKey).substr(sizeof parent);
    if (auto it = c->paths.find(cacheKey); it != c->paths.end()) {
        *id = it->second;
        return ERROR_SUCCESS;
    }
    Statement st(c, kFindChild, parent, u);
    const LONG e = st.Row(ERROR_FILE_NOT_FOUND);
    if (e != ERROR_SUCCESS)
        return e;
    *id = st.Int(0);
    c->paths.emplace(cacheKey, *id);
    c->alive.Insert(*id);
    return ERROR_SUCCESS;
}

LONG CreateChild(Connection* c, int64_t parent, std::string_view name, int64_t* id)
{
    // A bad name is refused before anything is written.
    const LONG check = CheckKeyName(name);
    if (check != ERROR_SUCCESS)
        return check;
    const std::string u = Upper(name);
    // The key gets the current time as its last-write time.
    Statement st(c, kCreateChild, parent, name, u, Now());
    const LONG e = st.Run();
    if (e != ERROR_SUCCESS)
        return e;
    *id = sqlite3_last_insert_rowid(c->db);
    // The new stamp makes FreshListings drop every listing, the parent's now lacking this child.
    ++c->stamp;
    // Recorded under the upper-cased name, the form FindChild builds its key from, so the next
    // lookup of the new key asks nothing.
    c->paths[CacheKey(parent, u)] = *id;
    c->alive.Insert(*id);
    return ERROR_SUCCESS;
}

LONG ParentOf(Connection* c, int64_t id, int64_t* parent)
{
    Statement st(c, kParentOf, id);
    // A statement that could not be made is an I/O failure; no row means the key is gone.
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    if (st.Step() != SQLITE_ROW)
        return ERROR_KEY_DELETED;
    *parent = st.Int(0);
    return ERROR_SUCCESS;
}

LONG KeyDepth(Connection* c, int64_t id, int* depth)
{
    // The query's count is bounded by kMaxKeyDepth, so a loop in a damaged store still ends.
    Statement st(c, kKeyDepth, id, kMaxKeyDepth);
    const LONG e = st.Row(ERROR_REGISTRY_IO_FAILED);
    if (e != ERROR_SUCCESS)
        return e;
    *depth = static_cast<int>(st.Int(0));
    return ERROR_SUCCESS;
}

LONG KeyName(Connection* c, int64_t id, std::string* name)
{
    Statement st(c, kKeyName, id);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    if (st.Step() != SQLITE_ROW)
        return ERROR_KEY_DELETED;
    *name = st.Bytes(0);
    return ERROR_SUCCESS;
}

LONG HasChildren(Connection* c, int64_t id, bool* has)
{
    Statement st(c, kHasChildren, id);
    const LONG e = st.Row(ERROR_FILE_NOT_FOUND);
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
        return e;
    *has = e == ERROR_SUCCESS;
    return ERROR_SUCCESS;
}

bool IsHiveRoot(Connection* c, int64_t id)
{
    // Ids 1 and 2 are the two real roots, the bases RootId walks from.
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
    // Compared in upper case, so a key named "software" counts as well.
    const std::string u = Upper(name);
    return u == "SOFTWARE" || u == "SYSTEM";
}

// Values go first, then the keys (or only the contents when keepKey is set).
LONG DeleteTree(Connection* c, int64_t id, bool keepKey)
{
    for (Sql sql : {kDeleteTreeValues, keepKey ? kDeleteContentKeys : kDeleteTreeKeys}) {
        const LONG e = Statement(c, sql, id).Run();
        if (e != ERROR_SUCCESS) {
            // Forgotten on failure too: an earlier statement may already have removed rows.
            c->Forget();
            return e;
        }
    }
    c->Forget();
    return ERROR_SUCCESS;
}

// An index past the last subkey gives ERROR_NO_MORE_ITEMS; mtime may be null.
LONG ChildAt(Connection* c, int64_t id, DWORD index, std::string* name, int64_t* mtime)
{
    Statement st(c, kChildAt, id, index);
    const LONG e = st.Row(ERROR_NO_MORE_ITEMS);
    if (e != ERROR_SUCCESS)
        return e;
    *name = st.Bytes(0);
    if (mtime)
        *mtime = st.Int(1);
    return ERROR_SUCCESS;
}

LONG KeyTime(Connection* c, int64_t id, int64_t* mtime)
{
    Statement st(c, kKeyTime, id);
    const LONG e = st.Row(ERROR_KEY_DELETED);
    if (e != ERROR_SUCCESS)
        return e;
    *mtime = st.Int(0);
    return ERROR_SUCCESS;
}

LONG SetKeyTime(Connection* c, int64_t id, int64_t mtime)
{
    const LONG e = Statement(c, kSetKeyTime, mtime, id).Run();
    if (e != ERROR_SUCCESS)
        return e;
    // The stamp moves even when no row changed; zero changes means no key has that id.
    ++c->stamp;
    return sqlite3_changes(c->db) > 0 ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Example: a key of 300 values is over kListedValuesMax (256), so its listing is not whole and the
// count and longest lengths come from kInfoValues instead.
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
        Statement st(c, kInfoKeys, id);
        if (st.Row(ERROR_REGISTRY_IO_FAILED) != ERROR_SUCCESS)
            return ERROR_REGISTRY_IO_FAILED;
        info->subKeys = static_cast<DWORD>(st.Int(0));
        info->maxSubKeyLen = static_cast<DWORD>(st.Int(1));
    }
    const ValueEntry* values = LoadValues(c, id, false, &e);
    if (!values)
        return e;
    if (values->whole) {
        info->values = static_cast<DWORD>(values->count);
        info->maxValueNameLen = values->maxName;
        info->maxValueLen = values->maxData;
    } else {
        Statement st(c, kInfoValues, id);
        if (st.Row(ERROR_REGISTRY_IO_FAILED) != ERROR_SUCCESS)
            return ERROR_REGISTRY_IO_FAILED;
        info->values = static_cast<DWORD>(st.Int(0));
        info->maxValueNameLen = static_cast<DWORD>(st.Int(1));
        info->maxValueLen = static_cast<DWORD>(st.Int(2));
    }
    return KeyTime(c, id, &info->mtime);
}

LONG GetOwnSd(Connection* c, int64_t id, std::string* sd)
{
    Statement st(c, kGetSd, id);
    if (!st)
        return ERROR_REGISTRY_IO_FAILED;
    if (st.Step() != SQLITE_ROW)
        return ERROR_KEY_DELETED;
    *sd = st.Bytes(0);
    return ERROR_SUCCESS;
}

LONG SetOwnSd(Connection* c, int64_t id, const std::string& sd)
{
    const LONG e = Statement(c, kSetSd, OrNull{sd}, id).Run();
    if (e != ERROR_SUCCESS)
        return e;
    // Zero rows changed means no key has that id.
    return sqlite3_changes(c->db) > 0 ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Empty parts are skipped, so leading, trailing or doubled backslashes walk as single ones; an
// empty path gives parent itself. cur is both input and output of FindChild, which writes it only
// on success.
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
    // Each predefined handle's id is kept in roots after the first success.
    if (auto it = c->roots.find(h); it != c->roots.end()) {
        *id = it->second;
        return ERROR_SUCCESS;
    }
    int64_t base;
    const char* path;
    // Each handle becomes a base root and a path below it; an empty path is the root itself.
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
    // Only a missing key leads to creation; any other error is returned below.
    if (e == ERROR_FILE_NOT_FOUND) {
        // The hives that live below another key are made on first use.
        WriteScope w(c);
        if (w.Status() != ERROR_SUCCESS)
            return w.Status();
        cur = base;
        // Walked again part by part, because Walk does not say where it stopped: the parts that
        // exist are found and the rest created.
        std::string_view rest = path;
        while (!rest.empty()) {
            const size_t j = rest.find('\\');
            std::string_view part = rest.substr(0, j);
            int64_t next;
            e = FindChild(c, cur, part, &next);
            if (e == ERROR_FILE_NOT_FOUND)
                e = CreateChild(c, cur, part, &next);
            // Returning here leaves w uncommitted, so the keys made so far are rolled back.
            if (e != ERROR_SUCCESS)
                return e;
            cur = next;
            // With no backslash left the last part has been taken and rest empties, ending the
            // loop.
            rest = j == std::string_view::npos ? std::string_view() : rest.substr(j + 1);
        }
        e = w.Commit();
    }
    if (e != ERROR_SUCCESS)
        return e;
    // Kept only after success, so a failed creation is tried again at the next call.
    c->roots[h] = cur;
    c->alive.Insert(cur);
    *id = cur;
    return ERROR_SUCCESS;
}

} // namespace RegStore
