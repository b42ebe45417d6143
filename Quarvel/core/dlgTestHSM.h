// Sends one command to an HSM and shows its reply: the built-in alive
// command of the "Thales HSM Series" type, or a command typed by the user.
#pragma once

#include "Dialog.h"

class CdlgTestHSM : public CDialog {
public:
    enum {
        IDD = 198,
        IDC_TEST = 1,
        IDC_RESPONSE = 1001,
        IDC_HSM_TYPE = 1002,
        IDC_TIMEOUT = 1008,
        IDC_DEFAULT = 1078,
        IDC_USER_DEFINED = 1079,
        IDC_COMMAND = 1080
    };
    enum { kThales = 0, kCustom = 1 };
    enum { kDefaultCommand = 0, kUserDefined = 1 };
    static const char* const kDefaultCommandText;

    CdlgTestHSM(const char* deviceName, const char* ipAddress, int port, HWND parent = nullptr);

    const char* DialogName() const override { return "TestHSM"; }
    bool SetField(const char* name, const CString& value) override;
    BOOL OnInitDialog() override;
    // "Close" is the only way out; "Test" never closes.
    bool OnOK() override { return true; }

    void SetDefaultCommand();
    void OnHsmTypeChanged(int index);
    void OnUserDefined();
    void OnCommandChanged(const CString& text);
    void OnTest();
    // The typed command into m_CommandBytes; false when it is not valid
    // (the message, if any, is shown).
    bool ParseCommandText();
    // The reply as text; false for an empty reply ("Test Failed.").
    bool FormatThalesResponse(const CByteArray& reply, CString& text) const;
    static CString FormatCustomResponse(const CByteArray& reply);

    // Members, in the dialog's order.
    CString m_strCommand;
    int m_nCommandKind = kDefaultCommand;
    CString m_strResponse;
    UINT m_nTimeOut = 0;
    CString m_strDeviceName;
    CByteArray m_CommandBytes;
    int m_bDefaultCommand = 0;
    int m_nPort;
    CString m_strIpAddress;

    // What the controls show.
    int m_nHsmType = kThales;
    CString m_strTimeOutText; // the time-out edit as typed
    bool m_bTestEnabled = true;
    bool m_bCommandEnabled = true;
    bool m_bCommandReadOnly = true;
    bool m_bDefaultEnabled = true;
    bool m_bUserDefinedEnabled = true;
    bool m_bResponseEnabled = true;
    bool m_bResponseReadOnly = true;

private:
    // Reads the time-out edit; false (with the class library's message) when it is no number.
    bool ReadTimeOut();
};
