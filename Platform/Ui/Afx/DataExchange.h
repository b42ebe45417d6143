// The class library's dialog data exchange: reading a control's text into a
// member, with the library's own messages when the text does not fit. Each
// failure shows its message and moves the focus to the control.
#pragma once

#include "Dialog.h"

namespace DataExchange {

enum Message {
    kParseInt, // "Please enter an integer."
    kParseUInt, // "Please enter a positive integer."
    kParseReal, // "Please enter a number."
    kIntRange, // "Please enter an integer between %d and %d."
    kMaxChars, // "Please enter no more than %d characters."
};
// The text of a message; the ranges and lengths fill its %d fields.
CString Text(Message message, int first = 0, int second = 0);
// Shows the message as the library does and moves the focus.
void Fail(CDialog& dialog, UINT controlId, Message message, int first = 0, int second = 0);

// The library's reading of an int: blanks and tabs around an optional sign
// and decimal digits (other white space only before the sign). A signed
// zero, an empty text, anything else after the digits and a number beyond
// int are refused.
bool ScanInt(const CString& text, int& value);
// ScanInt, or its message ("Please enter an integer.") and the focus.
bool TextToInt(CDialog& dialog, UINT controlId, const CString& text, int& value);
bool MinMaxInt(CDialog& dialog, UINT controlId, int value, int minValue, int maxValue);
bool MaxChars(CDialog& dialog, UINT controlId, const CString& value, int maxChars);

} // namespace DataExchange
