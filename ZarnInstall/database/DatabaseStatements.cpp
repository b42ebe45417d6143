/*
 * Runs SQL text through an ADO connection and answers probes about an existing database.
 * ExecuteStatement turns a COM error into false and, unless quiet, a message box;
 * ExecuteStatements and DatabaseTablesExist build on it. CAdoConnectionSteps ties COM
 * initialisation and the connection object to one object's lifetime.
 */
#include "DatabaseStatements.h"

#include "MswRegistry.h"
#include "UiPort.h"

CString ComErrorDescription(const _com_error& error)
{
    return error.Description();
}

CString ComErrorMessage(const _com_error& error)
{
    CString text = error.ErrorMessage();
    // Strips one trailing newline and then one carriage return before it: "Timeout\r\n" becomes
    // "Timeout", while "Timeout\r" is kept whole.
    if (!text.IsEmpty() && text[text.GetLength() - 1] == '\n') {
        text = text.Left(text.GetLength() - 1);
        if (!text.IsEmpty() && text[text.GetLength() - 1] == '\r')
            text = text.Left(text.GetLength() - 1);
    }
    return text;
}

bool ExecuteStatement(const _ConnectionPtr& connection, const CString& statement, bool quiet)
{
    const _ConnectionPtr held = connection;
    try {
        if (!held)
            throw _com_error(E_POINTER);
        long affected = 0;
        // The record set is released at once; a select used as a probe only has to run without a
        // COM error.
        ADODB::_RecordsetPtr records = held->Execute(statement, &affected, ADODB::adCmdText);
        records.reset();
        return true;
    } catch (const _com_error& e) {
        CString text;
        text.Format("Database Update failed: %s\nReason: %s", statement.GetString(),
                    ComErrorDescription(e).GetString());
        if (!quiet)
            AfxMessageBox(text);
        return false;
    }
}

std::vector<bool> ExecuteStatements(const _ConnectionPtr& connection, const std::vector<StatementStep>& steps)
{
    std::vector<CString> texts;
    for (const StatementStep& s : steps)
        texts.push_back(s.statement);
    try {
        // A batch the connection reports as run marks every step true; a false answer or a COM
        // error falls through to running the steps one by one.
        if (connection && connection->ExecuteBatch(texts))
            return std::vector<bool>(steps.size(), true);
    } catch (const _com_error&) {
        // one by one, below
    }
    // One by one, inside one transaction where the engine keeps it going
    // past a failed statement: a run cut short leaves none of it.
    bool atomic = false;
    try {
        // A COM error from BeginTrans or a level of 0 leaves atomic false, so no commit is
        // attempted.
        atomic = connection && connection->BeginTrans() > 0;
    } catch (const _com_error&) {
        // each statement on its own
    }
    std::vector<bool> ran;
    for (const StatementStep& s : steps)
        ran.push_back(ExecuteStatement(connection, s.statement, s.quiet));
    if (atomic) {
        try {
            connection->CommitTrans();
        } catch (const _com_error& e) {
            AfxMessageBox("Database Update failed: COMMIT\nReason: " + ComErrorDescription(e));
            // A failed commit marks every step false, even those ExecuteStatement reported as run.
            ran.assign(steps.size(), false);
        }
    }
    return ran;
}

CString DataSourceOf(const CString& connectionString)
{
    // A string with no '=' is taken as a bare data source name and returned whole.
    if (connectionString.Find('=') < 0)
        return connectionString;
    CString rest = connectionString;
    // Items are split on ';' and trimmed, and the first whose key matches DSN in any case wins:
    // "Driver=X; dsn = Stelmar ;UID=a" gives "Stelmar", and a string with no DSN entry gives an
    // empty name.
    while (!rest.IsEmpty()) {
        const int semicolon = rest.Find(';');
        CString item = semicolon < 0 ? rest : rest.Left(semicolon);
        rest = semicolon < 0 ? CString() : rest.Mid(semicolon + 1);
        item.Trim();
        const int eq = item.Find('=');
        if (eq > 0) {
            CString key = item.Left(eq);
            key.Trim();
            if (key.CompareNoCase("DSN") == 0) {
                CString value = item.Mid(eq + 1);
                value.Trim();
                return value;
            }
        }
    }
    return CString();
}

CAdoConnectionSteps::CAdoConnectionSteps()
{
    // S_FALSE also counts as success, and COM needs a CoUninitialize for it too, so the destructor
    // balances both.
    m_comInitialised = SUCCEEDED(CoInitialize(nullptr));
}

CAdoConnectionSteps::~CAdoConnectionSteps()
{
    // The connection is released before COM is uninitialised, because a COM object must not
    // outlive COM on its thread.
    m_connection.Release();
    if (m_comInitialised)
        CoUninitialize();
}

void CAdoConnectionSteps::Create()
{
    const HRESULT hr = m_connection.CreateInstance("ADODB.Connection");
    if (FAILED(hr))
        throw _com_error(hr);
}

void CAdoConnectionSteps::Open(const CString& dataSource, const CString& user, const CString& password)
{
    m_connection->Open(dataSource, user, password, ADODB::adConnectUnspecified);
}

namespace {

bool RegistryTest(const CString& dataSource)
{
    const CString driver =
        MswRegistry::GetStringValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC\\ODBC.INI\\" + dataSource + "\\DRIVER");
    return driver.Find("DB2") >= 0;
}

} // namespace

bool DatabaseTablesExist(const CString& connectionString, const CString& user, const CString& password, int mode)
{
    // A failed Open lands in the catch and answers false, so modes 0, 4 and any other also require
    // the connection to open.
    CAdoConnectionSteps steps;
    try {
        steps.Create();
    } catch (const _com_error&) {
        // Nothing could be tested: not a yes.
        return false;
    }
    try {
        steps.Open(connectionString, user, password);
        switch (mode) {
        case 1:
            return ExecuteStatement(steps.Connection(), "select * from UserSecurity", true);
        case 2:
            return ExecuteStatement(steps.Connection(), "select * from ISSUER", true);
        case 3:
            return ExecuteStatement(steps.Connection(), "select * from UserSecurity", true)
                && RegistryTest(DataSourceOf(connectionString));
        case 4:
            return RegistryTest(DataSourceOf(connectionString));
        default:
            return true;
        }
    } catch (const _com_error&) {
        return false;
    }
}
