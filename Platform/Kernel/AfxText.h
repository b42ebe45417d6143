// Text conversions at the platform's edge. The system's byte text (its "ANSI
// code page") is UTF-8; the platform's wide text is UTF-16. Every module that
// hands text to or takes it from the Unicode side (registry, hive and .reg
// files, COM, accounts, Qt) converts through these, so nothing is turned into
// '?' along the way.
#pragma once

#include <string>
#include <string_view>

#include "WinTypes.h"

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

// The Win32 shapes, with char16_t as the wide unit. CP_ACP is CP_UTF8; 1252
// is accepted for reading. A zero output size asks for the size needed. With
// the invalid-chars flag, text that does not convert fails with 1113; without
// it, it becomes U+FFFD. A too small buffer fails with 122.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, char16_t* target, int targetChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* source, int sourceChars, LPSTR target,
                        int targetBytes, LPCSTR defaultChar, BOOL* usedDefault);

// Appends the UTF-8 form of a code point; one that is not a Unicode scalar
// value (over U+10FFFF or a lone surrogate) becomes '?'.
void AppendUtf8(std::string& out, char32_t codePoint);

namespace AfxText {

// False (and *out untouched) when the bytes are not UTF-8: overlong forms,
// surrogates and code points above U+10FFFF included.
bool Utf8ToUtf16(std::string_view text, std::u16string* out);
// False for a lone surrogate.
bool Utf16ToUtf8(std::u16string_view text, std::string* out);
bool Utf8ToUtf32(std::string_view text, std::u32string* out);
bool Utf32ToUtf8(std::u32string_view text, std::string* out);
bool IsUtf8(std::string_view text);

// UTF-16LE bytes as they stand in files (an odd trailing byte is refused).
bool Utf8ToUtf16Le(std::string_view text, std::string* bytes);
bool Utf16LeToUtf8(std::string_view bytes, std::string* out);

// Windows-1252, as Windows reads "ANSI" files; its five unassigned bytes map
// to the C1 controls of the same value, as Windows does.
std::string Windows1252ToUtf8(std::string_view bytes);
// A text file from Windows: UTF-8 when it is valid, otherwise Windows-1252.
std::string AnsiFileTextToUtf8(std::string_view bytes);

// The upper-case form used to compare names ignoring case: each code point
// mapped by Unicode's simple upper-case mapping, as the registry's upcase
// table does ("ß" stays "ß", so "Größe" and "GRÖSSE" differ). Bytes that are
// not UTF-8 are kept as they are (ASCII letters upper-cased).
std::string UpperCase(std::string_view text);
// <0, 0, >0 comparing the upper-case forms code point by code point.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);

// The value of a hexadecimal digit of either case; -1 for any other byte.
inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
// Two lower-case hexadecimal digits a byte, nothing between them.
std::string HexText(std::string_view bytes);

} // namespace AfxText
