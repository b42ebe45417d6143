/*
 * Stops, unregisters, registers and starts the product's services, and turns each failure into one
 * error box and a false result. StopService and RunSwitch are the two building blocks. The
 * executable and COM sequences chain them with short-circuit tests, so the first failing step ends
 * the sequence and later steps never run. The per-service functions only choose the name, sub
 * folder and style. Relayon adds a firewall exception first, and MORL first maintains the "Dll
 * location" and password values under the Zarn key.
 */
#include "ServiceInstall.h"

#include "InstallerProperty.h"
#include "InstallerUi.h"
#include "InstalledRunners.h"
#include "MswProcess.h"
#include "MswRegistry.h"
#include "MswString.h"
#include "ZarnInstallExports.h"
#include "ZarnProperty.h"

namespace {

const char kBin[] = "Bin\\";
const char kZarnKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\";

// The cipher text that a first install stores as the database password: the
// default password enciphered under the database key, so that the getter
// deciphers it. A site can set another one before it installs.
VantrellZarn::CZarnStringProperty g_defaultPasswordCipher(2, "DefaultPasswordCipher", false,
                                                          "B408B6318CACDBA68A0C0018F581A14836F815BE662A2BE0");

// Fills the two %s placeholders with the subject and then the system's text for the code, and
// shows the box. It always returns false, so a caller can write `ok || ServiceError(...)` as the
// step's own result.
bool ServiceError(const char* format, const CString& subject, DWORD code)
{
    CString text;
    text.Format(format, subject.GetString(), MswString::FormatSystemError(code).GetString());
    ShowServiceErrorBox(text);
    return false;
}

// A failed stop ends the whole sequence: nothing is unregistered or registered after it.
bool StopService(const char* serviceName)
{
    const DWORD code = MswProcess::NetStop(serviceName);
    return code == ERROR_SUCCESS
        || ServiceError("Error shutting down the service: '%s'\n\nLast Error: %s.", serviceName, code);
}

// The arguments are the installer handle, the name of the folder property, the sub folder and the
// service name. The runner fills the out string with the command line it ran and returns a Win32
// code.
typedef DWORD (*Runner)(MSIHANDLE, LPCSTR, LPCSTR, LPCSTR, CString&);

// The command line the runner built is the subject of the error box, so the user sees exactly what
// failed.
bool RunSwitch(Runner run, const char* failure, MSIHANDLE hInstall, const char* subFolder, const char* serviceName)
{
    CString commandLine;
    const DWORD code = run(hInstall, "INSTALLDIR", subFolder, serviceName, commandLine);
    return code == ERROR_SUCCESS || ServiceError(failure, commandLine, code);
}

const char kUninstallFailed[] = "Error uninstalling the service:\nCommand Line: '%s'\nLast Error: %s.";
const char kInstallFailed[] = "Error installing the service:\nCommand Line: '%s'\nLast Error: %s.";

} // namespace

// The earlier registration is removed before the new one is made. The executable is not started by
// this sequence.
bool InstallExeService(MSIHANDLE hInstall, const char* serviceName, const char* subFolder)
{
    return StopService(serviceName)
        && RunSwitch(RunInstalledUninstallSwitch, kUninstallFailed, hInstall, subFolder, serviceName)
        && RunSwitch(RunInstalledInstallSwitch, kInstallFailed, hInstall, subFolder, serviceName);
}

bool UninstallExeService(MSIHANDLE hInstall, const char* serviceName, const char* subFolder)
{
    return StopService(serviceName)
        && RunSwitch(RunInstalledUninstallSwitch, kUninstallFailed, hInstall, subFolder, serviceName);
}

bool InstallComService(MSIHANDLE hInstall, const char* serviceName)
{
    if (!StopService(serviceName)
        || !RunSwitch(RunInstalledUnregServerSwitch, kUninstallFailed, hInstall, kBin, serviceName)
        || !RunSwitch(RunInstalledServiceSwitch, kInstallFailed, hInstall, kBin, serviceName))
        return false;
    // A start failure is reported after registration has succeeded, so the service stays
    // registered but is not running.
    const DWORD code = MswProcess::NetStart(serviceName);
    return code == ERROR_SUCCESS
        || ServiceError("Error starting up the service: '%s'\n\nLast Error: %s.", serviceName, code);
}

