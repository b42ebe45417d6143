// Installing the product database on SQL Server: the InstallDatabase action
// and the MULTOS actions, with the pieces the Access and DB2 set-ups share
// (the setup's support folder, system data sources, the replaceable clock).
//
// Undo: InstallDatabase owns its own failure while it runs: a data source it
// added for a database that was not made goes again before it returns. What
// an install killed meanwhile leaves in the prefix is the setup host's
// journal's to put back (tools/zarnsetup/InstallJournal.h).
#pragma once

#include <functional>
#include <vector>

#include "Afx.h"
#include "Msi.h"

namespace DatabaseInstall {

constexpr const char* kSqlDataSource = "Stelmar20_SQL";
constexpr const char* kAccessDataSource = "Stelmar20_2000";
constexpr const char* kLegacyDataSource = "Stelmar";
constexpr const char* kTempDatabase = "StelmarTemp";
constexpr const char* kSupportFolderName = "$$$ZarnInsTemp$$$";

// The property "TempFolder" with a backslash, then "$$$ZarnInsTemp$$$\".
CString ScriptFolder(MSIHANDLE hInstall);

// Adds (OdbcInstaller::kAddSystemDsn) or changes (kConfigSystemDsn) a system
// data source; the attributes are "KEY=value" entries. On failure error holds the
// ODBC installer's first message (at most 1024 characters).
bool ConfigureSystemDataSource(int request, const char* driver, const std::vector<CString>& attributes, CString& error);
// Removes a system data source (never a user one of the same name).
bool RemoveSystemDataSource(const char* dataSource);

// Whether a folder, or a file that is no folder, is there.
bool IsFolder(const CString& path);
bool IsFile(const CString& path);

// "Installation failed with error:\n" + text, in the installer's error box.
void ShowInstallationFailed(const CString& text);

// The waits and the free-space query.
struct Hooks {
    std::function<void(DWORD milliseconds)> sleep;
    // False when the query fails.
    std::function<bool(const CString& folder, ULONGLONG& freeBytes)> freeSpace;
};
Hooks DefaultHooks();
const Hooks& CurrentHooks();
void Sleep(DWORD milliseconds);

} // namespace DatabaseInstall

// The actions' bodies, as the exports run them.
bool InstallDatabaseAction(MSIHANDLE hInstall, bool* converted, bool allowUpgrade);
bool InstallMultosSqlAction(MSIHANDLE hInstall);
bool InstallMultosAction(MSIHANDLE hInstall);
bool InstallMultosAccessAction(MSIHANDLE hInstall);
bool InstallMultosForZarnBaseAction(MSIHANDLE hInstall);
