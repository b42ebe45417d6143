// Actions whose work this build does not carry yet: each tells the user so
// and fails. A family leaves this file when its actions are built.
#include "ExportGuard.h"
#include "ZarnInstallExports.h"

#include <cstring>
#include <vector>

using ZarnInstallExport::NotAvailable;

namespace {

// A function-local static is built on first use, so the list already exists when the first
// file-scope initializer below calls AddPending.
std::vector<const char*>& Pending()
{
    static std::vector<const char*> names;
    return names;
}

// Returns true only so that it can initialize a namespace-scope bool, which is how each pending
// name registers itself at load time.
bool AddPending(const char* name)
{
    Pending().push_back(name);
    return true;
}

} // namespace

// Compares by string content, not by pointer, and a name registered more than once still just
// gives true.
bool ZarnInstallExport::IsPending(const char* action)
{
    for (const char* name : Pending())
        if (std::strcmp(name, action) == 0)
            return true;
    return false;
}

// Each macro defines the export with a body that reports the action as unavailable and registers
// its name; the pasted name keeps each registration variable distinct.
#define ZARN_PENDING_HANDLE(name)                                                                                      \
    ZARN_HANDLE_ACTION(name, { return NotAvailable(#name); })                                                          \
    static const bool name##Pending = AddPending(#name);
#define ZARN_PENDING_FLAG(name)                                                                                        \
    ZARN_FLAG_ACTION(name, { return NotAvailable(#name); })                                                            \
    static const bool name##Pending = AddPending(#name);

// Database and MULTOS tables.
extern "C" UINT WINAPI InstallDatabase(MSIHANDLE hInstall, bool* pbConverted, bool bAllowUpgrade)
{
    // Cleared before the action runs, so a caller never reads a stale conversion flag.
    if (pbConverted)
        *pbConverted = false;
    // Run's boolean result becomes the exported 1 or 0.
    return ZarnInstallExport::Run("InstallDatabase", [] { return NotAvailable("InstallDatabase"); }) ? 1 : 0;
}
// Written out by hand because this export takes extra parameters the macros do not take; it
// registers its name the same way.
static const bool InstallDatabasePending = AddPending("InstallDatabase");
ZARN_PENDING_HANDLE(InstallMultos)
ZARN_PENDING_HANDLE(InstallMultosAccess)
ZARN_PENDING_HANDLE(InstallMultosSQL)
ZARN_PENDING_HANDLE(InstallMultosForZarnBase)

// SDK.
ZARN_PENDING_HANDLE(CheckSDKRequirements)
ZARN_PENDING_HANDLE(ZarnSDKInstall)
ZARN_PENDING_HANDLE(ZarnSDKUnInstall)
