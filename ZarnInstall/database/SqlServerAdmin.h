// SQL Server administration through SQL-DMO: the presence check, the server
// list of the dialogs, the login test, the database lookup, the product
// database and its tables, the MULTOS script, the upgrade's temporary
// database and the removal of a database. Each call initialises COM on the
// calling thread for its own length and keeps no object past its return.
#pragma once

#include "Afx.h"

// The failure of a database step, carried to the exported actions, which show
// its text.
class DatabaseException {
public:
    explicit DatabaseException(const CString& message) : m_message(message) {}
    const CString& Message() const { return m_message; }

private:
    CString m_message;
};

// The product database's name.
extern const char* const kProductDatabaseName; // "Stelmar"

// The description of the thread's COM error information, or "".
CString GetComErrorDescription();

bool IsSqlServerInstalled();
// False when COM was initialised on the thread already, or the server list
// cannot be had (a box says so when the application object could be made).
bool ListSqlServerInstances(CStringArray& instances);
bool TestSqlServerLogin(const CString& instance, const CString& user, const CString& password, CString& error);
// Throws DatabaseException when the connection fails.
bool SqlDatabaseExists(const CString& instance, const CString& user, const CString& password, const CString& database);

// The CREATE DATABASE statement of the product database with its data and
// log files in the folder. Apostrophes in the folder are doubled.
CString BuildCreateDatabaseStatement(const CString& folder, int dataSizeMB, int logSizeMB);

// Creates "Stelmar" with its files and runs SqlTablesGeneral.sql of the
// script folder in it. Throws DatabaseException; a database created before a
// failure is removed again.
void CreateProductDatabase(const CString& scriptFolder, const CString& instance, const CString& user,
                           const CString& password, const CString& fileFolder, int dataSizeMB, int logSizeMB);
// Runs SqlTablesGeneral.sql (every statement of it can run again) in the
// existing "Stelmar". Throws DatabaseException.
void CompleteProductDatabase(const CString& scriptFolder, const CString& instance, const CString& user,
                             const CString& password);
// Removes "Stelmar" (made by this run); the failure is logged.
bool DropProductDatabase(const CString& instance, const CString& user, const CString& password);
// Runs the MULTOS table script (Sql7TablesMultos.sql on SQL Server 7.0 alone,
// else SqlTablesMultos.sql) in "Stelmar". Throws DatabaseException.
void RunMultosTableScript(const CString& scriptFolder, const CString& instance, const CString& user,
                          const CString& password);
// "StelmarTemp" with 5 MB files in the folder ("C:\" when empty).
bool CreateTempDatabase(const CString& instance, const CString& user, const CString& password, const CString& folder);
// The outcome of the removal. A connection failure is shown and thrown.
bool DropSqlDatabase(const CString& instance, const CString& user, const CString& password, const CString& database);
