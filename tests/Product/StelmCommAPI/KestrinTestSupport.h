// Test support: a SQLite product database reachable as an ODBC data source of
// the test's prefix.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "TestPrefix.h"
#include "ZarnPrefix.h"

namespace ztest {

// Writes the prefix's ODBC ini files with one SQLite data source and points
// unixODBC at them; returns the database file.
inline std::string MakeSqliteDataSource(const std::string& dataSource)
{
    const std::string folder = ZarnPrefix::OdbcFolder();
    const std::string database = folder + "/" + dataSource + ".db";
    WriteFile(folder + "/odbcinst.ini",
              "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\nDontDLClose=1\n");
    WriteFile(folder + "/odbc.ini", "[" + dataSource + "]\nDriver=SQLite3\nDatabase=" + database + "\n");
    return database;
}

// Runs SQL on a SQLite file; returns the error text, empty on success.
inline std::string RunSql(const std::string& database, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        error = "cannot open";
    } else {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            error = message ? message : "error";
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return error;
}

// Adds a system data source of the prefix through the ODBC installer, as the
// setup does (KestrinTestOdbc.cpp: the ODBC headers stay apart).
bool AddSystemDataSource(const std::string& driver, const std::vector<std::string>& attributes);

// The GENERALKEY table of the product database.
inline const char* GeneralKeyTable()
{
    return "CREATE TABLE GENERALKEY ("
           " KEYNUM INTEGER NOT NULL PRIMARY KEY,"
           " KEYIDENT VARCHAR(64) NOT NULL,"
           " KEYGEN VARCHAR(128) NOT NULL,"
           " KEYVER VARCHAR(24) NOT NULL,"
           " KEYINJ VARCHAR(4),"
           " KEYCHK VARCHAR(64),"
           " KEYBLOB BLOB,"
           " KEYHOLD VARCHAR(64),"
           " ENTDATE CHAR(8),"
           " EXPDATE CHAR(8),"
           " COMMENT VARCHAR(64),"
           " KEYXFORM VARCHAR(4),"
           " ZARNVERSION SMALLINT NOT NULL,"
           " RECORDVERSION INTEGER NOT NULL,"
           " KEKCV VARCHAR(64),"
           " KEYPATH VARCHAR(255));";
}

} // namespace ztest
