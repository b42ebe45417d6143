/*
 * Reads table, column, key and index metadata, and runs plain SQL, over one ODBC connection that
 * the constructor opens. Each query method allocates its own statement handle on that connection
 * and makes one ODBC call. It then fetches the rows through the Text and Number helpers, frees the
 * handle and returns what it gathered, so a failed call just gives an empty result. Keys and
 * indexes with several columns arrive as one row per column, so ForeignKeys and IndexList sort
 * those rows and fold them into one entry per key. AddDataSource does not use the reader; it
 * registers a system data source through the ODBC installer.
 */
#include "CatalogReader.h"

#include <sql.h>
#include <odbcinst.h>
#include <sqlext.h>

#include <algorithm>

#include "OdbcEnvironment.h"

namespace catalog {

namespace {

// SQL_SUCCESS_WITH_INFO counts as success, so driver warnings never stop a call or a fetch.
bool Ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Only the first diagnostic record is read; if none can be read, the text is the word error.
std::string Diag(SQLSMALLINT type, SQLHANDLE h)
{
    SQLCHAR state[6] = "", message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (Ok(SQLGetDiagRec(type, h, 1, state, &native, message, sizeof message, &length)))
        return reinterpret_cast<char*>(message);
    return "error";
}

// Reads the column as text into 512 bytes. A failed read and SQL NULL both give an empty string. A
// longer value comes back cut to 511 characters, because the truncation warning still passes Ok.
std::string Text(SQLHSTMT s, int column)
{
    char buffer[512] = "";
    SQLLEN indicator = 0;
    if (!Ok(SQLGetData(s, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer, sizeof buffer, &indicator))
        || indicator == SQL_NULL_DATA)
        return std::string();
    return buffer;
}

// A failed read and SQL NULL both give 0, so a caller cannot tell NULL from zero.
long Number(SQLHSTMT s, int column)
{
    SQLINTEGER v = 0;
    SQLLEN indicator = 0;
    if (!Ok(SQLGetData(s, static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, &v, sizeof v, &indicator))
        || indicator == SQL_NULL_DATA)
        return 0;
    return v;
}

// An empty string becomes a null pointer, which the catalog calls take as no restriction on that
// argument; that is how an empty schema means none. The pointer points into the caller's string,
// which must outlive the call.
SQLCHAR* Arg(const std::string& s)
{
    return s.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

} // namespace

// The allocations are not checked. Only the connect result sets m_ok, and on failure the
// connection's first diagnostic is kept in m_error.
Reader::Reader(const std::string& connectionString)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
    // The ODBC 3 version must be set on the environment before a connection handle is allocated
    // from it.
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
    // WithDriver gives the text actually sent to the driver. With NOPROMPT, a missing value makes
    // the connect fail instead of opening a dialog.
    std::string text = OdbcEnvironment::WithDriver(connectionString);
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    m_ok = Ok(SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, out, sizeof out,
                               &length, SQL_DRIVER_NOPROMPT));
    if (!m_ok)
        m_error = Diag(SQL_HANDLE_DBC, m_dbc);
}

Reader::~Reader()
{
    // Only a connection that was made is disconnected. Both handles are freed either way, the
    // connection before the environment.
    if (m_ok)
        SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

std::vector<ColumnInfo> Reader::Columns(const std::string& schema, const std::string& table)
{
    std::vector<ColumnInfo> out;
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
    if (Ok(SQLColumns(s, nullptr, 0, Arg(schema), SQL_NTS, Arg(table), SQL_NTS, nullptr, 0)))
        while (Ok(SQLFetch(s))) {
            ColumnInfo c;
            // The numbers are SQLColumns result columns: 4 name, 5 data type, 6 type name, 7 size,
            // 11 nullable.
            c.name = Text(s, 4);
            c.dataType = static_cast<int>(Number(s, 5));
            c.typeName = Text(s, 6);
            c.size = Number(s, 7);
            // Only SQL_NO_NULLS gives false, so an unknown nullability counts as nullable.
            c.nullable = Number(s, 11) != SQL_NO_NULLS;
            out.push_back(c);
        }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return out;
}

std::vector<std::string> Reader::Indexes(const std::string& schema, const std::string& table)
{
    std::vector<std::string> out;
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
    if (Ok(SQLStatistics(s, nullptr, 0, Arg(schema), SQL_NTS, Arg(table), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK)))
        while (Ok(SQLFetch(s))) {
            // Column 6 is the index name. The table statistics row has no name, so it reads as
            // empty and is dropped. Names are lower-cased and each is kept once, in first-seen
            // order.
            std::string name = Text(s, 6);
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end())
                out.push_back(name);
        }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return out;
}

std::vector<std::string> Reader::Tables(const std::string& schema)
{
    std::vector<std::string> out;
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
    // % matches every table name, and the type TABLE leaves out views and system tables. Column 3
    // of each row is the table name.
    SQLCHAR all[] = "%";
    SQLCHAR types[] = "TABLE";
    if (Ok(SQLTables(s, nullptr, 0, Arg(schema), SQL_NTS, all, SQL_NTS, types, SQL_NTS)))
        while (Ok(SQLFetch(s)))
            out.push_back(Text(s, 3));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return out;
}

