/*
 * Creates, completes or upgrades the product's SQL Server database and its MULTOS tables as
 * installer actions. InstallDatabaseAction asks for a folder and login until both work, stores
 * them in theApp and the Instance setting, and adds the system data source. It then takes one
 * path: resume an interrupted 1.x upgrade, upgrade a detected 1.x database, complete a database
 * that lacks script tables, reuse a complete one, or make a new one. InstallMultosSql reuses the
 * login in theApp without asking again. Each action turns a DatabaseException into one
 * "Installation failed" box, and its script files are deleted when it ends.
 */
#include "SqlDatabaseInstall.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "DatabaseConverter.h"
#include "DatabaseDialogs.h"
#include "DatabaseLog.h"
#include "DatabasePassword.h"
#include "ExportGuard.h"
#include "AfxFile.h"
#include "FileApi.h"
#include "InstallerProperty.h"
#include "InstallerUi.h"
#include "LegacyDatabase.h"
#include "MswFile.h"
#include "MswNet.h"
#include "MswRegistry.h"
#include "OdbcEnvironment.h"
#include "OdbcInstaller.h"
#include "OdbcInfo.h"
#include "OdbcInfoCalls.h"
#include "ProductSchema.h"
#include "SchemaCreators.h"
#include "SettingsCatalogue.h"
#include "SqlServerAdmin.h"
#include "WindowsPath.h"
#include "ZarnInstallApp.h"
#include "ZarnInstallExports.h"
#include "ZarnInstallTestSeam.h"

