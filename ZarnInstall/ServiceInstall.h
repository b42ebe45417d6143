// Installing, registering, starting and stopping the product's services.
// Each step shows one service error box when it fails and returns false; the
// install and uninstall sequences chain them and stop at the first false.
#pragma once

#include "Afx.h"
#include "Msi.h"

// Executable style: the program registers itself with " -i" and removes its
// registration with " -u"; it is not started here.
bool InstallExeService(MSIHANDLE hInstall, const char* serviceName, const char* subFolder);
bool UninstallExeService(MSIHANDLE hInstall, const char* serviceName, const char* subFolder);
// Server style: a COM local server registered as a service with " /service"
// (after " /unregserver"), then started with "net start".
bool InstallComService(MSIHANDLE hInstall, const char* serviceName);
bool UninstallComService(MSIHANDLE hInstall, const char* serviceName);

bool InstallRelayonControllerService(MSIHANDLE hInstall);
bool UninstallRelayonControllerService(MSIHANDLE hInstall);
bool InstallDorvaneService(MSIHANDLE hInstall);
bool UninstallDorvaneService(MSIHANDLE hInstall);
bool InstallZarnCollectorService(MSIHANDLE hInstall);
bool UninstallZarnCollectorService(MSIHANDLE hInstall);
bool InstallBrantockService(MSIHANDLE hInstall);
bool UninstallBrantockService(MSIHANDLE hInstall);
// The Kestrin service; a first install also writes "Dll location" and the
// default MORL password cipher text.
bool InstallMorlService(MSIHANDLE hInstall);
bool UninstallMorlService(MSIHANDLE hInstall);
