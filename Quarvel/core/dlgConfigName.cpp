/*
 * Asks for a configuration name under the caption the caller passes. OnOK accepts the name only
 * when it fits kMaxNameLength, is not empty and starts with an ASCII letter.
 */
#include "dlgConfigName.h"

CdlgConfigName::CdlgConfigName(const char* caption, const char* name, HWND)
    : CDialog(IDD),
      m_strCaption(caption),
      m_strConfigName(name)
{
}

bool CdlgConfigName::SetField(const char* name, const CString& value)
{
    if (CString(name) != "name")
        return false;
    m_strConfigName = value;
    return true;
}

BOOL CdlgConfigName::OnInitDialog()
{
    SetWindowText(m_strCaption);
    return TRUE;
}

bool CdlgConfigName::OnOK()
{
    if (!CheckMaxChars(m_strConfigName, kMaxNameLength, IDC_CONFIG_NAME))
        return false;
    // An empty name only moves the focus back, with no message.
    if (m_strConfigName.IsEmpty()) {
        GotoDlgCtrl(IDC_CONFIG_NAME);
        return false;
    }
    const char first = m_strConfigName[0];
    // Digits, spaces, punctuation and non-ASCII letters are all refused as the first character.
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) {
        AfxMessageBox("Please enter valid Configuration Name starting with an alphabet");
        GotoDlgCtrl(IDC_CONFIG_NAME);
        return false;
    }
    return true;
}
