// The document of every window of the utility: the Device Catalog window or
// one application configuration, with its records, name and version.
#pragma once

#include "ApplicationConfiguration.h"
#include "ConfigLayout.h"
#include "DeviceAssignmentList.h"
#include "DeviceList.h"
#include "DocView.h"
#include "ResponseField.h"
#include "TambletList.h"

class CQUARVELDoc : public CDocument {
public:
    CQUARVELDoc() = default;
    ~CQUARVELDoc() override;

    BOOL IsModified() override { return CDocument::IsModified(); }
    void SetModifiedFlag(BOOL modified = TRUE) override { CDocument::SetModifiedFlag(modified); }
    BOOL OnNewDocument() override;
    BOOL SaveModified() override;

    CView* GetTreeView() const { return m_pTreeView; }
    void SetTreeView(CView* view) { m_pTreeView = view; }
    CView* GetListView() const { return m_pListView; }
    void SetListView(CView* view) { m_pListView = view; }
    CTambletList& GetEquipmentList() { return m_equipment; }
    CDeviceList& GetResourceList() { return m_resources; }
    CCDeviceAssignmentList& GetAssignmentList() { return m_assignments; }
    CResponseFieldList& GetResponseFieldList() { return m_responseFields; }
    CString GetConfigName() const { return m_strName; }
    void SetConfigName(const CString& name) { m_strName = name; }
    int GetActivePane() const { return m_nActivePane; }
    void SetActivePane(int pane) { m_nActivePane = pane; }
    int GetVersion() const { return m_nVersion; }
    void SetVersion(int version) { m_nVersion = version; }
    void SetNew(BOOL isNew) { m_bNew = isNew ? 1 : 0; }
    BOOL IsNew() const { return m_bNew; }
    BOOL IsDeviceCatalog() const { return m_bDeviceCatalog; }
    int IsConfigModified() { return IsModified() ? 1 : 0; }
    const CStringArray& GetKeyReaderResourceNames() const { return m_keyReaderNames; }
    const CStringArray& GetCryptoResourceNames() const { return m_cryptoNames; }

    // Appends the stored response fields of the configuration named by the name.
    void LoadResponseFields();
    // Appends the application's response fields with sequence 0, 1, 2, ...
    void AddResponseFields(const CApplicationConfiguration& config);
    // Loads the stored configuration in the layout of the version. Entries that
    // cannot be read are reported once, as they will be dropped when it is saved.
    BOOL LoadConfigurationV1();
    BOOL LoadConfiguration();
    BOOL SaveConfigurationV1();
    BOOL SaveConfiguration();

    // Save of the version-1 menu (also used by the close question).
    void OnSave();
    // Save of the resource-layout menu.
    void OnSaveConfiguration();

    // True when <root>\AppConfig\<name> can be opened with full access.
    static bool ConfigurationExists(const CString& name);

private:
    using LoadFunction = bool (*)(ConfigurationRef&, CStringArray&);
    using SaveFunction = bool (*)(const ConfigurationRef&, CString&);
    ConfigurationRef Records();
    BOOL LoadWith(LoadFunction load);
    BOOL SaveWith(SaveFunction save);
    BOOL RegisterApplication();
    bool SaveByVersion();
    void WarnSkipped(const CStringArray& skipped);

    CResponseFieldList m_responseFields;
    BYTE m_bDeviceCatalog = 0;
    CView* m_pTreeView = nullptr;
    CView* m_pListView = nullptr;
    CTambletList m_equipment;
    CDeviceList m_resources;
    CCDeviceAssignmentList m_assignments;
    BYTE m_bNew = 0;
    int m_nActivePane = 1;
    int m_nVersion = 1;
    CStringArray m_keyReaderNames;
    CStringArray m_cryptoNames;
    CString m_strName;
};
