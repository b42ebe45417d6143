// The 1.x product database: its detection through the "Stelmar" data source,
// the SQL Server staging into "StelmarTemp", and the table-by-table
// conversion into the current product database.
#pragma once

#include <functional>

#include "Afx.h"
#include "Msi.h"

class CDatabase;

// What the detection found: a connection failure is not "not 1.x".
enum class LegacyDetection { Legacy, NotLegacy, NoConnection };

class CDatabaseConverter {
public:
    CDatabaseConverter();
    virtual ~CDatabaseConverter();

    // Keeps the login; only the server name is used later.
    void SetConnection(const CString& server, const CString& user, const CString& password);
    // Sets the 1.1 flag. Empty texts mean the default login.
    bool DetectLegacyDatabase(const CString& user, const CString& password);
    // The same, telling a data source that exists but does not connect apart;
    // error receives the driver's text then.
    LegacyDetection Detect(const CString& user, const CString& password, CString* error = nullptr);
    bool IsLegacySimulatorDatabase();
    // Points an existing "SQL Server" system data source at a database on the
    // kept server.
    bool ConfigureSqlServerDsn(const CString& dataSource, const CString& database);

    bool Convert(bool baseTables, bool multosTables, const CString& dataSource, const CString& user,
                 const CString& password, const CString& newConnect);
    bool OpenDatabases(CDatabase& oldDb, CDatabase& newDb, const CString& oldConnect, const CString& newConnect);
    bool CloseDatabases(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertTables(CDatabase& oldDb, CDatabase& newDb, bool baseTables, bool multosTables);

    bool ConvertUserSecurity(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertEventLog(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertGeneralKey(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertRomId(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertApplication(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertIssuer(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertMcdid(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertMcdid11(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertMcdid12(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertMsm(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertAlu(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertAlc(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertAdc(CDatabase& oldDb, CDatabase& newDb);
    bool ConvertTkckpk(CDatabase& oldDb, CDatabase& newDb);

    CString LoadMessage(UINT id);

    bool IsVersion11() const { return m_version11 != 0; }
    void SetSqlServer(bool sqlServer) { m_sqlServer = sqlServer ? 1 : 0; }

private:
    CString m_server;
    CString m_user;
    CString m_password;
    BYTE m_version11 = 0;
    BYTE m_sqlServer = 0;
};

// Dispatches every pending message of the thread, so that the progress
// dialog stays painted during a long step.
void PumpMessages();

bool IsLegacyDatabase();
// IsLegacyDatabase's question with the connection failure told apart: a data
// source "Stelmar" that exists but does not connect is shown in a box and
// answers NoConnection, so that the caller fails instead of skipping the
// upgrade.
LegacyDetection ProbeLegacyDatabase();
// Converts the base or the MULTOS tables when the system data source
// "Stelmar" exists; true when there is nothing to convert.
bool ConvertLegacyDatabase(MSIHANDLE hInstall, bool sqlServer, bool baseTables);
bool ConvertLegacyBaseTables(bool sqlServer);
bool ConvertLegacyMultosTables(bool sqlServer);
// Copies the 1.x tables into "StelmarTemp", drops "Stelmar" and points the
// data source "Stelmar" at the copy.
bool CopyLegacyTablesToTemp(MSIHANDLE hInstall, const CString& server, const CString& user, const CString& password,
                            const CString& folder);

namespace LegacyDatabaseHooks {
// What PumpMessages runs: the toolkit's pending events; nothing by default.
void SetMessagePump(std::function<void()> pump);
// Where the SQL Server conversion takes its login from: the login the
// database actions keep (set by the library's start-up).
void SetKeptSqlLogin(std::function<void(CString& user, CString& password)> source);
// The pause after the old database is dropped (10000 ms by default).
void SetStagingWait(DWORD milliseconds);
} // namespace LegacyDatabaseHooks
