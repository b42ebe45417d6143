// Names as the store keeps and compares them: UTF-8, by their Unicode
// upper-case form, within the lengths Windows allows.
#include <algorithm>
#include <cstring>

#include "AfxText.h"
#include "RegStoreInternal.h"

namespace RegStore {

namespace {

// UTF-16 units of valid UTF-8 text.
size_t Utf16Length(std::string_view text)
{
    size_t n = 0;
    for (unsigned char ch : text) {
        // Each byte that is not a 10xxxxxx continuation starts a character, and a lead byte of
        // 0xF0 or more adds a second unit for the surrogate pair: "é" (C3 A9) counts 1, a
        // four-byte character counts 2.
        if ((ch & 0xC0) != 0x80)
            ++n;
        if (ch >= 0xF0)
            ++n;
    }
    return n;
}

} // namespace

void AppendUpper(std::string& out, std::string_view name)
{
    // One byte of 0x80 or more sends the whole name through Upper; otherwise the name is appended
    // and folded in place from its old end, sparing a temporary string.
    for (unsigned char ch : name)
        if (ch >= 0x80) {
            out += Upper(name);
            return;
        }
    const size_t at = out.size();
    out.append(name);
    for (size_t i = at; i < out.size(); ++i)
        if (out[i] >= 'a' && out[i] <= 'z')
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
}

bool IsAscii(std::string_view text)
{
    // The OR of all bytes has its high bit set only if some byte does; empty text counts as ASCII.
    unsigned char high = 0;
    for (unsigned char ch : text)
        high |= ch;
    return high < 0x80;
}

// Only name is folded; uname must already be upper case, and names of different lengths never
// match.
bool EqualsUpperAscii(std::string_view uname, std::string_view name)
{
    if (uname.size() != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
        if (uname[i] != ch)
            return false;
    }
    return true;
}

int CompareUpperAscii(std::string_view uname, std::string_view name)
{
    // Bytes compare unsigned, and a shorter name that is a prefix sorts first: "AB" against "abc"
    // gives -1.
    const size_t n = std::min(uname.size(), name.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = static_cast<unsigned char>(uname[i]);
        unsigned char b = static_cast<unsigned char>(name[i]);
        if (b >= 'a' && b <= 'z')
            b = static_cast<unsigned char>(b - 'a' + 'A');
        if (a != b)
            return a < b ? -1 : 1;
    }
    return uname.size() < name.size() ? -1 : uname.size() > name.size() ? 1 : 0;
}

std::string CacheKey(int64_t parent, std::string_view uname)
{
    // The parent's eight bytes in host order come first, so SetCacheKey builds the same key from
    // an unfolded name while reusing the string's buffer.
    std::string k(sizeof parent, '\0');
    std::memcpy(k.data(), &parent, sizeof parent);
    k.append(uname);
    return k;
}

void SetCacheKey(std::string& key, int64_t parent, std::string_view name)
{
    key.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
    AppendUpper(key, name);
}

std::string Upper(std::string_view name)
{
    for (unsigned char ch : name)
        if (ch >= 0x80)
            return AfxText::UpperCase(name);
    std::string u(name);
    for (char& ch : u)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return u;
}

LONG CheckKeyName(std::string_view name)
{
    if (name.empty())
        return ERROR_INVALID_PARAMETER;
    // One pass settles the usual plain ASCII name.
    bool ascii = true;
    for (unsigned char ch : name) {
        if (ch == '\\' || ch == '\0')
            return ERROR_INVALID_PARAMETER;
        ascii &= ch < 0x80;
    }
    // For ASCII, bytes equal UTF-16 units, so the length check needs no second pass.
    if (ascii)
        return name.size() <= ZARN_REG_MAX_KEY_NAME ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    if (!AfxText::IsUtf8(name))
        return ERROR_NO_UNICODE_TRANSLATION;
    return Utf16Length(name) <= ZARN_REG_MAX_KEY_NAME ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

bool ValidKeyName(std::string_view name)
{
    return CheckKeyName(name) == ERROR_SUCCESS;
}

LONG CheckValueName(std::string_view name)
{
    // Unlike key names, an empty value name passes, and a backslash is allowed.
    if (name.find('\0') != std::string_view::npos)
        return ERROR_INVALID_PARAMETER;
    if (!AfxText::IsUtf8(name))
        return ERROR_NO_UNICODE_TRANSLATION;
    return Utf16Length(name) <= ZARN_REG_MAX_VALUE_NAME ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

} // namespace RegStore
