/*
 * The application object's start-up, shut-down and shared services. The constructor fills Services
 * with the real implementations, which a caller may replace before InitInstance, and registers the
 * application's commands. InitInstance then runs its steps in a fixed order, and any failure
 * returns FALSE before the later steps run. The device catalog's read can be left pending until
 * the main window first shows; GetDeviceCatalog and LoadPendingDeviceCatalog both clear that
 * pending state by reading it. Documents are looked up by configuration name through the single
 * document template, and personalization device names come from a Kestrin query.
 */
#include "QUARVELApp.h"

#include <cctype>
#include <cstdio>

#include "AppState.h"
#include "CatalogStore.h"
#include "ChildFrame.h"
#include "ClientInfo.h"
#include "ComBase.h"
#include "CommandIds.h"
#include "ConfigLayout.h"
#include "DllLocationList.h"
#include "DocumentCommands.h"
#include "HtmlHelp.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "MorlApi.h"
#include "MswNet.h"
#include "MswRegistry.h"
#include "MswString.h"
#include "QUARVELDoc.h"
#include "RemoteSettingsStore.h"
#include "ResourceTables.h"
#include "SettingsCatalogue.h"
#include "UiPort.h"
#include "ZarnException.h"

namespace {

// Set by the constructor and cleared by the destructor only if it still points at that object, so
// QuarvelApp() is null before construction and after destruction.
CQUARVELApp* g_app = nullptr;
const char kComponentName[] = "App Config";
const char kDeviceCatalogName[] = "Device Catalog";

// The client identity of this program on this machine; false after a message.
bool FillClientInfo(CClientInfo& client)
{
    client.Clear();
    try {
        client.FillFromLocalMachine();
    } catch (const CRCPtr<CZarnException>& e) {
        AfxMessageBox("Unable to identify this machine and its user for the Kestrin service.\n" + e->Describe(),
                      MB_OK | MB_ICONERROR);
        return false;
    }
    // The component is set after the fill, so the identity always names this component when
    // filling succeeds.
    client.m_dwComponent = CN_APP_CONFIG;
    return true;
}

} // namespace

CQUARVELApp* QuarvelApp()
{
    return g_app;
}

CQUARVELApp::CQUARVELApp() : m_folderBrowser(nullptr, "\nPlease Select Folder:")
{
    g_app = this;
    // The socket step always succeeds here, while the Winsock 2.2 step really starts Winsock.
    m_services.socketInit = [] { return true; };
    m_services.winsock22 = [] {
        WSADATA data{};
        return MswNet::StartWinsock(data, 2, 2);
    };
    m_services.morlInitialize = [](CString name) { return CMorlApi::MorlInitialize(name); };
    m_services.morlTerminate = [](CString name) { return CMorlApi::MorlTerminate(name); };
    m_services.persoDevices = [](const CClientInfo& client, const CGeneralObj& filter, bool flag,
                                 CComPackageArray<CGeneralObj, 7, 0>& objects) {
        CMorlApi api;
        return api.ObjGeneralGetObjects(client, filter, flag, objects);
    };
    m_services.createMainFrame = [] { return new CMainFrame; };
    m_services.treeViewClass = [] { return new CLeftView; };
    m_services.setRegistryValue = [](HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                                     DWORD size) { return RegSetValueEx(key, name, reserved, type, data, size); };
    AddQuarvelStrings();
    RegisterCommands();
}

CQUARVELApp::~CQUARVELApp()
{
    // The windows go before the main frame that holds them.
    m_docManager.CloseAllDocuments(TRUE);
    m_pMainWnd.reset();
    // Another instance may have replaced the global since then, and that instance must keep it.
    if (g_app == this)
        g_app = nullptr;
}

void CQUARVELApp::RegisterCommands()
{
    // With no main frame, Close does nothing.
    Commands().On(ID_FILE_CLOSE_CONFIGURATION, [this] {
        if (m_pMainWnd)
            m_pMainWnd->CloseActiveChild();
    });
    Commands().On(
        ID_WINDOW_DEVICE_CATALOG, [this] { OnDeviceCatalog(); }, [](CCmdUI& ui) { ui.Enable(TRUE); });
    Commands().On(ID_HELP, [this] { OnHelp(); });
    Commands().On(ID_APP_ABOUT, [this] { OnAppAbout(); });
    RegisterFileCommands();
}

