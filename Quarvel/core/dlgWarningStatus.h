// Lists the resources of a configuration that are not configured yet and asks
// whether to close anyway: IDOK ("Yes") closes, IDCANCEL ("No") keeps it open.
#pragma once

#include "Dialog.h"

class CdlgWarningStatus : public CDialog {
public:
    enum { IDD = 182, IDC_WARNING_LIST = 1076, IDC_WARNING_QUESTION = 1077 };

    CdlgWarningStatus(const CStringArray& warnings, const char* configName, BOOL modified, HWND parent = nullptr);

    const char* DialogName() const override { return "WarningStatus"; }
    BOOL OnInitDialog() override;

    CString m_strConfigName;
    CStringArray m_warnings;
    // What the dialog shows once initialised.
    CString m_columnTitle;
    int m_columnWidth = 0;
    CStringArray m_rows;
    CString m_question;
};
