// The table creators of the product database.
#pragma once

#include "Afx.h"

// The base tables on DB2 (EVENTLOG, GENERALKEY, USERSECURITY and its groups).
// False when the connection fails or any table cannot be created.
bool CreateZarnTables(const CString& dataSource, const CString& user, const CString& password, bool show);

// The thirteen MULTOS tables on DB2, their indexes and reference rows. False
// when the connection fails or any table cannot be created.
bool CreateMULTOSTables(const CString& dataSource, const CString& user, const CString& password, bool show);

// Brings a database up to version 3.3. dialect 0 SQL Server, 1 Access, 2 DB2.
// The result is the AND of the key statements of the blocks that ran. The
// SQL Server recovery model is set to simple only when createdThisRun says the
// database was created by this installation.
bool CreateMULTOSTablesFor33(const CString& dataSource, const CString& user, const CString& password, bool show,
                             int dialect, bool createdThisRun = false);
