/*
 * Stores the application name pointer as given; the text is not copied.
 */
#include "AfxWin.h"

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) {}

CWinApp::~CWinApp() = default;
