// The store's statements: every SQL text it runs, prepared once per
// connection, and the one way they are bound, stepped and read.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "WinReg.h"

namespace RegStore {

struct Connection;

enum Sql : int {
    kBegin,
    kBeginImmediate,
    kCommit,
    kRollback,
    kSavepointWrite,
    kReleaseWrite,
    kRollbackWrite,
    kSavepointTx,
    kReleaseTx,
    kRollbackTx,
    kDataVersion,
    kKeyExists,
    kFindChild,
    kCreateChild,
    kParentOf,
    kKeyName,
    kHasChildren,
    kDeleteTreeValues,
    kDeleteTreeKeys,
    kDeleteContentKeys,
    kChildAt,
    kChildren,
    kKeyTime,
    kSetKeyTime,
    kInfoKeys,
    kInfoValues,
    kGetValue,
    kValueAt,
    kSetValue,
    kDeleteValue,
    kGetSd,
    kSetSd,
    kListValues,
    kListSomeValues,
    kListSubkeys,
    kListSubkeysMarked,
    kListChildValues,
    kKeyDepth,
    kChildValuesByKey,
    kSubtreeKeys,
    kSubtreeValues,
    kInsertValue,
    kSqlCount
};

// The connection's prepared statement (prepared on first use, then reset and
// unbound); null when it cannot be prepared.
sqlite3_stmt* Prepared(Connection* c, Sql sql);

// Runs a statement without results or parameters (a transaction's own);
// the SQLite result code.
int Run(Connection* c, Sql sql);

// The registry's error code for an SQLite result code.
LONG FromSqlite(int rc);

// Bytes bound without a copy: they outlive the statement's step.
struct Unchanged {
    std::string_view bytes;
};
// Bytes bound as they are, none as NULL.
struct OrNull {
    std::string_view bytes;
};

// One use of a prepared statement: bound from its arguments (names and data
// as blobs, an empty one never NULL), stepped by the caller, and reset when
// it goes out of use, so that it never keeps a read snapshot open (a stale
// snapshot cannot take the write lock later). The reads view the current
// row until the next step.
class Statement {
public:
    template <class... Args>
    Statement(Connection* c, Sql sql, const Args&... args) : m_st(Prepared(c, sql))
    {
        if (m_st)
            Bind(1, args...);
    }
    ~Statement()
    {
        if (m_st)
            sqlite3_reset(m_st);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool operator!() const { return m_st == nullptr; }
    // SQLITE_ROW, SQLITE_DONE or the error.
    int Step() { return sqlite3_step(m_st); }
    // Steps a statement that gives no rows: ERROR_SUCCESS or the error code.
    LONG Run()
    {
        if (!m_st)
            return ERROR_REGISTRY_IO_FAILED;
        const int rc = sqlite3_step(m_st);
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : FromSqlite(rc);
    }
    // Steps to the one row asked for: ERROR_SUCCESS on it, none without it,
    // else the error code.
    LONG Row(LONG none)
    {
        if (!m_st)
            return ERROR_REGISTRY_IO_FAILED;
        const int rc = sqlite3_step(m_st);
        return rc == SQLITE_ROW ? ERROR_SUCCESS : rc == SQLITE_DONE ? none : FromSqlite(rc);
    }
    // Calls row() at every row until it returns other than ERROR_SUCCESS.
    template <class RowFn>
    LONG Rows(const RowFn& row)
    {
        if (!m_st)
            return ERROR_REGISTRY_IO_FAILED;
        int rc;
        while ((rc = sqlite3_step(m_st)) == SQLITE_ROW) {
            const LONG e = row();
            if (e != ERROR_SUCCESS)
                return e;
        }
        return rc == SQLITE_DONE ? ERROR_SUCCESS : FromSqlite(rc);
    }

    int64_t Int(int i) const { return sqlite3_column_int64(m_st, i); }
    // The type column i: the value's type, and whether it marks data kept as
    // Windows keeps it. One column read for both: a catalog reads 25,000.
    struct TypeColumn {
        DWORD type;
        bool raw;
    };
    TypeColumn TypeAt(int i) const
    {
        const int64_t column = sqlite3_column_int64(m_st, i);
        return TypeColumn{static_cast<DWORD>(column), ((column >> 32) & 1) != 0};
    }
    // A column's bytes through its value: one column lookup instead of two.
    // The connection is its thread's alone (opened without SQLite's
    // mutexes), so the unlocked value is safe to read.
    std::string_view View(int i) const
    {
        sqlite3_value* v = sqlite3_column_value(m_st, i);
        const void* p = sqlite3_value_blob(v);
        return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(sqlite3_value_bytes(v)))
                 : std::string_view();
    }
    std::string Bytes(int i) const { return std::string(View(i)); }

private:
    void Bind(int) {}
    template <class T, class... Rest>
    void Bind(int i, const T& value, const Rest&... rest)
    {
        BindOne(i, value);
        Bind(i + 1, rest...);
    }
    template <class T>
    std::enable_if_t<std::is_integral_v<T>> BindOne(int i, T value)
    {
        sqlite3_bind_int64(m_st, i, static_cast<sqlite3_int64>(value));
    }
    void BindOne(int i, std::string_view bytes) { BindBlob(i, bytes, SQLITE_TRANSIENT); }
    void BindOne(int i, Unchanged bytes) { BindBlob(i, bytes.bytes, SQLITE_STATIC); }
    void BindOne(int i, OrNull bytes)
    {
        if (bytes.bytes.empty())
            sqlite3_bind_null(m_st, i);
        else
            BindBlob(i, bytes.bytes, SQLITE_TRANSIENT);
    }
    void BindBlob(int i, std::string_view bytes, sqlite3_destructor_type keep)
    {
        if (bytes.empty())
            sqlite3_bind_zeroblob(m_st, i, 0);
        else
            sqlite3_bind_blob(m_st, i, bytes.data(), static_cast<int>(bytes.size()), keep);
    }

    sqlite3_stmt* m_st;
};

} // namespace RegStore
