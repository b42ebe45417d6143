// SQL-DMO's administration objects, as the installer uses them, over the
// PostgreSQL server that stands in for SQL Server (through unixODBC). The
// instances are the prefix's instance map; an instance text is looked up there
// and never handed to the driver as it stands. Every failing call returns a
// failing HRESULT and leaves its description as the thread's error
// information (TakeErrorInfo).
//
// A database is built under "<name>$new" and renamed once whole. During an
// install the building database has an undo note (MsiUndo.h): the undo of a
// creation killed before its rename is this layer's (UndoCreation, run by
// the sqldmo tool).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Afx.h"
#include "ComBase.h"

namespace OdbcSession {
class Connection;
}

namespace SQLDMO {

// SQLDMO_GROWTH_TYPE
constexpr long SQLDMOGrowth_MB = 0;
constexpr long SQLDMOGrowth_Percent = 1;

// Error codes of the objects (SQL-DMO's facility).
constexpr HRESULT SQLDMO_E_NOTCONNECTED = static_cast<HRESULT>(0x80045012u);
constexpr HRESULT SQLDMO_E_NOTFOUND = static_cast<HRESULT>(0x80045510u);
constexpr HRESULT SQLDMO_E_LOGIN = static_cast<HRESULT>(0x800448E4u);
constexpr HRESULT SQLDMO_E_SERVER = static_cast<HRESULT>(0x80044700u);

// A data file (SQLDMO.DBFile) or a log file (SQLDMO.LogFile).
struct DBFile {
    CString Name; // logical name
    CString PhysicalName; // Windows-form path
    bool PrimaryFile = false;
    long Size = 0; // MB
    long FileGrowthType = SQLDMOGrowth_MB;
    long FileGrowth = 0;
};
using LogFile = DBFile;

class SQLServer;

// A database: before Databases().Add a description, after it (or from
// Databases().Item) a database of a connected server.
class Database {
public:
    CString Name;
    // FileGroups("PRIMARY").DBFiles and TransactionLog.LogFiles.
    std::vector<DBFile> PrimaryFiles;
    std::vector<LogFile> LogFiles;

    // Runs a script in the database; lines reading GO end a batch.
    HRESULT ExecuteImmediate(const CString& script);

private:
    friend class SQLServer;
    SQLServer* m_server = nullptr;
};
using DatabasePtr = std::shared_ptr<Database>;

class SQLServer {
public:
    SQLServer();
    ~SQLServer();
    SQLServer(const SQLServer&) = delete;
    SQLServer& operator=(const SQLServer&) = delete;

    void SetLoginTimeout(long seconds) { m_loginTimeout = seconds < 0 ? 0 : seconds; }

    // instance: "(local)", a host name or "HOST\NAME", looked up in the
    // instance map; an instance not in the map fails like an unreachable one.
    HRESULT Connect(const CString& instance, const CString& login, const CString& password);
    void DisConnect();
    bool IsConnected() const;

    // Runs a statement on the server. The CREATE DATABASE ... ON (...) LOG ON
    // (...) form creates the database and its files.
    HRESULT ExecuteImmediate(const CString& command);

    // Databases: names compare ignoring case, as SQL Server does.
    HRESULT DatabasesItem(const CString& name, DatabasePtr& database);
    HRESULT DatabasesAdd(Database& database);
    // Refused while connections to the database are open.
    HRESULT DatabasesRemove(const CString& name);

private:
    friend class Database;
    HRESULT Fail(HRESULT hr, const std::string& description);
    HRESULT CreateDatabase(const Database& database);
    bool RealName(const CString& name, std::string& real, std::string& error);
    HRESULT RunBatch(OdbcSession::Connection& connection, const std::string& text);

    std::unique_ptr<OdbcSession::Connection> m_connection;
    long m_loginTimeout = 60;
    std::string m_host;
    int m_port = 0;
    CString m_login;
    CString m_password;
};
using SQLServerPtr = std::shared_ptr<SQLServer>;

// SQLDMO.Application.
class Application {
public:
    // The map's SQL Server instances, in map order. Fails when the prefix
    // has no instance map.
    HRESULT ListAvailableSQLServers(std::vector<CString>& names);
};

// The class factory: fails with CO_E_NOTINITIALIZED without COM on the
// thread, REGDB_E_CLASSNOTREG when no SQL Server instance is configured.
HRESULT CreateApplication(std::shared_ptr<Application>& application);
HRESULT CreateServer(SQLServerPtr& server);

// Drops the building database ("<name>$new") a killed creation left, logged
// in as login with the password kept under the key's description in the
// user's keyring, and removes the key. 0 when nothing is left to undo: the
// database dropped now or gone already, or no key kept (the creation went
// through or undid itself, or the key expired: a leftover then waits for the
// next creation of its name, which drops it). message says which.
int UndoCreation(const std::string& host, int port, const std::string& login, const std::string& database,
                 const std::string& key, std::string& message);

// The thread's error information: its description, read and cleared.
// False when there is none.
bool TakeErrorInfo(CString& description);
void SetErrorInfo(const CString& description);

} // namespace SQLDMO
