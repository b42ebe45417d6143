// The ODBC calls of the record layer, kept apart from the class-library
// headers (the ODBC headers declare Windows type names of their own). Every
// value travels as a bound parameter or through SQLGetData; long texts and
// binaries are read in chunks, without a length cap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RecordCalls {

enum class Kind { Text, Int32, Int16, Byte, Double, Binary };
enum class Engine { Other, PostgreSql, Sqlite };

struct Value {
    bool isNull = true;
    int64_t number = 0;
    double real = 0;
    std::string bytes; // text or binary
};

struct Column {
    std::string name;
    // 0 no nulls, 1 nullable, 2 unknown (as SQLDescribeCol says)
    int nullable = 2;
};

class Statement;

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // SQLDriverConnect without prompting. The error never holds the
    // connection string.
    bool Open(const std::string& connect, bool readOnly, std::string& error);
    void Close();
    bool IsOpen() const { return m_dbc != nullptr; }
    Engine GetEngine() const { return m_engine; }
    // The identifier as this engine is sent it: PostgreSQL folds bare names,
    // the others quote with the driver's quote character.
    std::string Quote(const std::string& name) const;

    std::unique_ptr<Statement> NewStatement(std::string& error);
    // Manual commit: writes stay in one transaction until EndTransaction.
    bool SetAutoCommit(bool on, std::string& error);
    bool EndTransaction(bool commit, std::string& error);
    // The catalogue's nullability of a table's columns (0 no nulls, 1
    // nullable), names as the catalogue gives them. Empty when unknown.
    std::vector<Column> TableColumns(const std::string& table);

private:
    void* m_env = nullptr;
    void* m_dbc = nullptr;
    Engine m_engine = Engine::Other;
    std::string m_quote = "\"";
};

class Statement {
public:
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepare(const std::string& sql, std::string& error);
    // Runs the prepared statement with these parameters (kinds in order).
    bool Execute(const std::vector<Kind>& kinds, const std::vector<Value>& params, long* rowsAffected,
                 std::string& error);
    // Several rows at once: the statement holds rows.size() groups of
    // rowKinds parameters (a multi-row INSERT).
    bool ExecuteRows(const std::vector<Kind>& rowKinds, const std::vector<const std::vector<Value>*>& rows,
                     std::string& error);
    // The same, keeping the result open for Fetch.
    bool ExecuteOpen(const std::vector<Kind>& kinds, const std::vector<Value>& params, std::string& error);
    bool ExecDirect(const std::string& sql, std::string& error);
    bool Describe(std::vector<Column>& columns, std::string& error);
    // False at the end (error empty) or on an error.
    bool Fetch(std::string& error);
    // Column is 1-based.
    bool Get(int column, Kind kind, Value& value, std::string& error);
    void CloseCursor();

private:
    friend class Connection;
    Statement() = default;
    bool Run(const std::vector<Kind>& rowKinds, const std::vector<const std::vector<Value>*>& rows, bool keepCursor,
             long* rowsAffected, std::string& error);
    void* m_stmt = nullptr;
    // The parameters stay bound to these buffers between executions; only a
    // value that outgrows its buffer, a binary of another length, or other
    // kinds, bind again.
    struct Slot {
        std::string buffer;
        int64_t indicator = 0;
        int32_t int32 = 0;
        int16_t int16 = 0;
        double real = 0;
        bool bound = false;
        int64_t boundIndicator = 0; // the indicator when last bound
    };
    std::vector<Kind> m_boundKinds;
    std::vector<Slot> m_slots;
};

// SQLConfigDataSource without a window; attributes are "key=value" entries,
// each ended by a zero byte. error receives the installer's text.
bool ConfigDataSource(int request, const std::string& driver, const std::string& attributes, std::string& error);

} // namespace RecordCalls
