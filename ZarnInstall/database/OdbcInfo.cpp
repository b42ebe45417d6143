/*
 * Lists ODBC data sources, the tables and views of one data source, and the columns of one table,
 * keeping one environment, one connection and at most one statement handle between calls. The
 * constructor allocates the environment. Each table or column query records the login through
 * UseLogin, connects on demand, allocates a statement, fetches the catalogue rows and frees the
 * statement again, leaving the connection open for a later query with the same login. Failing ODBC
 * calls go to ReportError, which keeps their diagnostic text in m_lastReport and shows it when
 * asked.
 */
#include "OdbcInfo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "OdbcInfoCalls.h"
#include "OdbcSession.h"
#include "OdbcTranslate.h"
#include "UiPort.h"

namespace MswLib {

namespace {

using namespace OdbcInfoCalls;

bool Ok(short rc)
{
    return rc == kSuccess || rc == kSuccessWithInfo;
}

// Appends rather than replaces, so entries already in list stay in front. strcmp compares bytes as
// unsigned characters, so upper case sorts first: "Zeta" comes before "alpha".
void SortInto(std::vector<std::string>& names, CStringList& list)
{
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    for (const auto& n : names)
        list.AddTail(n.c_str());
}

} // namespace

OdbcInfo::OdbcInfo(HWND owner, bool showErrors) : m_owner(owner)
{
    InitEnvironment(showErrors);
}

// Child handles are freed before their parents: the statement, then the connection (also one that
// is allocated but not connected), then the environment.
OdbcInfo::~OdbcInfo()
{
    FreeStatement();
    if (m_connected || m_dbc)
        Disconnect();
    FreeHandle(kHandleEnv, m_env);
}

bool OdbcInfo::InitEnvironment(bool showErrors)
{
    m_lastResult = AllocEnvironment(m_env);
    if (!Ok(m_lastResult)) {
        m_env = nullptr;
        ReportError(nullptr, kHandleEnv, "SQLAllocHandle: SQL_HANDLE_ENV", m_lastResult, showErrors);
        return false;
    }
    m_lastResult = SetOdbc3(m_env);
    if (!Ok(m_lastResult)) {
        ReportError(m_env, kHandleEnv, "SQLSetEnvAttr", m_lastResult, showErrors);
        return false;
    }
    return true;
}

std::string OdbcInfo::ConnectionString() const
{
    // The DSN is always present. UID and PWD are added together, and only when a user is given, so
    // a user with an empty password still gets a PWD entry holding the braced empty value.
    std::string s = "DSN=" + OdbcSession::Braced(m_dataSource.GetString());
    if (!m_user.IsEmpty())
        s += ";UID=" + OdbcSession::Braced(m_user.GetString()) + ";PWD=" + OdbcSession::Braced(m_password.GetString());
    return s;
}

bool OdbcInfo::Connect(bool showErrors)
{
    // An open connection is reused whatever login is stored; dropping a connection made for
    // another login is UseLogin's job.
    if (m_connected)
        return true;
    if (!m_env)
        return false;
    // A connection handle kept from an earlier attempt, for example one whose SetReadWrite failed,
    // is reused instead of being allocated again.
    if (!m_dbc) {
        m_lastResult = AllocConnection(m_env, m_dbc);
        if (!Ok(m_lastResult)) {
            m_dbc = nullptr;
            ReportError(m_env, kHandleEnv, "SQLAllocHandle: Connection", m_lastResult, showErrors);
            return false;
        }
    }
    m_lastResult = SetReadWrite(m_dbc);
    if (!Ok(m_lastResult)) {
        ReportError(m_dbc, kHandleDbc, "SQLSetConnectAttr", m_lastResult, showErrors);
        return false;
    }
    m_lastResult = DriverConnect(m_dbc, ConnectionString());
    if (Ok(m_lastResult)) {
        m_connected = true;
        return true;
    }
    // kNoData is not reported, but the handle is freed all the same.
    if (m_lastResult != kNoData)
        ReportError(m_dbc, kHandleDbc, "SQLDriverConnect", m_lastResult, showErrors);
    // A connection refused half-way is freed at once; the next query starts afresh.
    FreeHandle(kHandleDbc, m_dbc);
    m_dbc = nullptr;
    return false;
}

bool OdbcInfo::AllocStatement(bool showErrors)
{
    m_lastResult = OdbcInfoCalls::AllocStatement(m_dbc, m_stmt);
    if (!Ok(m_lastResult)) {
        m_stmt = nullptr;
        ReportError(m_dbc, kHandleDbc, "SQLAllocHandle: Statement", m_lastResult, showErrors);
        return false;
    }
    // Some drivers (SQLite's) refuse the reset; the implicit descriptor is in use anyway.
    ResetRowDescriptor(m_stmt);
    return true;
}

void OdbcInfo::FreeStatement()
{
    FreeHandle(kHandleStmt, m_stmt);
    m_stmt = nullptr;
}

void OdbcInfo::Disconnect()
{
    FreeStatement();
    if (m_connected)
        OdbcInfoCalls::Disconnect(m_dbc);
    FreeHandle(kHandleDbc, m_dbc);
    m_dbc = nullptr;
    m_connected = false;
}

void OdbcInfo::ReportError(void* handle, short handleType, const char* where, short result, bool showErrors)
{
    CString text;
    short diag = 0;
    if (!handle) {
        text = "The handle is null.";
    } else {
        std::string state, message;
        diag = Diagnostic(handleType, handle, state, message);
        if (Ok(diag))
            text.Format("ODBC SQL error occurred in %s.\nSql Result = %ld\nSql State = %s\nError = %s", where,
                        static_cast<long>(result), state.c_str(), message.c_str());
        else if (diag == kNoData)
            text = "SQLGetDirect has no error to report.";
        else
            text.Format("Catastrophic error occurred in SQLGetDiagRec.\nSql Result = %ld\nSql State = \nError = ",
                        static_cast<long>(diag));
    }
    // m_lastReport is set whether or not the box is shown, so a caller that passed showErrors
    // false can still read the text through LastReport.
    m_lastReport = text;
    if (showErrors) {
        MessageBox(nullptr, text, "MswLib::OdbcInfo", MB_OK);
        m_lastResult = diag;
    }
}

void OdbcInfo::UseLogin(const CString& user, const CString& password, const CString& dataSource)
{
    // A difference in the data source, the user or the password ends the open connection, so the
    // next Connect uses the new login. The new values are stored in either case.
    if (m_connected && (dataSource != m_dataSource || user != m_user || password != m_password))
        Disconnect();
    m_dataSource = dataSource;
    m_user = user;
    m_password = password;
}

bool OdbcInfo::GetDataSourceList(CStringList& list, int direction, bool showErrors)
{
    if (!m_env)
        return false;
    std::vector<std::string> names;
    std::string name;
    // The first call uses the caller's direction, which chooses the set (all, user or system) and
    // starts at its beginning. Later calls step through that set with kFetchNext.
    m_lastResult = DataSources(m_env, direction, name);
    if (m_lastResult == kError) {
        ReportError(m_env, kHandleEnv, "SQLDataSources", m_lastResult, showErrors);
        return false;
    }
    // kNoData on the first call means there are no data sources. The loop is skipped and true is
    // returned with nothing appended.
    if (Ok(m_lastResult)) {
        while (Ok(m_lastResult)) {
            names.push_back(name);
            m_lastResult = DataSources(m_env, kFetchNext, name);
        }
        if (m_lastResult == kError) {
            ReportError(m_env, kHandleEnv, "SQLDataSources: SQL_FETCH_NEXT", m_lastResult, showErrors);
            // Names read before the error are still appended, although false is returned.
            SortInto(names, list);
            return false;
        }
    }
    SortInto(names, list);
    return true;
}

bool OdbcInfo::GetTableList(const CString& user, const CString& password, const CString& dataSource, CStringList& list,
                            bool showErrors)
{
    if (dataSource.IsEmpty())
        return false;
    // Connect and AllocStatement run with their boxes suppressed. Their failure text is kept only
    // in m_lastReport.
    UseLogin(user, password, dataSource);
    if (!Connect(false) || !AllocStatement(false))
        return false;
    std::vector<std::string> names;
    bool ok = true;
    m_lastResult = Tables(m_stmt);
    if (!Ok(m_lastResult)) {
        ReportError(m_stmt, kHandleStmt, "SQLTables", m_lastResult, showErrors);
        ok = false;
    } else {
        m_lastResult = Fetch(m_stmt);
        if (m_lastResult != kSuccess) {
            ReportError(m_stmt, kHandleStmt, "SQLFetch: Tables", m_lastResult, showErrors);
            ok = false;
        } else {
            while (m_lastResult != kNoData && m_lastResult != kError) {
                std::string table;
                // Column 3 of the SQLTables result set is the table name. The 512-byte buffer
                // holds up to 511 characters plus the terminator.
                m_lastResult = GetText(m_stmt, 3, 512, table);
                if (m_lastResult == kError)
                    break;
                names.push_back(table);
                m_lastResult = Fetch(m_stmt);
            }
            if (m_lastResult == kError) {
                ReportError(m_stmt, kHandleStmt, "Table: SQLGetData/SQLFetchData: TableName", m_lastResult, showErrors);
                ok = false;
            }
        }
    }
    // The statement is freed before the renaming lookup, which allocates its own statement on the
    // same connection.
    FreeStatement();
    // The names in the case they were created with, as SQL Server gives them.
    if (ok && m_dbc) {
        // A fetched name that is found as a key is replaced by the mapped spelling. Names without
        // an entry are kept as fetched, and so are all names when the map is empty.
        const auto created = CreatedTableNames(m_dbc);
        for (std::string& n : names) {
            const auto it = created.find(n);
            if (it != created.end())
                n = it->second;
        }
    }
    SortInto(names, list);
    return ok;
}

bool OdbcInfo::GetColumnList(const CString& user, const CString& password, const CString& dataSource,
                             const CString& table, CStringArray& columns, bool showErrors)
{
    columns.RemoveAll();
    if (dataSource.IsEmpty() || table.IsEmpty())
        return false;
    UseLogin(user, password, dataSource);
    m_table = table;
    if (!Connect(false) || !AllocStatement(false))
        return false;
    const std::string full = table.GetString();
    // The string is split at its last dot: "dbo.sales.orders" gives schema "dbo.sales" and table
    // "orders". Without a dot, no schema is passed.
    const size_t dot = full.rfind('.');
    if (dot == std::string::npos) {
        m_lastResult = Columns(m_stmt, nullptr, full);
    } else {
        const std::string schema = full.substr(0, dot);
        m_lastResult = Columns(m_stmt, &schema, full.substr(dot + 1));
    }
    std::vector<std::string> names;
    bool ok = true;
    if (!Ok(m_lastResult)) {
        ReportError(m_stmt, kHandleStmt, "SQLColumns: ", m_lastResult, showErrors);
        ok = false;
    } else {
        m_lastResult = Fetch(m_stmt);
        // No rows means the table was not found or has no columns. The query fails quietly,
        // without a report.
        if (m_lastResult == kNoData) {
            ok = false;
        } else if (m_lastResult != kSuccess) {
            ReportError(m_stmt, kHandleStmt, "SQLFetch: Columns", m_lastResult, showErrors);
            ok = false;
        } else {
            while (m_lastResult != kNoData && m_lastResult != kError) {
                std::string column;
                // Column 4 of the SQLColumns result set is the column name, read into 256 bytes.
                m_lastResult = GetText(m_stmt, 4, 256, column);
                if (m_lastResult == kError)
                    break;
                names.push_back(column);
                m_lastResult = Fetch(m_stmt);
            }
            if (m_lastResult == kError) {
                ReportError(m_stmt, kHandleStmt, "Column: SQLGetData/SQLFetchData: TableName", m_lastResult,
                            showErrors);
                ok = false;
            }
        }
    }
    FreeStatement();
    // On failure the array stays empty. Names fetched before an error are dropped, unlike in
    // GetDataSourceList.
    if (!ok)
        return false;
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    for (const auto& n : names)
        columns.Add(n.c_str());
    return true;
}

} // namespace MswLib