namespace DatabaseInstall {

// WithBackslash adds the separator only when it is missing, so the result is the support folder
// with exactly one trailing backslash.
CString ScriptFolder(MSIHANDLE hInstall)
{
    CString temp;
    GetInstallerProperty(hInstall, "TempFolder", temp);
    return WithBackslash(temp) + kSupportFolderName + "\\";
}

bool ConfigureSystemDataSource(int request, const char* driver, const std::vector<CString>& attributes, CString& error)
{
    // Zero-terminated entries in a buffer of 1024 bytes with the list's end;
    // a list that does not fit is refused.
    std::string block;
    for (const CString& a : attributes) {
        // An embedded zero would split one attribute into two entries in the block, so such an
        // attribute is refused.
        if (a.Find('\0') >= 0) {
            error = "A data source attribute holds a zero byte.";
            return false;
        }
        block.append(a.GetString(), static_cast<size_t>(a.GetLength()));
        block.push_back('\0');
    }
    // The +1 is the extra zero that ends the list. For example, "DSN=A" and "SERVER=B" take 6 and
    // 9 bytes with their zeros, so the block needs 16 bytes, well under 1024.
    if (block.size() + 1 > 1024) {
        error = "The data source's attributes are too long.";
        return false;
    }
    std::string message;
    if (OdbcInstaller::ConfigDataSource(request, driver, block, message))
        return true;
    error = message.c_str();
    return false;
}

bool RemoveSystemDataSource(const char* dataSource)
{
    return OdbcInstaller::RemoveSystemDataSource(dataSource);
}

// A path that does not exist gives INVALID_FILE_ATTRIBUTES, so it counts as neither a folder nor a
// file.
bool IsFolder(const CString& path)
{
    const DWORD a = GetFileAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const CString& path)
{
    const DWORD a = GetFileAttributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void ShowInstallationFailed(const CString& text)
{
    ShowInstallerBox(CString("Installation failed with error:\n") + text, ZarnInstallUi::kInstallCaption, MB_ICONERROR);
}

Hooks DefaultHooks()
{
    Hooks h;
    h.sleep = [](DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // The fourth argument of GetDiskFreeSpaceEx is the disk's total free bytes, not the caller's
    // quota.
    h.freeSpace = [](const CString& folder, ULONGLONG& freeBytes) {
        return GetDiskFreeSpaceEx(folder, nullptr, nullptr, &freeBytes) != FALSE;
    };
    return h;
}

const Hooks& CurrentHooks()
{
    return ZarnInstallTestSeam::HooksInUse();
}

void Sleep(DWORD milliseconds)
{
    ZarnInstallTestSeam::HooksInUse().sleep(milliseconds);
}

} // namespace DatabaseInstall

// The hooks are built on first use. Callers get a reference, so a test can replace sleep or
// freeSpace, and every later call sees the change.
DatabaseInstall::Hooks& ZarnInstallTestSeam::HooksInUse()
{
    static DatabaseInstall::Hooks hooks = DatabaseInstall::DefaultHooks();
    return hooks;
}

using namespace DatabaseInstall;

namespace {

const char kSqlServerDriver[] = "SQL Server";
const char kSqlServerRequired[] = "SQL Server needs to be installed before Zarn can be installed";
// After the old database is gone, its data is in the staged copy alone.
const char kKeptInTemp[] = "The Zarn 1.x database could not be converted to the current version.\nIts data is kept in "
                           "the temporary database \"StelmarTemp\"; run the installation again to convert it.";

// Deletes the named script files when the action ends, whatever the outcome.
class CScriptFiles {
public:
    // The folder comes from ScriptFolder and already ends with a backslash, so names are joined
    // directly. In the destructor, deletion failures (including files never written) are ignored.
    CScriptFiles(const CString& folder, std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            m_paths.push_back(folder + n);
    }
    ~CScriptFiles()
    {
        for (const CString& p : m_paths)
            DeleteFile(p);
    }
    CScriptFiles(const CScriptFiles&) = delete;
    CScriptFiles& operator=(const CScriptFiles&) = delete;

private:
    std::vector<CString> m_paths;
};

void ShowError(const CString& text)
{
    ShowInstallerBox(text, ZarnInstallUi::kInstallCaption, MB_ICONERROR);
}

// Examples: "C:\Data" with "X" gives "C:\Data\X", "C:\" gives "C:\X", and an empty folder gives
// just "X".
CString InFolder(const CString& folder, const char* name)
{
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '\\')
        return folder + "\\" + name;
    return folder + name;
}

// The instance as the Instance setting keeps it: the default instance of
// this computer is "MSSQLSERVER".
CString InstanceSetting(const CString& instance)
{
    // "(local)" or this host's name, in any case, becomes "MSSQLSERVER". A named instance such as
    // "HOST\SQLEXPRESS" is kept as given.
    if (instance.CompareNoCase("(local)") == 0 || instance.CompareNoCase(MswNet::GetHostName(false)) == 0)
        return "MSSQLSERVER";
    return instance;
}

// The comparison with "Application" is exact and case-sensitive. A list that cannot be read counts
// as the table being absent, so the caller then runs the MULTOS script.
bool HasApplicationTable(const CString& user, const CString& password)
{
    MswLib::OdbcInfo info(nullptr, false);
    CStringList tables;
    if (!info.GetTableList(user, password, kSqlDataSource, tables, false))
        return false;
    for (POSITION p = tables.GetHeadPosition(); p;)
        if (tables.GetNext(p) == "Application")
            return true;
    return false;
}

// The tables of the base and MULTOS scripts that the product database lacks,
// joined with ", "; "" when it has them all.
CString MissingScriptTables(const CString& user, const CString& password)
{
    MswLib::OdbcInfo info(nullptr, false);
    CStringList tables;
    // A database without a single table (one whose making was cut short)
    // gives no list, but was read: it lacks them all.
    if (!info.GetTableList(user, password, kSqlDataSource, tables, false)
        && !(info.IsConnected() && info.LastResult() == OdbcInfoCalls::kNoData))
        throw DatabaseException(CString("Unable to read the tables of the Zarn database ") + kProductDatabaseName + ".");
    CString missing;
    // Table names are matched without regard to case, and tables of the Version33 group never
    // count as missing. Two absent tables A and B give "A, B".
    for (const auto& t : ProductSchema::Tables()) {
        if (t.group == ProductSchema::Group::Version33)
            continue;
        bool found = false;
        for (POSITION p = tables.GetHeadPosition(); p && !found;)
            found = tables.GetNext(p).CompareNoCase(t.name) == 0;
        if (!found)
            missing += (missing.IsEmpty() ? "" : ", ") + CString(t.name);
    }
    return missing;
}

// The MULTOS tables when the Application table is missing, then the 3.3
// tables; converts the MULTOS tables of an interrupted 1.x upgrade.
bool InstallMultosSql(MSIHANDLE hInstall, bool createdThisRun)
{
    const CString folder = ScriptFolder(hInstall);
    CScriptFiles scripts(folder, {"SqlTablesMultos.sql", "Sql7TablesMultos.sql"});
    try {
        if (!IsSqlServerInstalled()) {
            ShowError(kSqlServerRequired);
            return false;
        }
        CdlgInstallMultos dlg;
        dlg.m_userName = theApp.m_strUserName;
        dlg.m_password = theApp.m_strPassword;
        dlg.m_instance = theApp.m_strInstance;
        for (;;) {
            // On the first pass, a login already kept in theApp is tried without showing the
            // dialog. If it is refused, it is cleared, so the next pass shows the dialog prefilled
            // with the same values. A refused login entered in the dialog shows its error and the
            // dialog opens again.
            const bool kept = !theApp.m_strUserName.IsEmpty();
            if (!kept && dlg.DoModal() != IDOK)
                return false;
            CString error;
            if (!TestSqlServerLogin(dlg.m_instance, dlg.m_userName, dlg.m_password, error)) {
                if (kept) {
                    theApp.m_strUserName.Empty();
                    theApp.m_strPassword.Empty();
                } else {
                    ShowError(error);
                }
                continue;
            }
            // A login that works on a server without the product database ends the action; the
            // user is not asked again.
            if (!SqlDatabaseExists(dlg.m_instance, dlg.m_userName, dlg.m_password, kProductDatabaseName)) {
                ShowError("The Stelmar database doesn't exist - Please install Zarn. Exiting installation.");
                return false;
            }
            break;
        }
        if (!HasApplicationTable(dlg.m_userName, dlg.m_password)) {
            RunMultosTableScript(folder, dlg.m_instance, dlg.m_userName, dlg.m_password);
            // A conversion that stopped is no success: the rows after the
            // failing one are only in the staged copy.
            if (SqlDatabaseExists(dlg.m_instance, dlg.m_userName, dlg.m_password, kTempDatabase)
                && !ConvertLegacyDatabase(hInstall, true, false)) {
                ShowError(kKeptInTemp);
                return false;
            }
        }
        return CreateMULTOSTablesFor33(kSqlDataSource, dlg.m_userName, dlg.m_password, false, 0, createdThisRun);
    } catch (const DatabaseException& e) {
        ShowInstallationFailed(e.Message());
        return false;
    }
}

bool EnoughSpaceForConversion(const CString& location)
{
    // A data file that cannot be opened, or free space that cannot be read, lets the conversion go
    // on. For example, 5,000,000 bytes with less free space gives "5000K bytes is needed on ",
    // because integer division truncates.
    const CString file = InFolder(location, "StelmData.Dat");
    CFile data;
    if (!data.Open(file, CFile::modeRead | CFile::shareDenyNone))
        return true;
    const ULONGLONG size = data.GetLength();
    data.Close();
    ULONGLONG freeBytes = 0;
    if (!CurrentHooks().freeSpace(location, freeBytes) || freeBytes >= size)
        return true;
    CString needed;
    needed.Format("%lldK bytes is needed on ", static_cast<long long>(size / 1000));
    ShowInstallerBox(CString("There is not enough space for the temporary database used for conversion.\n") + needed
                         + location,
                     ZarnInstallUi::kInstallCaption, MB_OK);
    return false;
}

// Files of an earlier database in the folder are kept aside.
void KeepEarlierFilesAside(const CString& location)
{
    for (const char* name : {"StelmarData.dat", "StelmarLog.dat"}) {
        const CString path = InFolder(location, name);
        // MoveFile does not replace an existing target, so when a ".bak" is already there the file
        // stays where it is.
        if (IsFile(path))
            MoveFile(path, path + ".bak");
    }
}

void Pump()
{
    PumpMessages();
}

// The 1.x upgrade of an existing database; or, resumed, the upgrade of the
// copy an earlier run staged, into a product database made anew.
bool UpgradeLegacyDatabase(MSIHANDLE hInstall, bool* converted, const CString& scriptFolder,
                           const CdlgCreateDatabase& dlg, InterruptedUpgrade resumed = InterruptedUpgrade::None)
{
    // A staged copy already holds the 1.x data, so the space check and the copy to StelmarTemp are
    // skipped.
    const bool staged = resumed == InterruptedUpgrade::Staged || resumed == InterruptedUpgrade::StagedAndBegun;
    if (!staged && !EnoughSpaceForConversion(dlg.m_location))
        return false;
    if (ShowInstallerBox("A database from a previous version has been detected and must be converted to the current "
                         "version.  This procedure could take several minutes to many hours based on the size of the "
                         "database.\nPress OK to continue or Cancel to stop the installation.",
                         ZarnInstallUi::kInstallCaption, MB_OKCANCEL)
        == IDCANCEL)
        return false;
    *converted = true;
    CdlgConvertProgress progress; // closed by its destructor on every way out
    progress.Create();
    progress.ShowWindow(true);
    // The converter's table and row counts go to the window's status line.
    ConversionProgress::SetReporter([&progress](const CString& status) {
        progress.SetStatus(status);
        Pump();
    });
    // It is declared after progress, so it is destroyed first: the reporter is cleared on every
    // return before the window it calls into goes away.
    struct ReporterReset {
        ~ReporterReset() { ConversionProgress::SetReporter({}); }
    } reporterReset;
    auto stage = [&](const char* status) {
        progress.SetStatus(status);
        Pump();
    };

    if (!staged) {
        stage("Creating database to back-up old version");
        const bool copied =
            CopyLegacyTablesToTemp(hInstall, dlg.m_instance, dlg.m_userName, dlg.m_password, dlg.m_location);
        Pump();
        if (!copied)
            return false;
    }

    stage("Creating new database");
    // What the earlier run began of the product database holds nothing but
    // rows from the copy: it is made again, whole.
    if (resumed == InterruptedUpgrade::StagedAndBegun
        && !DropProductDatabase(dlg.m_instance, dlg.m_userName, dlg.m_password)) {
        ShowError(CString("The database \"") + kProductDatabaseName
                  + "\" that an earlier upgrade began could not be removed.\nThe Zarn 1.x data is kept in the "
                    "temporary database \"StelmarTemp\"; remove \"" + kProductDatabaseName
                  + "\" and run the installation again.");
        return false;
    }
    // A run cut short while the old database was removed may have left its files.
    if (staged)
        KeepEarlierFilesAside(dlg.m_location);
    // The product database is made with the sizes and folder from the same dialog whose login made
    // the staged copy.
    CreateProductDatabase(scriptFolder, dlg.m_instance, dlg.m_userName, dlg.m_password, dlg.m_location, dlg.m_dataSize,
                          dlg.m_logSize);
    Pump();

    stage("Converting Zarn base tables");
    const bool baseConverted = ConvertLegacyDatabase(hInstall, true, true);
    Pump();
    if (!baseConverted) {
        // The old database is gone by now: say where its data is.
        ShowError(kKeptInTemp);
        return false;
    }

    stage("Converting Zarn application tables");
    // This runs with createdThisRun true and the login that InstallDatabaseAction stored in
    // theApp, so no dialog appears if the login still works.
    const bool multos = InstallMultosSql(hInstall, true);
    Pump();
    if (!multos)
        return false;

    // The 1.x data source is removed only after every stage has succeeded.
    RemoveSystemDataSource(kLegacyDataSource);
    progress.ShowWindow(false);
    progress.DestroyWindow();
    Pump();
    return true;
}

} // namespace

bool InstallDatabaseAction(MSIHANDLE hInstall, bool* converted, bool allowUpgrade)
{
    bool convertedHere = false;
    // When the caller passes null, flag points at a local, so the rest of the function writes
    // through it without checks.
    bool* flag = converted ? converted : &convertedHere;
    *flag = false;
    const CString scriptFolder = ScriptFolder(hInstall);
    CScriptFiles scripts(scriptFolder, {"SqlTablesGeneral.sql"});
    try {
        CString location;
        GetInstallerProperty(hInstall, "INSTALLDIR", location);
        // One trailing backslash is dropped ("C:\Zarn\" becomes "C:\Zarn"); InFolder adds it back
        // when joining names.
        if (!location.IsEmpty() && location[location.GetLength() - 1] == '\\')
            location = location.Left(location.GetLength() - 1);

        CdlgCreateDatabase dlg;
        dlg.m_location = location;
        for (;;) {
            // Cancel ends the action. Declining to create a missing folder, failing to create it,
            // or a refused login each return to the dialog.
            if (dlg.DoModal() != IDOK)
                return false;
            if (!IsFolder(dlg.m_location)) {
                if (ShowInstallerBox("Database directory \"" + dlg.m_location
                                         + "\" doesn't exist - do you want to create it?",
                                     ZarnInstallUi::kInstallCaption, MB_YESNO)
                    != IDYES)
                    continue;
                if (!MswFile::CreateFolderPath(dlg.m_location)) {
                    ShowError("Unable to create database directory \"" + dlg.m_location
                              + "\"- verify that it is a valid directory.");
                    continue;
                }
            }
            CString error;
            if (!TestSqlServerLogin(dlg.m_instance, dlg.m_userName, dlg.m_password, error)) {
                ShowError(error);
                continue;
            }
            break;
        }
        // Stored so that InstallMultosSql can use this login without showing its own dialog.
        theApp.m_strInstance = dlg.m_instance;
        theApp.m_strUserName = dlg.m_userName;
        theApp.m_strPassword = dlg.m_password;
        ZarnSettings::Instance.Set(InstanceSetting(dlg.m_instance));

        // The data source is for a database that exists: a run that ends
        // without one takes it away again.
        bool databaseExists = false;
        // The guard holds a reference, so the value of databaseExists when the scope ends decides,
        // including unwinding into the catch below.
        struct DataSourceGuard {
            const bool& exists;
            bool added = false;
            ~DataSourceGuard()
            {
                if (added && !exists)
                    RemoveSystemDataSource(kSqlDataSource);
            }
        } dataSource{databaseExists};
        CString error;
        if (!ConfigureSystemDataSource(OdbcInstaller::kAddSystemDsn, kSqlServerDriver,
                                       {CString("DSN=") + kSqlDataSource, CString("DATABASE=") + kProductDatabaseName,
                                        "DESCRIPTION=Driver for Zarn", "SERVER=" + dlg.m_instance},
                                       error)) {
            ShowInstallationFailed("Unable to add DSN Name to the database.\n" + error);
            return false;
        }
        // Set only after the add succeeded, so a failed add never removes a data source that
        // existed before.
        dataSource.added = true;

        // An upgrade an earlier run began and did not finish: its 1.x data
        // is found where that run left it.
        if (allowUpgrade) {
            const InterruptedUpgrade earlier =
                FindInterruptedUpgrade(dlg.m_instance, dlg.m_userName, dlg.m_password);
            // Unresolved ends the action with false and shows no message here.
            if (earlier == InterruptedUpgrade::Unresolved)
                return false;
            if (earlier == InterruptedUpgrade::Staged || earlier == InterruptedUpgrade::StagedAndBegun) {
                databaseExists = earlier == InterruptedUpgrade::StagedAndBegun;
                const bool upgraded = UpgradeLegacyDatabase(hInstall, flag, scriptFolder, dlg, earlier);
                // Checked again after the upgrade, so a product database this run made keeps its
                // data source even when the upgrade failed.
                databaseExists = databaseExists
                    || SqlDatabaseExists(dlg.m_instance, dlg.m_userName, dlg.m_password, kProductDatabaseName);
                return upgraded;
            }
        }
        if (SqlDatabaseExists(dlg.m_instance, dlg.m_userName, dlg.m_password, kProductDatabaseName)) {
            databaseExists = true;
            if (allowUpgrade) {
                // A 1.x data source that cannot be reached fails here: the
                // upgrade is never skipped for want of an answer.
                const LegacyDetection found = ProbeLegacyDatabase();
                if (found == LegacyDetection::NoConnection)
                    return false;
                if (found == LegacyDetection::Legacy)
                    return UpgradeLegacyDatabase(hInstall, flag, scriptFolder, dlg);
            }
            // A database without the tables of the scripts is not the product
            // database: it is completed (every statement of the scripts can
            // run again), or the failure names what it lacks.
            const CString missing = MissingScriptTables(dlg.m_userName, dlg.m_password);
            if (!missing.IsEmpty()) {
                DatabaseLog(CString("The Zarn database lacks tables and is completed: " + missing).GetString());
                try {
                    // The inner error is wrapped so that the final box names both the missing
                    // tables and the cause.
                    CompleteProductDatabase(scriptFolder, dlg.m_instance, dlg.m_userName, dlg.m_password);
                } catch (const DatabaseException& e) {
                    throw DatabaseException(CString("The Zarn database \"") + kProductDatabaseName
                                            + "\" lacks the tables " + missing + " and could not be completed:\n"
                                            + e.Message());
                }
                // The MULTOS step runs with createdThisRun false, because this database was not
                // made by this run.
                if (!InstallMultosSql(hInstall, false))
                    return false;
                // Checked again after both scripts, so a database that is still incomplete fails
                // with the names of the tables it lacks.
                const CString still = MissingScriptTables(dlg.m_userName, dlg.m_password);
                if (!still.IsEmpty())
                    throw DatabaseException(CString("The Zarn database \"") + kProductDatabaseName
                                            + "\" lacks the tables " + still + ".");
                return true;
            }
            // The two texts differ only in the database name, chosen by allowUpgrade.
            ShowInstallerBox(allowUpgrade ? "The existing Zarn database will be used.\nTo install a clean database, "
                                            "delete the Stelmar database instance and then re-install."
                                          : "The existing Zarn database will be used.\nTo install a clean database, "
                                            "delete the Zarn database instance and then re-install.",
                             ZarnInstallUi::kInstallCaption, MB_ICONINFORMATION);
            return CreateMULTOSTablesFor33(kSqlDataSource, dlg.m_userName, dlg.m_password, false, 0);
        }

        // Earlier files are moved aside so the new database does not meet files of the same name
        // in the folder.
        KeepEarlierFilesAside(dlg.m_location);
        CreateProductDatabase(scriptFolder, dlg.m_instance, dlg.m_userName, dlg.m_password, dlg.m_location,
                              dlg.m_dataSize, dlg.m_logSize);
        databaseExists = true;
        // A failure from here takes the database this run made away again.
        bool multos = false;
        try {
            multos = InstallMultosSql(hInstall, true);
        } catch (...) {
            // databaseExists becomes true only if the drop failed, so the guard keeps the data
            // source for a database that is still there.
            databaseExists = !DropProductDatabase(dlg.m_instance, dlg.m_userName, dlg.m_password);
            throw;
        }
        if (!multos)
            databaseExists = !DropProductDatabase(dlg.m_instance, dlg.m_userName, dlg.m_password);
        return multos;
    } catch (const DatabaseException& e) {
        ShowInstallationFailed(e.Message());
        return false;
    }
}

// false: the database was not made in this run.
bool InstallMultosSqlAction(MSIHANDLE hInstall)
{
    return InstallMultosSql(hInstall, false);
}

// Unlike InstallMultosSql, this action always shows the dialog and ignores any login kept in
// theApp.
bool InstallMultosAction(MSIHANDLE hInstall)
{
    const CString folder = ScriptFolder(hInstall);
    CScriptFiles scripts(folder, {"SqlTablesMultos.sql"});
    try {
        if (!IsSqlServerInstalled()) {
            ShowError(kSqlServerRequired);
            return false;
        }
        CdlgInstallMultos dlg;
        for (;;) {
            if (dlg.DoModal() != IDOK)
                return false;
            CString error;
            if (TestSqlServerLogin(dlg.m_instance, dlg.m_userName, dlg.m_password, error))
                break;
            ShowError(error);
        }
        if (!SqlDatabaseExists(dlg.m_instance, dlg.m_userName, dlg.m_password, kProductDatabaseName)) {
            ShowError("The Zarn database doesn't exist - Please install Zarn. Exiting installation.");
            return false;
        }
        RunMultosTableScript(folder, dlg.m_instance, dlg.m_userName, dlg.m_password);
        return CreateMULTOSTablesFor33(kSqlDataSource, dlg.m_userName, dlg.m_password, false, 0);
    } catch (const DatabaseException& e) {
        ShowInstallationFailed(e.Message());
        return false;
    }
}

bool InstallMultosAccessAction(MSIHANDLE hInstall)
{
    if (!ConvertLegacyDatabase(hInstall, false, false))
        return false;
    return CreateMULTOSTablesFor33(kAccessDataSource, "", "", false, 1);
}

bool InstallMultosForZarnBaseAction(MSIHANDLE hInstall)
{
    bool result = true;
    // A recorded version of "1.2" skips the MULTOS work. A driver other than Access or DB2 also
    // does nothing, and result stays true.
    if (ZarnSettings::CurrentVersion.Reload() != "1.2") {
        const CString dataSource = ZarnSettings::OdbcDSN.Reload();
        OdbcEnvironment::Prepare();
        const CString driver = MswRegistry::GetStringValue(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources\\" + dataSource);
        if (driver == OdbcEnvironment::kAccessDriver) {
            result = InstallMultosAccessAction(hInstall);
        } else if (driver == OdbcEnvironment::kDb2Driver) {
            // The DB2 login is the account the DB2 set-up made, with the
            // product's database password.
            CreateMULTOSTablesFor33(dataSource, ZarnSettings::UserName.Get(), GetDatabasePassword(), true, 2);
        }
    }
    // The pause goes through the hooks, so a test can make it instant.
    DatabaseInstall::Sleep(1000);
    return result;
}

extern "C" UINT WINAPI InstallDatabase(MSIHANDLE hInstall, bool* pbConverted, bool bAllowUpgrade)
{
    // Cleared before Run, so the caller sees false even if the action never runs. The export
    // returns 1 only when the action reports true.
    if (pbConverted)
        *pbConverted = false;
    return ZarnInstallExport::Run("InstallDatabase",
                                  [&] { return InstallDatabaseAction(hInstall, pbConverted, bAllowUpgrade); })
        ? 1
        : 0;
}
ZARN_HANDLE_ACTION(InstallMultos, { return InstallMultosAction(hInstall); })
ZARN_HANDLE_ACTION(InstallMultosSQL, { return InstallMultosSqlAction(hInstall); })
ZARN_HANDLE_ACTION(InstallMultosAccess, { return InstallMultosAccessAction(hInstall); })
ZARN_HANDLE_ACTION(InstallMultosForZarnBase, { return InstallMultosForZarnBaseAction(hInstall); })
