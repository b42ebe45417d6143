/*
 * Maps Win32 error codes onto CFileException causes, and builds the exception's message from the
 * system text for m_lOsError, with the file name in front when one is set.
 */
#include "AfxException.h"

#include <cstring>

#include "WinError.h"

int CFileException::OsErrorToException(LONG osError)
{
    switch (osError) {
    case ERROR_SUCCESS:
        return none;
    case ERROR_FILE_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_WRITE_PROTECT:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
        return invalidFile;
    case ERROR_CURRENT_DIRECTORY:
        return removeCurrentDir;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK:
        return badSeek;
    case ERROR_SHARING_VIOLATION:
        return sharingViolation;
    case ERROR_LOCK_VIOLATION:
        return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    // Codes not listed here, including the constructor's default of -1, become genericException.
    // directoryFull and hardIO are never produced by this mapping.
    default:
        return genericException;
    }
}

CString CFileException::GetMessage() const
{
    CString text = Win32ErrorMessage(static_cast<DWORD>(m_lOsError));
    text.TrimRight();
    // An empty or whitespace-only system text falls back to a fixed sentence. With m_strFileName
    // "a.txt" the result reads "a.txt: " followed by that text.
    if (text.IsEmpty())
        text = "An unknown error occurred while accessing the file.";
    if (!m_strFileName.IsEmpty())
        text = m_strFileName + ": " + text;
    return text;
}
