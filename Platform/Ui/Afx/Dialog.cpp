/*
 * Runs a modal dialog model. EndDialog, whether called during OnInitDialog or during the port's
 * run, wins over the port's result, and each DoModal first resets the end state and the focus
 * control.
 */
#include "Dialog.h"

#include "DataExchange.h"

int CDialog::DoModal()
{
    m_ended = false;
    m_nFocusControl = 0;
    OnInitDialog();
    if (m_ended)
        return m_endResult;
    const int result = UiPort::Get().RunDialog(*this);
    if (m_ended)
        return m_endResult;
    return result;
}

void CDialog::EndDialog(int result)
{
    m_ended = true;
    m_endResult = result;
}

bool CDialog::CheckMaxChars(const CString& value, int maxChars, UINT controlId)
{
    return DataExchange::MaxChars(*this, controlId, value, maxChars);
}
