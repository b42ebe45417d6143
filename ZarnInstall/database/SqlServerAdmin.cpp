/*
 * Administers SQL Server through the SQLDMO wrapper. Each public call opens its own ComScope,
 * creates a server object and connects through ConnectServer. It uses ConnectOrThrow instead where
 * a failure must become a DatabaseException. It then looks up, creates, scripts or removes a
 * database. Nothing is kept between calls, so every call pays its own COM initialisation and
 * login. Failures come back as a bool, a message box, a log line or a thrown DatabaseException
 * whose text usually ends with GetComErrorDescription. RunMultosTableScript and
 * CompleteProductDatabase select the product database by name, so they need it to exist first.
 */
#include "SqlServerAdmin.h"

#include <cstring>

#include <new>

#include "ComBase.h"
#include "DatabaseLog.h"
#include "DatabaseStatements.h"
#include "MswFile.h"
#include "MswRegistry.h"
#include "SqlDmo.h"
#include "UiPort.h"
#include "WindowsPath.h"

// Also the stem of the file names in the CREATE DATABASE statement, giving StelmarData.Dat and
// StelmarLog.Dat.
const char* const kProductDatabaseName = "Stelmar";

namespace {

const char kNoInstancesText[] =
    "No SQL Server installed instances were detected.  Please verify that SQL Server network protocols are "
    "enabled.  Run the SQL Server Network utiity (svrnetcn.exe) for details.";

// Passed to SetLoginTimeout before each Connect in this file, bounding how long a login may wait
// for an answer.
constexpr long kLoginTimeout = 10;

// COM for the length of one call, balanced whatever CoInitialize answered.
class ComScope {
public:
    // CoInitialize answers S_FALSE when the thread already has COM, and that still counts as
    // SUCCEEDED, so the destructor's CoUninitialize balances it. A failing answer, such as
    // RPC_E_CHANGED_MODE, gets no CoUninitialize.
    ComScope() : m_hr(CoInitialize(nullptr)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

// Whether the driver's text says no server answered (stopped, not
// listening, a name that does not resolve, a network that does not lead there).
bool ServerNotReached(const CString& description)
{
    // Case-sensitive substring tests with strstr. "Login timeout expired" matches through "timeout
    // expired". "Login failed for user" matches none and is reported as a login fault.
    static const char* const kSigns[] = {"Connection refused", "could not connect to server", "Is the server running",
                                         "timeout expired", "timed out", "No route to host", "Network is unreachable",
                                         "could not translate host name"};
    for (const char* sign : kSigns)
        if (std::strstr(description.GetString(), sign))
            return true;
    return false;
}

// The server object created, given its time-out and connected; on failure
// the connection text.
bool ConnectServer(SQLDMO::SQLServerPtr& server, const CString& instance, const CString& user, const CString& password,
                   CString& error)
{
    if (FAILED(SQLDMO::CreateServer(server))) {
        error = CString("Unable to connect to sql server.\n\n") + GetComErrorDescription();
        return false;
    }
    // Set before Connect so that it applies to that login.
    server->SetLoginTimeout(kLoginTimeout);
    if (FAILED(server->Connect(instance, user, password))) {
        const CString description = GetComErrorDescription();
        // A server that is not there says so: the login is not to blame.
        if (ServerNotReached(description))
            error = CString("Unable to connect to sql server instance ") + instance
                + ": the server could not be reached.\n\n" + description;
        else
            error = CString("Unable to connect to sql server instance ") + instance
                + " using username and password specified.\n\n" + description;
        // Leaves the caller's pointer empty, so no caller goes on with a server that never logged
        // in.
        server.reset();
        return false;
    }
    return true;
}

// For steps that report through DatabaseException: the connection text from ConnectServer becomes
// the exception message unchanged.
void ConnectOrThrow(SQLDMO::SQLServerPtr& server, const CString& instance, const CString& user, const CString& password)
{
    CString error;
    if (!ConnectServer(server, instance, user, password, error))
        throw DatabaseException(error);
}

} // namespace

CString GetComErrorDescription()
{
    CString description;
    // Empty when no error information could be taken, so callers can append the result without
    // checking it.
    if (!SQLDMO::TakeErrorInfo(description))
        return "";
    return description;
}

bool IsSqlServerInstalled()
{
    ComScope com;
    SQLDMO::SQLServerPtr server;
    // Only proves that the SQL-DMO server object can be created; no instance is contacted.
    return SUCCEEDED(SQLDMO::CreateServer(server));
}

bool ListSqlServerInstances(CStringArray& instances)
{
    ComScope com;
    // Any answer other than S_OK fails here, including S_FALSE (COM already on the thread), so
    // only a fresh initialisation goes on.
    if (com.Result() != S_OK)
        return false;
    std::shared_ptr<SQLDMO::Application> application;
    if (FAILED(SQLDMO::CreateApplication(application)))
        return false;
    std::vector<CString> names;
    // On failure the user sees the fixed kNoInstancesText rather than the driver's text, and
    // instances is left as it was.
    if (FAILED(application->ListAvailableSQLServers(names))) {
        GetComErrorDescription();
        AfxMessageBox(kNoInstancesText);
        return false;
    }
    // Names are appended, so entries already in instances stay.
    for (const CString& name : names)
        instances.Add(name);
    return true;
}

bool TestSqlServerLogin(const CString& instance, const CString& user, const CString& password, CString& error)
{
    ComScope com;
    SQLDMO::SQLServerPtr server;
    // Nothing outlives the check; only the bool and the error text reach the caller.
    return ConnectServer(server, instance, user, password, error);
}

bool SqlDatabaseExists(const CString& instance, const CString& user, const CString& password, const CString& database)
{
    ComScope com;
    SQLDMO::SQLServerPtr server;
    ConnectOrThrow(server, instance, user, password);
    SQLDMO::DatabasePtr found;
    // A failed lookup is read as absence. The call throws only when the connection itself fails.
    if (FAILED(server->DatabasesItem(database, found))) {
        GetComErrorDescription();
        return false;
    }
    return true;
}

CString BuildCreateDatabaseStatement(const CString& folder, int dataSizeMB, int logSizeMB)
{
    // The folder comes from the user: inside the quoted file name its
    // apostrophes must stay text.
    CString quoted = WithBackslash(folder);
    // A folder D:\O'Brien becomes D:\O''Brien inside FILENAME='...', so the string literal is not
    // ended early.
    quoted.Replace("'", "''");
    const CString name = kProductDatabaseName;
    CString data, log;
    // Sizes go in as whole megabytes: 50 and 10 give SIZE=50MB for the data file and SIZE=10MB for
    // the log.
    data.Format("%d", dataSizeMB);
    log.Format("%d", logSizeMB);
    return "CREATE DATABASE " + name + "\n" + "ON\n" + "(NAME=StelmarData,\n" + " FILENAME='" + quoted + name
        + "Data.Dat',\n" + " SIZE=" + data + "MB\n" + ")\n" + "\n" + "LOG ON\n" + "(NAME=StelmarLog,\n" + " FILENAME='"
        + quoted + name + "Log.Dat',\n" + " SIZE=" + log + "MB\n" + ")\n";
}

namespace {

// Runs SqlTablesGeneral.sql of the script folder in the database.
void RunBaseTableScript(SQLDMO::Database& database, const CString& scriptFolder)
{
    // The script's name is fixed; only its folder varies.
    const CString path = WithBackslash(scriptFolder) + "SqlTablesGeneral.sql";
    CString script;
    if (!MswFile::ReadText(script, path))
        throw DatabaseException("Unable to read table creation script:\n" + path + "\n\n" + GetComErrorDescription());
    if (FAILED(database.ExecuteImmediate(script)))
        throw DatabaseException("Unable to execute table creation script:\n" + path + "\n\n"
                                + GetComErrorDescription());
}

} // namespace

void CreateProductDatabase(const CString& scriptFolder, const CString& instance, const CString& user,
                           const CString& password, const CString& fileFolder, int dataSizeMB, int logSizeMB)
{
    const CString statement = BuildCreateDatabaseStatement(fileFolder, dataSizeMB, logSizeMB);
    ComScope com;
    SQLDMO::SQLServerPtr server;
    ConnectOrThrow(server, instance, user, password);
    // Runs on the server rather than in a database, since the database does not exist yet.
    if (FAILED(server->ExecuteImmediate(statement)))
        throw DatabaseException("Unable to execute database creation script:\n" + GetComErrorDescription()
                                + "\n\nscript:\n" + statement);
    // From here on a failure takes the new database away again: a half-made
    // one would pass for the product database on the next run.
    try {
        SQLDMO::DatabasePtr database;
        if (FAILED(server->DatabasesItem(kProductDatabaseName, database)))
            throw DatabaseException(CString("Unable to select database after creation:\n") + kProductDatabaseName
                                    + "\n\n" + GetComErrorDescription());
        RunBaseTableScript(*database, scriptFolder);
    } catch (const DatabaseException&) {
        // Only a DatabaseException leads to the removal. The original exception is rethrown
        // whether or not the removal worked, and a failed removal is only logged.
        if (FAILED(server->DatabasesRemove(kProductDatabaseName)))
            DatabaseLog(CString("The new database could not be removed: " + GetComErrorDescription()).GetString());
        throw;
    }
    DatabaseLog("The product database was created.");
}

void CompleteProductDatabase(const CString& scriptFolder, const CString& instance, const CString& user,
                             const CString& password)
{
    ComScope com;
    SQLDMO::SQLServerPtr server;
    ConnectOrThrow(server, instance, user, password);
    SQLDMO::DatabasePtr database;
    if (FAILED(server->DatabasesItem(kProductDatabaseName, database)))
        throw DatabaseException(CString("Unable to select Zarn database:\n") + kProductDatabaseName + "\n\n"
                                + GetComErrorDescription());
    // No CREATE DATABASE here. The database must already exist, and the base script is run in it
    // again.
    RunBaseTableScript(*database, scriptFolder);
}

bool DropProductDatabase(const CString& instance, const CString& user, const CString& password)
{
    ComScope com;
    SQLDMO::SQLServerPtr server;
    CString error;
    // Neither failure throws; both are logged with the same lead text as the cleanup in
    // CreateProductDatabase.
    if (!ConnectServer(server, instance, user, password, error)) {
        DatabaseLog(CString("The new database could not be removed: " + error).GetString());
        return false;
    }
    if (FAILED(server->DatabasesRemove(kProductDatabaseName))) {
        DatabaseLog(CString("The new database could not be removed: " + GetComErrorDescription()).GetString());
        return false;
    }
    return true;
}

void RunMultosTableScript(const CString& scriptFolder, const CString& instance, const CString& user,
                          const CString& password)
{
    ComScope com;
    SQLDMO::SQLServerPtr server;
    ConnectOrThrow(server, instance, user, password);
    SQLDMO::DatabasePtr database;
    if (FAILED(server->DatabasesItem(kProductDatabaseName, database)))
        throw DatabaseException(CString("Unable to select Zarn database:\n") + kProductDatabaseName + "\n\n"
                                + GetComErrorDescription());
    // SQL Server 7.0 alone means its registry key exists while the general Microsoft SQL Server
    // key does not. With both keys, or neither, SqlTablesMultos.sql is run.
    const bool sql7Alone = MswRegistry::KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server 7.0")
        && !MswRegistry::KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Microsoft SQL Server");
    const CString path = WithBackslash(scriptFolder) + (sql7Alone ? "Sql7TablesMultos.sql" : "SqlTablesMultos.sql");
    CString script;
    if (!MswFile::ReadText(script, path))
        throw DatabaseException("Unable to read MULTOS table creation script:\n" + path + "\n\n"
                                + GetComErrorDescription());
    if (FAILED(database->ExecuteImmediate(script)))
        throw DatabaseException("Unable to execute MULTOS table creation script:\n" + path + "\n\n"
                                + GetComErrorDescription());
}

bool CreateTempDatabase(const CString& instance, const CString& user, const CString& password, const CString& folder)
{
    ComScope com;
    SQLDMO::SQLServerPtr server;
    // Connects inline rather than through ConnectServer, so creation and connection failures
    // return false without telling the user; only a failed add shows a box.
    if (FAILED(SQLDMO::CreateServer(server)))
        return false;
    server->SetLoginTimeout(kLoginTimeout);
    if (FAILED(server->Connect(instance, user, password))) {
        GetComErrorDescription();
        return false;
    }
    // An empty folder puts both files directly under C:\.
    const CString files = folder.IsEmpty() ? CString("C:\\") : WithBackslash(folder);
    SQLDMO::DBFile data;
    data.Name = "CopyData";
    data.PhysicalName = files + "StelmTempdata.dat";
    data.PrimaryFile = true;
    // Both files start at 5 and grow by 10 percent each time.
    data.Size = 5;
    data.FileGrowthType = SQLDMO::SQLDMOGrowth_Percent;
    data.FileGrowth = 10;
    SQLDMO::LogFile log;
    log.Name = "CopyLog";
    log.PhysicalName = files + "StelmTempLog.dat";
    log.Size = 5;
    log.FileGrowthType = SQLDMO::SQLDMOGrowth_Percent;
    log.FileGrowth = 10;
    SQLDMO::Database database;
    database.Name = "StelmarTemp";
    database.PrimaryFiles.push_back(data);
    database.LogFiles.push_back(log);
    // StelmarTemp is added with exactly the one data file and one log file described above.
    if (FAILED(server->DatabasesAdd(database))) {
        GetComErrorDescription();
        CString text;
        text.Format("Not able to create StelmarTemp \t\t\t\t\t\t\t\t\t\t\tdatabase on %s server", instance.GetString());
        AfxMessageBox(text);
        return false;
    }
    return true;
}

bool DropSqlDatabase(const CString& instance, const CString& user, const CString& password, const CString& database)
{
    try {
        ComScope com;
        SQLDMO::SQLServerPtr server;
        CString error;
        if (!ConnectServer(server, instance, user, password, error)) {
            AfxMessageBox(error);
            // The handlers below take only _com_error and std::bad_alloc, so this
            // DatabaseException reaches the caller after the box has been shown.
            throw DatabaseException(error);
        }
        if (FAILED(server->DatabasesRemove(database))) {
            DatabaseLog(CString("The database could not be removed: " + GetComErrorDescription()).GetString());
            return false;
        }
        return true;
    } catch (const _com_error& e) {
        const CString text =
            ComErrorDescription(e) + "\n Failed to delete old database during upgrade." + ComErrorMessage(e);
        AfxMessageBox(text);
        return false;
    } catch (const std::bad_alloc&) {
        // An allocation failure is given the E_OUTOFMEMORY text, so its box reads like the COM
        // case.
        const _com_error e(E_OUTOFMEMORY);
        AfxMessageBox(CString("\n Failed to delete old database during upgrade.") + ComErrorMessage(e));
        return false;
    }
}
