// The class library's application object, as far as a library module uses it.
#pragma once

#include "WinTypes.h"

class CWinApp {
public:
    // A null name makes the class library use the module's file name.
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }

    const char* m_pszAppName;
};
