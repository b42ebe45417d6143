// A thin owner of unixODBC handles, kept apart from the class-library headers
// (the ODBC headers declare Windows type names of their own): the one
// connection class of the ODBC stand-ins (ADO, SQL-DMO and the database
// classes all stand on it). Every value of a prepared statement travels as a
// bound parameter or through SQLGetData; long texts and binaries are read in
// chunks, without a length cap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OdbcSession {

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

struct Options {
    long loginTimeout = 0; // seconds; 0 leaves the driver's own
    // The connection only reads: the driver hands rows over as they are read,
    // so memory stays flat whatever the table's size.
    bool readOnly = false;
    // Errors as "STATE: message" lines (at most four), as the database
    // classes report them; otherwise the messages alone, as ADO shows them.
    bool withStates = false;
};

// A statement's open result: columns and a forward-only cursor.
class Result {
public:
    ~Result();
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    const std::vector<std::string>& Columns() const { return m_columns; }
    // Moves to the next row; false at the end or on an error (error set).
    bool Fetch(std::string& error);
    // The current row's column (0-based) as text; false on an error.
    bool Get(size_t column, std::string& text, bool& isNull, std::string& error);
    void Close();

private:
    friend class Connection;
    Result() = default;
    void* m_stmt = nullptr;
    std::vector<std::string> m_columns;
};

class Statement;

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // SQLDriverConnect without prompting; error receives the diagnostics
    // (never the connection string).
    bool Open(const std::string& connectionString, const Options& options, std::string& error);
    bool Open(const std::string& connectionString, long loginTimeout, std::string& error)
    {
        Options options;
        options.loginTimeout = loginTimeout;
        return Open(connectionString, options, error);
    }
    bool IsOpen() const { return m_dbc != nullptr; }
    void Close();
    std::string DriverName() const;
    Engine GetEngine() const { return m_engine; }
    // The identifier as this engine is sent it: PostgreSQL folds bare names,
    // the others quote with the driver's quote character.
    std::string Quote(const std::string& name) const;

    // Runs one statement. SQL_SUCCESS_WITH_INFO and SQL_NO_DATA are success.
    // result receives the open result when the statement returned columns.
    bool Execute(const std::string& statement, long queryTimeout, long* rowsAffected, std::unique_ptr<Result>* result,
                 std::string& error);

    std::unique_ptr<Statement> NewStatement(std::string& error);
    // Manual commit: writes stay in one transaction until EndTransaction.
    bool SetAutoCommit(bool on, std::string& error);
    bool EndTransaction(bool commit, std::string& error);
    // The catalogue's nullability of a table's columns (0 no nulls, 1
    // nullable), names as the catalogue gives them. Empty when unknown.
    std::vector<Column> TableColumns(const std::string& table);

private:
    std::string Diagnostics(short type, void* handle, const char* where) const;
    void* m_env = nullptr;
    void* m_dbc = nullptr;
    bool m_withStates = false;
    Engine m_engine = Engine::Other;
    std::string m_quote = "\"";
};

// A statement prepared once and run many times.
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
    // False at the end (error empty) or on an error.
    bool Fetch(std::string& error);
    // Column is 1-based.
    bool Get(int column, Kind kind, Value& value, std::string& error);

private:
    friend class Connection;
    explicit Statement(bool withStates) : m_withStates(withStates) {}
    bool Run(const std::vector<Kind>& rowKinds, const std::vector<const std::vector<Value>*>& rows, bool keepCursor,
             long* rowsAffected, std::string& error);
    std::string Diagnostics(const char* where) const;
    bool m_withStates;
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

// Quotes a connection-string value as ODBC does when it holds a character
// that would end or change the entry: in braces, '}' doubled. An empty value
// stays empty ("UID=" names no user).
std::string Braced(const std::string& value);

} // namespace OdbcSession
