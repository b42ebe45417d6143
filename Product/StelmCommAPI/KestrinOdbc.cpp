/*
 * Runs one prepared SQL statement through ODBC and returns every fetched row as cells. Query
 * allocates the environment, connection and statement handles in that order and connects with the
 * string OdbcEnvironment::WithDriver returns. It then binds each parameter by position, executes,
 * and reads each column with SQLGetData by its declared kind. OdbcHandles frees whatever was
 * allocated on every return path.
 */
#include "KestrinOdbc.h"

#include "OdbcEnvironment.h"

// Kept apart from the class-library headers: the ODBC headers declare Windows
// type names of their own.
#include <sql.h>
#include <sqlext.h>

namespace {

// Frees child handles before their parents and disconnects before freeing the connection handle,
// as ODBC requires.
class OdbcHandles {
public:
    ~OdbcHandles()
    {
        if (stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (connected)
            SQLDisconnect(dbc);
        if (dbc)
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;
};

bool Ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Reads a whole character or binary column; false on an error. NULL reads as empty.
bool GetLongData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::string& out)
{
    out.clear();
    char buffer[4096];
    // Character data leaves one byte for the driver's terminating zero, so a chunk holds 4095
    // characters but 4096 binary bytes. For a 10000-character value the indicator reports 10000,
    // then 5905, then 1810 remaining: two chunks of 4095 are appended, then the last 1810.
    const SQLLEN terminator = cType == SQL_C_CHAR ? 1 : 0;
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt, column, cType, buffer, sizeof buffer, &indicator);
        // No data left for the column means what has been gathered is the whole value.
        if (rc == SQL_NO_DATA)
            return true;
        if (!Ok(rc))
            return false;
        if (indicator == SQL_NULL_DATA)
            return true;
        const SQLLEN room = static_cast<SQLLEN>(sizeof buffer) - terminator;
        if (indicator != SQL_NO_TOTAL && indicator <= room) {
            out.append(buffer, static_cast<size_t>(indicator));
            return true;
        }
        // Truncated: the buffer is full and more follows.
        out.append(buffer, static_cast<size_t>(room));
    }
}

bool GetNumber(SQLHSTMT stmt, SQLUSMALLINT column, SQLBIGINT& out)
{
    SQLLEN indicator = 0;
    out = 0;
    SQLRETURN rc = SQLGetData(stmt, column, SQL_C_SBIGINT, &out, sizeof out, &indicator);
    if (!Ok(rc))
        return false;
    // A NULL number reads as 0, the same as a stored zero.
    if (indicator == SQL_NULL_DATA)
        out = 0;
    return true;
}

} // namespace

namespace KestrinOdbc {

Result Query(const std::string& connect, const std::string& sql, const std::vector<Param>& params,
             const std::vector<ColumnKind>& columns, std::vector<std::vector<Cell>>& rows)
{
    // On a failure during fetching, rows keeps the rows read so far.
    rows.clear();
    OdbcHandles h;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env)))
        return INTERNAL_ERROR;
    // The ODBC version must be set on the environment before a connection handle can be allocated
    // from it.
    SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc)))
        return INTERNAL_ERROR;
    // The prefix's data sources, whoever in this process used ODBC before.
    OdbcEnvironment::Prepare();
    std::string connection = OdbcEnvironment::WithDriver(connect);
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    if (!Ok(SQLDriverConnect(h.dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()), SQL_NTS, out, sizeof out,
                             &outLength, SQL_DRIVER_NOPROMPT)))
        return CONNECT_FAILED;
    h.connected = true;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt)))
        return INTERNAL_ERROR;
    std::string text = sql;
    if (!Ok(SQLPrepare(h.stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)))
        return QUERY_FAILED;

    // SQLBindParameter only records addresses that SQLExecute reads later, so the copied
    // parameters, numbers and lengths are sized once here and stay in place until execution.
    std::vector<Param> bound(params);
    std::vector<SQLBIGINT> numbers(bound.size());
    std::vector<SQLLEN> lengths(bound.size());
    for (size_t i = 0; i < bound.size(); ++i) {
        Param& p = bound[i];
        SQLRETURN rc;
        if (p.number) {
            numbers[i] = static_cast<SQLBIGINT>(p.value);
            // For a fixed-size type the indicator only matters when it marks NULL or data at
            // execution, so 0 binds a plain value.
            lengths[i] = 0;
            rc = SQLBindParameter(h.stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT,
                                  0, 0, &numbers[i], 0, &lengths[i]);
        } else {
            lengths[i] = static_cast<SQLLEN>(p.text.size());
            // An empty string declares a column size of 1 but length 0, so it binds as an empty
            // value rather than NULL.
            rc = SQLBindParameter(h.stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                  p.text.size() ? p.text.size() : 1, 0, p.text.data(),
                                  static_cast<SQLLEN>(p.text.size()), &lengths[i]);
        }
        if (!Ok(rc))
            return QUERY_FAILED;
    }
    if (!Ok(SQLExecute(h.stmt)))
        return QUERY_FAILED;

    for (;;) {
        SQLRETURN rc = SQLFetch(h.stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!Ok(rc))
            return QUERY_FAILED;
        std::vector<Cell> row(columns.size());
        // Columns are read in ascending order, which SQLGetData needs unless the driver allows any
        // order.
        for (size_t c = 0; c < columns.size(); ++c) {
            const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(c + 1);
            bool ok;
            if (columns[c] == NUMBER) {
                SQLBIGINT n = 0;
                ok = GetNumber(h.stmt, column, n);
                row[c].number = n;
            } else {
                ok = GetLongData(h.stmt, column, columns[c] == TEXT ? SQL_C_CHAR : SQL_C_BINARY, row[c].data);
            }
            if (!ok)
                return QUERY_FAILED;
        }
        rows.push_back(std::move(row));
    }
    return OK;
}

} // namespace KestrinOdbc
