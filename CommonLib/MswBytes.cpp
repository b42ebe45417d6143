/*
 * Converts between bytes and hexadecimal text in two styles. MswBytes writes lower-case digit
 * pairs separated by blanks and checks its input when parsing. The MswString pair writes
 * upper-case digits without separators and parses into a caller's buffer without checking the
 * digits. Both parsers rely on HexDigit giving a negative value for a non-digit, as the checks
 * here treat it.
 */
#include "MswBytes.h"

#include <cstring>

#include "AfxText.h"
#include "MswString.h"

namespace {

using AfxText::HexDigit;

} // namespace

namespace MswBytes {

bool HexToBytes(CByteArray& bytes, const CString& hex)
{
    bytes.RemoveAll();
    // Blanks are removed anywhere, so "0a ff" and "0aff" both parse.
    const CString digits = MswString::RemoveChar(hex, ' ');
    const int n = digits.GetLength();
    // An odd count is refused before any byte is added, so the array stays empty.
    if (n % 2)
        return false;
    for (int i = 0; i < n; i += 2) {
        const int high = HexDigit(digits[i]);
        const int low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The pair "a", "F" gives 0xaf.
        bytes.Add(static_cast<BYTE>((high << 4) | low));
    }
    return true;
}

CString BytesToHexText(const BYTE* bytes, INT_PTR count)
{
    static const char kDigits[] = "0123456789abcdef";
    CString text;
    if (!bytes || count <= 0)
        return text;
    std::string& s = text.str();
    // Three characters per byte covers two digits and a separator, which leaves one spare.
    s.reserve(static_cast<size_t>(count) * 3);
    for (INT_PTR i = 0; i < count; ++i) {
        if (i)
            s += ' ';
        // 0xA5 becomes "a5".
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

CString BytesToHexText(const CByteArray& bytes)
{
    return BytesToHexText(bytes.GetData(), bytes.GetSize());
}

} // namespace MswBytes

namespace MswString {

int BytesToHex(const BYTE* bytes, int count, CString& hex)
{
    static const char kDigits[] = "0123456789ABCDEF";
    hex.Empty();
    // A null buffer or a non-positive count leaves hex empty, and the return is then count, or 0
    // when count is negative.
    if (!bytes || count <= 0)
        return count < 0 ? 0 : count;
    std::string& s = hex.str();
    s.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 0x0F];
    }
    return count;
}

void HexToBuffer(CString hex, BYTE* bytes, int& count)
{
    // With an odd length the last character is ignored, so "ABC" gives one byte.
    count = hex.GetLength() / 2;
    for (int i = 0; i < count; ++i) {
        // A character that is not a digit adds its own code in the digit's place.
        const char h = hex[2 * i];
        const char l = hex[2 * i + 1];
        const int high = HexDigit(h) >= 0 ? HexDigit(h) : static_cast<unsigned char>(h);
        const int low = HexDigit(l) >= 0 ? HexDigit(l) : static_cast<unsigned char>(l);
        bytes[i] = static_cast<BYTE>((high << 4) + low);
    }
}

} // namespace MswString
