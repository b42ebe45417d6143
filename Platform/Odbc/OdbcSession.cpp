#include "OdbcSession.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "OdbcEnvironment.h"
#include "OdbcIni.h"
#include "OdbcTranslate.h"

namespace OdbcSession {

namespace {

bool Ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The diagnostic records of a handle: as ADO shows them, one message a line;
// with states, "STATE: message" lines (at most four), and where the call
// failed when the driver says nothing.
std::string DiagnosticText(SQLSMALLINT type, SQLHANDLE handle, bool withStates, const char* where)
{
    std::string text;
    // Without states every record is read until SQLGetDiagRec stops; with states at most four are
    // read.
    for (SQLSMALLINT i = 1; !withStates || i <= 4; ++i) {
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = "";
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length);
        if (!Ok(rc))
            break;
        if (!text.empty())
            text += '\n';
        if (withStates) {
            text += reinterpret_cast<const char*>(state);
            text += ": ";
        }
        text += reinterpret_cast<const char*>(message);
    }
    // The call's name is used only when no record gave text, e.g. "SQLDriverConnect failed".
    if (text.empty() && withStates && where)
        text = std::string(where) + " failed";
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
    // For example p;w}d becomes {p;w}}d}: each '}' is doubled, so the closing brace is the only
    // single one.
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
    // The handle is nulled, so the destructor after an explicit Close frees nothing a second time.
    if (m_stmt) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        m_stmt = nullptr;
    }
}

bool Result::Fetch(std::string& error)
{
    // A closed result reads as ended, and error is left as it was.
    if (!m_stmt)
        return false;
    const SQLRETURN rc = SQLFetch(m_stmt);
    if (rc == SQL_NO_DATA)
        return false;
    if (!Ok(rc)) {
        error = DiagnosticText(SQL_HANDLE_STMT, m_stmt, false, nullptr);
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
        // Once the whole value has been read, SQLGetData reports SQL_NO_DATA; text holds what was
        // appended so far.
        if (rc == SQL_NO_DATA)
            return true;
        if (!Ok(rc)) {
            error = DiagnosticText(SQL_HANDLE_STMT, m_stmt, false, nullptr);
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return true;
        }
        // SQL_C_CHAR writes a terminator, so each call yields at most 4095 bytes. A 10000-byte
        // value gives 4095, then 4095, then an indicator of 1810, which fits and is appended
        // whole.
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
    // The connection handle is disconnected and freed before the environment it was allocated
    // from.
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
    // For example UID={a;b}}};PWD=x gives UID → "{a;b}}}", braces kept, and PWD → "x": the ';'
    // inside the braces does not end the entry. Keys are not trimmed.
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t eq = text.find('=', i);
        // Trailing text with no '=' is dropped.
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
            // Steps past the closing brace, so the ';' search starts after the braced value.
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
    // When DSN= appears more than once, the last one wins.
    for (const auto& [k, v] : entries)
        if (OdbcIni::EqualNoCase(k, "DSN"))
            dsn = &v;
    if (!dsn)
        return std::string();
    const OdbcIni::File ini = OdbcIni::Read(OdbcEnvironment::SystemIniPath());
    const OdbcIni::Section* section = ini.Find(*dsn);
    const std::string* driver = section ? section->Find("Driver") : nullptr;
    // A data source that is not in the prefix's odbc.ini, or that has no Driver entry, gives "",
    // and the caller keeps the first error.
    if (!driver)
        return std::string();
    std::string text = "DRIVER=" + Braced(*driver);
    auto given = [&](const std::string& key) {
        for (const auto& [k, v] : entries)
            if (OdbcIni::EqualNoCase(k, key))
                return true;
        return false;
    };
    // Adds the ini's entries except Driver, which is already in front, and except any key the
    // caller gave. For "DSN=Sales;UID=bob", with Server and UID in [Sales], the result is
    // DRIVER=SQL Server;Server=...;UID=bob.
    for (const auto& [k, v] : section->entries)
        if (!OdbcIni::EqualNoCase(k, "Driver") && !given(k))
            text += ";" + k + "=" + Braced(v);
    for (const auto& [k, v] : entries)
        if (!OdbcIni::EqualNoCase(k, "DSN"))
            text += ";" + k + "=" + v;
    return OdbcEnvironment::LoginAsTyped(text);
}

} // namespace

