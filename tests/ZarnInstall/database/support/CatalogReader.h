// Reads a database's catalogue through ODBC catalog calls (kept apart from the
// class-library headers).
#pragma once

#include <string>
#include <vector>

namespace catalog {

struct ColumnInfo {
    std::string name;
    int dataType = 0;
    std::string typeName;
    long size = 0;
    bool nullable = true;
};

struct IndexInfo {
    std::string name;
    bool unique = false;
    std::vector<std::string> columns; // in key order
};

struct ForeignKeyInfo {
    std::string name;
    std::string referenced; // the referenced table
    std::vector<std::string> columns;
    std::vector<std::string> referencedColumns;
    int deleteRule = -1; // SQL_CASCADE, SQL_RESTRICT, ...
};

class Reader {
public:
    explicit Reader(const std::string& connectionString);
    ~Reader();
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }

    // schema may be empty (none).
    std::vector<ColumnInfo> Columns(const std::string& schema, const std::string& table);
    // Names of the table's indexes (SQLStatistics), lower case.
    std::vector<std::string> Indexes(const std::string& schema, const std::string& table);
    // The tables (type TABLE) of a schema (SQLTables).
    std::vector<std::string> Tables(const std::string& schema);
    // The primary key's columns in key order (SQLPrimaryKeys).
    std::vector<std::string> PrimaryKey(const std::string& schema, const std::string& table);
    // The table's foreign keys (SQLForeignKeys), each with its columns in key order.
    std::vector<ForeignKeyInfo> ForeignKeys(const std::string& schema, const std::string& table);
    // The table's indexes with their columns (SQLStatistics).
    std::vector<IndexInfo> IndexList(const std::string& schema, const std::string& table);
    // The first column of the first row of a query, or "<error: ...>".
    std::string Scalar(const std::string& sql);
    // Runs a statement; empty on success, else the driver's text.
    std::string Exec(const std::string& sql);

private:
    void* m_env = nullptr;
    void* m_dbc = nullptr;
    bool m_ok = false;
    std::string m_error;
};

// SQLConfigDataSource of a system data source; attributes "KEY=value".
// False with the installer's error text.
bool AddDataSource(const std::string& driver, const std::vector<std::string>& attributes, std::string* error);

} // namespace catalog
