// A small ODBC catalogue: the machine's data sources, the tables and views of
// a data source, the columns of one table. Any ODBC failure can be shown as
// one diagnostic text in a box captioned "MswLib::OdbcInfo". Built on the
// caller's stack for one or two queries.
#pragma once

#include <string>

#include "Afx.h"

namespace MswLib {

class OdbcInfo {
public:
    OdbcInfo(HWND owner, bool showErrors);
    ~OdbcInfo();
    OdbcInfo(const OdbcInfo&) = delete;
    OdbcInfo& operator=(const OdbcInfo&) = delete;

    // direction: 2 all, 31 user, 32 system data sources. Sorted.
    bool GetDataSourceList(CStringList& list, int direction, bool showErrors);
    // Tables and views, sorted.
    bool GetTableList(const CString& user, const CString& password, const CString& dataSource, CStringList& list,
                      bool showErrors);
    // table may be "schema.table" (split at the last dot). The array is
    // emptied first; on success it holds the sorted column names.
    bool GetColumnList(const CString& user, const CString& password, const CString& dataSource, const CString& table,
                       CStringArray& columns, bool showErrors);

    bool InitEnvironment(bool showErrors);
    bool Connect(bool showErrors);
    bool AllocStatement(bool showErrors);
    void FreeStatement();
    void Disconnect();
    // Builds the diagnostic text of a failing call and shows it when asked.
    void ReportError(void* handle, short handleType, const char* where, short result, bool showErrors);

    bool IsConnected() const { return m_connected; }
    short LastResult() const { return m_lastResult; }
    const CString& LastReport() const { return m_lastReport; }
    // DSN=...;UID=...;PWD=..., values brace-quoted where ODBC needs it.
    std::string ConnectionString() const;

private:
    // The login changing ends a connection made for another.
    void UseLogin(const CString& user, const CString& password, const CString& dataSource);

    HWND m_owner;
    short m_lastResult = 0;
    void* m_env = nullptr;
    void* m_dbc = nullptr;
    void* m_stmt = nullptr;
    bool m_connected = false;
    CString m_user;
    CString m_password;
    CString m_dataSource;
    CString m_table;
    CString m_lastReport;
};

} // namespace MswLib
