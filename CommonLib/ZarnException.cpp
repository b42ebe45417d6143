/*
 * Formats a CZarnException's hex code, line and file as text.
 */
#include "ZarnException.h"

CString CZarnException::Describe() const
{
    return FormatString("Zarn exception %X at line %d of '%s'", m_dwCode, m_nLine, m_strFile.GetString());
}
