/*
 * Runs the service install and uninstall actions for the three product editions. The edition comes
 * from the start of the ProductName property. Each action checks its preconditions, then passes a
 * string of one-letter steps to CChain, which stops at the first failure. CChain sends the
 * database letters 'd', 'a' and '2' to their own entries of the SequenceSteps table, and every
 * other letter to its run entry, which is DefaultStep by default. The table is one static object
 * reached through StepsInUse, so tests can replace its entries before an action runs. Failed
 * installs show a box; successful uninstalls pause ten seconds.
 */
#include "InstallSequences.h"

#include <chrono>
#include <thread>

#include "AccessDatabaseSetup.h"
#include "Db2Setup.h"
#include "ExportGuard.h"
#include "FileApi.h"
#include "Hotfixes.h"
#include "InstallerProperty.h"
#include "MswDcom.h"
#include "RegistryConversion.h"
#include "Resource.h"
#include "ServiceInstall.h"
#include "SettingsCatalogue.h"
#include "SqlDatabaseInstall.h"
#include "SqlServerAdmin.h"
#include "WindowsPath.h"
#include "ZarnInstallExports.h"
#include "ZarnInstallTestSeam.h"

namespace {

// Buffer size passed when reading ProductName.
constexpr DWORD kProductNameBuffer = 255;
constexpr DWORD kUninstallPauseMs = 10000;

SequenceSteps& Current()
{
    return ZarnInstallTestSeam::StepsInUse();
}

bool StartsWith(const CString& text, const char* prefix)
{
    const CString p(prefix);
    return text.Left(p.GetLength()) == p;
}

CString ProductName(MSIHANDLE hInstall)
{
    CString name;
    GetInstallerProperty(hInstall, "ProductName", name, kProductNameBuffer);
    return name;
}

// Lower-case letters install or set up, and upper-case letters remove; an unknown letter fails the
// chain. 's' always succeeds, whatever the server set-up did.
bool DefaultStep(MSIHANDLE hInstall, char letter)
{
    switch (letter) {
    case 'g':
        return ZarnUserGroupsAdd();
    case 'r':
        return ZarnSetRegTreeUserRights();
    case 'm':
        return InstallMorlService(hInstall);
    case 'o':
        return InstallRelayonControllerService(hInstall);
    case 'p':
        return InstallDorvaneService(hInstall);
    case 'c':
        return InstallZarnCollectorService(hInstall);
    case 'b':
        return InstallBrantockService(hInstall);
    case 's':
        SetupRemoteDatabaseServer();
        return true;
    case 'x':
        return ConvertRegistryAfterUpgrade(hInstall);
    case 'e': {
        CString folder;
        GetInstallerProperty(hInstall, "INSTALLDIR", folder);
        MswNet::EnableDcom(folder + "bin");
        return true;
    }
    case 't':
        return StopCommunicator();
    case 'n':
        return RemoveReleaseNotes(hInstall);
    case 'O':
        return UninstallRelayonControllerService(hInstall);
    case 'P':
        return UninstallDorvaneService(hInstall);
    case 'C':
        return UninstallZarnCollectorService(hInstall);
    case 'B':
        return UninstallBrantockService(hInstall);
    case 'M':
        return UninstallMorlService(hInstall);
    case 'G':
        return ZarnUserGroupsRemove();
    }
    return false;
}

// Runs the letters of a chain; 'd', 'a' and '2' are the database steps.
class CChain {
public:
    CChain(MSIHANDLE hInstall, bool allowUpgrade) : m_h(hInstall), m_allowUpgrade(allowUpgrade) {}

    // False at the first step that fails; the rest is not run.
    bool Run(const char* letters)
    {
        for (const char* l = letters; *l; ++l)
            if (!Step(*l))
                return false;
        return true;
    }
    // Step is also called on its own, outside Run, where its result is not meant to stop a chain.
    bool Step(char letter)
    {
        SequenceSteps& s = Current();
        switch (letter) {
        case 'd':
            // The 'd' and 'a' steps report through m_converted, which decides whether the registry
            // conversion 'x' follows.
            return s.installDatabase(m_h, &m_converted, m_allowUpgrade);
        case 'a':
            return s.installAccessDatabase(m_h, &m_converted);
        case '2':
            // The user and password given here are replaced inside InstallDB2Database. The three
            // folders must be set on the chain first, as RunServicesInstallDB2 does.
            return s.installDb2Database(m_h, "Stelmar", "", m_installFolder, m_tempFolder, m_dataSource);
        default:
            return s.run(m_h, letter);
        }
    }
    bool Converted() const { return m_converted; }

