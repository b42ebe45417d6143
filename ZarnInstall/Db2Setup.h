// The product database on DB2 (PostgreSQL stands in for it): the product's
// DB2 login, the database made by the setup's DB2 command script, its system
// data source, and the base, MULTOS and version 3.3 tables.
//
// Undo: the set-up owns its own failure while it runs: a database this run
// made is dropped again before it returns (DropDb2Database). When the install
// is killed before that, the database is dropped by the undo note db2cmd
// wrote when it made it (MsiUndo.h); the prefix's state (the data source, the
// local account) is the setup host's journal's (tools/zarnsetup/InstallJournal.h).
#pragma once

#include "Afx.h"
#include "DatabaseDialogs.h"

// The local account of the DB2 login, in the group "DB2ADMNS".
bool AddDb2User(const CString& userName, const CString& password, bool show);
// The system data source of the DB2 database (unless keep), and the
// "PATCH2" entry of the driver's ini file.
bool AddDb2Dsn(const CString& dataSource, bool show, bool keep);
// Creates the folder when missing; refuses a folder name with a blank.
bool CheckFolder(const CString& folder, const CString& label);
// Runs "DB2CMD <temp>\createdb2_install.cmd <drive> "<folder>" "<log>"" in
// the temporary folder and reads its result files; created (when given)
// tells that the script made the database, even when a later command failed.
bool RunDb2CreateScript(const CString& tempFolder, const CString& location, const CString& logLocation, bool show,
                        bool* created = nullptr);
// "DB2CMD /c /w /i db2 drop database ZARN" in the temporary folder; DB2's
// message goes to the set-up's log when it fails.
bool DropDb2Database(const CString& tempFolder);

// The whole DB2 set-up; user name and password are replaced by the
// UserName setting and the product's database password.
bool InstallDB2Database(CString userName, CString password, const CString& installFolder, const CString& tempFolder,
                        const CString& dataSource);

// The ini file beside a DB2 driver: upper case, "BIN\" removed, "DLL" made
// "INI". Empty when the driver's name gives no ini file of its own.
CString Db2IniFileOf(const CString& driverPath);
