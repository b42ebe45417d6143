// A program whose first ODBC call is made before anything prepared the
// prefix, as in Quarvel, where the Kestrin client is the first to use ODBC:
// a data source of the prefix must be reached all the same, whichever way the
// first environment is made. Started with only PATH, HOME and ZARN_PREFIX.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KestrinOdbc.h"
#include "OdbcIni.h"
#include "ZarnPrefix.h"

namespace {

bool Ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The data source written straight into the prefix's odbc.ini: nothing of
// unixODBC or of the prefix's ODBC preparation runs before the call under test.
void AddDataSource()
{
    const std::string path = ZarnPrefix::OdbcFolder() + "/odbc.ini";
    OdbcIni::File file = OdbcIni::Read(path);
    OdbcIni::Section& s = file.Add("FirstCall");
    s.Set("Driver", "Microsoft Access Driver (*.mdb)");
    s.Set("Database", ZarnPrefix::Root() + "/first.db");
    OdbcIni::Write(path, file);
}

// Kestrin's query runner makes the first environment.
bool ThroughKestrin()
{
    std::vector<std::vector<KestrinOdbc::Cell>> rows;
    const KestrinOdbc::Result rc = KestrinOdbc::Query("DSN=FirstCall", "SELECT 42", {}, {KestrinOdbc::NUMBER}, rows);
    if (rc != KestrinOdbc::OK) {
        std::fprintf(stderr, "FAIL: the query returned %d\n", static_cast<int>(rc));
        return false;
    }
    return rows.size() == 1 && rows[0][0].number == 42;
}

// Plain ODBC calls, nothing else.
bool ThroughOdbc()
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return false;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char connect[] = "DSN=FirstCall";
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect), SQL_NTS, nullptr, 0,
                                          nullptr, SQL_DRIVER_NOPROMPT);
    if (!Ok(rc)) {
        SQLCHAR state[6] = {}, text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &length);
        std::fprintf(stderr, "FAIL: connect: %s %s\n", state, text);
    } else {
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return Ok(rc);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "kestrin") != 0 && std::strcmp(argv[1], "odbc") != 0)) {
        std::fprintf(stderr, "usage: first_odbc_call kestrin|odbc\n");
        return 2;
    }
    AddDataSource();
    const bool ok = std::strcmp(argv[1], "kestrin") == 0 ? ThroughKestrin() : ThroughOdbc();
    std::printf("%s: %s\n", argv[1], ok ? "reached the prefix's data source" : "FAILED");
    return ok ? 0 : 1;
}
