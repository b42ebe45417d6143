/*
 * Registers the installer library's message texts under their resource ids, so the message boxes
 * and string lookups keyed by those ids find them.
 */
#include "ZarnInstallApp.h"

#include "AfxStringTable.h"
#include "Resource.h"

namespace {

const AfxStringEntry kStrings[] = {
    {IDP_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
    {IDS_INSTALLATION_FAILED, "Installation failed"},
    {IDS_RELAYON_RUNNING,
     "Relayon should not be started.\nEnsure all jobs are complete and use Relayon Status to stop "
     "Relayon."},
    {IDS_SQL_SERVER_REQUIRED, "SQL Server needs to be installed before Zarn can be installed"},
    {IDS_UNINSTALL_OLD_VERSION, "Please Uninstall Zarn "},
    {IDS_RELEASE_NOTES_COPY_FAILED,
     "Error occured while copying file %1 to location %2. The actual error message "
     "returned from the system is "},
};

} // namespace

void RegisterZarnInstallStrings()
{
    // The entry count comes from the array's size, so adding an entry to the table needs no other
    // change.
    AfxAddStrings(nullptr, kStrings, sizeof kStrings / sizeof kStrings[0]);
}
