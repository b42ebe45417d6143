#include "CatalogReader.h"

#include <sql.h>
#include <odbcinst.h>
#include <sqlext.h>

#include <algorithm>

#include "OdbcEnvironment.h"

namespace catalog {

namespace {

bool Ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

std::string Diag(SQLSMALLINT type, SQLHANDLE h)
{
    SQLCHAR state[6] = "", message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (Ok(SQLGetDiagRec(type, h, 1, state, &native, message, sizeof message, &length)))
        return reinterpret_cast<char*>(message);
    return "error";
}

std::string Text(SQLHSTMT s, int column)
{
    char buffer[512] = "";
    SQLLEN indicator = 0;
    if (!Ok(SQLGetData(s, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer, sizeof buffer, &indicator))
        || indicator == SQL_NULL_DATA)
        return std::string();
    return buffer;
}

long Number(SQLHSTMT s, int column)
{
    SQLINTEGER v = 0;
    SQLLEN indicator = 0;
    if (!Ok(SQLGetData(s, static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, &v, sizeof v, &indicator))
        || indicator == SQL_NULL_DATA)
        return 0;
    return v;
}

SQLCHAR* Arg(const std::string& s)
{
    return s.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

} // namespace

Reader::Reader(const std::string& connectionString)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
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
            c.name = Text(s, 4);
            c.dataType = static_cast<int>(Number(s, 5));
            c.typeName = Text(s, 6);
            c.size = Number(s, 7);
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
            std::string name = Text(s, 6);
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end())
                out.push_back(name);
        }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return out;
}

std::string Reader::Scalar(const std::string& sql)
{
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
    std::string text = sql, out;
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
    if (!Ok(rc) && rc != SQL_NO_DATA)
        out = Diag(SQL_HANDLE_STMT, s);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return out;
}

bool AddDataSource(const std::string& driver, const std::vector<std::string>& attributes, std::string* error)
{
    std::string block;
    for (const auto& a : attributes) {
        block += a;
        block.push_back('\0');
    }
    block.push_back('\0');
    if (SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, driver.c_str(), block.c_str()))
        return true;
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
