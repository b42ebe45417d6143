/*
 * Converts text between UTF-8 bytes, UTF-16 units and UTF-32 code points, reads Windows-1252
 * bytes, upper-cases and compares names ignoring case, and implements the Win32
 * MultiByteToWideChar and WideCharToMultiByte shapes on top of these. Every conversion passes
 * through code points: DecodeUtf8All and DecodeUtf16 fill a u32string, and PutUtf16 or AppendUtf8
 * encodes it again. A lenient flag chooses between failing and putting U+FFFD in place of what
 * does not decode. The bool-returning conversions build their result in a local and assign *out
 * only on success, so a failure leaves the caller's string unchanged. The only shared state is the
 * C.UTF-8 locale that Upper creates once.
 */
#include "AfxText.h"

#include <locale.h>
#include <wctype.h>

#include "WinError.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i]; 0 when the bytes there are not UTF-8.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t* cp)
{
    // Precondition: i < text.size(); every caller's loop guarantees it.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t extra;
    char32_t value;
    // Lead bytes C0, C1 and F5–FF fall to the final else: C0 and C1 could only begin overlong
    // two-byte forms. Example: C3 A9 gives extra 1 and value 3, then (3 << 6) | 0x29 = 0xE9, and
    // the function returns 2.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        value = c & 0x07;
    } else {
        return 0;
    }
    // Every continuation byte must lie inside the text, so a truncated sequence at the end fails
    // instead of reading past it.
    if (i + extra >= text.size())
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (cc & 0x3F);
    }
    // Refuses overlong three- and four-byte forms (E0 80 80 decodes to 0, below 0x800), values
    // above U+10FFFF that F4 leads allow, and encoded surrogates (ED A0 80 decodes to 0xD800).
    if ((extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000) || value > 0x10FFFF
        || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return extra + 1;
}

bool ValidScalar(char32_t cp)
{
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

void PutUtf16(std::u16string& out, char32_t cp)
{
    // The caller must pass a scalar value. Example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10
    // = 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// Decodes UTF-16; lone surrogates become the replacement when lenient,
// otherwise the decoding fails.
bool DecodeUtf16(std::u16string_view text, bool lenient, std::u32string* out)
{
    std::u32string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Only a high surrogate directly followed by a low one is joined: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (!lenient)
                return false;
            cp = kReplacement;
        }
        result += cp;
    }
    *out = std::move(result);
    return true;
}

bool DecodeUtf8All(std::string_view text, bool lenient, std::u32string* out)
{
    std::u32string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t n = DecodeUtf8(text, i, &cp);
        // Lenient decoding replaces one byte at a time and resynchronises on the next: "E2 28"
        // gives U+FFFD and then '(' because the E2 sequence is truncated.
        if (n == 0) {
            if (!lenient)
                return false;
            result += kReplacement;
            ++i;
            continue;
        }
        result += cp;
        i += n;
    }
    *out = std::move(result);
    return true;
}

const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t Windows1252(unsigned char c)
{
    // Only 0x80–0x9F go through the table, indexed by c - 0x80; every other byte maps to the code
    // point of the same value, so 0xE9 becomes U+00E9.
    return c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c;
}

char32_t Upper(char32_t cp)
{
    // ASCII is handled without the locale, so it upper-cases even where C.UTF-8 is unavailable.
    if (cp < 0x80)
        return cp >= 'a' && cp <= 'z' ? cp - 0x20 : cp;
    // Created once on first use (static initialisation is thread-safe). When the locale cannot be
    // made, non-ASCII code points come back unchanged.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!utf8)
        return cp;
    const auto upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
    // Keeps the original when towupper_l's result is not a scalar value, so AppendUtf8 never has
    // to write '?'.
    return ValidScalar(upper) ? upper : cp;
}

