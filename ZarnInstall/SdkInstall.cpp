/*
 * Carries out the SDK requirements check, install and uninstall exported at the end of the file.
 * The check runs the OS, administrator, product-version and Visual C++ 6.0 tests in order and
 * stops at the first that fails. The install prepares the VeskSimulator database: it keeps and
 * extends it, upgrades it, or replaces it from a template after a .bak copy. It then copies the
 * app-wizard files into the Visual Studio common folder, grants registry rights, fills in missing
 * settings and sets ZarnMode to 3, keeping the old mode in PrevZarnMode. The uninstall deletes the
 * wizard copies and restores the saved mode, or 1 when none was saved.
 */
#include "SdkInstall.h"

#include <cstring>

#include "AppVersion.h"
#include "DatabaseStatements.h"
#include "ExportGuard.h"
#include "FileApi.h"
#include "InstallerPaths.h"
#include "WindowsPath.h"
#include "InstallerProperty.h"
#include "LegacyDatabase.h"
#include "MswRegistry.h"
#include "MswString.h"
#include "OsVersion.h"
#include "Resource.h"
#include "SettingsCatalogue.h"
#include "ZarnInstallExports.h"

namespace {

const char kInstallationCaption[] = "Zarn Installation";
const char kSdkCaption[] = "Zarn SDK Installation";
const char kDatabaseCaption[] = "Database Selection";

// The Visual C++ 6.0 registry root; the requirement check and the wizard target folder are both
// read beneath it.
const char kVisualStudio[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\VisualStudio\\6.0\\";
const char kSimulatorDsn[] = "DSN=VeskSimulator";
// The ODBC value that holds the simulator database file; when it is absent or empty, a default
// path under the install folder is used.
const char kSimulatorDbq[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\VeskSimulator\\DBQ";
// The same key in two forms: the MACHINE form for the rights helper, and the full hive name for
// creating the key.
const char kSimulatorSettingsTree[] = "MACHINE\\SOFTWARE\\Vantrell\\VeskSimulator\\Settings";
const char kSimulatorSettingsKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\VeskSimulator\\Settings";
const char kFailedToUpdate[] = "\n Failed to update VeskSimulator.mdb ";

// Each pair is a source under the install folder and a target under the Visual Studio common
// folder; targets begin with a backslash because the common folder is kept without one.
const char* const kWizardFiles[][2] = {
    {"bin\\ZarnAppWizard3_1.awx", "\\MSDev98\\Template\\ZarnAppWizard3_1.awx"},
    {"bin\\ZARNAPPWIZARD3_1.hlp", "\\MSDev98\\Template\\ZARNAPPWIZARD3_1.hlp"},
};

// The first nParamId used when the parameters table is empty.
constexpr int kFirstParamId = 100;

CString InstallFolder(MSIHANDLE hInstall)
{
    CString folder;
    GetInstallerProperty(hInstall, "INSTALLDIR", folder);
    // A backslash is added so relative paths such as "bin\..." can be appended directly.
    return WithBackslash(folder);
}

CString LoadText(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

bool ValueReadable(const CString& valuePath)
{
    DWORD number = 0;
    CString text;
    // A value counts when it reads either as a DWORD or as a string, so a service-pack marker
    // stored in either type is accepted.
    return MswRegistry::GetDword(number, valuePath) || MswRegistry::GetString(text, valuePath);
}

// The Visual Studio common folder, without a trailing backslash.
bool VisualStudioCommonFolder(CString& folder)
{
    if (!MswRegistry::GetString(folder, CString(kVisualStudio) + "Setup\\VsCommonDir") || folder.IsEmpty())
        return false;
    // Trailing backslashes are removed because the wizard targets bring their own.
    folder.TrimRight('\\');
    return true;
}

CString ComErrorText(const _com_error& error)
{
    return ComErrorDescription(error) + kFailedToUpdate + ComErrorMessage(error);
}

// The module parameter rows: three groups of seven stations.
CString ModuleParameterName(int index)
{
    static const char* const kGroups[] = {"CONTACTLESS", "QUORRAVIN_CONTACT", "QUORRAVIN_DUALCONTACT"};
    CString name;
    // Valid indices are 0 to 20: index % 7 + 1 gives the station and index / 7 the group, so 9
    // gives SCM1_STATION3_QUORRAVIN_CONTACT.
    name.Format("SCM1_STATION%d_%s", index % 7 + 1, kGroups[index / 7]);
    return name;
}
// Three groups of seven stations; ModuleParameterName needs indices below this count.
constexpr int kModuleParameterCount = 21;

enum class Upgrade { Succeeded, Failed };

Upgrade UpgradeSimulatorDatabase(const CString& scdiag)
{
    try {
        CAdoConnectionSteps ado;
        ado.Create();
        ado.Open(kSimulatorDsn, "", "");
        const _ConnectionPtr& c = ado.Connection();
        // The column change and the path update run only when the table was created, and all three
        // statements must succeed for the upgrade to count.
        bool ok = ExecuteStatement(c,
                                   "CREATE TABLE [VeskContactlesConfiguration] ([nConfigId] LONG NOT NULL CONSTRAINT "
                                   "KEYSPRIMARY PRIMARY KEY, [strConfigName] TEXT(50) NOT NULL, [strCouplerIP] "
                                   "TEXT(20) NOT NULL)",
                                   false);
        if (ok) {
            const bool added =
                ExecuteStatement(c, "ALTER TABLE [VeskJobCardDetails] ADD COLUMN [nRealCardId] LONG NOT NULL", false);
            // The folder is data: its apostrophes are doubled.
            const bool updated = ExecuteStatement(
                c, "UPDATE [VeskDravikConfiguration] SET strSCDiag = '" + MswString::EscapeQuotes(scdiag) + "' ",
                false);
            ok = added && updated;
        }
        c->Close();
        return ok ? Upgrade::Succeeded : Upgrade::Failed;
    } catch (const _com_error& e) {
        ShowWarningBox(ComErrorText(e));
        return Upgrade::Failed;
    }
}

} // namespace

bool CheckSdkOperatingSystem()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    // Non-NT systems fail; NT 5 or later passes; NT 3 or earlier fails; NT 4 passes only from
    // Service Pack 4 on.
    GetVersionExA(&info);
    UINT failure = 0;
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        failure = IDS_SDK_NT_ONLY;
    else if (info.dwMajorVersion >= 5)
        return true;
    else if (info.dwMajorVersion <= 3)
        failure = IDS_SDK_NT4_REQUIRED;
    else if (std::strcmp(info.szCSDVersion, "Service Pack 4") < 0)
        failure = IDS_SDK_SP4_REQUIRED;
    else
        return true;
    ShowInstallerBox(LoadText(failure), kInstallationCaption, MB_OK);
    return false;
}

bool CheckProductInstalled()
{
    CString version, folder;
    // Passes only when the recorded version equals the latest application version name and a
    // non-empty install folder is recorded.
    if (ZarnSettings::CurrentVersion.Read(version) && version == GetApplicationVersionName(APP_VERSION_LAST)
        && ZarnSettings::InstallDir.Read(folder) && !folder.IsEmpty())
        return true;
    ShowWarningBox(LoadText(IDS_INSTALL_ZARN_FIRST) + "Zarn SDK.");
    return false;
}

bool CheckVisualCppInstalled()
{
    const CString vs(kVisualStudio);
    if (!MswRegistry::KeyExists(vs + "Setup\\Microsoft Visual C++")) {
        ShowInstallerBox(LoadText(IDS_SDK_VISUAL_CPP_REQUIRED), kSdkCaption, MB_OK);
        return false;
    }
    // Service Pack 5 or 6 of Visual Studio 6.0 is enough, and a readable value for either one
    // counts.
    if (ValueReadable(vs + "ServicePacks\\sp5") || ValueReadable(vs + "ServicePacks\\sp6"))
        return true;
    ShowInstallerBox(LoadText(IDS_SDK_SERVICE_PACK_REQUIRED), kSdkCaption, MB_OK);
    return false;
}

bool AddSimulatorModuleParameters()
{
    bool result = false;
    try {
        CAdoConnectionSteps ado;
        ado.Create();
        ado.Open(kSimulatorDsn, "", "");
        const _ConnectionPtr& c = ado.Connection();
        int next = kFirstParamId;
        {
            ADODB::_RecordsetPtr max =
                c->Execute("SELECT MAX( [nParamId] ) AS nMax FROM [VeskModuleParameters]", nullptr, ADODB::adCmdText);
            bool isNull = true;
            // An empty table gives one row whose maximum is NULL: the ids start at 100.
            if (max && !max->IsEOF()) {
                const CString text = max->GetText("nMax", &isNull);
                if (!isNull)
                    next = atoi(text) + 1;
            }
        }
        // Each of the 21 names is inserted only when no row with that name exists, so existing
        // rows are left as they are.
        for (int k = 0; k < kModuleParameterCount; ++k) {
            const CString name = ModuleParameterName(k);
            CString query;
            query.Format("SELECT * FROM [VeskModuleParameters] WHERE strParamName = '%s'", name.GetString());
            ADODB::_RecordsetPtr rows = c->Execute(query, nullptr, ADODB::adCmdText);
            if (rows && !rows->IsEOF()) {
                // A row that already exists counts as success.
                result = true;
                continue;
            }
            CString insert;
            insert.Format("INSERT INTO [VeskModuleParameters] (nParamId,nModuleId,strParamName) VALUES (%d,1,'%s')",
                          next++, name.GetString());
            // result holds the outcome of the last name handled.
            result = ExecuteStatement(c, insert, false);
        }
        c->Close();
    } catch (const _com_error& e) {
        // The COM error is shown in a class-library box, and the whole step fails.
        ShowLibraryBox(ComErrorText(e));
        result = false;
    }
    return result;
}

bool UpdateSimulatorDatabase(MSIHANDLE hInstall)
{
    const CString installFolder = InstallFolder(hInstall);
    CString database;
    if (!MswRegistry::GetString(database, kSimulatorDbq) || database.IsEmpty())
        database = installFolder + "VeskSimulator\\Database\\VeskSimulator.mdb";
    const CString scdiag = installFolder + "bin\\CouplerApps\\Scdiag.hex";
    const CString templateFile = installFolder + "bin\\DefaultVeskSimulator.mdb";
    const CString backup = database + ".bak";

    // A database that is not legacy only gets the missing parameters. A legacy one is upgraded in
    // place, or replaced from the template when the user declines to keep it and then confirms the
    // overwrite.
    if (FileExists(database)) {
        if (!CDatabaseConverter().IsLegacySimulatorDatabase())
            return AddSimulatorModuleParameters();
        bool overwrite = false;
        // No to the first question leads to the overwrite question, and only Yes there sets
        // overwrite; any other answer keeps the database.
        if (ShowInstallerBox(LoadText(IDS_SDK_USE_CURRENT_DATABASE), kDatabaseCaption, MB_ICONQUESTION | MB_YESNO)
            == IDNO)
            overwrite =
                ShowInstallerBox(LoadText(IDS_SDK_OVERWRITE_DATABASE), kDatabaseCaption, MB_ICONWARNING | MB_YESNO)
                == IDYES;
        // The back-up is attempted before any change in every branch, but its result matters only
        // when the file is to be replaced.
        const bool backedUp = CopyFile(database, backup, FALSE) != FALSE;
        if (!overwrite) {
            if (UpgradeSimulatorDatabase(scdiag) == Upgrade::Succeeded)
                return AddSimulatorModuleParameters();
            // After a failed upgrade the user is asked whether to fall back to the default
            // database; any answer but Yes ends the step with false.
            if (ShowInstallerBox(LoadText(IDS_SDK_UPGRADE_FAILED), kDatabaseCaption, MB_ICONQUESTION | MB_YESNO)
                != IDYES)
                return false;
        }
        // Without its back-up the user's database is not replaced.
        if (!backedUp) {
            CString text;
            text.Format("%s could not be backed up to %s, so it is not replaced by a new default database.",
                        database.GetString(), backup.GetString());
            ShowInstallerBox(text, kDatabaseCaption, MB_OK);
            return false;
        }
    }
    // Reached when there is no database or when a replacement was accepted; the template
    // overwrites any existing file.
    if (!CopyFile(templateFile, database, FALSE)) {
        ShowInstallerBox(templateFile + LoadText(IDS_SDK_TEMPLATE_COPY_FAILED), kDatabaseCaption, MB_OK);
        return false;
    }
    // CopyFile keeps the template's attributes, so a read-only template would leave the database
    // read-only; the bit is cleared here.
    MakeWritable(database);
    return true;
}

bool InstallWizardFiles(MSIHANDLE hInstall)
{
    CString common;
    if (!VisualStudioCommonFolder(common)) {
        ShowInstallerBox("Could not get Visual Studio Common directory path.  Visual Studio must be installed.",
                         kSdkCaption, MB_OK);
        return false;
    }
    const CString installFolder = InstallFolder(hInstall);
    bool result = true;
    for (const auto& file : kWizardFiles) {
        const CString source = installFolder + file[0];
        // Copying stops at the first failure: files copied before it keep their copies, and their
        // sources have already been deleted.
        if (!CopyFile(source, common + file[1], FALSE)) {
            ShowInstallerBox(LoadText(IDS_SDK_WIZARD_COPY_FAILED), kSdkCaption, MB_OK);
            result = false;
            break;
        }
        // Only a source that now has its copy may go.
        DeleteFile(source);
    }
    return result;
}

bool RunCheckSDKRequirements(MSIHANDLE hInstall)
{
    // The checks run in order and stop at the first one that fails, after its own message box.
    // CheckAdministrator is called through its export, which returns 1 on success.
    return CheckSdkOperatingSystem() && CheckAdministrator(hInstall) == 1 && CheckProductInstalled()
        && CheckVisualCppInstalled();
}

bool GiveSimulatorSettingsRights()
{
    // On a fresh machine the key comes only with the settings below: made
    // here, so the rights have a key to go on.
    if (MswRegistry::CreateKey(kSimulatorSettingsKey)
        && GiveAllUserRightstToRegistryTree(kSimulatorSettingsTree, false))
        return true;
    CString text;
    text.Format("Unable to give ALL users rights to the registry tree under:\n\n'%s'\n\nYou will need to do this "
                "manually using REGEDT32.EXE's Security menu.  Installation will continue.",
                kSimulatorSettingsTree);
    ShowInstallerBox(text, kSdkCaption, MB_OK);
    return false;
}

bool RunZarnSDKInstall(MSIHANDLE hInstall)
{
    // Rights are granted only when both the database step and the wizard step succeeded; the
    // defaults below are written regardless, and the step always returns true.
    if (UpdateSimulatorDatabase(hInstall) && InstallWizardFiles(hInstall))
        GiveSimulatorSettingsRights();

    DWORD number = 0;
    CString text;
    // Each default is written only when its value cannot be read, so an existing setting keeps its
    // value.
    if (!ZarnSettings::AuditTrailData.Read(number))
        ZarnSettings::AuditTrailData.Set(0);
    if (!ZarnSettings::AuditTrailFile.Read(number))
        ZarnSettings::AuditTrailFile.Set(1);
    if (!ZarnSettings::EquipmentName.Read(text))
        ZarnSettings::EquipmentName.Set("Simulator");
    if (!ZarnSettings::KeyAPort.Read(number))
        ZarnSettings::KeyAPort.Set(1501);
    if (!ZarnSettings::ZarnIPAddress.Read(text))
        ZarnSettings::ZarnIPAddress.Set("127.0.0.1");

    DWORD mode = 0;
    // The current mode is saved so that uninstall can restore it, with 1 saved when no mode is
    // recorded; then the SDK mode 3 is set.
    ZarnSettings::PrevZarnMode.Set(ZarnSettings::ZarnMode.Read(mode) ? mode : 1);
    ZarnSettings::ZarnMode.Set(3);
    return true;
}

bool RunZarnSDKUnInstall(MSIHANDLE)
{
    CString common;
    // Without the common folder no file is deleted, but the mode is restored either way.
    if (VisualStudioCommonFolder(common))
        for (const auto& file : kWizardFiles)
            DeleteFile(common + file[1]);
    DWORD mode = 0;
    // Restores the saved mode, or 1 when none was saved.
    ZarnSettings::ZarnMode.Set(ZarnSettings::PrevZarnMode.Read(mode) ? mode : 1);
    return true;
}

// The exports only forward to the functions above, which can also be called directly.
ZARN_HANDLE_ACTION(CheckSDKRequirements, { return RunCheckSDKRequirements(hInstall); })
ZARN_HANDLE_ACTION(ZarnSDKInstall, { return RunZarnSDKInstall(hInstall); })
ZARN_HANDLE_ACTION(ZarnSDKUnInstall, { return RunZarnSDKUnInstall(hInstall); })
