// The actions around the 1.x product database: its detection and
// conversion as the installer runs them, and the SQL Server staging into
// "StelmarTemp".
#pragma once

#include <functional>

#include "Afx.h"
#include "DatabaseConverter.h"
#include "Msi.h"

// Dispatches every pending message of the thread, so that the progress
// dialog stays painted during a long step.
void PumpMessages();

bool IsLegacyDatabase();
// IsLegacyDatabase's question with the connection failure told apart: a data
// source "Stelmar" that exists but does not connect is shown in a box and
// answers NoConnection, so that the caller fails instead of skipping the
// upgrade.
LegacyDetection ProbeLegacyDatabase();
// Whether the data source "Stelmar" reaches a product database in the
// current layout (what an upgrade of its file made of it).
bool LegacySourceHoldsCurrentDatabase();
// Converts the base or the MULTOS tables when the system data source
// "Stelmar" exists; true when there is nothing to convert.
bool ConvertLegacyDatabase(MSIHANDLE hInstall, bool sqlServer, bool baseTables);
bool ConvertLegacyBaseTables(bool sqlServer);
bool ConvertLegacyMultosTables(bool sqlServer);
// Copies the 1.x tables into "StelmarTemp", drops "Stelmar" and points the
// data source "Stelmar" at the copy.
bool CopyLegacyTablesToTemp(MSIHANDLE hInstall, const CString& server, const CString& user, const CString& password,
                            const CString& folder);

// What an earlier SQL Server upgrade that did not finish left. The data
// source "Stelmar" stays until an upgrade is done, and a rolled-back install
// brings it back as it was, pointing at the old database.
enum class InterruptedUpgrade {
    None, // nothing of the kind: the data source "Stelmar" points where it did
    Staged, // the old database is gone, its whole copy is in "StelmarTemp"
    StagedAndBegun, // the same, and a product database "Stelmar" was begun from it
    Unresolved, // the copy cannot be read: stopped, said where the data is
};
// Looks for the data the earlier run left (a 1.x "Stelmar", a copy in
// "StelmarTemp") and leaves the data source "Stelmar" pointing at the 1.x
// data: at "Stelmar" when it is still there (a partial copy beside it is
// removed), else at the copy.
InterruptedUpgrade FindInterruptedUpgrade(const CString& server, const CString& user, const CString& password);

namespace LegacyDatabaseHooks {
// Where the SQL Server conversion takes its login from: the login the
// database actions keep (set by the library's start-up).
void SetKeptSqlLogin(std::function<void(CString& user, CString& password)> source);
} // namespace LegacyDatabaseHooks
