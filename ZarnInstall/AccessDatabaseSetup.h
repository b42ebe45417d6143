// The product database on Access: the database file from the setup's
// template, or the existing one, its system data source, the upgrade of a
// 1.x file, and the version 3.3 tables.
#pragma once

#include "Afx.h"
#include "Msi.h"

// legacyFound receives at once whether a 1.x database was found, whatever
// is chosen afterwards. True for success.
bool InstallAccessDatabase(MSIHANDLE hInstall, bool* legacyFound);

// The back-up name of a 1.x file: ".mdb" becomes "12.mdb" in the file's own
// name (never in its folders); a name without ".mdb" gets "12.mdb" appended.
CString LegacyBackupName(const CString& legacyFile);
