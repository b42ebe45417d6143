// CFile and CStdioFile. File names are Windows-form paths mapped through the
// prefix's drive map, or native paths starting with '/'.
#pragma once

#include <cstdint>

#include "AfxException.h"
#include "AfxString.h"
#include "WinTypes.h"

class CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE with the cause filled in when error is given.
    virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    virtual void Close();

    // Binary transfer; failures throw CFileException*.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual void Flush();

    ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    ULONGLONG GetLength() const;

    CString GetFilePath() const { return m_path; }
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }

protected:
    [[noreturn]] void ThrowErrno(int err) const;

    int m_fd = -1;
    CString m_path;
    UINT m_flags = 0;
};

// Buffered text or binary file. In text mode (the default) a write turns "\n"
// into "\r\n" and a read turns "\r\n" back into "\n", as Windows' text mode does.
class CStdioFile : public CFile {
public:
    CStdioFile() = default;
    // Opens or throws CFileException*.
    CStdioFile(const char* fileName, UINT openFlags);
    ~CStdioFile() override;

    BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr) override;
    void Close() override;

    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    void Flush() override;

private:
    bool Text() const { return (m_flags & typeBinary) == 0; }
    int GetByte();
    // The next byte as the mode reads it: in text mode CR LF is LF.
    int GetTextByte();
    void FlushWrite();

    std::string m_in; // read-ahead
    size_t m_inPos = 0;
    std::string m_out; // pending writes
};
