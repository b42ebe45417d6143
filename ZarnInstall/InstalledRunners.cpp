/*
 * Starts an installed executable with one of four switches. Each public runner passes its Switch
 * to RunInstalled. RunInstalled reads the folder property, wraps folder + subFolder + exeName in
 * double quotes and hands that program to the matching MswProcess runner through RunSwitch. A
 * property that cannot be read returns the installer's error code before any process starts.
 * commandLine is handed on unchanged to the process runner.
 */
#include "InstalledRunners.h"

#include "InstallerProperty.h"
#include "MswProcess.h"

namespace {

// Chooses which MswProcess runner RunSwitch calls; the four public functions differ only in this
// value.
enum class Switch { Uninstall, Install, UnregServer, Service };

DWORD RunSwitch(Switch which, const CString& program, CString& commandLine)
{
    switch (which) {
    case Switch::Uninstall:
        return MswProcess::RunUninstallSwitch(program, commandLine);
    case Switch::Install:
        return MswProcess::RunInstallSwitch(program, commandLine);
    case Switch::UnregServer:
        return MswProcess::RunUnregServerSwitch(program, commandLine);
    case Switch::Service:
        return MswProcess::RunServiceSwitch(program, commandLine);
    }
    // Reached only with a value outside the four enumerators, such as a cast integer, and then no
    // process is started.
    return ERROR_INVALID_PARAMETER;
}

DWORD RunInstalled(Switch which, MSIHANDLE hInstall, LPCSTR folderProperty, LPCSTR subFolder, LPCSTR exeName,
                   CString& commandLine)
{
    CString folder;
    // Uses the default buffer size, so a folder too long for it fails with the installer's code
    // instead of being cut short.
    const UINT read = GetInstallerProperty(hInstall, folderProperty, folder);
    if (read != ERROR_SUCCESS)
        return read;
    // Example: INSTALLDIR "C:\Program Files\Zarn\", subFolder "bin\" and exeName "X.exe" give
    // "C:\Program Files\Zarn\bin\X.exe" in quotes, which keeps a path with spaces as one program
    // name.
    CString program = "\"" + folder + subFolder + exeName + "\"";
    return RunSwitch(which, program, commandLine);
}

} // namespace

DWORD RunInstalledUninstallSwitch(MSIHANDLE hInstall, LPCSTR folderProperty, LPCSTR subFolder, LPCSTR exeName,
                                  CString& commandLine)
{
    return RunInstalled(Switch::Uninstall, hInstall, folderProperty, subFolder, exeName, commandLine);
}

DWORD RunInstalledInstallSwitch(MSIHANDLE hInstall, LPCSTR folderProperty, LPCSTR subFolder, LPCSTR exeName,
                                CString& commandLine)
{
    return RunInstalled(Switch::Install, hInstall, folderProperty, subFolder, exeName, commandLine);
}

DWORD RunInstalledUnregServerSwitch(MSIHANDLE hInstall, LPCSTR folderProperty, LPCSTR subFolder, LPCSTR exeName,
                                    CString& commandLine)
{
    return RunInstalled(Switch::UnregServer, hInstall, folderProperty, subFolder, exeName, commandLine);
}

DWORD RunInstalledServiceSwitch(MSIHANDLE hInstall, LPCSTR folderProperty, LPCSTR subFolder, LPCSTR exeName,
                                CString& commandLine)
{
    return RunInstalled(Switch::Service, hInstall, folderProperty, subFolder, exeName, commandLine);
}
