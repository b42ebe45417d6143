// The store under the registry API: one SQLite connection per thread onto
// <prefix>/registry.db (WAL, shared by every process of the prefix). Names are
// UTF-8 text and compare by their Unicode upper-case form; string data is kept
// as the caller's bytes. Nothing else knows the file or its tables: the
// schema and file (RegStoreSchema.cpp), the connections (RegStore.cpp), the
// statements (RegStoreStatement), the listing cache (RegStoreListing.cpp),
// the key and value operations (RegStoreKeys.cpp, RegStoreValues.cpp) and
// the bulk reads and writes (RegStoreBulk.cpp).
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "WinReg.h"

namespace RegStore {

// String data is kept as UTF-8 text (what the byte calls read and write),
// except where a value's bytes as Windows keeps them (UTF-16LE for string
// types) are not text that converts back to the same bytes: those are kept as
// they are, marked by this bit above the 32 of the type in the store's type
// column.
constexpr int64_t kRawForm = int64_t(1) << 32;

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
    bool raw = false; // data: the bytes as Windows keeps them
};

// A value as a listing holds it: views into the listing's bytes.
struct ValueView {
    std::string_view name;
    DWORD type = REG_NONE;
    std::string_view data;
    bool raw = false;
};

// Bytes in one block grown with realloc: a large block is moved by remapping
// its pages, not copied into fresh ones (a listing of 100,000 values grows
// through a dozen sizes).
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer& o) { append(std::string_view(o.data(), o.size())); }
    ByteBuffer& operator=(const ByteBuffer& o)
    {
        if (this != &o) {
            clear();
            append(std::string_view(o.data(), o.size()));
        }
        return *this;
    }
    ~ByteBuffer() { std::free(m_data); }

    const char* data() const { return m_data ? m_data : ""; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    // Room for n more bytes: a small buffer is made to fit, a large one doubles.
    void Reserve(size_t n)
    {
        if (n > m_capacity - m_size)
            Grow(m_size + n);
    }
    ByteBuffer& append(std::string_view bytes)
    {
        Reserve(bytes.size());
        if (!bytes.empty())
            std::memcpy(m_data + m_size, bytes.data(), bytes.size());
        m_size += bytes.size();
        return *this;
    }
    // Drops the bytes from size on.
    void Truncate(size_t size)
    {
        if (size < m_size)
            m_size = size;
    }
    void clear() { m_size = 0; }
    // Gives the block back.
    void Release()
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

private:
    void Grow(size_t need)
    {
        // The first block fits (most listings of one key are small and made
        // whole at once); a buffer that grows again doubles.
        const size_t capacity = m_capacity == 0 ? need : std::max<size_t>({need, m_capacity * 2, 256});
        void* grown = std::realloc(m_data, capacity);
        if (!grown)
            throw std::bad_alloc();
        m_data = static_cast<char*>(grown);
        m_capacity = capacity;
    }

    char* m_data = nullptr;
    size_t m_size = 0, m_capacity = 0;
};

// A key's values as listed: every row's name, upper-cased name and data
// appended to one byte buffer, the rows being offsets into it.
struct ValueRows {
    struct Row {
        uint64_t at = 0; // name, then upper-cased name, then data
        uint32_t name = 0, uname = 0, data = 0;
        DWORD type = REG_NONE;
        bool raw = false;
    };
    ByteBuffer bytes;
    std::vector<Row> rows;

    size_t size() const { return rows.size(); }
    ValueView operator[](size_t i) const
    {
        const Row& r = rows[i];
        const char* p = bytes.data() + r.at;
        return ValueView{std::string_view(p, r.name), r.type, std::string_view(p + r.name + r.uname, r.data), r.raw};
    }
    std::string_view Uname(size_t i) const
    {
        const Row& r = rows[i];
        return std::string_view(bytes.data() + r.at + r.name, r.uname);
    }
    void Append(std::string_view name, DWORD type, std::string_view data, std::string_view uname, bool raw = false)
    {
        rows.push_back(Row{bytes.size(), static_cast<uint32_t>(name.size()), static_cast<uint32_t>(uname.size()),
                           static_cast<uint32_t>(data.size()), type, raw});
        bytes.Reserve(name.size() + uname.size() + data.size());
        bytes.append(name).append(uname).append(data);
    }
    void Clear()
    {
        bytes.clear();
        rows.clear();
    }
};