bool Connection::Open(const std::string& connectionString, const Options& options, std::string& error)
{
    // Any open connection is closed first, so a failed Open leaves the object closed.
    Close();
    m_withStates = options.withStates;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        error = "Cannot allocate an ODBC environment";
        return false;
    }
    // The ODBC 3 version must be set before a connection handle can be allocated from this
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        error = DiagnosticText(SQL_HANDLE_ENV, env, m_withStates, "SQLAllocHandle");
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return false;
    }
    if (options.loginTimeout > 0)
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(options.loginTimeout), 0);
    // Drivers do not enforce it; the callers write nothing on such a
    // connection either.
    if (options.readOnly)
        SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    // The string is taken by value so the lambda can wipe its own copy; SQLDriverConnect also
    // wants a writable buffer.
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
    auto forDriver = [&options](const std::string& text) {
        return options.readOnly ? OdbcEnvironment::ForStreamingReads(text) : OdbcEnvironment::WithDriver(text);
    };
    SQLRETURN rc = connect(forDriver(connectionString));
    if (!Ok(rc)) {
        error = DiagnosticText(SQL_HANDLE_DBC, dbc, m_withStates, "SQLDriverConnect");
        // Only a data source that was not found gets the second try; the expanded string names the
        // driver directly, past the driver manager's cached lookup of the name.
        if (error.find("IM002") != std::string::npos || error.find("Data source name not found") != std::string::npos) {
            std::string expanded = WithDataSourceEntries(connectionString);
            if (!expanded.empty()) {
                rc = connect(forDriver(expanded));
                // The expansion can carry the ini's password, so it is wiped too.
                for (auto& c : expanded)
                    c = 0;
                if (!Ok(rc))
                    error = DiagnosticText(SQL_HANDLE_DBC, dbc, m_withStates, "SQLDriverConnect");
            }
        }
    }
    // On failure both handles are freed here, and m_env and m_dbc stay null.
    if (!Ok(rc)) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        return false;
    }
    error.clear();
    m_env = env;
    m_dbc = dbc;
    // m_dbc must be stored first, because DriverName reads it.
    switch (OdbcTranslate::EngineOfDriver(DriverName())) {
    case OdbcTranslate::Engine::PostgreSql:
        m_engine = Engine::PostgreSql;
        break;
    case OdbcTranslate::Engine::Sqlite:
        m_engine = Engine::Sqlite;
        break;
    default:
        m_engine = Engine::Other;
    }
    char quote[8] = {};
    SQLSMALLINT length = 0;
    m_quote = "\"";
    // A blank reply means the driver does not quote identifiers; the double-quote default is then
    // kept.
    if (Ok(SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)) && quote[0] != ' ')
        m_quote = quote;
    return true;
}

std::string Connection::Diagnostics(short type, void* handle, const char* where) const
{
    return DiagnosticText(type, handle, m_withStates, where);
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
    // The count stays -1 when the driver cannot give it.
    if (rowsAffected)
        *rowsAffected = -1;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) {
        error = Diagnostics(SQL_HANDLE_DBC, m_dbc, "SQLAllocHandle");
        return false;
    }
    if (queryTimeout > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(queryTimeout), 0);
    // Copied because SQLExecDirect takes a non-const buffer.
    std::string text = statement;
    const SQLRETURN rc =
        SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    // SQL_NO_DATA, e.g. an UPDATE or DELETE that matched no row, counts as success.
    if (!Ok(rc) && rc != SQL_NO_DATA) {
        error = Diagnostics(SQL_HANDLE_STMT, stmt, "SQLExecDirect");
        if (error.empty())
            error = "The statement failed";
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return false;
    }
    SQLLEN count = -1;
    if (rowsAffected && Ok(SQLRowCount(stmt, &count)))
        *rowsAffected = static_cast<long>(count);
    SQLSMALLINT columns = 0;
    // The handle passes to the Result only when there is a result with columns; otherwise it is
    // freed below, so a caller without result holds no cursor.
    if (result && rc != SQL_NO_DATA && Ok(SQLNumResultCols(stmt, &columns)) && columns > 0) {
        std::unique_ptr<Result> r(new Result);
        r->m_stmt = stmt;
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
            SQLCHAR name[256] = "";
            SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c), name, sizeof name, &length, &type, &size, &digits,
                           &nullable);
            // A name longer than 255 bytes comes back cut.
            r->m_columns.emplace_back(reinterpret_cast<const char*>(name));
        }
        *result = std::move(r);
        return true;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return true;
}

