/*
 * Sets up the product's DB2 database. InstallDB2Database first requires the DB2 ODBC driver's
 * registry entry and creates the local login account. Then, inside one pooled connection scope, it
 * probes for the tables. When they are missing, it asks for data and log folders, runs the setup's
 * command script, registers the system data source, and creates the base and MULTOS tables. The
 * version 3.3 tables follow on both paths. The created flag travels from RunDb2CreateScript up
 * through InstallDB2Tables, so a failure after this run made the database drops it again. Messages
 * go to boxes when show is set; the drop writes only to the set-up's log.
 */
#include "Db2Setup.h"

#include <cctype>

#include "AfxFile.h"
#include "DatabaseLog.h"
#include "DatabasePassword.h"
#include "DatabaseStatements.h"
#include "FileApi.h"
#include "InstallerUi.h"
#include "MswFile.h"
#include "MswNetAccounts.h"
#include "MswProcess.h"
#include "MswRegistry.h"
#include "OdbcEnvironment.h"
#include "OdbcIni.h"
#include "OdbcInstaller.h"
#include "SchemaCreators.h"
#include "SettingsCatalogue.h"
#include "SqlDatabaseInstall.h"
#include "ZarnPrefix.h"

namespace {

// The value read is DRIVER under the driver's ODBCINST.INI key; an empty result is taken by every
// caller to mean the driver is not installed.
const char kDriverValue[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBCINST.INI\\IBM DB2 ODBC DRIVER\\DRIVER";
const char kDb2DataSource[] = "Stelmar20_SQL";
// Together these give the script up to 20 waits of 10 seconds, 200 seconds in all, to write its
// result file.
constexpr int kResultLooks = 20;
constexpr DWORD kResultWaitMs = 10000;

CString DriverPath()
{
    // Prepare runs before every read of the driver value, so no caller has to call it first.
    OdbcEnvironment::Prepare();
    return MswRegistry::GetStringValue(kDriverValue);
}

void ShowUnableToCreate(const CString& text)
{
    ShowLibraryBox("Unable to create DB2 database.\n" + text);
}

} // namespace

// Both calls are made even when the account cannot be added. Success needs the account added
// (status 0) and the group joined, where the join may also return status 1378.
bool AddDb2User(const CString& userName, const CString& password, bool show)
{
    const NET_API_STATUS added =
        MswNet::AddUser("", userName, password, "User Required for Zarn", show, 0x10240, 1, "");
    const NET_API_STATUS joined = MswNet::AddUserToLocalGroup("", userName, "DB2ADMNS", false);
    return added == 0 && (joined == 0 || joined == 1378);
}

// Example: "C:\SQLLIB\BIN\DB2CLI.DLL" becomes "C:\SQLLIB\DB2CLI.INI". Every "BIN\" and every "DLL"
// is replaced after upper-casing, so the result is always upper case.
CString Db2IniFileOf(const CString& driverPath)
{
    CString ini = driverPath;
    ini.MakeUpper();
    ini.Replace("BIN\\", "");
    // A driver file without "DLL" in its name has no ini file beside it
    // (the stand-in's driver is a shared object): nothing is written then.
    if (ini.Replace("DLL", "INI") == 0)
        return CString();
    return ini;
}

// With keep the system data source is left as it is and only the ini entry is written. A missing
// driver fails before either, and a failed registration fails before the ini file is touched.
bool AddDb2Dsn(const CString& dataSource, bool show, bool keep)
{
    const CString driver = DriverPath();
    if (driver.IsEmpty()) {
        if (show)
            ShowLibraryBox("'IBM DB2 ODBC DRIVER' does not appear to be installed.");
        return false;
    }
    if (!keep) {
        CString error;
        if (!DatabaseInstall::ConfigureSystemDataSource(
                OdbcInstaller::kAddSystemDsn, OdbcEnvironment::kDb2Driver,
                {"DSN=" + dataSource, "DBALIAS=ZARN", "DESCRIPTION=DSN for ZARN", "Driver=" + driver}, error)) {
            if (show)
                ShowLibraryBox("Unable to add DB2 ODBC DSN named " + dataSource
                               + ".\nMost likely either the Zarn database in DB2 doesn't exist or the DSN already "
                                 "exists for SQL Server and needs to be deleted.\nError="
                               + error);
            return false;
        }
    }
    const CString ini = Db2IniFileOf(driver);
    if (!ini.IsEmpty()) {
        const std::string path = ZarnPrefix::ToNative(ini.GetString());
        // The section named after the data source is found, or appended when missing, before
        // PATCH2 is set and the whole file is written back.
        OdbcIni::File file = OdbcIni::Read(path);
        OdbcIni::Section* section = file.Find(dataSource.GetString());
        if (!section)
            section = &file.Add(dataSource.GetString());
        section->Set("PATCH2", "50");
        OdbcIni::Write(path, file);
    }
    return true;
}

using DatabaseInstall::IsFile;
using DatabaseInstall::IsFolder;

// The folder is created before the blank check, so a name with a blank can be created and then
// refused; the dialog loop in InstallDB2Tables asks again on either refusal.
bool CheckFolder(const CString& folder, const CString& label)
{
    if (!IsFolder(folder) && !MswFile::CreateFolderPath(folder)) {
        ShowLibraryBox("Unable to create " + label + " directory \"" + folder
                       + "\"- verify that it is a valid directory.");
        return false;
    }
    if (folder.Find(' ') >= 0) {
        ShowLibraryBox("Spaces are not allowed in the folder name.  Please choose another location.");
        return false;
    }
    return true;
}

bool RunDb2CreateScript(const CString& tempFolder, const CString& location, const CString& logLocation, bool show,
                        bool* created)
{
    // Cleared first, so created reads false on every early return below.
    if (created)
        *created = false;
    // The folders go in double quotes; the dialog refuses the characters
    // that could end or steer them, and a quote is refused here as well.
    for (const CString& folder : {location, logLocation})
        if (folder.Find('"') >= 0) {
            if (show)
                ShowUnableToCreate("The folder " + folder + " is not a valid directory.");
            return false;
        }
    // The script takes the drive, the folder below that drive's root and the
    // whole log folder (C:, "ZarnData", "C:\ZarnData\Logs").
    const CString drive = location.Left(2);
    // The drive goes without quotes: only a letter and a colon.
    if (drive.GetLength() != 2 || !std::isalpha(static_cast<unsigned char>(drive[0])) || drive[1] != ':') {
        if (show)
            ShowUnableToCreate("The folder " + location + " is not a valid directory.");
        return false;
    }
    // Example: removing "C:\" from "C:\ZarnData" leaves "ZarnData", the folder passed in quotes
    // after the drive.
    CString relative = location;
    relative.Replace(drive + "\\", "");
    CString commandLine = "DB2CMD \"" + tempFolder + "\\createdb2_install.cmd\" " + drive + " \"" + relative + "\" \""
        + logLocation + "\"";

    // The returned value is only the start status; the script's own outcome comes back through the
    // files it writes in the temporary folder.
    const DWORD started = MswProcess::RunHidden(commandLine, tempFolder);
    if (started != ERROR_SUCCESS) {
        if (show) {
            CString text;
            text.Format("Could not start process to create DB2 database. Error %d\n", static_cast<int>(started));
            ShowLibraryBox(text + commandLine);
        }
        return false;
    }

    const CString resultFile = tempFolder + "\\db2result.txt";
    // The file is looked for before each wait, and the run gives up after the twentieth wait.
    for (int look = 1; !IsFile(resultFile); ++look) {
        DatabaseInstall::Sleep(kResultWaitMs);
        if (look == kResultLooks) {
            ShowLibraryBox("Unable to create DB2 database. Process Timed-out.");
            return false;
        }
    }

    // A result that cannot be read is no success.
    char first = '\0';
    try {
        CFile result;
        CFileException error;
        if (!result.Open(resultFile, CFile::modeRead | CFile::shareDenyNone, &error)) {
            ShowUnableToCreate("The result file " + resultFile + " cannot be read.");
            return false;
        }
        // Only the first byte is read, and the file is deleted once read. A first byte of '0' goes
        // on to the message check below; any other byte, or an empty file, counts as the database
        // made.
        const UINT n = result.Read(&first, 1);
        result.Close();
        DeleteFile(resultFile);
        if (n == 0 || first != '0') {
            if (created)
                *created = true;
            return true;
        }
    } catch (CException* e) {
        e->Delete();
        ShowUnableToCreate("The result file " + resultFile + " cannot be read.");
        return false;
    }

    CString text;
    // db2create.txt holds the script's message text; its first eight characters are compared with
    // message codes below.
    MswFile::ReadText(text, tempFolder + "\\db2create.txt");
    // A message starting SQL1005N ends in success without setting created, so a later failure does
    // not drop the database.
    if (text.Left(8) == "SQL1005N")
        return true;
    // The database made before a later command of the script failed.
    if (created && text.Left(8) == "DB20000I" && text.Find("CREATE DATABASE") >= 0)
        *created = true;
    ShowUnableToCreate(text);
    return false;
}

bool DropDb2Database(const CString& tempFolder)
{
    // The redirection writes DB2's output to db2drop.txt in the working directory, which is the
    // temporary folder passed to RunHidden.
    const CString commandLine = "DB2CMD /c /w /i db2 drop database ZARN > db2drop.txt";
    const CString messageFile = tempFolder + "\\db2drop.txt";
    // A file left by an earlier run is deleted first, so the text logged is this run's.
    DeleteFile(messageFile);
    // The drop counts as done only when code comes back as 0.
    DWORD code = 1;
    const DWORD started = MswProcess::RunHidden(commandLine, tempFolder, &code);
    if (started != ERROR_SUCCESS) {
        CString text;
        text.Format("The new database could not be removed: error %d starting ", static_cast<int>(started));
        DatabaseLog(CString(text + commandLine).GetString());
        return false;
    }
    CString text;
    MswFile::ReadText(text, messageFile);
    DeleteFile(messageFile);
    if (code != 0) {
        text.Trim();
        DatabaseLog(CString("The new database could not be removed: " + text).GetString());
        return false;
    }
    return true;
}

namespace {

// The steps after the login; created tells that this run made the database.
bool InstallDB2Tables(CString& userName, CString& password, const CString& installFolder, const CString& tempFolder,
                      const CString& dataSource, bool& created)
{
    // One data source throughout: the one the tables are created through.
    const CString dsn = dataSource.IsEmpty() ? CString(kDb2DataSource) : dataSource;
    // The first probe uses the login passed in. When the tables are missing, a second probe uses
    // the dialog's login: if it finds them, the script is skipped, but the data source and table
    // steps still run.
    if (!DatabaseTablesExist(dsn, userName, password, 3)) {
        CdlgCreateDb2Database dlg;
        dlg.m_userName = userName;
        dlg.m_password = password;
        for (;;) {
            // Each pass resets both folders from the install folder's drive letter: with D:\Zarn
            // they become D:\ZarnData and D:\ZarnData\Logs.
            dlg.m_location = installFolder.Left(1) + ":\\ZarnData";
            dlg.m_logLocation = dlg.m_location + "\\Logs";
            if (dlg.DoModal() != IDOK)
                return false;
            if (CheckFolder(dlg.m_location, "Database") && CheckFolder(dlg.m_logLocation, "Log File"))
                break;
        }
        bool result = true;
        if (!DatabaseTablesExist(dsn, dlg.m_userName, dlg.m_password, 0))
            result = RunDb2CreateScript(tempFolder, dlg.m_location, dlg.m_logLocation, true, &created);
        if (result)
            result = AddDb2Dsn(dsn, true, false) && CreateZarnTables(dsn, dlg.m_userName, dlg.m_password, true)
                && CreateMULTOSTables(dsn, dlg.m_userName, dlg.m_password, true);
        // The dialog's login is copied back even on failure, and it is the login used for the 3.3
        // tables.
        userName = dlg.m_userName;
        password = dlg.m_password;
        if (!result)
            return false;
    } else {
        // The tables already exist, so the data source is kept and only the ini entry is written;
        // its result is ignored.
        AddDb2Dsn(dsn, true, true);
    }
    return CreateMULTOSTablesFor33(dsn, userName, password, true, 2);
}

} // namespace

// The user name and password passed in are replaced before use, so the caller's values have no
// effect; AddDb2User's result is ignored.
bool InstallDB2Database(CString userName, CString password, const CString& installFolder, const CString& tempFolder,
                        const CString& dataSource)
{
    if (DriverPath().IsEmpty()) {
        ShowLibraryBox("Error: The IBM DB2 database does not appear to be installed.");
        return false;
    }
    userName = ZarnSettings::UserName.Get();
    password = GetDatabasePassword();
    AddDb2User(userName, password, true);
    bool created = false;
    bool result = false;
    {
        // The probe and the table steps open one connection after another
        // to the same database: one session serves them all (and is closed
        // before a database this run made is dropped again).
        ADODB::CConnectionPoolScope sessions;
        result = InstallDB2Tables(userName, password, installFolder, tempFolder, dataSource, created);
    }
    // The drop runs only after the scope above has closed its sessions, and only when this run's
    // script made the database.
    if (!result && created)
        DropDb2Database(tempFolder);
    return result;
}