BOOL CQUARVELApp::InitInstance()
{
    // 1. COM for this thread; the result does not matter.
    CoInitialize(nullptr);
    // The flag is set whatever CoInitialize returned, so ExitInstance always pairs it with
    // CoUninitialize.
    m_bComInitialized = true;

    // 2. Sockets of the class library.
    if (!m_services.socketInit || !m_services.socketInit()) {
        AfxMessageBox(IDS_SOCKETS_INIT_FAILED);
        return FALSE;
    }

    // 3. Control containers and 3-D controls need nothing here.

    // 4. One instance: a second one brings the first to the front and ends.
    if (m_services.singleInstance && m_services.singleInstance->AlreadyRunning(m_strExeName)) {
        // The executable's name serves as the lock's name, and the second instance ends right
        // after asking the first to come forward.
        m_services.singleInstance->ActivateFirstInstance(m_strExeName);
        return FALSE;
    }

    // 5. The program's own string table holds the Kestrin status texts.
    AddMorlApiStatusTexts(nullptr);
    SetStatusTextModule(nullptr);

    // 6. Exactly Windows Sockets 2.2, or the program ends without a word.
    if (!m_services.winsock22 || !m_services.winsock22())
        return FALSE;

    // 7. The client identity, and the remote settings through Kestrin.
    CClientInfo client;
    if (!FillClientInfo(client))
        return FALSE;
    InstallRemoteSettingsStore(client);

    // 8. The Kestrin client.
    const MorlApiStatus status = m_services.morlInitialize(kComponentName);
    if (status != MORL_SUCCESS) {
        // The morl setting is read again and lower-cased so that MorlFailureMessage can tell a
        // local host from a remote one.
        CString host = ZarnSettings::morl.Reload();
        host.MakeLower();
        AfxMessageBox(MorlFailureMessage(GetMorlApiStatusText(status), host), MB_OK | MB_ICONERROR);
        return FALSE;
    }

    // 9. The device catalog; the first document made is its window. With a
    // window system the read waits until the main window shows: the Device
    // Catalog window's list is filled then, and whatever asks for the catalog
    // before reads it at once.
    m_pDeviceCatalog = std::make_unique<CDeviceList>();
    // The flag stays set through the command line's NewConfiguration, which marks the first
    // document made as the Device Catalog window.
    m_bCreatingDeviceCatalog = true;
    if (m_services.afterFirstShow)
        m_bCatalogPending = true;
    else
        LoadDeviceCatalog();

    // 10. The document template.
    RegisterDocTemplate();

    // 11. The main frame.
    m_pMainWnd.reset(m_services.createMainFrame ? m_services.createMainFrame() : nullptr);
    // If the frame was made but LoadFrame failed, it is dropped, so GetMainFrame never returns a
    // half-built frame.
    if (!m_pMainWnd || !m_pMainWnd->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        m_pMainWnd.reset();
        return FALSE;
    }

    // 12. A shell association of ".cfg" with this program's documents is undone.
    if (!ClearConfigurationAssociation())
        return FALSE;

    // 13. The command line: a plain start opens the Device Catalog window.
    if (!ProcessCommandLine())
        return FALSE;

    // 14. The folders, then the window.
    m_strInstallDir = ZarnSettings::InstallDir.Get();
    m_pMainWnd->ShowWindow();
    CDllLocationList locations;
    // The application folder is the first fixed folder, and it stays empty when the list has none.
    if (!locations.GetFixedFolders().IsEmpty())
        m_strApplicationDir = locations.GetFixedFolders()[0];
    // Set only when afterFirstShow exists, so the call is never made through an empty function.
    if (m_bCatalogPending)
        m_services.afterFirstShow([this] { LoadPendingDeviceCatalog(); });
    return TRUE;
}

int CQUARVELApp::ExitInstance()
{
    // Documents are closed before the frame goes, and the frame before the catalog and Kestrin,
    // because their windows may still use both.
    m_docManager.CloseAllDocuments(TRUE);
    m_pMainWnd.reset();
    m_pDeviceCatalog.reset();
    m_bCatalogPending = false;
    if (m_services.morlTerminate)
        m_services.morlTerminate(kComponentName);
    if (m_bComInitialized) {
        CoUninitialize();
        m_bComInitialized = false;
    }
    // 0 unless ProcessCommandLine set it, which it does with 2 for an unexpected argument.
    return m_nExitCode;
}

CString CQUARVELApp::MorlFailureMessage(const CString& statusText, const CString& host)
{
    // An empty host or "localhost" yields the local message with the status text unchanged.
    if (host.IsEmpty() || host == "localhost")
        return "MORL (local) failed to initialize: " + statusText;
    CString text = statusText;
    // Find must return a position greater than 0, so a match at the start of the text keeps the
    // original status text.
    if (text.Find("10003") > 0)
        text = "The MORL server is unavailable (1722)";
    else if (text.Find("10009") > 0)
        text = "Access to the MORL server was denied; it may not have been installed correctly; group 'Everyone' "
               "not given COM Access Permissions (0x80070005)";
    return "Kestrin (MORL) service on remote server " + host + " failed to initialize.\n" + text;
}

