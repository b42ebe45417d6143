// The prerequisite check for SQL Server's administration objects.
#include "ExportGuard.h"
#include "Resource.h"
#include "SqlServerAdmin.h"
#include "UiPort.h"
#include "ZarnInstallExports.h"

ZARN_HANDLE_ACTION(CheckSQLServer, {
    if (IsSqlServerInstalled())
        return true;
    AfxMessageBox(IDS_SQL_SERVER_REQUIRED, MB_SYSTEMMODAL | MB_ICONERROR);
    return false;
})
