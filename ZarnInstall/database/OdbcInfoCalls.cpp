/*
 * Thin wrappers that turn OdbcInfo's untyped handles into ODBC handle types, make one ODBC call
 * each, and return its code as a short. OdbcEnvironment::Prepare runs before the environment is
 * allocated and again before each connect. CreatedTableNames is the only wrapper that runs a query
 * of its own, on a statement it allocates and frees itself.
 */
#include "OdbcInfoCalls.h"

#include <sql.h>
#include <sqlext.h>

#include "OdbcEnvironment.h"
#include "OdbcTranslate.h"

namespace OdbcInfoCalls {

short AllocEnvironment(void*& env)
{
    OdbcEnvironment::Prepare();
    SQLHENV h = SQL_NULL_HENV;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h);
    env = h;
    return rc;
}

short SetOdbc3(void* env)
{
    return SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

short AllocConnection(void* env, void*& dbc)
{
    SQLHDBC h = SQL_NULL_HDBC;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &h);
    dbc = h;
    return rc;
}

short SetReadWrite(void* dbc)
{
    return SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_WRITE), 0);
}

short DriverConnect(void* dbc, const std::string& connection)
{
    OdbcEnvironment::Prepare();
    SQLCHAR out[1024] = {};
    SQLSMALLINT outLength = 0;
    // The connection string first passes through OdbcEnvironment::WithDriver. The completed string
    // that the driver writes into out is not used.
    const std::string text = OdbcEnvironment::WithDriver(connection);
    return SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                            static_cast<SQLSMALLINT>(text.size()), out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
}

short AllocStatement(void* dbc, void*& stmt)
{
    SQLHSTMT h = SQL_NULL_HSTMT;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
    stmt = h;
    return rc;
}

short ResetRowDescriptor(void* stmt)
{
    return SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, nullptr, SQL_IS_POINTER);
}

short DataSources(void* env, int direction, std::string& name)
{
    SQLCHAR server[32] = {};
    SQLCHAR description[32] = {};
    SQLSMALLINT serverLength = 0, descriptionLength = 0;
    const SQLRETURN rc = SQLDataSources(env, static_cast<SQLUSMALLINT>(direction), server, sizeof server, &serverLength,
                                        description, sizeof description, &descriptionLength);
    // server starts zero-filled, so a call that writes no name, such as the kNoData after the last
    // source, yields an empty string.
    name = reinterpret_cast<char*>(server);
    return rc;
}

short Tables(void* stmt)
{
    SQLCHAR table[] = "%";
    // Catalog and schema are null and the pattern "%" matches every name, so the tables and views
    // of all schemas are listed.
    SQLCHAR types[] = "'TABLE','VIEW'";
    return SQLTables(stmt, nullptr, 0, nullptr, 0, table, SQL_NTS, types, SQL_NTS);
}

std::map<std::string, std::string> CreatedTableNames(void* dbc)
{
    std::map<std::string, std::string> names;
    SQLCHAR driver[256] = "";
    SQLSMALLINT length = 0;
    // A failed driver-name query, or any driver the translator does not map to PostgreSQL, gives
    // an empty map, and the caller's names stay as fetched.
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DRIVER_NAME, driver, sizeof driver, &length))
        || OdbcTranslate::EngineOfDriver(reinterpret_cast<const char*>(driver)) != OdbcTranslate::Engine::PostgreSql)
        return names;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        return names;
    // Reads the comment attached to each ordinary table, view and partitioned table itself;
    // objsubid 0 leaves out column comments.
    SQLCHAR query[] = "SELECT c.relname, d.description FROM pg_class c JOIN pg_description d ON d.objoid = c.oid "
                      "AND d.classoid = 'pg_class'::regclass AND d.objsubid = 0 WHERE c.relkind IN ('r', 'v', 'p')";
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, query, SQL_NTS)))
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char name[512] = "", remarks[512] = "";
            SQLLEN a = 0, b = 0;
            // Rows whose name or comment is empty or NULL are skipped, because SQL_NULL_DATA is a
            // negative length and fails the check.
            if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &a))
                && SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_CHAR, remarks, sizeof remarks, &b)) && a > 0 && b > 0)
                names[name] = OdbcTranslate::CreatedName(name, remarks);
        }
    // Freed whether or not the query ran.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return names;
}

short Columns(void* stmt, const std::string* schema, const std::string& table)
{
    // The copies supply the writable buffers that SQLColumns takes. Without a schema, null with
    // length 0 is passed, which matches any schema, and the null column pattern lists every
    // column.
    std::string s = schema ? *schema : std::string();
    std::string t = table;
    return SQLColumns(stmt, nullptr, 0, schema ? reinterpret_cast<SQLCHAR*>(s.data()) : nullptr, schema ? SQL_NTS : 0,
                      reinterpret_cast<SQLCHAR*>(t.data()), SQL_NTS, nullptr, 0);
}

short Fetch(void* stmt)
{
    return SQLFetch(stmt);
}

short GetText(void* stmt, int column, int size, std::string& text)
{
    std::string buffer(static_cast<size_t>(size), '\0');
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer.data(),
                                    static_cast<SQLLEN>(buffer.size()), &length);
    // Copied up to the first NUL. A NULL value leaves the zero-filled buffer untouched and gives
    // an empty string.
    text = buffer.c_str();
    return rc;
}

short Diagnostic(short type, void* handle, std::string& state, std::string& message)
{
    // Five state characters plus the terminating NUL.
    SQLCHAR sqlState[6] = {};
    SQLCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRec(type, handle, 1, sqlState, &native, text, sizeof text, &length);
    state = reinterpret_cast<char*>(sqlState);
    message = reinterpret_cast<char*>(text);
    return rc;
}

void Disconnect(void* dbc)
{
    SQLDisconnect(dbc);
}

void FreeHandle(short type, void* handle)
{
    if (handle)
        SQLFreeHandle(type, handle);
}

} // namespace OdbcInfoCalls
