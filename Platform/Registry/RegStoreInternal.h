// The store's own parts, shared by its source files: the connection of a
// thread and what it knows of the key tree.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "RegStore.h"
#include "RegStoreIdTable.h"
#include "RegStoreStatement.h"

namespace RegStore {

// A key with more values or subkeys than this is read by a query per call
// (and listed whole only for an enumeration); bytes: of every listing kept.
constexpr int64_t kListedValuesMax = 256;
constexpr int64_t kListedSubkeysMax = 4096;
constexpr size_t kListedBytesMax = 64u << 20;
constexpr size_t kListedRoomKept = 4u << 20;
// The values of a listed key's subkeys are read with one query and made into
// entries this many rows at a time.
constexpr int64_t kChildValuesMax = 1 << 16;

// A key of at most this many values is searched in order: most keys hold a
// handful, and a load lists thousands of them.
constexpr size_t kValuesSearchedInOrder = 8;

// A key's values as listed: count rows from first in rows (the connection's
// buffer, or the key's own rows, listed for an enumeration), in creation
// order. whole: false when the key has too many to keep.
struct ValueEntry {
    bool whole = false;
    const ValueRows* rows = nullptr;
    ValueList snapshot; // the rows themselves, when they are the key's own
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

// What is listed of one key. Its values and subkeys share one entry: a walk
// lists both for every key, and one table of ids costs a third of three
// (which a walk of 10^5 keys made in fresh pages).
struct ListedKey {
    ValueEntry values;
    SubkeyEntry subkeys;
    bool hasValues = false, hasSubkeys = false;
    bool exists = false; // listed among its parent's subkeys
};

// The listed keys, found by id.
class ListedKeys {
public:
    ListedKey* Find(int64_t id) { return m_table.Find(id); }
    ValueEntry* FindValues(int64_t id)
    {
        ListedKey* k = m_table.Find(id);
        return k && k->hasValues ? &k->values : nullptr;
    }
    SubkeyEntry* FindSubkeys(int64_t id)
    {
        ListedKey* k = m_table.Find(id);
        return k && k->hasSubkeys ? &k->subkeys : nullptr;
    }
    // The key's entry, made empty when it has none (which may move the others).
    ListedKey& Get(int64_t id)
    {
        if (ListedKey* k = m_table.Find(id))
            return *k;
        return m_table.Put(id, ListedKey{});
    }
    ValueEntry& PutValues(int64_t id, ValueEntry&& entry)
    {
        ListedKey& k = Get(id);
        k.values = std::move(entry);
        k.hasValues = true;
        return k.values;
    }
    SubkeyEntry& PutSubkeys(int64_t id, SubkeyEntry&& entry)
    {
        ListedKey& k = Get(id);
        k.subkeys = std::move(entry);
        k.hasSubkeys = true;
        return k.subkeys;
    }
    void Reserve(size_t n) { m_table.Reserve(n); }
    void Clear() { m_table.Clear(); }

private:
    EntryTable<ListedKey> m_table;
};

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
    ListedKeys listed;
    // The rows of the value listings not held by an enumeration, and the
    // lookup order of the keys of many values.
    ValueRows valueRows;
    std::vector<uint32_t> nameIndex;
    // Room for the lookup key of a path and a value name, and for a value
    // read by a query, kept between calls.
    std::string pathKey, valueKey;
    Value found;
    // Room for one listing of a key's subkeys' values: the key of each row,
    // and the subkeys without subkeys of their own.
    struct ChildRows {
        std::vector<int64_t> keys;
        std::vector<int64_t> leaves;
    } childRows;

    // Forgets what it knows of the key tree (RegStoreListing.cpp).
    void Forget();
    void DropListings();
    // The listings are those of the current stamp from here on.
    void FreshListings()
    {
        if (listedStamp != stamp || listedBytes > kListedBytesMax)
            DropListings();
    }

    // Closes its SQLite connection (RegStore.cpp).
    void Close();
    // A forked child must not touch its parent's SQLite connection: leave it.
    void Abandon();
    ~Connection() { Close(); }
};

// ---- the file (RegStoreSchema.cpp)

// An SQLite connection onto the current prefix's store, its schema laid out
// on first use; null with *error when it cannot be opened.
sqlite3* OpenFile(LONG* error);

// ---- the connection (RegStore.cpp)

// Seconds since 1970.
int64_t Now();

// ---- names (RegStoreNames.cpp)

// Appends the upper-case form of name (as Upper gives it).
void AppendUpper(std::string& out, std::string_view name);
bool IsAscii(std::string_view text);
// uname equals the upper-case form of the ASCII name.
bool EqualsUpperAscii(std::string_view uname, std::string_view name);
// uname against the upper-case form of the ASCII name, as bytes compare.
int CompareUpperAscii(std::string_view uname, std::string_view name);
// The lookup key of a path: the parent id's bytes, then the upper-cased name.
std::string CacheKey(int64_t parent, std::string_view uname);
// The same key made of the name itself, into room that is kept.
void SetCacheKey(std::string& key, int64_t parent, std::string_view name);

// ---- listings (RegStoreListing.cpp)

// The key's values, listed once per stamp. all: list them however many there
// are (in rows of their own, for the enumerations); otherwise a key with too
// many comes back not whole.
ValueEntry* LoadValues(Connection* c, int64_t key, bool all, LONG* error);
// The key's subkeys, the same way.
const SubkeyEntry* LoadSubkeys(Connection* c, int64_t id, bool all, LONG* error);

} // namespace RegStore
