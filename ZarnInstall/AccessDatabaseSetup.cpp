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

    // A 1.x data source that cannot be read fails the set-up: the upgrade is
    // never skipped for want of an answer.
    const LegacyDetection found = ProbeLegacyDatabase();
    const bool legacy = found == LegacyDetection::Legacy;
    if (legacyFound)
        *legacyFound = legacy;
    if (found == LegacyDetection::NoConnection)
        return false;

    const CString legacyFile = DatabaseFileOf(kOdbcIniKey);
    const CString currentFile = DatabaseFileOf(CString(kOdbcIniKey) + "20_2000");
    const CString backup = legacyFile.IsEmpty() ? CString() : LegacyBackupName(legacyFile);
    // The file the conversion writes; it takes the 1.x file's place only once
    // every table is converted, so that an upgrade cut short anywhere leaves
    // the 1.x file as it was.
    const CString work = legacyFile.IsEmpty() ? CString() : legacyFile + ".converting";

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
    } else if (!legacyFile.IsEmpty() && LegacySourceHoldsCurrentDatabase()) {
        // The 1.x data source names a file in the current layout: an earlier
        // upgrade converted it and its install was rolled back, which took
        // "Stelmar20_2000" away and brought "Stelmar" back. The file stays
        // the database; the configurations it goes with are converted again.
        useExisting = true;
        keepAsIs = true;
        target = legacyFile;
        if (legacyFound)
            *legacyFound = true;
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
    if (!failed && useExisting) {
        if (!Exists(target)) {
            ShowInstallerBox("Selected existing database file does not exist.  " + target, kInstallationCaption, MB_OK);
            failed = true;
        } else if (convert && !CopyOver(templateFile, work)) {
            failed = true;
        }
    }

    if (!failed) {
        const DWORD a = GetFileAttributes(target);
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
            SetFileAttributes(target, a & ~FILE_ATTRIBUTE_READONLY);
    }

    CString error;
    // While converting, "Stelmar20_2000" names the file being written.
    if (!failed && !PointDataSource(OdbcInstaller::kAddSystemDsn, kAccessDataSource, convert ? work : target, error)) {
        ShowInstallationFailed("Unable to add DSN Name to the database.\n" + error);
        failed = true;
    }

    if (!failed && convert) {
        if (!PointDataSource(OdbcInstaller::kConfigSystemDsn, kLegacyDataSource, backup, error)) {
            ShowInstallationFailed("Unable to add Stelmar DSN Name to the database.\n" + error);
            failed = true;
        } else if (ConvertLegacyDatabase(hInstall, false, true) && ConvertLegacyDatabase(hInstall, false, false)) {
            // The converted file takes the 1.x file's place in one step.
            if (!CopyFile(work, target, FALSE)) {
                ShowInstallationFailed("The converted Zarn database " + work + " could not take the place of " + target
                                       + ".\nThe Zarn 1.x database " + target + " is left as it was.");
                failed = true;
            } else if (!PointDataSource(OdbcInstaller::kConfigSystemDsn, kAccessDataSource, target, error)) {
                ShowInstallationFailed("Unable to add DSN Name to the database.\n" + error);
                failed = true;
            } else {
                RemoveSystemDataSource(kLegacyDataSource);
            }
            DeleteFile(work);
        } else {
            ShowInstallationFailed("The Zarn 1.x database could not be converted.\n" + target
                                   + " is left as it was, and its copy " + backup + " is kept.");
            DeleteFile(work);
            failed = true;
        }
        if (failed) {
            // Both data sources as the upgrade found them, so that it can be
            // run again.
            PointDataSource(OdbcInstaller::kConfigSystemDsn, kLegacyDataSource, legacyFile, error);
            PointDataSource(OdbcInstaller::kConfigSystemDsn, kAccessDataSource, target, error);
        }
    }

    // The version 3.3 tables, unless the administrator refused or a step failed.
    if (!failed)
        CreateMULTOSTablesFor33(kAccessDataSource, "", "", false, 1);
    return !failed;
}
