// ADO's Connection and Recordset, as the system uses them, over unixODBC.
// Every failure is thrown as _com_error with the driver's diagnostic text as
// its description, as ADO reports provider errors.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Afx.h"
#include "ComBase.h"

namespace OdbcSession {
class Connection;
class Result;
} // namespace OdbcSession

namespace ADODB {

// CommandTypeEnum / ExecuteOptionEnum / ConnectOptionEnum
constexpr long adCmdText = 1;
constexpr long adOptionUnspecified = -1;
constexpr long adConnectUnspecified = -1;
constexpr long adExecuteNoRecords = 0x80;

// ErrorValueEnum
constexpr HRESULT adErrObjectClosed = static_cast<HRESULT>(0x800A0E78u);
constexpr HRESULT adErrObjectOpen = static_cast<HRESULT>(0x800A0E79u);
constexpr HRESULT adErrItemNotFound = static_cast<HRESULT>(0x800A0CC1u);
constexpr HRESULT adErrBoundToCommand = static_cast<HRESULT>(0x800A0E7Au);
constexpr HRESULT adErrFeatureNotAvailable = static_cast<HRESULT>(0x800A0CB3u);

class Connection;

// A result, read at its first row.
class Recordset {
public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool IsEOF() const { return m_eof; }
    long FieldCount() const { return static_cast<long>(m_names.size()); }
    // The current row's field as text; NULL reads as empty with isNull set.
    CString GetText(long index, bool* isNull = nullptr);
    CString GetText(const char* name, bool* isNull = nullptr);

private:
    friend class Connection;
    Recordset() = default;
    long IndexOf(const char* name) const;
    void CheckOpen() const;

    std::unique_ptr<OdbcSession::Result> m_result;
    bool m_eof = true;
    std::vector<std::string> m_names;
};
using _RecordsetPtr = std::shared_ptr<Recordset>;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A bare name (no '=') is a data source name; user and password, when not
    // empty, are added as UID and PWD, brace-quoted.
    void Open(const CString& connectionString, const CString& user, const CString& password,
              long options = adConnectUnspecified);
    // Runs one statement; SQL_SUCCESS_WITH_INFO and SQL_NO_DATA count as success.
    _RecordsetPtr Execute(const CString& commandText, long* recordsAffected, long options = adCmdText);
    // Runs statements as one batch, where the engine undoes a failed batch
    // whole (PostgreSQL runs it as one transaction): true when every one ran.
    // False when the batch failed, leaving nothing of it, or cannot be sent so
    // (another engine, one statement; a transaction, database or tablespace
    // statement in it; a COMMIT before the last; a statement that is not
    // complete): the caller then runs them one by one.
    bool ExecuteBatch(const std::vector<CString>& statements);
    // A transaction, on PostgreSQL (other engines: adErrFeatureNotAvailable).
    // Inside it a failing statement is undone alone and the transaction
    // goes on, as SQL Server and DB2 keep it; a COMMIT given to Execute
    // commits what came before and a new transaction goes on. Closing the
    // connection rolls back what is not committed. Returns the level (1).
    long BeginTrans();
    void CommitTrans();
    void Close();
    bool IsOpen() const;

    void PutCommandTimeout(long seconds) { m_commandTimeout = seconds < 0 ? 0 : seconds; }

    // The driver file behind the open connection (SQL_DRIVER_NAME).
    const std::string& DriverName() const { return m_driver; }

private:
    // Closes the session, or keeps it for the next Open of the same text
    // while a pool scope lives.
    void Release();

    std::unique_ptr<OdbcSession::Connection> m_session;
    // Its recordsets with a statement: closed with it, as ADO closes them,
    // so none reads a statement of a session gone or kept for another.
    std::vector<std::weak_ptr<Recordset>> m_recordsets;
    std::string m_key; // the connection text, the pool's key
    long m_commandTimeout = 30;
    long m_connectionTimeout = 15;
    std::string m_driver;
    int m_engine = 0;
    bool m_inTransaction = false;
};

// While one lives, connections to a server (PostgreSQL) that this process
// closes stay open and are given to the next Open of the same connection
// string, user and password, as ADO's session pooling does; the end of the
// outermost scope closes them. The set-up's steps that open one connection
// after another to one database hold one.
class CConnectionPoolScope {
public:
    CConnectionPoolScope();
    ~CConnectionPoolScope();
    CConnectionPoolScope(const CConnectionPoolScope&) = delete;
    CConnectionPoolScope& operator=(const CConnectionPoolScope&) = delete;
};

} // namespace ADODB

// The smart pointer the system creates connections through.
class _ConnectionPtr {
public:
    _ConnectionPtr() = default;
    // "ADODB.Connection"; fails with CO_E_NOTINITIALIZED when COM is not
    // initialised on the thread, REGDB_E_CLASSNOTREG for another class.
    HRESULT CreateInstance(const char* progId = "ADODB.Connection");
    ADODB::Connection* operator->() const;
    ADODB::Connection* GetInterfacePtr() const { return m_p.get(); }
    explicit operator bool() const { return static_cast<bool>(m_p); }
    void Release() { m_p.reset(); }

private:
    std::shared_ptr<ADODB::Connection> m_p;
};