    CString m_installFolder, m_tempFolder, m_dataSource;

private:
    MSIHANDLE m_h;
    bool m_allowUpgrade;
    bool m_converted = false;
};

// Always false, so Finish can end with chainRan || InstallFailed().
bool InstallFailed()
{
    CString text;
    text.LoadString(IDS_INSTALLATION_FAILED);
    ShowInstallerBox(text, ZarnInstallUi::kInstallCaption, MB_ICONERROR);
    return false;
}

// The common start of the install exports: Relayon must not run.
bool RelayonStopped()
{
    // Goes through the steps table, so tests can decide whether the communicator counts as
    // running.
    if (!Current().relayonRunning())
        return true;
    CString text;
    text.LoadString(IDS_RELAYON_RUNNING);
    ShowServiceErrorBox(text);
    return false;
}

bool SqlServerPresent()
{
    if (Current().sqlServerInstalled())
        return true;
    CString text;
    text.LoadString(IDS_SQL_SERVER_REQUIRED);
    ShowInstallerBox(text, ZarnInstallUi::kInstallCaption, MB_ICONERROR);
    return false;
}

// Example: a chain that stopped at its 'd' step gives false with the failure box; a full run gives
// true with no box.
bool Finish(bool chainRan)
{
    return chainRan || InstallFailed();
}

// No box on failure. The ten-second pause, taken through the steps table's sleep, follows a
// successful chain only.
bool FinishUninstall(bool chainRan)
{
    if (!chainRan)
        return false;
    Current().sleep(kUninstallPauseMs);
    return true;
}

} // namespace