// Calls f(code point or byte, is byte) for each element of a byte text.
template <typename F>
void ForEachElement(std::string_view text, F&& f)
{
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t n = DecodeUtf8(text, i, &cp);
        if (n == 0) {
            // A byte that starts no valid sequence is reported alone with isByte true, and the
            // loop steps one byte.
            f(static_cast<char32_t>(static_cast<unsigned char>(text[i])), true);
            ++i;
        } else {
            f(cp, false);
            i += n;
        }
    }
}

// Sets the thread's last error and returns 0, the failure value of both Win32-shaped converters.
int Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp)
{
    // Examples: U+00E9 becomes C3 A9 (0xC0 | 3, 0x80 | 0x29); U+0800 becomes E0 A0 80.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += '?';
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace AfxText {

bool IsUtf8(std::string_view text)
{
    // Empty text counts as UTF-8.
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t n = DecodeUtf8(text, i, &cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

bool Utf8ToUtf32(std::string_view text, std::u32string* out)
{
    return DecodeUtf8All(text, false, out);
}

bool Utf32ToUtf8(std::u32string_view text, std::string* out)
{
    std::string result;
    result.reserve(text.size());
    for (char32_t cp : text) {
        // Refuses rather than writing '?', unlike AppendUtf8 alone.
        if (!ValidScalar(cp))
            return false;
        AppendUtf8(result, cp);
    }
    *out = std::move(result);
    return true;
}

bool Utf8ToUtf16(std::string_view text, std::u16string* out)
{
    std::u32string cps;
    if (!DecodeUtf8All(text, false, &cps))
        return false;
    std::u16string result;
    result.reserve(cps.size());
    for (char32_t cp : cps)
        PutUtf16(result, cp);
    *out = std::move(result);
    return true;
}

bool Utf16ToUtf8(std::u16string_view text, std::string* out)
{
    std::u32string cps;
    return DecodeUtf16(text, false, &cps) && Utf32ToUtf8(cps, out);
}

bool Utf8ToUtf16Le(std::string_view text, std::string* bytes)
{
    std::u16string wide;
    if (!Utf8ToUtf16(text, &wide))
        return false;
    std::string result;
    // Low byte first: U+00E9 becomes E9 00, and each surrogate of a pair is written separately.
    result.reserve(wide.size() * 2);
    for (char16_t u : wide) {
        result += static_cast<char>(u & 0xFF);
        result += static_cast<char>(u >> 8);
    }
    *bytes = std::move(result);
    return true;
}

bool Utf16LeToUtf8(std::string_view bytes, std::string* out)
{
    if (bytes.size() % 2 != 0)
        return false;
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    // Bytes 41 00 give the unit 0x0041; a unit sequence with a lone surrogate then fails in
    // Utf16ToUtf8.
    for (size_t i = 0; i < bytes.size(); i += 2)
        wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i])
                                      | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return Utf16ToUtf8(wide, out);
}

std::string Windows1252ToUtf8(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    for (char c : bytes)
        AppendUtf8(result, Windows1252(static_cast<unsigned char>(c)));
    return result;
}

std::string AnsiFileTextToUtf8(std::string_view bytes)
{
    // The choice is made for the whole text: a single invalid byte makes every byte read as
    // Windows-1252, so "caf" C3 A9 stays "café" while "caf" E9 becomes "café" too.
    return IsUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

std::string UpperCase(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    ForEachElement(text, [&](char32_t cp, bool isByte) {
        // Bytes that are not UTF-8 are appended unchanged; ForEachElement never reports an ASCII
        // letter as a byte, so those are still upper-cased through Upper.
        if (isByte)
            result += static_cast<char>(cp);
        else
            AppendUtf8(result, Upper(cp));
    });
    return result;
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    // ASCII without allocating; the rest compares the upper-case forms, whose
    // UTF-8 bytes order as their code points do.
    size_t i = 0;
    for (; i < a.size() && i < b.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Stops at the first non-ASCII byte on either side so that multi-byte sequences are
        // upper-cased and compared whole.
        if (x >= 0x80 || y >= 0x80)
            break;
        const char32_t ux = Upper(x), uy = Upper(y);
        if (ux != uy)
            return ux < uy ? -1 : 1;
    }
    // One side is used up with the prefix equal: the shorter is smaller, so ("a", "AB") gives -1
    // and ("ab", "AB") gives 0.
    if (i == a.size() || i == b.size())
        return a.size() == b.size() ? 0 : (i == a.size() ? -1 : 1);
    // Only the suffixes from i are upper-cased; the prefix before i already compared equal.
    const int c = UpperCase(a.substr(i)).compare(UpperCase(b.substr(i)));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return CompareNoCase(a, b) == 0;
}

std::string HexText(std::string_view bytes)
{
    // Example: byte 0xAB gives "ab".
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

} // namespace AfxText

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, char16_t* target, int targetChars)
{
    // A null target is allowed only with a zero size, the size query.
    if (!source || targetChars < 0 || (targetChars > 0 && !target))
        return Fail(ERROR_INVALID_PARAMETER);
    // A length of -1 takes the text up to and with its terminating zero.
    const std::string_view text(
        source, sourceBytes < 0 ? std::char_traits<char>::length(source) + 1 : static_cast<size_t>(sourceBytes));
    std::u32string cps;
    // Code page 1252 ignores the flags: every byte has a mapping, so it cannot fail.
    if (codePage == 1252) {
        for (char c : text)
            cps += Windows1252(static_cast<unsigned char>(c));
    } else if (codePage == CP_ACP || codePage == CP_UTF8) {
        // Without MB_ERR_INVALID_CHARS decoding is lenient and undecodable bytes become U+FFFD
        // instead of failing.
        if (!DecodeUtf8All(text, (flags & MB_ERR_INVALID_CHARS) == 0, &cps))
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::u16string wide;
    for (char32_t cp : cps)
        PutUtf16(wide, cp);
    // The size counts UTF-16 units, two for each code point above U+FFFF, and includes the
    // terminator when the length was -1: "é" with -1 is C3 A9 00, giving 2.
    if (targetChars == 0)
        return static_cast<int>(wide.size());
    // Nothing is copied on failure, and no zero is added beyond what the source length included.
    if (wide.size() > static_cast<size_t>(targetChars))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    wide.copy(target, wide.size());
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* source, int sourceChars, LPSTR target,
                        int targetBytes, LPCSTR defaultChar, BOOL* usedDefault)
{
    // UTF-8 takes no default character, as on Windows.
    if (!source || targetBytes < 0 || (targetBytes > 0 && !target) || defaultChar || usedDefault
        || (codePage != CP_ACP && codePage != CP_UTF8))
        return Fail(ERROR_INVALID_PARAMETER);
    // As on the other side, -1 takes the text with its terminating zero.
    const std::u16string_view text(
        source, sourceChars < 0 ? std::char_traits<char16_t>::length(source) + 1 : static_cast<size_t>(sourceChars));
    std::u32string cps;
    // Lenient unless WC_ERR_INVALID_CHARS is given, turning lone surrogates into U+FFFD.
    if (!DecodeUtf16(text, (flags & WC_ERR_INVALID_CHARS) == 0, &cps))
        return Fail(ERROR_NO_UNICODE_TRANSLATION);
    std::string bytes;
    // The result can go unchecked: DecodeUtf16 yields only scalar values, since pairs fall in
    // U+10000–U+10FFFF and lone surrogates either fail or are replaced.
    AfxText::Utf32ToUtf8(cps, &bytes);
    // A zero size asks for the byte count needed.
    if (targetBytes == 0)
        return static_cast<int>(bytes.size());
    if (bytes.size() > static_cast<size_t>(targetBytes))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    bytes.copy(target, bytes.size());
    return static_cast<int>(bytes.size());
}
