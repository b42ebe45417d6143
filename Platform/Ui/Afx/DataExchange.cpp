#include "DataExchange.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace DataExchange {

CString Text(Message message, int first, int second)
{
    switch (message) {
    case kParseInt:
        return "Please enter an integer.";
    case kParseUInt:
        return "Please enter a positive integer.";
    case kParseReal:
        return "Please enter a number.";
    case kIntRange:
        return FormatString("Please enter an integer between %d and %d.", first, second);
    case kMaxChars:
        return FormatString("Please enter no more than %d characters.", first);
    }
    return CString();
}

void Fail(CDialog& dialog, UINT controlId, Message message, int first, int second)
{
    AfxMessageBox(Text(message, first, second), MB_OK | MB_ICONEXCLAMATION);
    dialog.GotoDlgCtrl(controlId);
}

bool ScanInt(const CString& text, int& value)
{
    const char* p = text.GetString();
    const char* const stop = p + text.GetLength();
    while (*p == ' ' || *p == '\t')
        ++p;
    const char first = *p;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(p, &end, 10);
    // No digits reads as 0; so does a signed zero, which the library refuses too.
    if (parsed == 0 && first != '0')
        return false;
    // The library's 32-bit strtol would clamp a number too long for int; it
    // is refused instead, so no value the user did not type is taken.
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    p = end;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (p != stop)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool TextToInt(CDialog& dialog, UINT controlId, const CString& text, int& value)
{
    if (ScanInt(text, value))
        return true;
    Fail(dialog, controlId, kParseInt);
    return false;
}

bool MinMaxInt(CDialog& dialog, UINT controlId, int value, int minValue, int maxValue)
{
    if (value >= minValue && value <= maxValue)
        return true;
    Fail(dialog, controlId, kIntRange, minValue, maxValue);
    return false;
}

bool MaxChars(CDialog& dialog, UINT controlId, const CString& value, int maxChars)
{
    if (value.GetLength() <= maxChars)
        return true;
    Fail(dialog, controlId, kMaxChars, maxChars);
    return false;
}

} // namespace DataExchange