struct Connection;

// The calling thread's connection onto the current prefix, opened (and the
// schema laid out) on first use and again after the prefix changed. Null when
// the store cannot be opened; *error then holds the code.
Connection* Get(LONG* error);

// The upper-case form names are compared by (Unicode simple upper-casing).
std::string Upper(std::string_view name);

// A key name the store accepts: UTF-8, 1 to 255 characters (UTF-16 units), no
// backslash, no zero byte.
bool ValidKeyName(std::string_view name);
// ERROR_SUCCESS, ERROR_NO_UNICODE_TRANSLATION (not UTF-8) or
// ERROR_INVALID_PARAMETER (empty, too long, a backslash or a zero byte).
LONG CheckKeyName(std::string_view name);
// The same for value names: UTF-8, at most 16383 characters, no zero byte.
LONG CheckValueName(std::string_view name);

// Groups the writes of one call: its own SQLite transaction, or a savepoint
// inside the thread's registry transaction. Not committed = rolled back.
// singleStatement: the call writes with one statement, which is atomic on its
// own outside a transaction, so no scope is opened there.
class WriteScope {
public:
    explicit WriteScope(Connection* c, bool singleStatement = false);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    LONG Status() const { return m_status; }
    LONG Commit();

private:
    Connection* m_c;
    LONG m_status;
    bool m_open = false;
    bool m_savepoint = false;
};

// What the connection knows without asking the store: the change stamp as
// it stood at the last call that looked (no check of other processes).
uint64_t KnownStamp(Connection* c);

// Thread transaction depth (CRegTransaction nesting).
LONG BeginTransaction(Connection* c);
LONG EndTransaction(Connection* c, bool commit);
int TransactionDepth(Connection* c);
uint64_t Epoch(Connection* c);

// Thread read snapshot (CRegReadTransaction nesting). Inside a registry
// transaction it adds nothing. A write made while it is open ends the
// snapshot first (so the write is durable when it returns); the reads after
// the write see a fresh one.
LONG BeginRead(Connection* c);
void EndRead(Connection* c);

// Changes whenever what the connection may have cached can be stale: a write
// of its own or a change another connection committed. Outside a transaction
// each call checks the store; inside one the snapshot is fixed.
uint64_t ChangeStamp(Connection* c);

// Key rows. Ids are stable for a key's life; 0 is "no key".
LONG RootId(Connection* c, HKEY predefined, int64_t* id);
bool KeyExists(Connection* c, int64_t id);
LONG FindChild(Connection* c, int64_t parent, std::string_view name, int64_t* id);
LONG CreateChild(Connection* c, int64_t parent, std::string_view name, int64_t* id);
LONG ParentOf(Connection* c, int64_t id, int64_t* parent);
LONG KeyName(Connection* c, int64_t id, std::string* name);
// Windows keeps keys at most this many levels below a root key.
constexpr int kMaxKeyDepth = 512;
// The levels of id below its root key (0 for a root), at most kMaxKeyDepth + 1.
LONG KeyDepth(Connection* c, int64_t id, int* depth);
LONG HasChildren(Connection* c, int64_t id, bool* has);
// A hive's own root key: HKLM\SOFTWARE, HKLM\SYSTEM, a user's hive under
// HKEY_USERS, or one of the two real roots. These cannot be deleted.
bool IsHiveRoot(Connection* c, int64_t id);
// Deletes the key with its subtree (keepKey: only its values and subkeys).
LONG DeleteTree(Connection* c, int64_t id, bool keepKey);
LONG ChildAt(Connection* c, int64_t id, DWORD index, std::string* name, int64_t* mtime);

// A subkey as a listing holds it.
struct KeyView {
    int64_t id = 0;
    std::string_view name;
    int64_t mtime = 0;
};

// A key's subkeys in enumeration order, names in one byte buffer.
struct KeyRows {
    struct Row {
        int64_t id = 0, mtime = 0;
        uint64_t at = 0; // name, then upper-cased name
        uint32_t name = 0, uname = 0;
    };
    std::string bytes;
    std::vector<Row> rows;

