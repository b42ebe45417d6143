// CString: the class library's byte string. Embedded zero bytes are kept.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "WinTypes.h"

// Wraps a std::string. Each constructor and assignment taking const char* treats null as the empty
// string.
class CString {
public:
    CString() = default;
    CString(const char* s) : m_s(s ? s : "") {}
    // A negative length gives an empty string. Otherwise exactly length bytes are copied, zero
    // bytes included, so s must hold that many.
    CString(const char* s, int length)
        : m_s(s ? std::string(s, static_cast<size_t>(length < 0 ? 0 : length)) : std::string())
    {
    }
    // A negative repeat gives an empty string. Being implicit, this constructor also converts a
    // single char.
    CString(char ch, int repeat = 1) : m_s(static_cast<size_t>(repeat < 0 ? 0 : repeat), ch) {}
    CString(const std::string& s) : m_s(s) {}
    CString(std::string&& s) : m_s(std::move(s)) {}
    CString(std::string_view s) : m_s(s) {}

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }

    char GetAt(int index) const;
    // Bounds-checked through GetAt, so a bad index throws std::out_of_range rather than reading
    // past the end.
    char operator[](int index) const { return GetAt(index); }

    // The pointer stays valid only until the string is next modified or destroyed. C code reading
    // it stops at the first embedded zero byte.
    operator const char*() const { return m_s.c_str(); }
    const char* GetString() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    std::string& str() { return m_s; }

    CString& operator=(const char* s)
    {
        m_s = s ? s : "";
        return *this;
    }
    CString& operator=(char ch)
    {
        m_s.assign(1, ch);
        return *this;
    }
    CString& operator=(const std::string& s)
    {
        m_s = s;
        return *this;
    }
    CString& operator+=(const CString& s)
    {
        m_s += s.m_s;
        return *this;
    }
    CString& operator+=(const char* s)
    {
        if (s)
            m_s += s;
        return *this;
    }
    CString& operator+=(char ch)
    {
        m_s += ch;
        return *this;
    }
    // Appends exactly length bytes from s, zero bytes included.
    CString& Append(const char* s, int length)
    {
        m_s.append(s, static_cast<size_t>(length));
        return *this;
    }

    // Each + builds a new CString and leaves both operands unchanged.
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const char* b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const char* a, const CString& b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(const CString& a, char b)
    {
        CString r(a);
        r += b;
        return r;
    }
    friend CString operator+(char a, const CString& b)
    {
        // CString(a) here is the repeat constructor with a count of 1.
        CString r(a);
        r += b;
        return r;
    }

    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    // A null pointer compares equal to an empty CString.
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    friend bool operator==(const char* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const CString& b) { return !(b == a); }
    // Byte-wise ordering of the whole string, embedded zeros included, which lets CString serve as
    // a std::map or std::set key.
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

    // Comparisons stop at the first zero byte, as the class library's do.
    int CompareNoCase(const char* s) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char* set) const;
    CString SpanExcluding(const char* set) const;

    CString& MakeUpper();
    CString& MakeLower();

    CString& TrimLeft();
    CString& TrimLeft(const char* targets);
    CString& TrimRight();
    CString& TrimRight(char target);
    CString& TrimRight(const char* targets);
    CString& Trim()
    {
        // Trims the right side first, then the left. Both use the fixed six-byte whitespace set.
        TrimRight();
        return TrimLeft();
    }
    CString& Trim(const char* targets)
    {
        TrimRight(targets);
        return TrimLeft(targets);
    }

    int Replace(char oldCh, char newCh);
    int Replace(const char* oldText, const char* newText);
    int Remove(char ch);
    int Insert(int index, char ch);
    int Delete(int index, int count = 1);

    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* set) const;

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Raw buffer access. ReleaseBuffer(-1) takes the length up to the first zero byte.
    char* GetBuffer(int minLength = 0);
    // A newLength larger than the current size leaves the size as it is.
    void ReleaseBuffer(int newLength = -1);

    // Loads a text of the process's string table (see AfxStringTable.h).
    BOOL LoadString(UINT id);

private:
    std::string m_s;
};

// printf-style formatting into a new CString.
CString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The caller still owns args and must va_end it. After the call its position is unspecified, so it
// should not be read again.
CString FormatStringV(const char* format, va_list args);
