// Release notes and hot-fix back-ups.
#pragma once

#include "Msi.h"

// Deletes "ZarnReleaseNotes.htm" from INSTALLDIR (read-only or not); always true.
bool RemoveReleaseNotes(MSIHANDLE hInstall);
