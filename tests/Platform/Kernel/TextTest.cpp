/*
 * Tests the text helpers: conversion between UTF-8, UTF-16 and little-endian UTF-16 bytes, the
 * Win32-shaped MultiByteToWideChar and WideCharToMultiByte, the reading of ANSI file text,
 * case-insensitive name comparison, and hex text. The AfxText conversions must refuse bad input
 * and leave their output untouched. The Win32 calls substitute U+FFFD unless a flag asks them to
 * fail.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "Afx.h"
#include "AfxText.h"

using namespace std::string_view_literals;

namespace {

// utf16Units is the expected length in UTF-16 code units. The emoji takes 2 units, a surrogate
// pair, and the latin1 text takes 10, one per character.
struct RoundTrip {
    const char* label;
    std::string_view utf8;
    size_t utf16Units;
};

// The embedded-zero row uses a string_view literal so that its length is 3. A plain C string would
// stop at the zero.
const RoundTrip kTexts[] = {
    {"ascii", "Devices", 7},
    {"latin1",
     "Gr\xC3\xB6\xC3\x9F"
     "e caf\xC3\xA9",
     10},
    {"cyrillic", "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", 4},
    {"cjk", "\xE9\x8D\xB5", 1},
    {"emoji", "\xF0\x9F\x94\x91", 2},
    {"embedded zero", "a\0b"sv, 3},
};

TEST(TextTest, Utf8AndUtf16RoundTripWithoutLoss)
{
    for (const RoundTrip& t : kTexts) {
        const std::string text(t.utf8);
        std::u16string wide;
        ASSERT_TRUE(AfxText::Utf8ToUtf16(text, &wide)) << t.label;
        EXPECT_EQ(wide.size(), t.utf16Units) << t.label;
        std::string back;
        ASSERT_TRUE(AfxText::Utf16ToUtf8(wide, &back)) << t.label;
        EXPECT_EQ(back, text) << t.label;

        std::string le, fromLe;
        ASSERT_TRUE(AfxText::Utf8ToUtf16Le(text, &le));
        // The little-endian form holds two bytes per UTF-16 unit, so its size is twice utf16Units.
        EXPECT_EQ(le.size(), 2 * t.utf16Units);
        ASSERT_TRUE(AfxText::Utf16LeToUtf8(le, &fromLe));
        EXPECT_EQ(fromLe, text) << t.label;
    }
}

TEST(TextTest, InvalidUtf8IsRefusedNeverReplaced)
{
    // Each string is malformed UTF-8. The output starts as "kept", so the check below proves that
    // a failed conversion writes nothing.
    const char* const bad[] = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF", "\xE0\x80\x80"};
    for (const char* b : bad) {
        std::u16string wide = u"kept";
        EXPECT_FALSE(AfxText::Utf8ToUtf16(b, &wide)) << b;
        EXPECT_EQ(wide, u"kept");
        EXPECT_FALSE(AfxText::IsUtf8(b));
    }
    std::string out = "kept";
    EXPECT_FALSE(AfxText::Utf16ToUtf8(std::u16string(1, char16_t(0xD800)), &out));
    EXPECT_EQ(out, "kept");
    // "a\0b" is three bytes, an odd count, so it cannot be made of whole UTF-16LE units.
    EXPECT_FALSE(AfxText::Utf16LeToUtf8(std::string("a\0b", 3), &out));
}

TEST(TextTest, Win32ShapesReportNoMappingAndBufferSizes)
{
    char16_t buffer[8];
    SetLastError(0);
    // With MB_ERR_INVALID_CHARS, a bad byte fails the whole call with
    // ERROR_NO_UNICODE_TRANSLATION. Without the flag, the byte becomes U+FFFD and the call returns
    // 2.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFF", 2, buffer, 8), 2);
    EXPECT_EQ(buffer[1], char16_t(0xFFFD));
    // With a null buffer the call returns the size needed, and with a length of -1 the terminating
    // NUL counts. So a 2-unit emoji gives 3, which shows that CP_ACP reads the bytes as UTF-8
    // here.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xF0\x9F\x94\x91", -1, nullptr, 0), 3);
    // Ten characters do not fit in eight units, so the call returns 0 with
    // ERROR_INSUFFICIENT_BUFFER instead of a partial result.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdefghij", 10, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "\x80", 1, buffer, 8), 1);
    EXPECT_EQ(buffer[0], char16_t(0x20AC));

    char bytes[16];
    const char16_t lone[] = {u'a', char16_t(0xDC00)};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, bytes, 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    const int n = WideCharToMultiByte(CP_UTF8, 0, u"\u041a\u00e9", 2, bytes, 16, nullptr, nullptr);
    EXPECT_EQ(std::string(bytes, n), "\xD0\x9A\xC3\xA9");
}

TEST(TextTest, AnsiFilesReadAsUtf8WhenValidElseWindows1252)
{
    EXPECT_EQ(AfxText::AnsiFileTextToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    // Text that is not valid UTF-8 is read as Windows-1252 throughout: 0xE9 becomes é and 0x80
    // becomes €.
    EXPECT_EQ(AfxText::AnsiFileTextToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    // 0x81 has no character in Windows-1252, yet it passes through as U+0081 instead of failing
    // the conversion.
    EXPECT_EQ(AfxText::Windows1252ToUtf8("\x81\x9F"), "\xC2\x81\xC5\xB8");
}

struct CaseRow {
    const char* a;
    const char* b;
    bool equal;
};

TEST(TextTest, NamesCompareByUnicodeSimpleUpperCase)
{
    // Comparison folds each character by its simple uppercase, so ß stays ß and never matches
    // "SS". ÿ still matches Ÿ even though their UTF-8 forms differ in their second byte.
    const CaseRow rows[] = {
        {"AppConfig", "APPCONFIG", true},
        {"\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", "\xD0\x9A\xD0\x9B\xD0\xAE\xD0\xA7", true}, // Ключ / КЛЮЧ
        {"\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", "\xD0\x9A\xD0\xBB\xD0\xBE\xD0\xBF", false}, // Ключ / Клоп
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "GR\xC3\x96SSE", false}, // Größe / GRÖSSE
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "GR\xC3\x96\xC3\x9F"
         "E",
         true},
        {"caf\xC3\xA9", "CAF\xC3\x89", true},
        {"\xC3\xBF", "\xC5\xB8", true}, // ÿ / Ÿ
        {"a\xFF", "A\xFF", true}, // bytes that are not UTF-8 stay as they are
    };
    for (const CaseRow& r : rows) {
        EXPECT_EQ(AfxText::EqualNoCase(r.a, r.b), r.equal) << r.a << " / " << r.b;
        EXPECT_EQ(CString(r.a).CompareNoCase(r.b) == 0, r.equal) << r.a << " / " << r.b;
    }
    CString upper("stra\xC3\x9F"
                  "e \xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87");
    // MakeUpper uses the same per-character mapping: the Cyrillic letters change, while ß stays as
    // it is.
    EXPECT_STREQ(upper.MakeUpper().GetString(),
                 "STRA\xC3\x9F"
                 "E \xD0\x9A\xD0\x9B\xD0\xAE\xD0\xA7");
}

} // namespace

TEST(TextTest, HexTextReadsBackDigitByDigit)
{
    const std::string bytes("\x00\x01\x7f\x80\xab\xff", 6);
    const std::string hex = AfxText::HexText(bytes);
    EXPECT_EQ(hex, "00017f80abff");
    std::string back;
    for (size_t i = 0; i < hex.size(); i += 2)
        back += static_cast<char>(AfxText::HexDigit(hex[i]) << 4 | AfxText::HexDigit(hex[i + 1]));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(AfxText::HexText(""), "");
    EXPECT_EQ(AfxText::HexDigit('F'), 15);
    // A character that is not a hex digit gives -1. The check above shows that uppercase digits
    // are accepted as well.
    EXPECT_EQ(AfxText::HexDigit('g'), -1);
}
