// The checks that decide whether an installation may go ahead, the product's
// local groups, and all users' rights on the product's registry tree.
#include <cstdlib>

#include "ExportGuard.h"
#include "InstallerProperty.h"
#include "MswDcom.h"
#include "MswNetAccounts.h"
#include "MswRegistry.h"
#include "Resource.h"
#include "SettingsCatalogue.h"
#include "WindowsPath.h"
#include "ZarnInstallExports.h"

namespace {

// A local group the product adds on install and may remove on uninstall.
struct ZarnGroup {
    const char* name;
    const char* comment;
};

// Both group actions walk this array in order and stop at the first failure, so the groups after a
// failing one are left untouched.
const ZarnGroup kGroups[] = {
    {"Zarn Admin", "All rights granted for Zarn."},
    {"Zarn Power User", "Zarn User plus the ability to handle the event log and do key transforms."},
    {"Zarn User", "Can browse the database, and view the event log."},
    {"Zarn Multos Power User", "All rights except for creating and editing Global Platform (GP) objects."},
    {"Zarn Multos User", "Can browse the database, and view the event log."},
};

// The registry path in the form the rights helper takes, beginning with MACHINE; the failure
// message shows it verbatim.
const char kRightsTree[] = "MACHINE\\Software\\Vantrell\\Zarn";
// Caps the ProductName read: a longer name makes the read fail, so the name comes back empty and
// the product checks see no name.
constexpr DWORD kProductNameBuffer = 255;

bool CheckAdministratorRights()
{
    if (MswNet::IsCurrentUserAdministrator("", true))
        return true;
    // Shown only when the administrator test fails; the action then returns false.
    ShowInstallerBox("Error: You must have administrator privileges to install/uninstall Zarn.\nInstallation Failed.",
                     ZarnInstallUi::kInstallCaption, MB_ICONERROR | MB_SYSTEMMODAL);
    return false;
}

CString InstallerProductName(MSIHANDLE hInstall)
{
    CString name;
    // The return code is ignored because the name is already empty after any failed read.
    GetInstallerProperty(hInstall, "ProductName", name, kProductNameBuffer);
    return name;
}

} // namespace

// CheckMULTOSRequirements below runs the same administrator test.
ZARN_HANDLE_ACTION(CheckAdministrator, { return CheckAdministratorRights(); })

ZARN_HANDLE_ACTION(CheckMULTOSRequirements, { return CheckAdministratorRights(); })

ZARN_HANDLE_ACTION(SetKeldorRoot, {
    const char* root = std::getenv("KELDOR_ROOT");
    const CString folder = WithBackslash(root && *root ? CString(root) : CString("c:\\keldor\\"));
    MsiSetPropertyA(hInstall, "DATABASEDIR", folder);
    return true;
})

ZARN_HANDLE_ACTION(DetectZarn1_X, {
    CString version;
    if (!ZarnSettings::CurrentVersion.Read(version) || version == "3.3")
        return true;
    CString text;
    text.LoadString(IDS_UNINSTALL_OLD_VERSION);
    ShowWarningBox(text + version + " before installing the latest Zarn.");
    return false;
})

ZARN_HANDLE_ACTION(ShouldInstallContinue, {
    const CString version = ZarnSettings::CurrentVersion.Get();
    const CString installed = ZarnSettings::ProductName.Get();
    const CString product = InstallerProductName(hInstall);
    if (!version.IsEmpty() && !installed.IsEmpty() && product.Find(version) >= 0) {
        // Reached only when a version and a product are recorded and the installer's product name
        // contains that version, for example version "3.3" in "Zarn 3.3 Hotfix"; the hotfix then
        // also needs Relayon stopped.
        if (!IsCommunicatorRunning())
            return true;
        // The installer's product name is also the caption, and an empty name gives an empty
        // caption.
        ShowInstallerBox("The Hotfix cannot be installed with Relayon running.\nEnsure all jobs are complete and, if "
                         "necessary, use Relayon Status to stop Relayon.\nThen restart the Hotfix installation.",
                         product, MB_ICONERROR);
        return false;
    }
    ShowInstallerBox(product + " is not allowed to be applied to the installed version of the product.", product,
                     MB_ICONERROR);
    return false;
})

ZARN_HANDLE_ACTION(ShouldUninstallContinue, {
    const CString product = InstallerProductName(hInstall);
    if (!IsCommunicatorRunning())
        return true;
    ShowInstallerBox("The Hotfix cannot be uninstalled with Relayon running.\nEnsure all jobs are complete and, if "
                     "necessary, use Relayon Status to stop Relayon.\nThen restart the Hotfix uninstall.",
                     product, MB_ICONERROR);
    return false;
})

ZARN_FLAG_ACTION(ZarnUserGroupsAdd, {
    for (const ZarnGroup& g : kGroups) {
        // The first failure ends the loop with a single notice, and the action still returns true,
        // so a missing group never stops the installation.
        if (MswNet::AddLocalGroup("", g.name, g.comment, true) != NERR_Success) {
            ShowServiceErrorBox(
                "Although the installation process was unable to add one or more groups to the system, it will "
                "still continue.");
            break;
        }
    }
    return true;
})

ZARN_FLAG_ACTION(ZarnUserGroupsRemove, {
    const int answer = ShowInstallerBox(
        "The installation process can remove the Zarn-related user groups (security) from the system.  If you "
        "remove these groups, the users who were assigned to these groups will no longer be assigned to them.  You "
        "will need to manually reassign  users to these groups after re-installing.  If you are planning to install "
        "Zarn again on this system, it is recommended you do not remove the groups.\n\nDo you want to remove all the "
        "Zarn-related user groups from the system?",
        ZarnInstallUi::kInstallCaption, MB_SYSTEMMODAL | MB_ICONQUESTION | MB_YESNO);
    if (answer != IDYES)
        return true;
    bool removed = true;
    for (const ZarnGroup& g : kGroups) {
        // Stops at the first group that cannot be deleted, and the ZarnUser account is then not
        // attempted.
        if (MswNet::DeleteLocalGroup("", g.name, true) != NERR_Success) {
            removed = false;
            break;
        }
    }
    if (removed)
        removed = MswNet::DeleteUser("", "ZarnUser", true) == NERR_Success;
    if (!removed)
        ShowServiceErrorBox("Install was unable to remove one or more user groups to the system.  Uninstallation "
                            "will still continue.");
    return true;
})

ZARN_FLAG_ACTION(ZarnSetRegTreeUserRights, {
    if (!GiveAllUserRightstToRegistryTree(kRightsTree, true)) {
        // Built only when granting the rights fails; the action returns true either way.
        CString text;
        text.Format("Unable to give ALL users rights to the registry tree under:\n\n'%s'\n\nYou will need to do this "
                    "manually using REGEDT32.EXE's Security menu.  Installation will continue.",
                    kRightsTree);
        ShowServiceErrorBox(text);
    }
    return true;
})
