// Asks for a configuration name (Save of a new configuration, Save As).
#pragma once

#include "Dialog.h"

class CdlgConfigName : public CDialog {
public:
    enum { IDD = 161, IDC_CONFIG_NAME = 1037 };
    static const int kMaxNameLength = 32;

    CdlgConfigName(const char* caption, const char* name, HWND parent = nullptr);

    const char* DialogName() const override { return "ConfigName"; }
    bool SetField(const char* name, const CString& value) override;
    BOOL OnInitDialog() override;
    bool OnOK() override;

    CString m_strCaption;
    CString m_strConfigName;
};