SequenceSteps DefaultSequenceSteps()
{
    SequenceSteps s;
    s.run = DefaultStep;
    s.installDatabase = [](MSIHANDLE h, bool* converted, bool allowUpgrade) {
        return InstallDatabaseAction(h, converted, allowUpgrade);
    };
    s.installAccessDatabase = [](MSIHANDLE h, bool* converted) { return InstallAccessDatabase(h, converted); };
    s.installDb2Database = [](MSIHANDLE, const CString& user, const CString& password, const CString& folder,
                              const CString& temp, const CString& dataSource) {
        return InstallDB2Database(user, password, folder, temp, dataSource);
    };
    s.sqlServerInstalled = [] { return IsSqlServerInstalled(); };
    s.relayonRunning = [] { return IsCommunicatorRunning(); };
    s.sleep = [](DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return s;
}

SequenceSteps& ZarnInstallTestSeam::StepsInUse()
{
    // Built from the defaults on first use; later callers, tests included, share and may change
    // this same object.
    static SequenceSteps steps = DefaultSequenceSteps();
    return steps;
}

bool IsDatabaseServerProduct(MSIHANDLE hInstall)
{
    // The database server name does not start with "Vantrell Zarn Server", so the two tests never
    // match the same name.
    return StartsWith(ProductName(hInstall), "Vantrell Zarn Database Server");
}

bool IsServerProduct(MSIHANDLE hInstall)
{
    return StartsWith(ProductName(hInstall), "Vantrell Zarn Server");
}

ZarnEdition GetEdition(MSIHANDLE hInstall)
{
    if (IsDatabaseServerProduct(hInstall))
        return ZarnEdition::DatabaseServer;
    if (IsServerProduct(hInstall))
        return ZarnEdition::Server;
    // Any other product name, an empty one included, counts as the full edition.
    return ZarnEdition::Full;
}

bool RunServicesInstall(MSIHANDLE hInstall)
{
    // The Server edition runs 's' first with its result ignored, and has no user-group,
    // registry-rights, database or Morl steps. The other two editions run the database step before
    // any service is installed.
    if (!RelayonStopped() || !SqlServerPresent())
        return false;
    CChain chain(hInstall, false);
    switch (GetEdition(hInstall)) {
    case ZarnEdition::DatabaseServer:
        return Finish(chain.Run("grdm"));
    case ZarnEdition::Server:
        chain.Step('s');
        return Finish(chain.Run("ropcb"));
    case ZarnEdition::Full:
        return Finish(chain.Run("grdmopcb"));
    }
    return false;
}

bool RunServicesInstallSQLBrisvald(MSIHANDLE hInstall)
{
    const bool server = IsServerProduct(hInstall);
    // The SQL Server check is skipped for the Server edition. Elsewhere 'x' runs only when the
    // database step converted, while the Server edition's chain always ends with 'x'.
    if (!RelayonStopped() || (!server && !SqlServerPresent()))
        return false;
    CChain chain(hInstall, true);
    switch (GetEdition(hInstall)) {
    case ZarnEdition::DatabaseServer:
        // The result of the 'e' step is ignored, and it runs before the chain.
        chain.Step('e');
        return Finish(chain.Run("grdm") && (!chain.Converted() || chain.Step('x')));
    case ZarnEdition::Server:
        chain.Step('s');
        return Finish(chain.Run("ropbx"));
    case ZarnEdition::Full:
        return Finish(chain.Run("grdmopb") && (!chain.Converted() || chain.Step('x')));
    }
    return false;
}

bool RunServicesInstallAccessBrisvald(MSIHANDLE hInstall)
{
    if (!RelayonStopped())
        return false;
    CChain chain(hInstall, true);
    // The SQL full chain with the Access step 'a' in place of 'd', and no SQL Server check.
    return Finish(chain.Run("gramopb") && (!chain.Converted() || chain.Step('x')));
}

bool RunServicesInstallDB2(MSIHANDLE hInstall)
{
    if (!RelayonStopped())
        return false;
    CChain chain(hInstall, false);
    // The buffer starts zeroed, so it reads as an empty path if GetTempPath writes nothing.
    char temp[MAX_PATH + 1] = {};
    GetTempPath(MAX_PATH, temp);
    chain.m_tempFolder = WithBackslash(temp) + "$$$ZarnInsTemp$$$";
    GetInstallerProperty(hInstall, "INSTALLDIR", chain.m_installFolder);
    chain.m_dataSource = ZarnSettings::OdbcDSN.Get();
    // An empty OdbcDSN setting is filled with the default and saved, so the data source used here
    // and the stored setting agree.
    if (chain.m_dataSource.IsEmpty()) {
        ZarnSettings::OdbcDSN.Set("Stelmar20_SQL");
        chain.m_dataSource = "Stelmar20_SQL";
    }
    switch (GetEdition(hInstall)) {
    case ZarnEdition::DatabaseServer:
        chain.Step('e');
        return Finish(chain.Run("gr2m"));
    case ZarnEdition::Server: {
        chain.Step('s');
        const bool ran = chain.Run("ropb");
        // The collector is added only in modes 0 and 2, and only after the chain has succeeded.
        if (ran && IsZarnMode0Or2())
            chain.Step('c'); // its result does not count
        return Finish(ran);
    }
    case ZarnEdition::Full:
        // The Full edition follows the same mode rule, but there 'c' sits inside the chain and its
        // result counts.
        return Finish(chain.Run(IsZarnMode0Or2() ? "gr2mopcb" : "gr2mopb"));
    }
    return false;
}

// 't' stops the communicator before any service is removed. The Database Server edition has no 't'
// step and removes only the release notes, Morl and the user groups.
bool RunServicesUninstall(MSIHANDLE hInstall)
{
    CChain chain(hInstall, false);
    switch (GetEdition(hInstall)) {
    case ZarnEdition::DatabaseServer:
        return FinishUninstall(chain.Run("nMG"));
    case ZarnEdition::Server:
        return FinishUninstall(chain.Run("tnOPCB"));
    case ZarnEdition::Full:
        return FinishUninstall(chain.Run("tnOPCBMG"));
    }
    return false;
}

// Like RunServicesUninstall, except that the collector's removal is taken out of the Server chain,
// where it runs only in modes 0 and 2, and is absent from the Full chain.
bool RunServicesUninstallBrisvald(MSIHANDLE hInstall)
{
    CChain chain(hInstall, false);
    switch (GetEdition(hInstall)) {
    case ZarnEdition::DatabaseServer:
        return FinishUninstall(chain.Run("nMG"));
    case ZarnEdition::Server: {
        const bool ran = chain.Run("tnOPB");
        if (ran && IsZarnMode0Or2())
            chain.Step('C'); // its result does not count
        return FinishUninstall(ran);
    }
    case ZarnEdition::Full:
        return FinishUninstall(chain.Run("tnOPBMG"));
    }
    return false;
}

// Each export returns 1 when its function returns true, and 0 otherwise, including when the
// library start-up fails or an exception escapes.
ZARN_HANDLE_ACTION(ServicesInstall, { return RunServicesInstall(hInstall); })
ZARN_HANDLE_ACTION(ServicesInstallSQLBrisvald, { return RunServicesInstallSQLBrisvald(hInstall); })
ZARN_HANDLE_ACTION(ServicesInstallAccessBrisvald, { return RunServicesInstallAccessBrisvald(hInstall); })
ZARN_HANDLE_ACTION(ServicesInstallDB2, { return RunServicesInstallDB2(hInstall); })
ZARN_HANDLE_ACTION(ServicesUninstall, { return RunServicesUninstall(hInstall); })
ZARN_HANDLE_ACTION(ServicesUninstallBrisvald, { return RunServicesUninstallBrisvald(hInstall); })
