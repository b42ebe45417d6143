// The value transforms of the 1.x conversion, its placeholder keys and its
// progress report.
#pragma once

#include <functional>

#include "Afx.h"
#include "Records.h"

bool HexDigitValue(char ch, int& value);
// Most significant digit first, as a 32-bit value; 0 for an empty text, more
// than 8 digits, or a character that is not a hex digit.
long HexTextToInt(const CString& text);
// Leading blanks, an optional sign, digits up to the first other character;
// 0 without digits. Wraps as a 32-bit value.
long DecimalTextToInt(const CString& text);
bool LongBinaryToByteArray(const CLongBinary& from, CByteArray& to);
bool ByteArrayToLongBinary(const CByteArray& from, CLongBinary& to);
// The big-endian 16-bit value at offset; false when the blob is too short.
bool ReadBE16(const CByteArray& blob, INT_PTR offset, long& value);
// The upper-case hex of the code hash of an ALC data blob, or "" when byte
// 123 exceeds 16 or the blob is too short for what it says.
CString ApplicationCodeHash(const CByteArray& blob, bool* shortBlob = nullptr);

// The next placeholder key "n(%d)"; the count runs for the whole process.
CString NextNullKey();
int NullKeyCount();

namespace ConversionProgress {
// Receives a status line ("GeneralKey: 12000 rows") while a conversion runs:
// the progress dialog's status, or the setup's transcript without one.
void SetReporter(std::function<void(const CString&)> reporter);
void Report(const CString& status);
} // namespace ConversionProgress
