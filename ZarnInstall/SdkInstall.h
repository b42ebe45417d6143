// The SDK setup's actions: the machine checks, the card simulator's database
// brought up to the current layout, the application wizard and the
// simulator's settings and product mode.
#pragma once

#include "Afx.h"
#include "Msi.h"

bool CheckSdkOperatingSystem();
bool CheckProductInstalled();
bool CheckVisualCppInstalled();

// The simulator database behind the data source "VeskSimulator": kept,
// upgraded or replaced by the template, as the user answers.
bool UpdateSimulatorDatabase(MSIHANDLE hInstall);
// Adds the module parameter rows that are missing.
bool AddSimulatorModuleParameters();
// Copies the application wizard into Visual Studio's template folder.
bool InstallWizardFiles(MSIHANDLE hInstall);
// Read, write and delete for every user on the simulator's settings key,
// made first when missing; a failure is shown, and the setup goes on.
bool GiveSimulatorSettingsRights();

bool RunCheckSDKRequirements(MSIHANDLE hInstall);
bool RunZarnSDKInstall(MSIHANDLE hInstall);
bool RunZarnSDKUnInstall(MSIHANDLE hInstall);
