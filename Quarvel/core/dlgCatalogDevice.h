// Adds a device to the device catalog or changes one: its name, kind, how it
// is reached (IP address and port, or a PC/SC reader) and, for an HSM, the
// check value of its local master key.
#pragma once

#include "ConfigTypes.h"
#include "Device.h"
#include "DeviceList.h"
#include "Dialog.h"

#define IDS_PCSC_READER_CORRUPT 61217
#define IDS_INVALID_DEVICE_NAME 61218
#define IDS_DEVICE_NAME_NOT_UNIQUE 61219
#define IDS_INVALID_IP_ADDRESS 61221
#define IDS_INVALID_PORT 61222
#define IDS_SELECT_PCSC_READER 61223
#define IDS_DUPLICATE_DEVICE 61225
#define IDS_OBTAIN_LMK_QUESTION 61228

class CdlgCatalogDevice : public CDialog {
public:
    enum {
        IDD = 200,
        IDC_IPADDRESS = 1034,
        IDC_TEST_DEVICE = 1090,
        IDC_DEVICE_NAME = 1092,
        IDC_GET_LMK = 1095,
        IDC_LMK_VALUE = 1096,
        IDC_LMK_LABEL = 1097,
        IDC_KEY_READER = 1104,
        IDC_HSM = 1105,
        IDC_TCPIP = 1107,
        IDC_PCSC = 1108,
        IDC_PORT = 1110,
        IDC_READERS = 1111
    };
    static constexpr int kMaxNameLength = 200;
    static constexpr int kMinPort = 1024;
    static constexpr int kMaxPort = 65535;

    // Add Device: the caller sets kind and connection afterwards (SetCategory).
    explicit CdlgCatalogDevice(BOOL add, HWND parent = nullptr);
    // Device Properties of a catalog device.
    explicit CdlgCatalogDevice(const CDevice* device, HWND parent = nullptr);

    // Kind and connection of a new device of the catalog category.
    void SetCategory(const CString& category);

    const char* DialogName() const override { return "CatalogDevice"; }
    // Scripts: name, port, ip ("a.b.c.d", blank fields allowed), reader, and
    // kind (keyreader/hsm) and connection (tcpip/pcsc) as the radios.
    bool SetField(const char* name, const CString& value) override;
    BOOL OnInitDialog() override;
    // "Add"/"Save": full validation, then the LMK question for an HSM.
    bool OnOK() override;

    void OnKeyReader();
    void OnHsm();
    void OnTcpip();
    void OnPcsc();
    void OnTestDevice();
    void OnGetLmkCheckValue();

    // The controls into the members and the rules in order; false (with the
    // message shown and the focus moved) at the first that fails.
    bool Validate(bool checkName, bool checkDuplicates);
    // Asks the HSM at the address and port; the value into the member.
    bool GetLmkCheckValue();

    // Members, in the dialog's order.
    CString m_strDeviceName;
    int m_nPort = 1500;
    CString m_strLmkCheckValue;
    int m_nConnection = CONNECTION_TCPIP;
    int m_nKind = DEVICE_KIND_KEY_READER;
    BYTE m_bLmkCurrent = 0;
    CString m_strCategory;
    POSITION m_posDevice = nullptr;
    CString m_strAddress;
    BYTE m_bAdd = 1;

    // What the controls show. A blank IP field is not filled.
    CString m_strNameEdit;
    CString m_strPortEdit;
    CString m_ipFields[4];
    CStringArray m_Readers;
    int m_nReader = -1; // the selected entry of the reader list
    CString m_strLmkShown; // display only: never read back
    bool m_bKeyReaderChecked = false;
    bool m_bHsmChecked = false;
    bool m_bTcpipChecked = false;
    bool m_bPcscChecked = false;
    bool m_bKindEnabled = true; // both kind radios
    bool m_bTcpipEnabled = true;
    bool m_bPcscEnabled = true;
    bool m_bIpEnabled = false;
    bool m_bPortEnabled = false;
    bool m_bReadersEnabled = false;
    bool m_bGetLmkEnabled = false; // the button and its label
    CString m_strOkCaption = "Add";

    // The address shown in the IP fields ("" shows blank ones).
    void ShowAddress(const CString& address);
    int FilledIpFields() const;

protected:
    // The PC/SC readers Brantock reports ("host:id").
    virtual void LoadReaderList(CStringArray& readers);

private:
    // The application's catalog; null when there is none.
    static CDeviceList* Catalog();
};
