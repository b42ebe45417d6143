#include "ZarnInstallApp.h"

#include "AfxStringTable.h"
#include "Resource.h"

namespace {

const AfxStringEntry kStrings[] = {
    {IDP_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
    {IDS_REGISTRY_NOT_CONVERTED,
     "Some of the registry structures are not converted. For more information see the log file "},
    {IDS_SDK_OVERWRITE_DATABASE,
     "Are you sure you want to overwrite your database? Select 'Yes' to overwrite.\nSelect 'No' to upgrade your "
     "current database."},
    {IDS_SDK_WIZARD_COPY_FAILED, "Error in copying template files."},
    {IDS_SDK_NT_ONLY, "Zarn can not be installed on any platform other than WindowsNT/2000."},
    {IDS_SDK_NT4_REQUIRED, "You must have at least Windows NT V4.0 to install and run Zarn."},
    {IDS_SDK_SP4_REQUIRED, "Please install at least Service Pack 4 for Windows NT 4.0 before installing Zarn."},
    {IDS_SDK_VISUAL_CPP_REQUIRED, "Please install Visual C++ 6.0 before installing Zarn SDK."},
    {IDS_SDK_SERVICE_PACK_REQUIRED,
     "Please install the Visual Studio 6.0 Service Pack 5, or higher, before installing the Zarn SDK."},
    {IDS_SDK_USE_CURRENT_DATABASE,
     "Do you want to use your currently installed database?\nSelect 'Yes' to use the current database.\nSelect "
     "'No' to install a new default database and overwrite your current database."},
    {IDS_INSTALL_ZARN_FIRST, "Please install Zarn before installing "},
    {IDS_INSTALLATION_FAILED, "Installation failed"},
    {IDS_RELAYON_RUNNING,
     "Relayon should not be started.\nEnsure all jobs are complete and use Relayon Status to stop "
     "Relayon."},
    {IDS_SQL_SERVER_REQUIRED, "SQL Server needs to be installed before Zarn can be installed"},
    {IDS_UNINSTALL_OLD_VERSION, "Please Uninstall Zarn "},
    {IDS_RELEASE_NOTES_COPY_FAILED,
     "Error occured while copying file %1 to location %2. The actual error message "
     "returned from the system is "},
    {IDS_SDK_TEMPLATE_COPY_FAILED, " failed to copy."},
    {IDS_SDK_UPGRADE_FAILED,
     "Failed to upgrade the Zarn database.  Do you want to install a new default database?\nSelect 'Yes' back-up "
     "your current database and install a new one.\nSelect 'No' to cancel the install."},
};

} // namespace

void RegisterZarnInstallStrings()
{
    AfxAddStrings(nullptr, kStrings, sizeof kStrings / sizeof kStrings[0]);
}
