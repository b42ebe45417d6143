// Text helpers over CString and CStringArray.
#pragma once

#include "Afx.h"

namespace MswString {

CString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Cuts text at every separator; an empty text gives no part at all.
int Split(CStringArray& parts, CString text, char separator);
CString Join(const CStringArray& parts, const char* separator);
CString RemoveChar(const CString& text, char ch);
// Doubles every single quote, for texts placed inside '...' in a condition.
CString EscapeQuotes(const CString& text);
CString LoadResourceString(HMODULE module, UINT id);
// Bytes as one line: zero bytes and line breaks become blanks, a CR/LF pair one blank.
CString ToOneLine(const BYTE* bytes, int count);
// The system's text for a code (0: the thread's last error) as "text (code)".
CString FormatSystemError(DWORD code);

} // namespace MswString
