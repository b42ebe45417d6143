#include "OdbcSession.h"

#include <sql.h>
#include <sqlext.h>

#include <utility>

#include "OdbcEnvironment.h"
#include "OdbcIni.h"

namespace OdbcSession {

namespace {

bool Ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The diagnostic records of a handle, as ADO shows them: one line each.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::string text;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = "";
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length);
        if (!Ok(rc))
            break;
        if (!text.empty())
            text += '\n';
        text += reinterpret_cast<const char*>(message);
    }
    return text;
}

} // namespace

std::string Braced(const std::string& value)
{
    // Plain values go as they are (an empty one as nothing); psqlodbc
    // decodes %XX and + in an unbraced password.
    if (value.empty()
        || (value.find_first_of(";{}=[]()?*!@,%+") == std::string::npos && value.front() != ' '
            && value.back() != ' '))
        return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

Result::~Result()
{
    Close();
}

void Result::Close()
{
    if (m_stmt) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        m_stmt = nullptr;
    }
}

bool Result::Fetch(std::string& error)
{
    if (!m_stmt)
        return false;
    const SQLRETURN rc = SQLFetch(m_stmt);
    if (rc == SQL_NO_DATA)
        return false;
    if (!Ok(rc)) {
        error = Diagnostics(SQL_HANDLE_STMT, m_stmt);
        return false;
    }
    return true;
}

bool Result::Get(size_t column, std::string& text, bool& isNull, std::string& error)
{
    text.clear();
    isNull = false;
    char buffer[4096];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(m_stmt, static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA)
            return true;
        if (!Ok(rc)) {
            error = Diagnostics(SQL_HANDLE_STMT, m_stmt);
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return true;
        }
        const SQLLEN room = static_cast<SQLLEN>(sizeof buffer) - 1;
        if (indicator != SQL_NO_TOTAL && indicator <= room) {
            text.append(buffer, static_cast<size_t>(indicator));
            return true;
        }
        text.append(buffer, static_cast<size_t>(room));
    }
}

Connection::~Connection()
{
    Close();
}

void Connection::Close()
{
    if (m_dbc) {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = nullptr;
    }
    if (m_env) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = nullptr;
    }
}

namespace {

// "KEY=value" entries of a connection string; braced values kept whole.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t eq = text.find('=', i);
        if (eq == std::string::npos)
            break;
        std::string key = text.substr(i, eq - i);
        size_t j = eq + 1;
        if (j < text.size() && text[j] == '{') {
            for (++j; j < text.size(); ++j)
                if (text[j] == '}') {
                    if (j + 1 < text.size() && text[j + 1] == '}')
                        ++j;
                    else
                        break;
                }
            ++j;
        }
        const size_t end = text.find(';', j);
        std::string value = text.substr(eq + 1, (end == std::string::npos ? text.size() : end) - eq - 1);
        out.emplace_back(key, value);
        i = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// The data source's own entries in place of DSN=: unixODBC's driver manager
// keeps what it read of odbc.ini for a while, so a data source added by this
// process after a failed lookup is not seen by it at once. "" when the
// string names no data source of the prefix.
std::string WithDataSourceEntries(const std::string& connectionString)
{
    const auto entries = Entries(connectionString);
    const std::string* dsn = nullptr;
    for (const auto& [k, v] : entries)
        if (OdbcIni::EqualNoCase(k, "DSN"))
            dsn = &v;
    if (!dsn)
        return std::string();
    const OdbcIni::File ini = OdbcIni::Read(OdbcEnvironment::SystemIniPath());
    const OdbcIni::Section* section = ini.Find(*dsn);
    const std::string* driver = section ? section->Find("Driver") : nullptr;
    if (!driver)
        return std::string();
    std::string text = "DRIVER=" + Braced(*driver);
    auto given = [&](const std::string& key) {
        for (const auto& [k, v] : entries)
            if (OdbcIni::EqualNoCase(k, key))
                return true;
        return false;
    };
    for (const auto& [k, v] : section->entries)
        if (!OdbcIni::EqualNoCase(k, "Driver") && !given(k))
            text += ";" + k + "=" + Braced(v);
    for (const auto& [k, v] : entries)
        if (!OdbcIni::EqualNoCase(k, "DSN"))
            text += ";" + k + "=" + v;
    return OdbcEnvironment::LoginAsTyped(text);
}

} // namespace

bool Connection::Open(const std::string& connectionString, long loginTimeout, std::string& error)
{
    Close();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        error = "Cannot allocate an ODBC environment";
        return false;
    }
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        error = Diagnostics(SQL_HANDLE_ENV, env);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return false;
    }
    if (loginTimeout > 0)
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(loginTimeout), 0);
    auto connect = [dbc](std::string text) {
        SQLCHAR out[2048];
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, out,
                                              sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
        // The completed string may hold the password: wipe it.
        for (auto& c : out)
            c = 0;
        for (auto& c : text)
            c = 0;
        return rc;
    };
    SQLRETURN rc = connect(OdbcEnvironment::WithDriver(connectionString));
    if (!Ok(rc)) {
        error = Diagnostics(SQL_HANDLE_DBC, dbc);
        if (error.find("IM002") != std::string::npos || error.find("Data source name not found") != std::string::npos) {
            std::string expanded = WithDataSourceEntries(connectionString);
            if (!expanded.empty()) {
                rc = connect(expanded);
                for (auto& c : expanded)
                    c = 0;
                if (!Ok(rc))
                    error = Diagnostics(SQL_HANDLE_DBC, dbc);
            }
        }
    }
    if (!Ok(rc)) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return false;
    }
    error.clear();
    m_env = env;
    m_dbc = dbc;
    return true;
}

std::string Connection::DriverName() const
{
    if (!m_dbc)
        return std::string();
    SQLCHAR name[256] = "";
    SQLSMALLINT length = 0;
    if (!Ok(SQLGetInfo(m_dbc, SQL_DRIVER_NAME, name, sizeof name, &length)))
        return std::string();
    return reinterpret_cast<const char*>(name);
}

bool Connection::Execute(const std::string& statement, long queryTimeout, long* rowsAffected,
                         std::unique_ptr<Result>* result, std::string& error)
{
    if (rowsAffected)
        *rowsAffected = -1;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) {
        error = Diagnostics(SQL_HANDLE_DBC, m_dbc);
        return false;
    }
    if (queryTimeout > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(queryTimeout), 0);
    std::string text = statement;
    const SQLRETURN rc =
        SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    if (!Ok(rc) && rc != SQL_NO_DATA) {
        error = Diagnostics(SQL_HANDLE_STMT, stmt);
        if (error.empty())
            error = "The statement failed";
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return false;
    }
    SQLLEN count = -1;
    if (rowsAffected && Ok(SQLRowCount(stmt, &count)))
        *rowsAffected = static_cast<long>(count);
    SQLSMALLINT columns = 0;
    if (result && rc != SQL_NO_DATA && Ok(SQLNumResultCols(stmt, &columns)) && columns > 0) {
        std::unique_ptr<Result> r(new Result);
        r->m_stmt = stmt;
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            SQLCHAR name[256] = "";
            SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c), name, sizeof name, &length, &type, &size, &digits,
                           &nullable);
            r->m_columns.emplace_back(reinterpret_cast<const char*>(name));
        }
        *result = std::move(r);
        return true;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return true;
}

} // namespace OdbcSession
