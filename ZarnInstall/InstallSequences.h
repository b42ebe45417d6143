// The install and uninstall sequences: chains of steps, chosen by the edition
// the setup installs, run left to right until the first step that fails.
#pragma once

#include <functional>
#include <string>

#include "Afx.h"
#include "Msi.h"

enum class ZarnEdition { DatabaseServer, Server, Full };

// From the installer property "ProductName" (its first 255 characters),
// compared case-sensitively at its start.
bool IsDatabaseServerProduct(MSIHANDLE hInstall);
bool IsServerProduct(MSIHANDLE hInstall);
ZarnEdition GetEdition(MSIHANDLE hInstall);

// The steps a chain is made of, by their letters. A step whose result does
// not count returns true whatever happens.
struct SequenceSteps {
    std::function<bool(MSIHANDLE, char)> run; // the step of a letter
    std::function<bool(MSIHANDLE, bool* converted, bool allowUpgrade)> installDatabase; // d
    std::function<bool(MSIHANDLE, bool* converted)> installAccessDatabase; // a
    std::function<bool(MSIHANDLE, const CString& user, const CString& password, const CString& installFolder,
                       const CString& tempFolder, const CString& dataSource)>
        installDb2Database; // 2
    std::function<bool()> sqlServerInstalled; // the SQL Server check
    std::function<bool()> relayonRunning; // the Relayon probe
    std::function<void(DWORD milliseconds)> sleep; // the pause after an uninstall
};

// The steps of this build.
SequenceSteps DefaultSequenceSteps();

// The exports' bodies (they return what the exports return, as bool).
bool RunServicesInstall(MSIHANDLE hInstall);
bool RunServicesInstallSQLBrisvald(MSIHANDLE hInstall);
bool RunServicesInstallAccessBrisvald(MSIHANDLE hInstall);
bool RunServicesInstallDB2(MSIHANDLE hInstall);
bool RunServicesUninstall(MSIHANDLE hInstall);
bool RunServicesUninstallBrisvald(MSIHANDLE hInstall);