std::string Connection::Quote(const std::string& name) const
{
    if (m_engine == Engine::PostgreSql)
        return name;
    std::string q = m_quote;
    for (char c : name) {
        // Quote characters inside the name are doubled: with '"', a"b becomes "a""b".
        if (q.size() > 0 && std::string(1, c) == m_quote)
            q += c;
        q += c;
    }
    return q + m_quote;
}

std::unique_ptr<Statement> Connection::NewStatement(std::string& error)
{
    if (!m_dbc) {
        error = "The database is not open";
        return nullptr;
    }
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &h))) {
        error = Diagnostics(SQL_HANDLE_DBC, m_dbc, "SQLAllocHandle");
        return nullptr;
    }
    // The statement gets only its handle and the connection's diagnostic style.
    std::unique_ptr<Statement> s(new Statement(m_withStates));
    s->m_stmt = h;
    return s;
}

bool Connection::SetAutoCommit(bool on, std::string& error)
{
    if (!m_dbc) {
        error = "The database is not open";
        return false;
    }
    const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    if (!Ok(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), 0))) {
        error = Diagnostics(SQL_HANDLE_DBC, m_dbc, "SQLSetConnectAttr");
        return false;
    }
    return true;
}

bool Connection::EndTransaction(bool commit, std::string& error)
{
    if (!m_dbc) {
        error = "The database is not open";
        return false;
    }
    if (!Ok(SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK))) {
        error = Diagnostics(SQL_HANDLE_DBC, m_dbc, "SQLEndTran");
        return false;
    }
    return true;
}

std::vector<Column> Connection::TableColumns(const std::string& table)
{
    std::vector<Column> columns;
    if (!m_dbc)
        return columns;
    std::string lower = table;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The name is tried as given, then lower-cased, since PostgreSQL's catalogue holds unquoted
    // names folded: "Orders" finds nothing where "orders" does.
    for (const std::string& name : {table, lower}) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &h)))
            return columns;
        if (Ok(SQLColumns(h, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.c_str())),
                          SQL_NTS, nullptr, 0))) {
            while (Ok(SQLFetch(h))) {
                SQLCHAR column[256] = {};
                SQLLEN length = 0;
                SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
                SQLLEN nullLength = 0;
                // Columns 4 and 11 of SQLColumns' result are COLUMN_NAME and NULLABLE.
                SQLGetData(h, 4, SQL_C_CHAR, column, sizeof column, &length);
                SQLGetData(h, 11, SQL_C_SSHORT, &nullable, 0, &nullLength);
                Column c;
                c.name = reinterpret_cast<char*>(column);
                // SQL_NO_NULLS maps to 0, SQL_NULLABLE to 1, anything else (unknown or unread) to
                // 2.
                c.nullable = nullable == SQL_NO_NULLS ? 0 : nullable == SQL_NULLABLE ? 1 : 2;
                columns.push_back(c);
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        // Stops after the first name that yields columns or after the lower-cased one; an already
        // lower-case table is queried once.
        if (!columns.empty() || name == lower)
            break;
    }
    return columns;
}

std::string Statement::Diagnostics(const char* where) const
{
    return DiagnosticText(SQL_HANDLE_STMT, m_stmt, m_withStates, where);
}