std::vector<std::string> Reader::PrimaryKey(const std::string& schema, const std::string& table)
{
    // Each pair is the key sequence (column 5) and the column name (column 4). Sorting the pairs
    // puts the columns in key order whatever order the driver returns.
    std::vector<std::pair<long, std::string>> keyed;
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
    if (Ok(SQLPrimaryKeys(s, nullptr, 0, Arg(schema), SQL_NTS, Arg(table), SQL_NTS)))
        while (Ok(SQLFetch(s)))
            keyed.emplace_back(Number(s, 5), Text(s, 4));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> out;
    for (const auto& k : keyed)
        out.push_back(k.second);
    return out;
}

std::vector<ForeignKeyInfo> Reader::ForeignKeys(const std::string& schema, const std::string& table)
{
    struct Part {
        std::string key;
        long seq;
        std::string referenced, referencedColumn, column, name;
        long deleteRule;
    };
    std::vector<Part> parts;
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
    // Only the foreign-key side is given, so the rows describe the keys this table holds toward
    // other tables.
    if (Ok(SQLForeignKeys(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, Arg(schema), SQL_NTS, Arg(table),
                          SQL_NTS)))
        while (Ok(SQLFetch(s))) {
            Part p;
            // Result columns: 3 referenced table, 4 referenced column, 8 this table's column, 9
            // sequence within the key, 11 delete rule, 12 key name.
            p.referenced = Text(s, 3);
            p.referencedColumn = Text(s, 4);
            p.column = Text(s, 8);
            p.seq = Number(s, 9);
            p.deleteRule = Number(s, 11);
            p.name = Text(s, 12);
            // Unnamed keys (SQLite) are told apart by their referenced table.
            p.key = p.name.empty() ? p.referenced : p.name;
            parts.push_back(p);
        }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    // Sorting by key, then sequence, brings each key's rows together in column order. For example
    // (B,2),(A,1),(B,1) becomes (A,1),(B,1),(B,2), which folds into key A with one column and key
    // B with two.
    std::sort(parts.begin(), parts.end(),
              [](const Part& a, const Part& b) { return a.key != b.key ? a.key < b.key : a.seq < b.seq; });
    std::vector<ForeignKeyInfo> out;
    for (const Part& p : parts) {
        if (out.empty() || out.back().name != p.key) {
            out.emplace_back();
            out.back().name = p.key;
            out.back().referenced = p.referenced;
            // The referenced table and the delete rule come from each group's first row only.
            out.back().deleteRule = static_cast<int>(p.deleteRule);
        }
        out.back().columns.push_back(p.column);
        out.back().referencedColumns.push_back(p.referencedColumn);
    }
    return out;
}

std::vector<IndexInfo> Reader::IndexList(const std::string& schema, const std::string& table)
{
    struct Part {
        std::string name;
        bool unique;
        long position;
        std::string column;
    };
    std::vector<Part> parts;
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
    if (Ok(SQLStatistics(s, nullptr, 0, Arg(schema), SQL_NTS, Arg(table), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK)))
        while (Ok(SQLFetch(s))) {
            // Column 7 is the statistic type; the SQL_TABLE_STAT row describes the table itself
            // and not an index.
            if (Number(s, 7) == SQL_TABLE_STAT)
                continue;
            // Column 4 is NON_UNIQUE, so unique is true when it is SQL_FALSE. Column 8 is the
            // position in the index and column 9 the column name.
            parts.push_back({Text(s, 6), Number(s, 4) == SQL_FALSE, Number(s, 8), Text(s, 9)});
        }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    // Grouped and ordered as for foreign keys. The stable sort keeps the driver's order among rows
    // with the same name and position.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
        return a.name != b.name ? a.name < b.name : a.position < b.position;
    });
    std::vector<IndexInfo> out;
    for (const Part& p : parts) {
        if (out.empty() || out.back().name != p.name) {
            out.emplace_back();
            out.back().name = p.name;
            // Uniqueness is taken from each index's first row.
            out.back().unique = p.unique;
        }
        out.back().columns.push_back(p.column);
    }
    return out;
}

std::string Reader::Scalar(const std::string& sql)
{
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
    // SQLExecDirect takes a non-const pointer, so the SQL is copied into a local string first.
    std::string text = sql, out;
    // A statement that returns no row, or a NULL first column, gives an empty string, which is
    // distinct from the error marker.
    if (!Ok(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)))
        out = "<error: " + Diag(SQL_HANDLE_STMT, s) + ">";
    else if (Ok(SQLFetch(s)))
        out = Text(s, 1);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return out;
}

std::string Reader::Exec(const std::string& sql)
{
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
    std::string text = sql, out;
    const SQLRETURN rc = SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    // SQL_NO_DATA, as returned for a statement that touches no rows, counts as success here.
    if (!Ok(rc) && rc != SQL_NO_DATA)
        out = Diag(SQL_HANDLE_STMT, s);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return out;
}

bool AddDataSource(const std::string& driver, const std::vector<std::string>& attributes, std::string* error)
{
    // The installer takes the attributes as one block: each KEY=value ends with a NUL, and one
    // more NUL ends the list. For example {"A=1","B=2"} gives A=1\0B=2\0\0.
    std::string block;
    for (const auto& a : attributes) {
        block += a;
        block.push_back('\0');
    }
    block.push_back('\0');
    if (SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, driver.c_str(), block.c_str()))
        return true;
    // The first installer error record is read only when the caller gave somewhere to put it.
    if (error) {
        DWORD code = 0;
        char message[512] = "";
        WORD length = 0;
        SQLInstallerError(1, &code, message, sizeof message, &length);
        *error = message;
    }
    return false;
}

} // namespace catalog
