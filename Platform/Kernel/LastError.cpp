/*
 * Keeps a per-thread last-error value and turns POSIX errno values into Win32 error codes. The
 * kernel layer's calls store codes with SetLastError, often after translating errno through
 * Win32ErrorFromErrno, and callers read them back with GetLastError on the same thread.
 */
#include <cerrno>

#include "WinError.h"

namespace {
// thread_local, so an error set on one thread is never seen by GetLastError on another; each
// thread starts at 0.
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError()
{
    return t_lastError;
}
void SetLastError(DWORD code)
{
    t_lastError = code;
}

// Several errno values share one code: EACCES, EPERM, EROFS and EISDIR all give
// ERROR_ACCESS_DENIED. Any errno not listed, like EIO, gives ERROR_GEN_FAILURE.
DWORD Win32ErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
        return ERROR_BUSY;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    case EIO:
        return ERROR_GEN_FAILURE;
    default:
        return ERROR_GEN_FAILURE;
    }
}
