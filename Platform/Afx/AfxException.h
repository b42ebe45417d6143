// The class library's exception classes. They are thrown as pointers made with
// new, and the catcher calls Delete().
#pragma once

#include "AfxColl.h"
#include "WinTypes.h"

class CException : public CObject {
public:
    void Delete() { delete this; }
    // The message as a CString.
    virtual CString GetMessage() const { return CString(); }
};

class CMemoryException : public CException {
public:
    CString GetMessage() const override { return "Out of memory."; }
};

class CNotSupportedException : public CException {
public:
    CString GetMessage() const override { return "An unsupported operation was attempted."; }
};

class CFileException : public CException {
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    CFileException(int cause = none, LONG osError = -1, const char* fileName = nullptr)
        : m_cause(cause),
          m_lOsError(osError),
          m_strFileName(fileName)
    {
    }

    // The cause that belongs to a Win32 error code.
    static int OsErrorToException(LONG osError);

    CString GetMessage() const override;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};