Statement::~Statement()
{
    if (m_stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
}

bool Statement::Prepare(const std::string& sql, std::string& error)
{
    if (!Ok(SQLPrepare(m_stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                       static_cast<SQLINTEGER>(sql.size())))) {
        error = Diagnostics("SQLPrepare");
        return false;
    }
    return true;
}

bool Statement::Execute(const std::vector<Kind>& kinds, const std::vector<Value>& params, long* rowsAffected,
                        std::string& error)
{
    return Run(kinds, {&params}, false, rowsAffected, error);
}

bool Statement::ExecuteRows(const std::vector<Kind>& rowKinds, const std::vector<const std::vector<Value>*>& rows,
                            std::string& error)
{
    return Run(rowKinds, rows, false, nullptr, error);
}

bool Statement::ExecuteOpen(const std::vector<Kind>& kinds, const std::vector<Value>& params, std::string& error)
{
    return Run(kinds, {&params}, true, nullptr, error);
}

bool Statement::Run(const std::vector<Kind>& rowKinds, const std::vector<const std::vector<Value>*>& rows,
                    bool keepCursor, long* rowsAffected, std::string& error)
{
    static_assert(sizeof(SQLLEN) == sizeof(int64_t), "indicators are 64-bit");
    // Parameters are numbered across all rows. With two kinds and three rows, parameter 5 is i =
    // 4: rows[2], column 0, the third row's first value.
    const size_t width = rowKinds.size();
    const size_t count = width * rows.size();
    // Bindings are kept while the kinds and the slot count match. Anything else unbinds every
    // parameter and replaces the slots, so every slot binds on this run.
    if (rowKinds != m_boundKinds || m_slots.size() != count) {
        SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
        m_boundKinds = rowKinds;
        m_slots.assign(count, Slot());
    }
    for (size_t i = 0; i < count; ++i) {
        const Value& v = (*rows[i / width])[i % width];
        const Kind kind = rowKinds[i % width];
        Slot& slot = m_slots[i];
        SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR;
        SQLPOINTER data = nullptr;
        SQLULEN size = 0;
        SQLLEN bufferLength = 0;
        // An already-bound slot binds again only when its buffer grows or a binary's length or
        // nullness changes.
        bool bind = !slot.bound;
        switch (kind) {
        case Kind::Text:
        case Kind::Binary:
            if (kind == Kind::Binary) {
                cType = SQL_C_BINARY;
                sqlType = SQL_VARBINARY;
            }
            if (v.bytes.size() > slot.buffer.size() || slot.buffer.empty()) {
                // Growth at least doubles, with a minimum of 64. A 100-byte text in an empty slot
                // gets 100 bytes; a later 150-byte one gets 200. The buffer may move, so it binds
                // again.
                slot.buffer.resize(std::max<size_t>({v.bytes.size(), 2 * slot.buffer.size(), 64}));
                bind = true;
            }
            // The buffer is not cleared: the indicator alone tells the driver how many bytes are
            // the value.
            if (!v.bytes.empty())
                std::memcpy(slot.buffer.data(), v.bytes.data(), v.bytes.size());
            data = slot.buffer.data();
            size = slot.buffer.size();
            bufferLength = static_cast<SQLLEN>(slot.buffer.size());
            slot.indicator = static_cast<SQLLEN>(v.bytes.size());
            // sqliteodbc takes a binary value's length when it is bound, not
            // when the statement runs: a binary of another length (or NULL)
            // binds again, or the engine gets the earlier row's length.
            if (kind == Kind::Binary && (v.isNull ? SQL_NULL_DATA : slot.indicator) != slot.boundIndicator)
                bind = true;
            break;
        case Kind::Int32:
            cType = SQL_C_SLONG;
            sqlType = SQL_INTEGER;
            // Numbers are narrowed by the cast to the kind's width.
            slot.int32 = static_cast<SQLINTEGER>(v.number);
            data = &slot.int32;
            slot.indicator = 0;
            break;
        case Kind::Int16:
        case Kind::Byte:
            // No TINYINT on PostgreSQL: a byte is sent as a small integer.
            cType = SQL_C_SSHORT;
            sqlType = SQL_SMALLINT;
            // A Byte keeps only its low 8 bits as 0–255 before widening, so 300 goes as 44.
            slot.int16 = kind == Kind::Byte ? static_cast<SQLSMALLINT>(static_cast<uint8_t>(v.number))
                                            : static_cast<SQLSMALLINT>(v.number);
            data = &slot.int16;
            slot.indicator = 0;
            break;
        case Kind::Double:
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            slot.real = v.real;
            data = &slot.real;
            slot.indicator = 0;
            break;
        }
        // NULL changes only the indicator, after the switch, so the slot keeps its buffer and its
        // binding.
        if (v.isNull)
            slot.indicator = SQL_NULL_DATA;
        if (!bind)
            continue;
        const SQLRETURN rc = SQLBindParameter(m_stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType, sqlType,
                                              size, 0, data, bufferLength, reinterpret_cast<SQLLEN*>(&slot.indicator));
        if (!Ok(rc)) {
            error = Diagnostics("SQLBindParameter");
            // Clearing m_boundKinds forces a full bind on the next run.
            m_boundKinds.clear();
            return false;
        }
        slot.bound = true;
        slot.boundIndicator = slot.indicator;
    }
    const SQLRETURN rc = SQLExecute(m_stmt);
    if (!Ok(rc) && rc != SQL_NO_DATA) {
        error = Diagnostics("SQLExecute");
        // The cursor is closed on failure, so the next execution does not find one open.
        SQLFreeStmt(m_stmt, SQL_CLOSE);
        return false;
    }
    if (rowsAffected) {
        SQLLEN n = 0;
        SQLRowCount(m_stmt, &n);
        *rowsAffected = static_cast<long>(n);
    }
    if (!keepCursor) {
        // Only a result needs closing; closing a write would make some
        // drivers compile the statement again on its next run.
        SQLSMALLINT columns = 0;
        if (!Ok(SQLNumResultCols(m_stmt, &columns)) || columns > 0)
            SQLFreeStmt(m_stmt, SQL_CLOSE);
    }
    return true;
}

bool Statement::ExecDirect(const std::string& sql, std::string& error)
{
    const SQLRETURN rc = SQLExecDirect(m_stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                                       static_cast<SQLINTEGER>(sql.size()));
    if (!Ok(rc) && rc != SQL_NO_DATA) {
        error = Diagnostics("SQLExecDirect");
        return false;
    }
    return true;
}

bool Statement::Fetch(std::string& error)
{
    // Cleared first, so the end of the rows is told apart from an error by an empty error.
    error.clear();
    const SQLRETURN rc = SQLFetch(m_stmt);
    if (rc == SQL_NO_DATA)
        return false;
    if (!Ok(rc)) {
        error = Diagnostics("SQLFetch");
        return false;
    }
    return true;
}

bool Statement::Get(int column, Kind kind, Value& value, std::string& error)
{
    // Cleared in place: a row read again and again keeps its buffers.
    value.isNull = true;
    value.number = 0;
    value.real = 0;
    value.bytes.clear();
    SQLLEN indicator = 0;
    SQLRETURN rc = SQL_SUCCESS;
    switch (kind) {
    case Kind::Int32:
    case Kind::Int16:
    case Kind::Byte: {
        SQLBIGINT n = 0;
        // All integer kinds are read as 64-bit, whatever the column's width or the kind asked for.
        rc = SQLGetData(m_stmt, static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, &n, sizeof n, &indicator);
        value.number = n;
        break;
    }
    case Kind::Double: {
        SQLDOUBLE d = 0;
        rc = SQLGetData(m_stmt, static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, &d, sizeof d, &indicator);
        value.real = d;
        break;
    }
    case Kind::Text:
    case Kind::Binary: {
        // In chunks until the driver says the rest fitted. The first chunk
        // is small: sqliteodbc fills a text buffer to its end with zeros.
        const SQLSMALLINT cType = kind == Kind::Text ? SQL_C_CHAR : SQL_C_BINARY;
        const SQLLEN terminator = kind == Kind::Text ? 1 : 0;
        char chunk[8192];
        SQLLEN size = 512;
        for (;; size = sizeof chunk) {
            rc = SQLGetData(m_stmt, static_cast<SQLUSMALLINT>(column), cType, chunk, size, &indicator);
            // SQL_NO_DATA ends the value as a success; when it comes on the first call (the column
            // was read already), the bytes stay empty.
            if (rc == SQL_NO_DATA) {
                rc = SQL_SUCCESS;
                break;
            }
            // A NULL leaves the loop with bytes empty; isNull is set from the indicator below.
            if (!Ok(rc) || indicator == SQL_NULL_DATA)
                break;
            // Text chunks hold one byte less for the terminator. A 700-byte text gives 511 bytes
            // from the 512-byte call, then an indicator of 189, which fits in 8191 and is appended
            // whole.
            const SQLLEN room = size - terminator;
            if (indicator == SQL_NO_TOTAL || indicator > room) {
                value.bytes.append(chunk, static_cast<size_t>(room));
                continue;
            }
            value.bytes.append(chunk, static_cast<size_t>(indicator));
            break;
        }
        break;
    }
    }
    if (!Ok(rc)) {
        error = Diagnostics("SQLGetData");
        return false;
    }
    // The indicator is the last call's, so only a NULL reported on the value's one read marks it
    // null.
    value.isNull = indicator == SQL_NULL_DATA;
    return true;
}

} // namespace OdbcSession