bool CQUARVELApp::ClearConfigurationAssociation()
{
    HKEY key = nullptr;
    // A missing ".cfg" key means there is nothing to undo, so start-up goes on.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, ".cfg", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return true;
    char value[101] = {};
    // The buffer holds 101 bytes, but the size passed is 100, so index 100 always exists for the
    // terminator below.
    DWORD size = 100;
    DWORD type = 0;
    bool ok = true;
    if (RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS) {
        // Terminates at the returned size, capped at 100; for example, "QUARVEL" with its
        // terminator returns 8 and puts value[8] = 0.
        value[size < 100 ? size : 100] = '\0';
        if (CString(value) == "QUARVEL") {
            const BYTE empty[1] = {0};
            // Only a default value that equals QUARVEL exactly is blanked, written as an empty
            // REG_SZ of size 0, and any other association is left alone.
            if (m_services.setRegistryValue(key, nullptr, 0, REG_SZ, empty, 0) != ERROR_SUCCESS) {
                AfxMessageBox("Unable to set Registry entry", MB_OK);
                ok = false;
            }
        }
    }
    RegCloseKey(key);
    return ok;
}

bool CQUARVELApp::ProcessCommandLine()
{
    // Configurations live in the registry: there is no file to open by name.
    if (!m_arguments.empty()) {
        std::fprintf(stderr,
                     "%s: configurations are opened with File > Open, not from the command line "
                     "(unexpected argument \"%s\")\n",
                     m_strExeName.GetString(), m_arguments.front().c_str());
        // Any argument at all ends start-up with exit code 2 after the message on standard error.
        m_nExitCode = 2;
        return false;
    }
    // A plain start makes one document, which step 9's flag turns into the Device Catalog window.
    return NewConfiguration() != nullptr;
}

void CQUARVELApp::RegisterDocTemplate()
{
    auto* docTemplate = new CMultiDocTemplate(
        IDR_QUARVELTYPE,
        [] {
            auto* doc = new CQUARVELDoc;
            // Each new document gets its own command handlers before the template uses it.
            RegisterDocumentCommands(*doc);
            return doc;
        },
        [] { return new CChildFrame; }, m_services.treeViewClass);
    CString docString;
    docString.LoadString(IDR_QUARVELTYPE);
    docTemplate->SetDocString(docString);
    m_docManager.AddDocTemplate(docTemplate);
}

CDocTemplate* CQUARVELApp::GetDocTemplate() const
{
    // Only one template is ever added, so the first one is the template.
    POSITION t = m_docManager.GetFirstDocTemplatePosition();
    return t ? m_docManager.GetNextDocTemplate(t) : nullptr;
}

CQUARVELDoc* CQUARVELApp::NewConfiguration()
{
    return dynamic_cast<CQUARVELDoc*>(m_docManager.OnFileNew());
}

CDeviceList* CQUARVELApp::GetDeviceCatalog()
{
    // Callers that come before the first show get a loaded catalog rather than an empty one.
    if (m_bCatalogPending)
        LoadDeviceCatalog();
    return m_pDeviceCatalog.get();
}

void CQUARVELApp::LoadPendingDeviceCatalog()
{
    // ExitInstance resets the catalog, so a task that runs after shut-down does nothing.
    if (!m_pDeviceCatalog)
        return; // shut down meanwhile
    if (m_bCatalogPending)
        LoadDeviceCatalog();
    // The list is refilled only if the Device Catalog window is open and its view is a CLeftView.
    if (CQUARVELDoc* catalog = FindOpenDocument(kDeviceCatalogName))
        if (auto* tree = dynamic_cast<CLeftView*>(catalog->GetTreeView()))
            tree->RefillList();
}

void CQUARVELApp::LoadDeviceCatalog()
{
    m_bCatalogPending = false;
    // Save and load both make an empty list when none exists, so a save with no catalog writes an
    // empty one.
    if (!m_pDeviceCatalog)
        m_pDeviceCatalog = std::make_unique<CDeviceList>();
    CatalogStore::LoadDeviceCatalog(*m_pDeviceCatalog);
}

bool CQUARVELApp::SaveDeviceCatalog()
{
    if (!m_pDeviceCatalog)
        m_pDeviceCatalog = std::make_unique<CDeviceList>();
    CString message;
    if (CatalogStore::SaveDeviceCatalog(*m_pDeviceCatalog, message))
        return true;
    AfxMessageBox(message, MB_OK | MB_ICONERROR);
    return false;
}

bool CQUARVELApp::DeleteConfigurationKey(const CString& name)
{
    return MswRegistry::DeleteKeyTree(ConfigLayout::ConfigurationKey(name)) != 0;
}

CQUARVELDoc* CQUARVELApp::FindOpenDocument(const CString& name) const
{
    return FindDocument(name, false);
}

