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
// Converts the base or the MULTOS tables when the system data source
// "Stelmar" exists; true when there is nothing to convert.
bool ConvertLegacyDatabase(MSIHANDLE hInstall, bool sqlServer, bool baseTables);
bool ConvertLegacyBaseTables(bool sqlServer);
bool ConvertLegacyMultosTables(bool sqlServer);
// Copies the 1.x tables into "StelmarTemp", drops "Stelmar" and points the
// data source "Stelmar" at the copy.
bool CopyLegacyTablesToTemp(MSIHANDLE hInstall, const CString& server, const CString& user, const CString& password,
                            const CString& folder);

namespace LegacyDatabaseHooks {
// Where the SQL Server conversion takes its login from: the login the
// database actions keep (set by the library's start-up).
void SetKeptSqlLogin(std::function<void(CString& user, CString& password)> source);
// The pause after the old database is dropped (10000 ms by default).
void SetStagingWait(DWORD milliseconds);
} // namespace LegacyDatabaseHooks
