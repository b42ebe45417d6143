// Runners that start an installed executable with a service switch.
#pragma once

#include "Afx.h"
#include "Msi.h"

// Each reads the folder property (callers pass "INSTALLDIR"), builds the
// quoted command line property value + subFolder + exeName (no separator is
// added: the value must end in a backslash), runs it with its switch hidden
// and waits. Returns 0 when the process was started, else the error code; a
// property that cannot be read returns its code and runs nothing.
DWORD RunInstalledUninstallSwitch(MSIHANDLE hInstall, LPCSTR folderProperty, LPCSTR subFolder, LPCSTR exeName,
                                  CString& commandLine);
DWORD RunInstalledInstallSwitch(MSIHANDLE hInstall, LPCSTR folderProperty, LPCSTR subFolder, LPCSTR exeName,
                                CString& commandLine);
DWORD RunInstalledUnregServerSwitch(MSIHANDLE hInstall, LPCSTR folderProperty, LPCSTR subFolder, LPCSTR exeName,
                                    CString& commandLine);
DWORD RunInstalledServiceSwitch(MSIHANDLE hInstall, LPCSTR folderProperty, LPCSTR subFolder, LPCSTR exeName,
                                CString& commandLine);
