#include "ZarnInstallApp.h"

#include <mutex>

#include "InstallerUi.h"
#include "Resource.h"

// Seams: the sockets layer and the registry settings store join the start-up
// as soon as the common library provides them.
#if __has_include("WinSock2.h")
#include "WinSock2.h"
#define ZARN_HAVE_WINSOCK 1
#endif
#if __has_include("RegistrySettingsStore.h")
#include "RegistrySettingsStore.h"
#define ZARN_HAVE_SETTINGS_STORE 1
#endif

CZarnInstallApp theApp;

namespace {

// The class library's sockets start-up: Windows Sockets 1.1.
BOOL AfxSocketInit()
{
#ifdef ZARN_HAVE_WINSOCK
    WSADATA data;
    return WSAStartup(MAKEWORD(1, 1), &data) == 0 ? TRUE : FALSE;
#else
    return TRUE;
#endif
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
#ifdef ZARN_HAVE_SETTINGS_STORE
    InstallRegistrySettingsStore();
#endif
    return TRUE;
}

bool EnsureZarnInstallStarted()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = theApp.InitInstance() != FALSE; });
    return started;
}
