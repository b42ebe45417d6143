// Actions whose work this build does not carry yet: each tells the user so
// and fails. A family leaves this file when its actions are built.
#include "ExportGuard.h"
#include "ZarnInstallExports.h"

using ZarnInstallExport::NotAvailable;

// Install and uninstall sequences.
ZARN_HANDLE_ACTION(ServicesInstall, { return NotAvailable("ServicesInstall"); })
ZARN_HANDLE_ACTION(ServicesUninstall, { return NotAvailable("ServicesUninstall"); })
ZARN_HANDLE_ACTION(ServicesInstallAccessBrisvald, { return NotAvailable("ServicesInstallAccessBrisvald"); })
ZARN_HANDLE_ACTION(ServicesInstallSQLBrisvald, { return NotAvailable("ServicesInstallSQLBrisvald"); })
ZARN_HANDLE_ACTION(ServicesUninstallBrisvald, { return NotAvailable("ServicesUninstallBrisvald"); })
ZARN_HANDLE_ACTION(ServicesInstallDB2, { return NotAvailable("ServicesInstallDB2"); })

// Groups, rights and prerequisite checks.
ZARN_HANDLE_ACTION(CheckSQLServer, { return NotAvailable("CheckSQLServer"); })

// Database and MULTOS tables.
extern "C" UINT WINAPI InstallDatabase(MSIHANDLE hInstall, bool* pbConverted, bool bAllowUpgrade)
{
    if (pbConverted)
        *pbConverted = false;
    return ZarnInstallExport::Run("InstallDatabase", [] { return NotAvailable("InstallDatabase"); }) ? 1 : 0;
}
ZARN_HANDLE_ACTION(InstallMultos, { return NotAvailable("InstallMultos"); })
ZARN_HANDLE_ACTION(InstallMultosAccess, { return NotAvailable("InstallMultosAccess"); })
ZARN_HANDLE_ACTION(InstallMultosSQL, { return NotAvailable("InstallMultosSQL"); })
ZARN_HANDLE_ACTION(InstallMultosForZarnBase, { return NotAvailable("InstallMultosForZarnBase"); })

// SDK.
ZARN_HANDLE_ACTION(CheckSDKRequirements, { return NotAvailable("CheckSDKRequirements"); })
ZARN_HANDLE_ACTION(ZarnSDKInstall, { return NotAvailable("ZarnSDKInstall"); })
ZARN_HANDLE_ACTION(ZarnSDKUnInstall, { return NotAvailable("ZarnSDKUnInstall"); })

// Release notes and hot-fixes.
extern "C" UINT WINAPI InstallReleaseNotes(DWORD, LPCSTR sourceFolder, DWORD, LPCSTR targetFolder, DWORD)
{
    return ZarnInstallExport::Run("InstallReleaseNotes", [] { return NotAvailable("InstallReleaseNotes"); }) ? 1 : 0;
}
ZARN_HANDLE_ACTION(HotFixInstall, { return NotAvailable("HotFixInstall"); })
ZARN_HANDLE_ACTION(HotFixUninstall, { return NotAvailable("HotFixUninstall"); })
ZARN_HANDLE_ACTION(HotFix3_3_C_Install, { return NotAvailable("HotFix3_3_C_Install"); })
ZARN_HANDLE_ACTION(HotFix3_3_C_Uninstall, { return NotAvailable("HotFix3_3_C_Uninstall"); })
ZARN_HANDLE_ACTION(HotFix3_3_D_Install, { return NotAvailable("HotFix3_3_D_Install"); })
ZARN_HANDLE_ACTION(HotFix3_3_D_Uninstall, { return NotAvailable("HotFix3_3_D_Uninstall"); })
ZARN_HANDLE_ACTION(HotFix3_3_DX1_Install, { return NotAvailable("HotFix3_3_DX1_Install"); })
ZARN_HANDLE_ACTION(HotFix3_3_DX1_Uninstall, { return NotAvailable("HotFix3_3_DX1_Uninstall"); })
ZARN_HANDLE_ACTION(HotFix3_3_F_Install, { return NotAvailable("HotFix3_3_F_Install"); })
ZARN_HANDLE_ACTION(HotFix3_3_F_Uninstall, { return NotAvailable("HotFix3_3_F_Uninstall"); })
