/*
 * Implements CString's out-of-line members on top of its std::string. Out-of-range positions and
 * counts are clamped or yield an empty result or -1; only GetAt throws, with std::out_of_range.
 * Formatting goes through FormatStringV, which tries a 256-byte stack buffer before sizing a heap
 * one. Members built on C string functions stop at the first zero byte: SpanIncluding,
 * SpanExcluding, CompareNoCase and ReleaseBuffer(-1).
 */
#include "AfxString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "AfxStringTable.h"
#include "AfxText.h"

namespace {

// Tests a fixed set of six ASCII whitespace bytes, independent of the locale.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char Lower(char c)
{
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which would be undefined.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

char CString::GetAt(int index) const
{
    if (index < 0 || index >= GetLength())
        throw std::out_of_range("CString index out of range");
    return m_s[static_cast<size_t>(index)];
}

int CString::CompareNoCase(const char* s) const
{
    return AfxText::CompareNoCase(m_s.c_str(), s ? s : "");
}

CString CString::Mid(int first) const
{
    // With first negative, the whole length is the count. "abcdef".Mid(2) takes 4 bytes, "cdef",
    // and Mid(-3) returns all six.
    return Mid(first, GetLength() - (first < 0 ? 0 : first));
}

CString CString::Mid(int first, int count) const
{
    if (first < 0)
        first = 0;
    if (count < 0)
        count = 0;
    if (first >= GetLength())
        return CString();
    if (count > GetLength() - first)
        count = GetLength() - first;
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const
{
    if (count <= 0)
        return CString();
    return CString(m_s.substr(0, static_cast<size_t>(std::min(count, GetLength()))));
}

CString CString::Right(int count) const
{
    if (count <= 0)
        return CString();
    if (count >= GetLength())
        return *this;
    return CString(m_s.substr(m_s.size() - static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const char* set) const
{
    // A null set counts as empty. SpanIncluding then returns an empty string, and SpanExcluding
    // returns everything up to the first zero byte.
    size_t n = std::strspn(m_s.c_str(), set ? set : "");
    return CString(m_s.substr(0, n));
}

CString CString::SpanExcluding(const char* set) const
{
    size_t n = std::strcspn(m_s.c_str(), set ? set : "");
    return CString(m_s.substr(0, n));
}

CString& CString::MakeUpper()
{
    m_s = AfxText::UpperCase(m_s);
    return *this;
}

CString& CString::MakeLower()
{
    std::transform(m_s.begin(), m_s.end(), m_s.begin(), Lower);
    return *this;
}

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && IsSpace(m_s[i]))
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(const char* targets)
{
    if (!targets)
        return *this;
    size_t i = 0;
    // strchr also matches the target string's own terminator, so zero bytes are tested first and
    // never trimmed.
    while (i < m_s.size() && m_s[i] != '\0' && std::strchr(targets, m_s[i]))
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_s.empty() && IsSpace(m_s.back()))
        m_s.pop_back();
    return *this;
}

CString& CString::TrimRight(char target)
{
    while (!m_s.empty() && m_s.back() == target)
        m_s.pop_back();
    return *this;
}

CString& CString::TrimRight(const char* targets)
{
    if (!targets)
        return *this;
    while (!m_s.empty() && m_s.back() != '\0' && std::strchr(targets, m_s.back()))
        m_s.pop_back();
    return *this;
}

int CString::Replace(char oldCh, char newCh)
{
    int n = 0;
    for (char& c : m_s) {
        if (c == oldCh) {
            c = newCh;
            ++n;
        }
    }
    return n;
}

int CString::Replace(const char* oldText, const char* newText)
{
    // An empty pattern is rejected, because find would match it at pos every time and the loop
    // would never advance.
    if (!oldText || !*oldText)
        return 0;
    const std::string from(oldText);
    const std::string to(newText ? newText : "");
    int n = 0;
    std::string out;
    size_t pos = 0;
    // Matches do not overlap, and the scan resumes after each one. Replacing "aa" with "b" in
    // "aaa" gives "ba" and returns 1.
    for (;;) {
        size_t hit = m_s.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(m_s, pos, hit - pos);
        out += to;
        pos = hit + from.size();
        ++n;
    }
    if (n) {
        out.append(m_s, pos, std::string::npos);
        m_s.swap(out);
    }
    return n;
}

int CString::Remove(char ch)
{
    size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch)
{
    // Out-of-range indexes are clamped, so Insert(-5, 'x') prepends and Insert(99, 'x') appends.
    index = std::clamp(index, 0, GetLength());
    m_s.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
    if (count > 0 && index < GetLength())
        m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

int CString::Find(char ch, int start) const
{
    // A start equal to the length finds nothing here. The substring form below accepts it, so an
    // empty sub matches at the end.
    if (start < 0 || start >= GetLength())
        return -1;
    size_t p = m_s.find(ch, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* sub, int start) const
{
    if (!sub || start < 0 || start > GetLength())
        return -1;
    size_t p = m_s.find(sub, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const
{
    size_t p = m_s.rfind(ch);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* set) const
{
    if (!set)
        return -1;
    size_t p = m_s.find_first_of(set);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

void CString::FormatV(const char* format, va_list args)
{
    m_s = FormatStringV(format, args).m_s;
}

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_s += FormatStringV(format, args).m_s;
    va_end(args);
}

char* CString::GetBuffer(int minLength)
{
    // The buffer only grows here. The pointer is valid until the string next changes.
    if (minLength > GetLength())
        m_s.resize(static_cast<size_t>(minLength));
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength)
{
    if (newLength < 0)
        m_s.resize(std::strlen(m_s.c_str()));
    else if (static_cast<size_t>(newLength) <= m_s.size())
        m_s.resize(static_cast<size_t>(newLength));
}

BOOL CString::LoadString(UINT id)
{
    const char* text = AfxFindString(id);
    // A missing id returns FALSE and leaves the string unchanged. Only the program's own table,
    // the null module, is searched.
    if (!text)
        return FALSE;
    m_s = text;
    return TRUE;
}

CString FormatStringV(const char* format, va_list args)
{
    if (!format)
        return CString();
    va_list copy;
    // vsnprintf consumes the va_list, so the measuring pass uses a copy and the original stays
    // available for the second pass.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return CString();
    if (static_cast<size_t>(n) < sizeof small)
        return CString(small, n);
    // Example: a 300-byte result gives n = 300 and a 301-byte buffer with room for the terminator,
    // which is then resized back to 300.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<size_t>(n));
    return CString(std::move(big));
}

CString FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CString r = FormatStringV(format, args);
    va_end(args);
    return r;
}
