// The utility's application object: start-up in its fixed order of steps,
// shut-down, and the services every window uses.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComPackage.h"
#include "DeviceList.h"
#include "DocView.h"
#include "FolderBrowser.h"
#include "GeneralObj.h"
#include "StatusTexts.h"
#include "WinReg.h"

class CQUARVELDoc;
class CMainFrame;
class CClientInfo;

// Keeps one instance of the program running.
class ISingleInstance {
public:
    virtual ~ISingleInstance() = default;
    // Takes the program's lock; true when another instance already holds it.
    virtual bool AlreadyRunning(const CString& exeName) = 0;
    // Asks the first instance's main window to come to the front (restored,
    // raised, then its open dialog); false when no window answers.
    virtual bool ActivateFirstInstance(const CString& exeName) = 0;
};

using PersoDeviceQuery =
    std::function<MorlApiStatus(const CClientInfo&, const CGeneralObj&, bool, CComPackageArray<CGeneralObj, 7, 0>&)>;

class CQUARVELApp : public CCmdTarget {
public:
    // The outside services start-up reaches; each is the real one unless replaced.
    struct Services {
        std::function<bool()> socketInit; // the class library's socket support
        ISingleInstance* singleInstance = nullptr; // none: always the first instance
        std::function<bool()> winsock22; // exactly Windows Sockets 2.2
        std::function<MorlApiStatus(CString)> morlInitialize;
        std::function<MorlApiStatus(CString)> morlTerminate;
        PersoDeviceQuery persoDevices;
        std::function<CMainFrame*()> createMainFrame;
        std::function<CView*()> treeViewClass; // the template's view, the tree pane
        std::function<LONG(HKEY, const char*, DWORD, DWORD, const BYTE*, DWORD)> setRegistryValue;
        // Runs a task once the main window has first been shown on the screen;
        // none: start-up reads the catalog in its place.
        std::function<void(std::function<void()>)> afterFirstShow;
    };

    CQUARVELApp();
    ~CQUARVELApp() override;
    CQUARVELApp(const CQUARVELApp&) = delete;
    CQUARVELApp& operator=(const CQUARVELApp&) = delete;

    Services& GetServices() { return m_services; }
    // The program's arguments after its name (the toolkit's own are taken out).
    void SetCommandLine(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }
    void SetExeName(const CString& name) { m_strExeName = name; }
    const CString& GetExeName() const { return m_strExeName; }

    BOOL InitInstance();
    int ExitInstance();

    CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }
    CString GetInstallDir() const { return m_strInstallDir; }
    void SetInstallDir(const CString& folder) { m_strInstallDir = folder; }
    bool IsCreatingDeviceCatalog() const { return m_bCreatingDeviceCatalog; }
    void SetCreatingDeviceCatalog(bool creating) { m_bCreatingDeviceCatalog = creating; }
    // The catalog, read first when start-up has left its read for later.
    CDeviceList* GetDeviceCatalog();
    // True while the catalog's read waits for the main window to show.
    bool IsDeviceCatalogPending() const { return m_bCatalogPending; }
    CFolderBrowser* GetFolderBrowser() { return &m_folderBrowser; }
    CDocManager& GetDocManager() { return m_docManager; }
    CDocTemplate* GetDocTemplate() const;

    // Makes the catalog (empty) and loads it from the registry.
    void LoadDeviceCatalog();
    // The read that start-up left for later; the Device Catalog window's list
    // then shows the devices.
    void LoadPendingDeviceCatalog();
    // Saves the catalog; a failure shows its message and returns false.
    bool SaveDeviceCatalog();
    // Deletes <root>\AppConfig\<name> with its whole tree.
    bool DeleteConfigurationKey(const CString& name);
    // The open document whose configuration name equals the text exactly.
    CQUARVELDoc* FindOpenDocument(const CString& name) const;
    // The personalization device positions Kestrin knows ("<device>_<position>").
    bool GetPersoDeviceNames(CStringArray& names);

    // File New: a document of the template.
    CQUARVELDoc* NewConfiguration();
    // Window > Device Catalog: opens the catalog window, or closes it when open.
    void OnDeviceCatalog();
    // The Help command (F1's default processing).
    void OnHelp();
    // Help > About: the About box.
    void OnAppAbout();

    // File commands over the configurations stored under <root>\AppConfig.
    void OnOpenConfiguration();
    // The Open of the menu: the Open command as the command map holds it.
    BOOL OpenConfiguration();
    // Opens the stored configuration in a new window as Open does once the
    // name is chosen. A load that fails shows the text, closes the window
    // again and answers null.
    CQUARVELDoc* OpenStoredConfiguration(const CString& name, const char* loadFailedText);
    void OnDeleteConfiguration();
    // Enables or disables one privilege of the process; a failed look-up shows its code.
    bool EnablePrivilege(const char* privilege, bool enable);
    void OnExportConfiguration();
    // False stops the export of the remaining names.
    bool ExportConfiguration(const CString& folder, const CString& name);
    void OnImportConfiguration();
    // Converts the 1.x structures below <root>\Temp; true when all were
    // converted. A failure shows its message, or, with unshownLog, hands the
    // log's path back for a caller that shows it once its registry
    // transaction has ended.
    bool ConvertRegistryStructures(CString* unshownLog = nullptr);
    // Adds the virtual reader keys that the configuration key misses.
    static void CompleteVirtualReaders(const CString& configKeyPath);
    void OnCopyScApp();
    void OnApplicationPath();
    // The open document of the configuration, its name compared ignoring case.
    CQUARVELDoc* FindOpenConfiguration(const CString& name) const;

    // The document template's classes (the views come with the views).
    void RegisterDocTemplate();

    // The message shown when the Kestrin client does not initialise, for
    // the status text and the lower-cased morl setting.
    static CString MorlFailureMessage(const CString& statusText, const CString& host);
    // Appends "<device>_<position>" for each complete two-digit position of the
    // position text, at most the count it announces.
    static void AppendPersoDeviceNames(const CString& device, const CString& positions, CStringArray& names);

    // Device tests through Brantock (each shows its own messages).
    void GetPcscReaderList(CStringArray& readers);
    void TestTcpipDevice(const CString& deviceName, const CString& ipAddress, int port);
    void TestPCSCKeyReader(const CString& deviceName, const CString& hostName, const CString& readerId);
    // Uses nothing of the application's state, so the Test HSM dialog can run
    // it wherever the dialog is shown.
    static bool TestHsm(const CString& deviceName, const CString& ipAddress, int port, const CByteArray& command,
                        CByteArray& reply);

private:
    bool ProcessCommandLine();
    bool ClearConfigurationAssociation();
    void RegisterCommands();
    void RegisterFileCommands();
    CQUARVELDoc* FindDocument(const CString& name, bool ignoreCase) const;

    Services m_services;
    std::vector<std::string> m_arguments;
    CString m_strExeName = "Quarvel";
    int m_nExitCode = 0;
    bool m_bComInitialized = false;

    CString m_strApplicationDir;
    bool m_bExportIncomplete = false; // a name of the running export was not exported
    CString m_strInstallDir;
    bool m_bCreatingDeviceCatalog = false;
    bool m_bCatalogPending = false;
    std::unique_ptr<CDeviceList> m_pDeviceCatalog;
    CFolderBrowser m_folderBrowser;
    CDocManager m_docManager;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};

// The one application object of the process (null before it exists).
CQUARVELApp* QuarvelApp();
