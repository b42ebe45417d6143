#include "AccessDatabaseSetup.h"

#include <vector>

#include "FileApi.h"
#include "InstallerProperty.h"
#include "InstallerUi.h"
#include "LegacyDatabase.h"
#include "MswRegistry.h"
#include "OdbcEnvironment.h"
#include "OdbcInstaller.h"
#include "SchemaCreators.h"
#include "SqlDatabaseInstall.h"
#include "WindowsPath.h"

using namespace DatabaseInstall;

namespace {

const char kSelectionCaption[] = "Database Selection";
const char kInstallationCaption[] = "Zarn Installation";
const char kFailedToCopy[] = " failed to copy.";
const char kOdbcIniKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\Stelmar";

bool Exists(const CString& path)
{
    return IsFile(path);
}

// The DBQ of a data source's key, or "" when absent or its file is missing.
CString DatabaseFileOf(const CString& keyPath)
{
    OdbcEnvironment::Prepare();
    const CString file = MswRegistry::GetStringValue(keyPath + "\\DBQ");
    return !file.IsEmpty() && Exists(file) ? file : CString();
}

std::vector<CString> Attributes(const char* dataSource, const CString& file)
{
    return {CString("DSN=") + dataSource,  "DATABASE=" + file, "DBQ=" + file, "DEFAULTDIR=" + file,
            "DESCRIPTION=Driver for Zarn", "Threads=32"};
}

bool PointDataSource(int request, const char* dataSource, const CString& file, CString& error)
{
    return ConfigureSystemDataSource(request, OdbcEnvironment::kAccessDriver, Attributes(dataSource, file), error);
}

bool CopyOver(const CString& from, const CString& to)
{
    if (CopyFile(from, to, FALSE))
        return true;
    ShowInstallerBox(from + kFailedToCopy, kSelectionCaption, MB_OK);
    return false;
}

} // namespace

CString LegacyBackupName(const CString& legacyFile)
{
    const int slash = std::max(legacyFile.ReverseFind('\\'), legacyFile.ReverseFind('/'));
    const CString folder = legacyFile.Left(slash + 1);
    CString name = legacyFile.Mid(slash + 1);
    if (name.Replace(".mdb", "12.mdb") == 0)
        name += "12.mdb";
    return folder + name;
}

bool InstallAccessDatabase(MSIHANDLE hInstall, bool* legacyFound)
{
    CString installDir;
    GetInstallerProperty(hInstall, "INSTALLDIR", installDir);
    installDir = WithBackslash(installDir);
    const CString templateFile = installDir + "bin\\DefaultStelmar.mdb";
    const CString newFile = installDir + "bin\\Stelmar.mdb";

    const bool legacy = IsLegacyDatabase();
    if (legacyFound)
        *legacyFound = legacy;

    const CString legacyFile = DatabaseFileOf(kOdbcIniKey);
    const CString currentFile = DatabaseFileOf(CString(kOdbcIniKey) + "20_2000");
    const CString backup = legacyFile.IsEmpty() ? CString() : LegacyBackupName(legacyFile);

    bool failed = false;
    bool backedUp = false;
    bool useExisting = false;
    bool keepAsIs = false; // the administrator chose to keep the file as it is
    CString target;
    if (!legacyFile.IsEmpty() && legacy) {
        const int answer =
            ShowInstallerBox("Do you want to copy the contents of your Zarn 1.x database to the latest Zarn database? "
                             "\nSelect 'Yes' to upgrade.\nSelect 'No' to install a new default database and "
                             "overwrite your current database.",
                             kSelectionCaption, MB_ICONQUESTION | MB_YESNOCANCEL);
        if (!CopyFile(legacyFile, backup, FALSE)) {
            ShowInstallerBox(legacyFile + kFailedToCopy, kSelectionCaption, MB_OK);
            failed = true;
        } else {
            backedUp = true;
            if (answer == IDCANCEL) {
                ShowInstallerBox("Zarn installation has been cancelled. Please uninstall Zarn before installing again.",
                                 kInstallationCaption, MB_ICONINFORMATION);
                failed = true;
            } else if (answer == IDYES) {
                useExisting = true;
                target = legacyFile;
            }
        }
    } else if (!currentFile.IsEmpty()) {
        useExisting = true;
        target = currentFile;
    }

    if (!failed && !useExisting) {
        target = newFile;
        if (Exists(target)
            && ShowInstallerBox("Are you sure you want to overwrite your database? Select 'Yes' to overwrite.\nSelect "
                                "'No' to upgrade your current database.",
                                kSelectionCaption, MB_ICONWARNING | MB_YESNO)
                == IDNO) {
            useExisting = true;
            keepAsIs = true;
        } else if (!CopyOver(templateFile, target)) {
            failed = true;
        }
    }

    // Only a backed-up 1.x file is ever replaced by the template for the
    // conversion; the data comes back from the back-up.
    const bool convert = !failed && useExisting && legacy && backedUp && !keepAsIs;
    bool templateOverTarget = false;
    if (!failed && useExisting) {
        if (!Exists(target)) {
            ShowInstallerBox("Selected existing database file does not exist.  " + target, kInstallationCaption, MB_OK);
            failed = true;
        } else if (convert) {
            if (CopyOver(templateFile, target))
                templateOverTarget = true;
            else
                failed = true;
        }
    }

    if (!failed) {
        const DWORD a = GetFileAttributes(target);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
            SetFileAttributes(target, a & ~FILE_ATTRIBUTE_READONLY);
    }

    CString error;
    if (!failed && !PointDataSource(OdbcInstaller::kAddSystemDsn, kAccessDataSource, target, error)) {
        ShowInstallationFailed("Unable to add DSN Name to the database.\n" + error);
        failed = true;
    }

    if (!failed && convert) {
        if (!PointDataSource(OdbcInstaller::kConfigSystemDsn, kLegacyDataSource, backup, error)) {
            ShowInstallationFailed("Unable to add Stelmar DSN Name to the database.\n" + error);
            failed = true;
        } else if (ConvertLegacyDatabase(hInstall, false, true) && ConvertLegacyDatabase(hInstall, false, false)) {
            RemoveSystemDataSource(kLegacyDataSource);
        } else {
            // The 1.x data goes back where it was, and the 1.x data source
            // with it, so that the upgrade can be run again.
            CopyFile(backup, target, FALSE);
            PointDataSource(OdbcInstaller::kConfigSystemDsn, kLegacyDataSource, legacyFile, error);
            ShowInstallationFailed("The Zarn 1.x database could not be converted.\n" + target
                                   + " has been restored from " + backup + ".");
            templateOverTarget = false;
            failed = true;
        }
    }
    if (failed && templateOverTarget)
        CopyFile(backup, target, FALSE);

    // The version 3.3 tables, unless the administrator refused or a step failed.
    if (!failed)
        CreateMULTOSTablesFor33(kAccessDataSource, "", "", false, 1);
    return !failed;
}
