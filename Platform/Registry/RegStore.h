// The store under the registry API: one SQLite connection per thread onto
// <prefix>/registry.db (WAL, shared by every process of the prefix).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "WinReg.h"

namespace RegStore {

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct Connection;

// The calling thread's connection onto the current prefix, opened (and the
// schema laid out) on first use and again after the prefix changed. Null when
// the store cannot be opened; *error then holds the code.
Connection* Get(LONG* error);
sqlite3* Db(Connection* c);

std::string Upper(std::string_view name);

// A key name the store accepts: 1 to 255 characters, no backslash.
bool ValidKeyName(std::string_view name);

// Groups the writes of one call: its own SQLite transaction, or a savepoint
// inside the thread's registry transaction. Not committed = rolled back.
class WriteScope {
public:
    explicit WriteScope(Connection* c);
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

// Thread transaction depth (CRegTransaction nesting).
LONG BeginTransaction(Connection* c);
LONG EndTransaction(Connection* c, bool commit);
int TransactionDepth(Connection* c);
uint64_t Epoch(Connection* c);

// Key rows. Ids are stable for a key's life; 0 is "no key".
LONG RootId(Connection* c, HKEY predefined, int64_t* id);
bool KeyExists(Connection* c, int64_t id);
LONG FindChild(Connection* c, int64_t parent, std::string_view name, int64_t* id);
LONG CreateChild(Connection* c, int64_t parent, std::string_view name, int64_t* id);
LONG ParentOf(Connection* c, int64_t id, int64_t* parent);
LONG KeyName(Connection* c, int64_t id, std::string* name);
LONG HasChildren(Connection* c, int64_t id, bool* has);
// Deletes the key with its subtree (keepKey: only its values and subkeys).
LONG DeleteTree(Connection* c, int64_t id, bool keepKey);
LONG ChildAt(Connection* c, int64_t id, DWORD index, std::string* name, int64_t* mtime);
LONG Children(Connection* c, int64_t id, std::vector<std::pair<int64_t, std::string>>* out);

struct KeyInfo {
    DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueNameLen = 0, maxValueLen = 0;
    int64_t mtime = 0;
};
LONG Info(Connection* c, int64_t id, KeyInfo* info);

LONG GetValue(Connection* c, int64_t key, std::string_view name, Value* out);
LONG ValueAt(Connection* c, int64_t key, DWORD index, Value* out);
LONG Values(Connection* c, int64_t key, std::vector<Value>* out);
LONG SetValue(Connection* c, int64_t key, std::string_view name, DWORD type, std::string_view data);
LONG DeleteValue(Connection* c, int64_t key, std::string_view name);

// The key's own security descriptor (self-relative; empty: none of its own).
LONG GetOwnSd(Connection* c, int64_t id, std::string* sd);
LONG SetOwnSd(Connection* c, int64_t id, const std::string& sd);

// Path helpers over key ids: walks "a\b\c" below parent.
LONG Walk(Connection* c, int64_t parent, std::string_view path, int64_t* id);

} // namespace RegStore
