// The actions of the frame itself.
#include "ExportGuard.h"
#include "ZarnInstallExports.h"

// The MULTOS tables stay with the database when the product goes.
ZARN_HANDLE_ACTION(UninstallMultos, { return true; })
