/*
 * Builds and reads a flat byte stream of typed elements. Each element is one type byte, then the
 * value length in four bytes with the highest byte first, then the value, and for the three text
 * types one more zero byte. WriteElement appends at the end. ReadElement and the typed readers
 * take elements in order from the read position m_pos, which Assign resets to the start.
 * Fixed-size values are read as little-endian numbers, while the header length is stored highest
 * byte first. Writes never let the content grow past kMaxContent bytes.
 */
#include "PackageStream.h"

#include <cstring>

namespace {

const DWORD kMaxContent = 0x7FFFFFFF;
const size_t kHeader = 5;

// The value size of a fixed-size type, or 0 for the others.
DWORD FixedSize(DWORD type)
{
    switch (type) {
    case 2:
    case 12:
    case 16:
        return 1;
    case 3:
    case 13:
        return 2;
    case 4:
    case 14:
    case 17:
    case 21:
        return 4;
    case 15:
    case 18:
    case 22:
        return 8;
    case 23:
        return 10;
    default:
        return 0;
    }
}

bool IsTextType(DWORD type)
{
    return type == ET_STRING || type == ET_WSTRING || type == ET_WSTRING2;
}

bool IsKnownType(DWORD type)
{
    return type == ET_BYTES || IsTextType(type) || FixedSize(type) != 0;
}

// Reads a little-endian number of n value bytes.
ULONGLONG LittleEndian(const BYTE* p, size_t n)
{
    ULONGLONG v = 0;
    for (size_t i = n; i-- > 0;)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

bool CPackageStream::WriteElement(const void* value, DWORD length, DWORD type)
{
    // The type has to fit in the single type byte.
    if (type > 0xFF)
        return false;
    std::vector<BYTE> element;
    if (!value) {
        // A null value is accepted only with length 0, and only for bytes or narrow text; narrow
        // text then gets its extra zero byte, so it reads back as an empty text.
        if (length != 0 || (type != ET_BYTES && type != ET_STRING))
            return false;
        element = {static_cast<BYTE>(type), 0, 0, 0, 0};
        if (type == ET_STRING)
            element.push_back(0);
    } else {
        ULONGLONG headerLength;
        // The header length counts value bytes. Narrow text counts its terminating zero too, so
        // "abc" gives 4 and the element takes 5 + 4 + 1 = 10 bytes; wide text counts two bytes per
        // character.
        if (type == ET_BYTES)
            headerLength = length;
        else if (type == ET_STRING)
            headerLength = static_cast<ULONGLONG>(length) + 1;
        else if (type == ET_WSTRING || type == ET_WSTRING2)
            headerLength = static_cast<ULONGLONG>(length) * 2;
        else if (FixedSize(type))
            headerLength = FixedSize(type);
        else
            return false;
        // Computed in 64 bits, so length + 1 or length * 2 cannot wrap before this limit test.
        if (m_content.size() + headerLength + kHeader > kMaxContent)
            return false;
        const size_t size = kHeader + static_cast<size_t>(headerLength) + (IsTextType(type) ? 1 : 0);
        element.resize(size, 0);
        element[0] = static_cast<BYTE>(type);
        element[1] = static_cast<BYTE>(headerLength >> 24);
        element[2] = static_cast<BYTE>(headerLength >> 16);
        element[3] = static_cast<BYTE>(headerLength >> 8);
        element[4] = static_cast<BYTE>(headerLength);
        if (headerLength)
            std::memcpy(element.data() + kHeader, value, static_cast<size_t>(headerLength));
    }
    // Checked again with the whole element, including the extra zero byte of a text.
    if (m_content.size() + element.size() > kMaxContent)
        return false;
    const size_t before = m_content.size();
    m_content.insert(m_content.end(), element.begin(), element.end());
    return m_content.size() == before + element.size();
}

bool CPackageStream::WriteString(const CString& text)
{
    return WriteElement(text.GetString(), static_cast<DWORD>(text.GetLength()), ET_STRING);
}

bool CPackageStream::ReadElement(const BYTE*& value, DWORD& length, DWORD& type)
{
    value = nullptr;
    length = 0;
    type = 0;
    const size_t size = m_content.size();
    // A header cut short is a broken element, not one of length 0.
    if (m_pos >= size || size - m_pos < kHeader)
        return false;
    const BYTE* h = m_content.data() + m_pos;
    const DWORD t = h[0];
    const DWORD l = (DWORD(h[1]) << 24) | (DWORD(h[2]) << 16) | (DWORD(h[3]) << 8) | DWORD(h[4]);
    // An unknown type skips only the header, so the next read starts at this element's value
    // bytes. The failures below leave m_pos at the same element.
    if (!IsKnownType(t)) {
        m_pos += kHeader;
        return false;
    }
    const size_t valueAt = m_pos + kHeader;
    const size_t need = static_cast<size_t>(l) + (IsTextType(t) ? 1 : 0);
    // The value, and the trailing zero of a text, must lie within the content.
    if (need > size - valueAt)
        return false;
    const DWORD fixed = FixedSize(t);
    if (fixed && l != fixed)
        return false;
    m_pos = valueAt;
    type = t;
    // The returned length counts characters: narrow text without its stored terminator, wide text
    // as l / 2.
    if (t == ET_STRING)
        length = l ? l - 1 : 0;
    else if (t == ET_WSTRING || t == ET_WSTRING2)
        length = l / 2;
    else
        length = l;
    // A zero-length value at the very end of the content gets a null pointer.
    value = m_pos == size ? nullptr : m_content.data() + m_pos;
    m_pos += need;
    return true;
}

bool CPackageStream::ReadBytes(CByteArray& bytes)
{
    bytes.RemoveAll();
    const BYTE* value;
    DWORD length, type;
    // An element of another type is still consumed, because m_pos has already moved past it.
    if (!ReadElement(value, length, type) || type != ET_BYTES)
        return false;
    bytes.SetSize(length);
    if (length)
        std::memcpy(bytes.GetData(), value, length);
    return true;
}

bool CPackageStream::ReadString(CString& text)
{
    text.Empty();
    const BYTE* value;
    DWORD length, type;
    if (!ReadElement(value, length, type) || type != ET_STRING)
        return false;
    if (length) {
        const char* chars = reinterpret_cast<const char*>(value);
        // The text ends at its first zero byte within the value, so an embedded zero cuts it
        // short.
        const void* zero = std::memchr(chars, 0, length);
        const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - chars) : length;
        text = CString(chars, static_cast<int>(n));
    }
    return true;
}

bool CPackageStream::ReadDword(DWORD& number)
{
    number = 0;
    const BYTE* value;
    DWORD length, type;
    if (!ReadElement(value, length, type) || type != ET_DWORD)
        return false;
    number = static_cast<DWORD>(LittleEndian(value, 4));
    return true;
}

bool CPackageStream::ReadInt64(LONGLONG& number)
{
    number = 0;
    const BYTE* value;
    DWORD length, type;
    if (!ReadElement(value, length, type) || type != ET_INT64)
        return false;
    number = static_cast<LONGLONG>(LittleEndian(value, 8));
    return true;
}

bool CPackageStream::CopyTo(CByteArray& bytes) const
{
    // An empty stream returns false and leaves bytes as it was.
    if (m_content.empty())
        return false;
    std::vector<BYTE> copy(m_content.begin(), m_content.end());
    bytes.vec().swap(copy);
    return true;
}

bool CPackageStream::Assign(const CByteArray& bytes)
{
    // An empty array is refused, which keeps the content and read position unchanged; otherwise
    // reading starts over at the first element.
    if (bytes.GetSize() == 0)
        return false;
    m_content.assign(bytes.vec().begin(), bytes.vec().end());
    m_pos = 0;
    return true;
}

void CPackageStream::Reserve(size_t bytes)
{
    // The request is clamped to the content limit, and one no larger than the current size does
    // nothing.
    if (bytes > kMaxContent)
        bytes = kMaxContent;
    if (bytes > m_content.size())
        m_content.reserve(bytes);
}
