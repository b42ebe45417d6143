// The one-page property sheets of a configuration: "Document Properties"
// (name, equipment count, version) and a version-1 equipment's "Equipment
// Properties" (name, device count and the serial port it is connected to).
#pragma once

#include "ComboBox.h"
#include "PropertySheet.h"

class CDocPropSheet : public CPropertySheet {
public:
    // Shows the page alone, without a Help button.
    CDocPropSheet(const char* caption, CPropertyPage* page, HWND parent = nullptr, UINT selectPage = 0);

    const char* DialogName() const override { return "DocPropSheet"; }

    CPropertyPage* m_pPage;
};

// "General": every field is read-only.
class CDocProp : public CPropertyPage {
public:
    enum { IDD = 151, IDC_EQUIPMENT_COUNT = 1001, IDC_FILE_NAME = 1029, IDC_VERSION = 1084 };

    CDocProp();

    const char* DialogName() const override { return "DocProp"; }

    int m_nEquipmentCount = 0;
    CString m_strFileName;
    CString m_strVersion;
};

class CTambletPropPage : public CPropertyPage {
public:
    enum { IDD = 153, IDC_PORT = 1002, IDC_DEVICE_COUNT = 1008, IDC_EQUIPMENT_NAME = 1022 };

    CTambletPropPage();

    const char* DialogName() const override { return "TambletPropPage"; }
    // "port=<entry>" chooses a port as the user would.
    bool SetField(const char* name, const CString& value) override;
    BOOL OnInitDialog() override;
    // The port list's selection changed.
    void OnSelChangePort();
    // The class library's page OK: the members are read from the controls.
    bool OnOK() override;

    CString m_strComPort;
    CComboBox m_cbComPort;
    int m_nDeviceCount = 0;
    CString m_strEquipmentName;
    CComboBox m_cbEquipmentName;
};
