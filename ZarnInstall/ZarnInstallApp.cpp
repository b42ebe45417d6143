#include "ZarnInstallApp.h"

#include <mutex>

#include "InstallerUi.h"
#include "LegacyDatabase.h"
#include "Resource.h"

#include "RegistrySettingsStore.h"
#include "WinSock2.h"

CZarnInstallApp theApp;

namespace {

// The class library's sockets start-up: Windows Sockets 1.1 or nothing.
BOOL AfxSocketInit()
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return FALSE;
    if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
        WSACleanup();
        return FALSE;
    }
    return TRUE;
}

} // namespace

CZarnInstallApp::CZarnInstallApp() : CWinApp(nullptr) {}

CZarnInstallApp::~CZarnInstallApp() = default;

BOOL CZarnInstallApp::InitInstance()
{
    // No name given: the class library titles its boxes with the module's file name.
    AfxSetAppName(m_pszAppName ? m_pszAppName : "ZarnInstall");
    RegisterZarnInstallStrings();
    if (!AfxSocketInit()) {
        ShowLibraryBox(IDP_SOCKETS_INIT_FAILED);
        return FALSE;
    }
    InstallRegistrySettingsStore();
    // The 1.x conversion logs in as the database actions last did.
    LegacyDatabaseHooks::SetKeptSqlLogin([](CString& user, CString& password) {
        user = theApp.m_strUserName;
        password = theApp.m_strPassword;
    });
    return TRUE;
}

bool EnsureZarnInstallStarted()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = theApp.InitInstance() != FALSE; });
    return started;
}
