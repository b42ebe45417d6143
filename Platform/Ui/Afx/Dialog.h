// The base of the utility's modal dialogs as models: the caller fills the
// members, DoModal shows the dialog through the UI port, and after IDOK the
// caller reads the members back. OK runs the dialog's rules in order; the
// first that fails shows its message, names the control that gets the
// focus, and keeps the dialog open.
#pragma once

#include "UiPort.h"

class CDialog : public CUiDialog {
public:
    explicit CDialog(UINT templateId) : m_nIDTemplate(templateId) {}

    // OnInitDialog, then (unless it ended the dialog) the port; IDOK or IDCANCEL.
    virtual int DoModal();
    virtual BOOL OnInitDialog() { return TRUE; }
    // Ends the dialog from inside (during OnInitDialog, for instance).
    void EndDialog(int result);

    UINT GetFocusControl() const { return m_nFocusControl; }
    void GotoDlgCtrl(UINT controlId) { m_nFocusControl = controlId; }
    const CString& GetWindowCaption() const { return m_windowCaption; }
    void SetWindowText(const char* text) { m_windowCaption = text; }
    UINT GetTemplateId() const { return m_nIDTemplate; }

protected:
    // The class library's length check of dialog data exchange.
    bool CheckMaxChars(const CString& value, int maxChars, UINT controlId);

    UINT m_nIDTemplate;
    UINT m_nFocusControl = 0;
    CString m_windowCaption;
    bool m_ended = false;
    int m_endResult = IDCANCEL;
};
