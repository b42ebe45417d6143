// The installer library's application object and its start-up.
#pragma once

#include "Afx.h"
#include "AfxWin.h"

class CZarnInstallApp : public CWinApp {
public:
    CZarnInstallApp();
    ~CZarnInstallApp() override;

    // Starts Windows Sockets and installs the registry settings store. On a
    // sockets failure shows string 101 and returns FALSE.
    BOOL InitInstance() override;

    // The SQL Server login kept between the database actions: set by
    // InstallDatabase after a successful login test, read by the MULTOS and
    // 1.x conversion actions. Kept in memory only.
    CString m_strUserName;
    CString m_strPassword;
    CString m_strInstance;
};

extern CZarnInstallApp theApp;

// Runs the library's start-up once, before the first action; every action
// calls it first. False when the start-up failed: the library is then
// unusable, and every action fails without running.
bool EnsureZarnInstallStarted();

// Adds the library's string table.
void RegisterZarnInstallStrings();
