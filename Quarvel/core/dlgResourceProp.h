// Chooses which catalog devices serve one resource and, for a resource of a
// current-format configuration, whether it is mapped globally or per
// equipment. Enforces the Virtual Dedicated Reader rules: a key reader may not
// serve an equipment's virtual reader and another key-reader resource of the
// same scope at once.
#pragma once

#include <vector>

#include "ConfigTypes.h"
#include "Device.h"
#include "DeviceList.h"
#include "Dialog.h"

class CQUARVELDoc;

class CdlgResourceProp : public CDialog {
public:
    enum {
        IDD = 201,
        IDC_IP_LABEL = 1005,
        IDC_PORT_LABEL = 1007,
        IDC_GLOBAL = 1078,
        IDC_LOCAL = 1079,
        IDC_IP_DETAILS = 1085,
        IDC_PORT_DETAILS = 1086,
        IDC_TEST_DEVICE = 1088,
        IDC_RESOURCE_NAME = 1092,
        IDC_AVAILABLE = 1100,
        IDC_ASSIGNED = 1101,
        IDC_ASSIGN = 1102,
        IDC_UNASSIGN = 1103,
        IDC_MAPPING_GROUP = 1106
    };

    // One row of "Available" or "Assigned". Key readers show a type column
    // before the device name; crypto devices show the name only.
    struct Row {
        CString type;
        CString deviceName;
        bool selected = false;
    };
    struct Column {
        CString heading;
        int width = 0;
    };
    struct ListState {
        std::vector<Column> columns;
        std::vector<Row> rows;
        bool enabled = true;
        // Indices of the selected rows, ascending.
        std::vector<int> Selected() const;
    };

    // The resource is not changed; the catalog is the application's.
    CdlgResourceProp(const CDevice* resource, int equipmentLevel, int configVersion, const CString& equipmentName,
                     CQUARVELDoc* document, HWND parent = nullptr);

    const char* DialogName() const override { return "ResourceProp"; }
    // Scripts: "assign" / "unassign" a device by name, "mapping" global or local.
    bool SetField(const char* name, const CString& value) override;
    BOOL OnInitDialog() override;
    // Replaces the assigned device names with the rows of "Assigned".
    bool OnOK() override;

    // The caller, once it accepts the change: the names go into the
    // document's assignment list for this equipment and resource.
    void ApplyAssignment() const;

    // Selection as the list view reports it, then the click (-1: no row hit).
    void SelectRows(UINT listId, const std::vector<int>& rows);
    void OnClickAvailable(int hitRow);
    void OnClickAssigned(int hitRow);
    void OnAssign();
    void OnUnassign();
    void OnGlobal();
    void OnLocal();
    void OnTestDevice();

    // Whether the Virtual Dedicated Reader rules let the device serve this
    // resource; a refusal sets the message suffix (and may add equipment names).
    bool CheckVirtualReaderRule(const CString& deviceName);

    bool IsKeyReaderResource() const { return m_nKind == DEVICE_KIND_KEY_READER; }
    ListState& List(UINT listId) { return listId == IDC_ASSIGNED ? m_assigned : m_available; }
    const ListState& List(UINT listId) const { return listId == IDC_ASSIGNED ? m_assigned : m_available; }

    // Members, in the dialog's order.
    CString m_strResourceTitle; // the static 1092
    int m_nConnection = CONNECTION_NONE;
    int m_nKind = DEVICE_KIND_KEY_READER;
    int m_nMapping = MAPPING_LOCAL_FIXED;
    CString m_strIpDetails;
    CString m_strPortDetails;
    DWORD m_dwIpValue = 0; // first field in the high byte
    int m_bEquipmentLevel = 0;
    CString m_strResourceName;
    CDeviceList* m_pDeviceCatalog = nullptr;
    CStringArray m_AssignedDevices;
    int m_nConfigVersion = CONFIG_VERSION_3_3;
    int m_nClickedRow = -1;
    CString m_strEquipmentName;
    CQUARVELDoc* m_pDocument = nullptr;
    CString m_strMessageSuffix;
    CString m_strRuleEquipment;

    // What the controls show.
    ListState m_available;
    ListState m_assigned;
    bool m_bMappingVisible = true;
    bool m_bGlobalEnabled = true;
    bool m_bLocalEnabled = true;
    bool m_bGlobalChecked = false;
    bool m_bLocalChecked = false;
    bool m_bAssignEnabled = false;
    bool m_bUnassignEnabled = false;
    bool m_bTestEnabled = false;
    CString m_strIpLabel;
    CString m_strPortLabel;

private:
    void FillLists();
    void UpdateDetails(UINT listId);
    void ClearDetails();
    void SetListsEnabled(bool enabled);
};
