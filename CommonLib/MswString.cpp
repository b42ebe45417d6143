/*
 * Small text helpers: printf-style formatting, splitting and joining at separators, removing and
 * doubling characters, loading resource strings, flattening bytes into one line, and wording
 * system error codes.
 */
#include "MswString.h"

namespace MswString {

CString Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CString r = FormatStringV(format, args);
    va_end(args);
    return r;
}

int Split(CStringArray& parts, CString text, char separator)
{
    parts.RemoveAll();
    if (text.IsEmpty())
        return 0;
    // Trace: "a,,b" split at ',' gives "a", "" and "b"; "a," gives "a" and "", because the text
    // after the last separator is always added.
    int start = 0;
    for (;;) {
        int hit = text.Find(separator, start);
        if (hit < 0) {
            parts.Add(text.Mid(start));
            break;
        }
        parts.Add(text.Mid(start, hit - start));
        start = hit + 1;
    }
    return static_cast<int>(parts.GetSize());
}

CString Join(const CStringArray& parts, const char* separator)
{
    CString out;
    for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

CString RemoveChar(const CString& text, char ch)
{
    CString out(text);
    out.Remove(ch);
    return out;
}

CString EscapeQuotes(const CString& text)
{
    CString out(text);
    out.Replace("'", "''");
    return out;
}

CString LoadResourceString(HMODULE module, UINT id)
{
    const char* text = AfxFindString(id, module);
    if (!text)
        return CString();
    // The class library reads through a buffer of 65530 characters.
    return CString(text).Left(65529);
}

CString ToOneLine(const BYTE* bytes, int count)
{
    CString out;
    if (!bytes)
        return out;
    for (int i = 0; i < count; ++i) {
        const BYTE b = bytes[i];
        if (b == 0) {
            out += ' ';
        } else if (b == '\r' || b == '\n') {
            // A break followed by another break of either kind gives one blank, so "\r\n" and
            // "\n\n" each become one blank, while "\r\n\r\n" gives two.
            out += ' ';
            if (i + 1 < count && (bytes[i + 1] == '\r' || bytes[i + 1] == '\n'))
                ++i;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

CString FormatSystemError(DWORD code)
{
    if (code == 0)
        code = GetLastError();
    CString text = FormatString("%s (%d)", Win32ErrorMessage(code), static_cast<int>(code));
    // Drops the sentence end and line break that the system text ends with, so "text.\r\n (5)"
    // becomes "text (5)".
    text.Replace(".\r\n", "");
    return text;
}

} // namespace MswString
