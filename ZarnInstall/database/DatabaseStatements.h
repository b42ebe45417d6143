// Statement execution and the database probes, and the ADO connection steps
// the probe and the table creators share.
#pragma once

#include "Ado.h"
#include "Afx.h"

#include <vector>

// Runs one statement as command text and drops its record set unread. On a
// COM error shows "Database Update failed: ..." unless quiet; returns false.
bool ExecuteStatement(const _ConnectionPtr& connection, const CString& statement, bool quiet);

// One statement of a run of them and whether its failure is quiet.
struct StatementStep {
    CString statement;
    bool quiet = false;
};
// Runs statements in order without stopping at a failure; each gets the
// outcome and the box ExecuteStatement gives it. The connection sends them
// together where its engine undoes a failed batch whole; after such a failure
// they run one by one, in one transaction where the engine has one that goes
// on past a failed statement (so that nothing of a run cut short stays).
std::vector<bool> ExecuteStatements(const _ConnectionPtr& connection, const std::vector<StatementStep>& steps);

// Probe modes: 0 the connection opens; 1 UserSecurity exists; 2 ISSUER exists;
// 3 mode 1 and the registry test; 4 the registry test alone; other: as 0.
// A connection object that cannot be created answers false.
bool DatabaseTablesExist(const CString& connectionString, const CString& user, const CString& password, int mode);

// The data source a connection string names: a bare name, or its DSN= entry.
CString DataSourceOf(const CString& connectionString);

// The COM error text parts the failure boxes use.
CString ComErrorDescription(const _com_error& error);
CString ComErrorMessage(const _com_error& error);

// The ADO connection steps: COM initialised for the object's life, a
// connection object created and opened, everything released at the end.
class CAdoConnectionSteps {
public:
    CAdoConnectionSteps();
    ~CAdoConnectionSteps();
    CAdoConnectionSteps(const CAdoConnectionSteps&) = delete;
    CAdoConnectionSteps& operator=(const CAdoConnectionSteps&) = delete;

    // Step 2; a failure is thrown as _com_error.
    void Create();
    // Step 3; a failure is thrown as _com_error.
    void Open(const CString& dataSource, const CString& user, const CString& password);
    const _ConnectionPtr& Connection() const { return m_connection; }

private:
    bool m_comInitialised = false;
    _ConnectionPtr m_connection;
};
