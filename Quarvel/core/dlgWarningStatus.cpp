/*
 * Fills the warning dialog: the configuration name goes into the title, and each warning becomes
 * one row under a single fixed-width column.
 */
#include "dlgWarningStatus.h"

CdlgWarningStatus::CdlgWarningStatus(const CStringArray& warnings, const char* configName, BOOL, HWND)
    : CDialog(IDD),
      m_strConfigName(configName)
{
    m_warnings.Copy(warnings);
}

BOOL CdlgWarningStatus::OnInitDialog()
{
    SetWindowText("Zarn Application Configuration Utility - " + m_strConfigName);
    m_columnTitle = "Warning messages ";
    m_columnWidth = 473;
    m_rows.Copy(m_warnings);
    m_question = "Close with unconfigured resources?";
    return TRUE;
}
