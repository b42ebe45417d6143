// The utility's application object: the services every window uses. This is
// the part the documents need; start-up and the commands build on it.
#pragma once

#include <memory>

#include "DeviceList.h"
#include "DocView.h"
#include "FolderBrowser.h"

class CQUARVELDoc;

class CQUARVELApp {
public:
    CQUARVELApp();
    ~CQUARVELApp();
    CQUARVELApp(const CQUARVELApp&) = delete;
    CQUARVELApp& operator=(const CQUARVELApp&) = delete;

    CString GetInstallDir() const { return m_strInstallDir; }
    void SetInstallDir(const CString& folder) { m_strInstallDir = folder; }
    bool IsCreatingDeviceCatalog() const { return m_bCreatingDeviceCatalog; }
    void SetCreatingDeviceCatalog(bool creating) { m_bCreatingDeviceCatalog = creating; }
    CDeviceList* GetDeviceCatalog() { return m_pDeviceCatalog.get(); }
    CFolderBrowser* GetFolderBrowser() { return &m_folderBrowser; }
    CDocManager& GetDocManager() { return m_docManager; }

    // Makes the catalog (empty) and loads it from the registry.
    void LoadDeviceCatalog();
    // Saves the catalog; a failure shows its message and returns false.
    bool SaveDeviceCatalog();
    // Deletes <root>\AppConfig\<name> with its whole tree.
    bool DeleteConfigurationKey(const CString& name);
    // The open document whose configuration name equals the text exactly.
    CQUARVELDoc* FindOpenDocument(const CString& name) const;

    // Device tests through Brantock (each shows its own messages).
    void GetPcscReaderList(CStringArray& readers);
    void TestTcpipDevice(const CString& deviceName, const CString& ipAddress, int port);
    void TestPCSCKeyReader(const CString& deviceName, const CString& hostName, const CString& readerId);
    bool TestHsm(const CString& deviceName, const CString& ipAddress, int port, const CByteArray& command,
                 CByteArray& reply);

private:
    CString m_strInstallDir;
    bool m_bCreatingDeviceCatalog = false;
    std::unique_ptr<CDeviceList> m_pDeviceCatalog;
    CFolderBrowser m_folderBrowser;
    CDocManager m_docManager;
};

// The one application object of the process (null before it exists).
CQUARVELApp* QuarvelApp();
