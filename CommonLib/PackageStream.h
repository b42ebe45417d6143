// The element stream the package objects write themselves into: each element
// is a type byte, a 4-byte big-endian length and the value.
#pragma once

#include "Afx.h"

// Codes of the package object model (CZarnException codes).
#define ZARN_E_PACKAGE_BYTES_EMPTY 0x11110001u
#define ZARN_E_CLIENTINFO_WRITE 0x11110003u
#define ZARN_E_CLIENTINFO_READ 0x11110004u
#define ZARN_E_PACKAGE_WRONG_TYPE 0x11110005u
#define ZARN_E_PACKAGE_WRITE 0x11110007u
#define ZARN_E_PACKAGE_READ 0x11110008u
#define ZARN_E_ARRAY_WRITE 0x11110009u
#define ZARN_E_ARRAY_READ 0x1111000Au
#define ZARN_E_PACKAGE_STREAM_EMPTY 0x11110010u
#define ZARN_E_NO_HOST_ADDRESS 0x11110013u
#define ZARN_E_NO_USER_NAME 0x11110014u

enum ElementType : DWORD {
    ET_BYTES = 1,
    ET_DWORD = 4,
    ET_INT64 = 15,
    ET_STRING = 31,
    ET_WSTRING = 32,
    ET_WSTRING2 = 33,
};

class CPackageStream {
public:
    CPackageStream() = default;

    // Length: bytes for type 1, characters without the terminator for type 31,
    // 16-bit wide characters for types 32 and 33; ignored for fixed-size types.
    bool WriteElement(const void* value, DWORD length, DWORD type);
    bool WriteString(const CString& text);

    // Steps over the next element. The value points into the content and is
    // null for an element without value bytes. Never reads past the content.
    bool ReadElement(const BYTE*& value, DWORD& length, DWORD& type);
    bool ReadBytes(CByteArray& bytes);
    bool ReadString(CString& text);
    bool ReadDword(DWORD& number);
    bool ReadInt64(LONGLONG& number);

    bool CopyTo(CByteArray& bytes) const;
    bool Assign(const CByteArray& bytes);

    void Reserve(size_t bytes);
    size_t GetSize() const { return m_content.size(); }
    size_t GetReadPosition() const { return m_pos; }
    size_t GetRemaining() const { return m_pos < m_content.size() ? m_content.size() - m_pos : 0; }

private:
    std::vector<BYTE> m_content;
    size_t m_pos = 0;
};