CQUARVELDoc* CQUARVELApp::FindDocument(const CString& name, bool ignoreCase) const
{
    CDocTemplate* docTemplate = GetDocTemplate();
    if (!docTemplate)
        return nullptr;
    for (POSITION p = docTemplate->GetFirstDocPosition(); p;) {
        auto* doc = dynamic_cast<CQUARVELDoc*>(docTemplate->GetNextDoc(p));
        // An exact comparison by default, and a case-insensitive one for FindOpenConfiguration.
        if (doc && (ignoreCase ? doc->GetConfigName().CompareNoCase(name) == 0 : doc->GetConfigName() == name))
            return doc;
    }
    return nullptr;
}

void CQUARVELApp::AppendPersoDeviceNames(const CString& device, const CString& positions, CStringArray& names)
{
    // Only the pairs that are really there count, and never more than announced.
    if (positions.GetLength() < 2 || !isdigit(static_cast<unsigned char>(positions[0]))
        || !isdigit(static_cast<unsigned char>(positions[1])))
        return;
    // The first two digits give the count; for example, device "HSM" with "03010210" gives count 3
    // and pairs "01", "02" and "10".
    const int count = (positions[0] - '0') * 10 + (positions[1] - '0');
    for (int i = 0; i < count; ++i) {
        // Pairs start at index 2, so pair i takes characters 2+2i and 3+2i, and a count larger
        // than the pairs present stops at the last whole pair.
        const int at = 2 + 2 * i;
        if (at + 2 > positions.GetLength())
            break;
        CString position = positions.Mid(at, 2);
        // One leading zero is dropped, so the example gives HSM_1, HSM_2 and HSM_10.
        if (position[0] == '0')
            position = position.Mid(1);
        names.Add(device + "_" + position);
    }
}

bool CQUARVELApp::GetPersoDeviceNames(CStringArray& names)
{
    names.RemoveAll();
    CClientInfo client;
    if (!FillClientInfo(client))
        return false;
    CComPackageArray<CGeneralObj, 7, 0> objects;
    CGeneralObj filter;
    filter.Clear();
    filter.KEYIDENT = "PERSO DEVICE";
    const MorlApiStatus status = m_services.persoDevices(client, filter, false, objects);
    if (status == MORL_NO_OBJECT_FOUND) {
        AfxMessageBox(IDS_NO_PERSO_DEVICES, MB_OK);
        return false;
    }
    if (status != MORL_SUCCESS) {
        CString prefix;
        prefix.LoadString(IDS_PERSO_DEVICE_ERROR);
        AfxMessageBox(FormatString("%s %s", prefix.GetString(), GetMorlApiStatusText(status).GetString()), MB_OK);
        return false;
    }
    for (int i = 0; i < objects.GetSize(); ++i) {
        const CGeneralObj object = objects.GetAt(static_cast<UINT>(i));
        const CByteArray& blob = object.KEYBLOB;
        CString device;
        // The device name is the blob's bytes up to the first zero byte or the blob's end.
        for (INT_PTR b = 0; b < blob.GetSize() && blob[b] != 0; ++b)
            device += static_cast<char>(blob[b]);
        AppendPersoDeviceNames(device, object.KEYHOLD, names);
    }
    return true;
}

void CQUARVELApp::OnDeviceCatalog()
{
    CMainFrame* frame = m_pMainWnd.get();
    if (frame)
        frame->SetTogglingDeviceCatalog(true);
    if (CQUARVELDoc* open = FindOpenDocument(kDeviceCatalogName)) {
        open->OnCloseDocument();
        if (frame)
            frame->UpdateDeviceCatalogCheck();
        // Closing the catalog this way takes one window from the global open-window count that the
        // menu rule reads.
        --g_nOpenWindows;
        m_bCreatingDeviceCatalog = false;
    } else if (CDocTemplate* docTemplate = GetDocTemplate()) {
        // The creating flag is set only while the document is made and named, then cleared before
        // the view's initial update runs.
        m_bCreatingDeviceCatalog = true;
        auto* doc = dynamic_cast<CQUARVELDoc*>(docTemplate->OpenDocumentFile(nullptr));
        if (doc)
            doc->SetConfigName(kDeviceCatalogName);
        if (frame)
            frame->UpdateDeviceCatalogCheck();
        m_bCreatingDeviceCatalog = false;
        // The initial update runs after the configuration name is set, so the tree view sees the
        // document as the Device Catalog.
        if (doc && doc->GetTreeView())
            doc->GetTreeView()->OnInitialUpdate();
    }
    if (frame)
        frame->SetTogglingDeviceCatalog(false);
}

void CQUARVELApp::OnHelp()
{
    HtmlHelp::DisplayTopic(false, "Zarn.chm", "AppConfig.htm");
}
