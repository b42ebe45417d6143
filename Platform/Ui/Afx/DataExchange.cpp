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

bool TextToInt(CDialog& dialog, UINT controlId, const CString& text, int& value)
{
    CString t(text);
    t.Trim();
    const char* begin = t.GetString();
    char* end = nullptr;
    errno = 0;
    const long parsed = t.IsEmpty() ? 0 : std::strtol(begin, &end, 10);
    if (t.IsEmpty() || *end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
        Fail(dialog, controlId, kParseInt);
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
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
