// A thin owner of unixODBC handles, kept apart from the class-library headers
// (the ODBC headers declare Windows type names of their own).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace OdbcSession {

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

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // SQLDriverConnect without prompting; error receives the diagnostics.
    bool Open(const std::string& connectionString, long loginTimeout, std::string& error);
    bool IsOpen() const { return m_dbc != nullptr; }
    void Close();
    std::string DriverName() const;

    // Runs one statement. SQL_SUCCESS_WITH_INFO and SQL_NO_DATA are success.
    // result receives the open result when the statement returned columns.
    bool Execute(const std::string& statement, long queryTimeout, long* rowsAffected, std::unique_ptr<Result>* result,
                 std::string& error);

private:
    void* m_env = nullptr;
    void* m_dbc = nullptr;
};

// Quotes a connection-string value as ODBC does when it holds a character
// that would end or change the entry: in braces, '}' doubled. An empty value
// stays empty ("UID=" names no user).
std::string Braced(const std::string& value);

} // namespace OdbcSession