bool UninstallComService(MSIHANDLE hInstall, const char* serviceName)
{
    return StopService(serviceName)
        && RunSwitch(RunInstalledUnregServerSwitch, kUninstallFailed, hInstall, kBin, serviceName);
}

bool InstallRelayonControllerService(MSIHANDLE hInstall)
{
    CString folder;
    GetInstallerProperty(hInstall, "INSTALLDIR", folder);
    // The firewall exception is wanted but not required: its result is not looked at.
    // Each value is one argument of its own, whatever the folder holds.
    MswProcess::Run("netsh firewall add allowedprogram " + MswProcess::QuoteArgument(folder + "bin\\Relayon.exe")
                        + " \"Zarn Relayon\" ENABLE",
                    true, nullptr, nullptr, FALSE, CREATE_NO_WINDOW);
    return InstallExeService(hInstall, "RelayonController", kBin);
}

bool UninstallRelayonControllerService(MSIHANDLE hInstall)
{
    // If StopCommunicator returns false, nothing else runs and the service stays registered.
    return StopCommunicator() && UninstallExeService(hInstall, "RelayonController", kBin);
}

bool InstallDorvaneService(MSIHANDLE hInstall)
{
    return InstallExeService(hInstall, "Dorvane", kBin);
}

bool UninstallDorvaneService(MSIHANDLE hInstall)
{
    return UninstallExeService(hInstall, "Dorvane", kBin);
}

bool InstallZarnCollectorService(MSIHANDLE hInstall)
{
    return InstallExeService(hInstall, "ZarnCollector", kBin);
}

bool UninstallZarnCollectorService(MSIHANDLE hInstall)
{
    return UninstallExeService(hInstall, "ZarnCollector", kBin);
}

bool InstallBrantockService(MSIHANDLE hInstall)
{
    return InstallComService(hInstall, "Brantock");
}

bool UninstallBrantockService(MSIHANDLE hInstall)
{
    return UninstallComService(hInstall, "Brantock");
}

bool InstallMorlService(MSIHANDLE hInstall)
{
    const CString zarn(kZarnKey);
    CString folder;
    GetInstallerProperty(hInstall, "INSTALLDIR", folder);
    const CString application = folder + "bin\\Application";
    // The value is a ';'-separated folder list. Take old "D:\Old\bin\Application;E:\Mine" and new
    // INSTALLDIR "C:\Zarn\": the first entry ends with "\bin\Application" and differs from
    // "C:\Zarn\bin\Application". It becomes "C:\Zarn\bin\Application;E:\Mine", because Mid(end)
    // keeps the ';'. A first entry without that ending is left untouched.
    const CString locations = MswRegistry::GetStringValue(zarn + "Dll location");
    if (!locations.IsEmpty()) {
        // The list begins with the application folder; installed elsewhere
        // before, it follows the new folder and the user's folders stay.
        const int end = locations.Find(';');
        const CString first = end < 0 ? locations : locations.Left(end);
        const CString tail = "\\bin\\Application";
        if (first.GetLength() >= tail.GetLength() && first.Right(tail.GetLength()).CompareNoCase(tail) == 0
            && first.CompareNoCase(application) != 0)
            MswRegistry::SetString(zarn + "Dll location", application + (end < 0 ? CString() : locations.Mid(end)),
                                   true);
    } else {
        // A missing or empty list counts as a first install. The password cipher is written only
        // when no password value exists, so a password already set stays.
        MswRegistry::SetString(zarn + "Dll location", application, true);
        CString existing;
        if (!MswRegistry::GetString(existing, zarn + "MORL\\Password"))
            MswRegistry::SetString(zarn + "MORL\\Password", g_defaultPasswordCipher.Get(), true);
    }
    return InstallComService(hInstall, "ZarnMorlService");
}

bool UninstallMorlService(MSIHANDLE hInstall)
{
    return UninstallComService(hInstall, "ZarnMorlService");
}
