// Byte buffers and hexadecimal text.
#pragma once

#include "Afx.h"

namespace MswBytes {

// Blanks are ignored; false for an odd digit count or a non-digit (the bytes
// converted before it stay in the array).
bool HexToBytes(CByteArray& bytes, const CString& hex);
// Two lower-case digits per byte, a blank between bytes.
CString BytesToHexText(const BYTE* bytes, INT_PTR count);
CString BytesToHexText(const CByteArray& bytes);

} // namespace MswBytes

namespace MswString {

// Two upper-case digits per byte, no separators; returns the byte count.
int BytesToHex(const BYTE* bytes, int count, CString& hex);
// Writes length / 2 bytes to the caller's buffer; no digit check.
void HexToBuffer(CString hex, BYTE* bytes, int& count);

} // namespace MswString