    size_t size() const { return rows.size(); }
    KeyView operator[](size_t i) const
    {
        const Row& r = rows[i];
        return KeyView{r.id, std::string_view(bytes.data() + r.at, r.name), r.mtime};
    }
    std::string_view Uname(size_t i) const
    {
        const Row& r = rows[i];
        return std::string_view(bytes.data() + r.at + r.name, r.uname);
    }
};

// A key's subkeys or values, listed once and shared until the connection's
// next change (a write, or another process's change it has noticed). What an
// enumeration holds stays as it was listed.
using KeyList = std::shared_ptr<const KeyRows>;
using ValueList = std::shared_ptr<const ValueRows>;
LONG ListedSubkeys(Connection* c, int64_t id, KeyList* out);
LONG ListedValues(Connection* c, int64_t key, ValueList* out);

// The key's last-write time (seconds since 1970). Every write of a value of
// the key, and creating or deleting one of its subkeys, sets it to now.
LONG KeyTime(Connection* c, int64_t id, int64_t* mtime);
// Sets it, for a key restored from a file that carries its own time.
LONG SetKeyTime(Connection* c, int64_t id, int64_t mtime);

struct KeyInfo {
    DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueNameLen = 0, maxValueLen = 0;
    int64_t mtime = 0;
};
// Lengths in bytes of the UTF-8 form (what a caller's buffer needs).
LONG Info(Connection* c, int64_t id, KeyInfo* info);

// The same without a copy: *found views the key's listing or the
// connection's own room, valid until the connection's next call.
LONG FindValue(Connection* c, int64_t key, std::string_view name, ValueView* found);
LONG ValueAt(Connection* c, int64_t key, DWORD index, Value* out);
// raw: data is the bytes as Windows keeps them (see kRawForm).
LONG SetValue(Connection* c, int64_t key, std::string_view name, DWORD type, std::string_view data,
              bool raw = false);
LONG DeleteValue(Connection* c, int64_t key, std::string_view name);

// The key's own security descriptor (self-relative; empty: none of its own).
LONG GetOwnSd(Connection* c, int64_t id, std::string* sd);
LONG SetOwnSd(Connection* c, int64_t id, const std::string& sd);

// Path helpers over key ids: walks "a\b\c" below parent.
LONG Walk(Connection* c, int64_t parent, std::string_view path, int64_t* id);

// Reads of many rows at once. Each row is handed to the caller's function with
// views valid during the call; a result other than ERROR_SUCCESS stops the
// read and is returned. The function must not call the store.
using KeyRowFn = std::function<LONG(int64_t id, std::string_view name)>;
// key: the value's key; order: its place in the key's creation order.
using ValueRowFn = std::function<LONG(int64_t key, int64_t order, const ValueView& value)>;

// The subkeys of id in enumeration order.
LONG EachSubkey(Connection* c, int64_t id, const KeyRowFn& row);
// The values of the subkeys of id, subkey by subkey in enumeration order.
LONG EachChildValue(Connection* c, int64_t id, const ValueRowFn& row);

// A key below the top of a subtree.
struct SubtreeKey {
    int64_t id = 0, parent = 0, mtime = 0;
    int depth = 0; // levels below the top
    std::string name, uname;
};
// The keys below id down to kMaxKeyDepth + 1 levels (a deeper one shows that
// the tree is too deep; a damaged store with a loop still ends), in no order.
LONG SubtreeKeys(Connection* c, int64_t id, std::vector<SubtreeKey>* out);
// The values of id and of those keys, in no order.
LONG SubtreeValues(Connection* c, int64_t id, const ValueRowFn& row);

// Writes a tree read from a file below a key, inside the caller's WriteScope:
// every key with the last-write time given, none set to now by the store's
// own rules while the writer lives.
class TreeWriter {
public:
    explicit TreeWriter(Connection* c);
    ~TreeWriter();
    TreeWriter(const TreeWriter&) = delete;
    TreeWriter& operator=(const TreeWriter&) = delete;
    // Removes id's values and subkeys; *changed: whether there were any.
    LONG Empty(int64_t id, bool* changed);
    // uname: Upper(name), which the caller has made for its own checks.
    LONG AddKey(int64_t parent, std::string_view name, std::string_view uname, int64_t mtime, int64_t* id);
    LONG AddValue(int64_t key, std::string_view name, std::string_view uname, DWORD type, std::string_view data,
                  bool raw = false);

private:
    Connection* m_c;
    int m_triggers = 0;
};

} // namespace RegStore
