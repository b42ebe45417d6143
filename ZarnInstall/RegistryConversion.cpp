#include "RegistryConversion.h"

#include <vector>

#include "AppConfigConverter.h"
#include "DatabaseDialogs.h"
#include "InstallerProperty.h"
#include "InstallerUi.h"
#include "MswRegistry.h"
#include "Resource.h"
#include "SettingsCatalogue.h"
#include "WindowsPath.h"

namespace {

const char kLogName[] = "ZarnInstall.log";
const char kMorlAppId[] = "AppID\\{76D2EEDC-0F1E-4816-A770-18443299F2F5}";
const char kMorlLocalServer[] = "CLSID\\{16CBBE9D-E79B-459A-B23E-8AD8EF59FA4C}\\LocalServer32";
const char* const kClassRoots[] = {"HKEY_CLASSES_ROOT\\", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\"};

// This edition installs no database service of its own: without a name there
// is none to reach.
const char kNoServerName[] = "No database server name was given. This edition installs no Zarn database service, so "
                             "Zarn cannot reach its database until the setup is run again with the name of the "
                             "computer that holds it.";

} // namespace

CString InstallerTempFolder(MSIHANDLE hInstall)
{
    CString folder;
    GetInstallerProperty(hInstall, "TempFolder", folder);
    return folder.IsEmpty() ? CString("C:\\") : WithBackslash(folder);
}

bool ConvertRegistryAfterUpgrade(MSIHANDLE hInstall)
{
    const CString logPath = InstallerTempFolder(hInstall) + kLogName;
    CAppConfigConverter converter(CAppConfigConverter::INSTALLER);
    converter.SetLogPath(logPath);
    std::vector<CConvApplication> applications;
    if (!converter.ConvertAll(applications)) {
        CString text;
        text.LoadString(IDS_REGISTRY_NOT_CONVERTED);
        // The path is data, never a format.
        ShowWarningBox(text + logPath);
    }
    return true;
}

void SetupRemoteDatabaseServer()
{
    CdlgServerName dialog;
    dialog.m_serverName = ZarnSettings::morl.Get();
    // However the dialog ends, the name in its field is used.
    dialog.DoModal();
    CString name = dialog.m_serverName;
    name.Trim();
    // Without a name the service could be reached neither here nor remotely.
    if (name.IsEmpty()) {
        ShowWarningBox(kNoServerName);
        return;
    }
    for (const char* root : kClassRoots) {
        const CString appId = CString(root) + kMorlAppId + "\\";
        MswRegistry::SetString(appId + "RemoteServerName", name);
        MswRegistry::SetString(appId + "_LocalService", "ZarnMorlService");
        MswRegistry::DeleteValue(appId + "LocalService");
        MswRegistry::DeleteKeyTree(CString(root) + kMorlLocalServer);
    }
    ZarnSettings::morl.Set(name);
}
