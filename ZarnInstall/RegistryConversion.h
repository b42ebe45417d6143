// The registry steps of the install sequences beyond the settings: the 1.x
// configurations of an upgraded installation, and the Kestrin service's COM
// registration pointed at a remote database server.
#pragma once

#include "Afx.h"
#include "Msi.h"

// The installer's temporary folder ("TempFolder", a backslash added), or
// "C:\" when the property is empty.
CString InstallerTempFolder(MSIHANDLE hInstall);

// Converts the 1.x configurations under HKLM\SOFTWARE\Vantrell\Stelmar into
// AppConfig and the device catalog; structures left unconverted are logged
// to <temp>ZarnInstall.log and reported once. Always true.
bool ConvertRegistryAfterUpgrade(MSIHANDLE hInstall);

// Asks for the computer holding the database and the Kestrin service and
// points the local registration of the service at it. An empty name or a
// cancelled dialog changes nothing (a warning says so).
void SetupRemoteDatabaseServer();
