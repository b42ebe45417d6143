// The two "Add Equipment" dialogs. Both offer the personalization devices
// registered with Kestrin as equipment names; the version-1 dialog also
// chooses the serial port and edits the devices of the four key readers.
#pragma once

#include "ComboBox.h"
#include "Dialog.h"
#include "KeyReader.h"

class CQUARVELDoc;

// Version-1 configurations.
class CdlgAddEquipment : public CDialog {
public:
    enum {
        IDD = 134,
        IDC_PORT = 1002,
        IDC_EQUIPMENT_NAME = 1022,
        IDC_KEY_READER_A = 1061,
        IDC_KEY_READER_B = 1062,
        IDC_KEY_READER_C = 1063,
        IDC_KEY_READER_D = 1064,
    };
    static constexpr int kKeyReaders = 4;

    explicit CdlgAddEquipment(CQUARVELDoc* document, HWND parent = nullptr);

    const char* DialogName() const override { return "AddEquipment"; }
    // "name=<entry>" and "port=<entry>" choose entries as the user would.
    bool SetField(const char* name, const CString& value) override;
    BOOL OnInitDialog() override;
    // "Add".
    bool OnOK() override;
    // "Key Reader - A" .. "Key Reader - D": slot 0 .. 3.
    void OnKeyReader(int slot);

    CQUARVELDoc* m_pDoc;
    CKeyReader m_keyReaders[kKeyReaders];
    CString m_strComPort;
    CComboBox m_cbComPort;
    CString m_strEquipmentName;
    CComboBox m_cbEquipmentName;
};

// Every other version: the name alone, taken as chosen.
class CdlgPickEquipment : public CDialog {
public:
    enum { IDD = 185, IDC_EQUIPMENT_NAME = 1103 };

    explicit CdlgPickEquipment(HWND parent = nullptr);

    const char* DialogName() const override { return "PickEquipment"; }
    bool SetField(const char* name, const CString& value) override;
    BOOL OnInitDialog() override;
    bool OnOK() override;

    CString m_strEquipmentName;
    CComboBox m_cbEquipmentName;
};
