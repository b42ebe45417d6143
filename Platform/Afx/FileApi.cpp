/*
 * Provides Win32 file calls over POSIX descriptors, with paths mapped through
 * ZarnPrefix::ToNative. CreateFile wraps each opened descriptor in a CFileObject, which owns the
 * descriptor and closes it when destroyed, and registers it as a kernel handle. The other handle
 * calls get the descriptor back through FdOf, so they accept only handles that CreateFile made.
 * Failures set the last-error code, mostly by mapping errno through Win32ErrorFromErrno.
 */
#include "FileApi.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "AfxException.h"
#include "WinError.h"
#include "ZarnPrefix.h"

namespace {

class CFileObject : public CKernelObject {
public:
    explicit CFileObject(int fd) : m_fd(fd) {}
    ~CFileObject() override { ::close(m_fd); }
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

int FdOf(HANDLE file)
{
    auto* object = AfxKernelObjectAs<CFileObject>(file);
    // A handle that does not resolve to a CFileObject gives -1 with ERROR_INVALID_HANDLE set.
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return object->Fd();
}

// Always returns FALSE, so callers can write return Fail(errno).
BOOL Fail(int err)
{
    SetLastError(Win32ErrorFromErrno(err));
    return FALSE;
}

bool MapPath(LPCSTR path, std::string& native)
{
    native = path ? ZarnPrefix::ToNative(path) : std::string();
    // A null path, or one that maps to an empty native path, fails with ERROR_INVALID_NAME.
    if (native.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

bool IsWholeFile(DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped)
{
    // Only the whole-file range is accepted: both length halves must be 0xFFFFFFFF and, when an
    // OVERLAPPED is given, the offset must be 0.
    return bytesLow == 0xFFFFFFFFu && bytesHigh == 0xFFFFFFFFu
        && (!overlapped || (overlapped->Offset == 0 && overlapped->OffsetHigh == 0));
}

} // namespace

HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES securityAttributes,
                  DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    (void)shareMode;
    (void)securityAttributes;
    (void)templateFile;
    std::string native;
    if (!MapPath(fileName, native))
        return INVALID_HANDLE_VALUE;

    const bool read = desiredAccess & GENERIC_READ;
    const bool write = desiredAccess & (GENERIC_WRITE | FILE_APPEND_DATA);
    int flags = O_CLOEXEC | O_NONBLOCK; // never wait on a FIFO planted under the name
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // O_APPEND is used only when append access comes without GENERIC_WRITE. With both, writes go
    // to the file position.
    if ((desiredAccess & FILE_APPEND_DATA) && !(desiredAccess & GENERIC_WRITE))
        flags |= O_APPEND;
    if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT)
        flags |= O_NOFOLLOW;
    switch (creationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    // New files get mode 0600 before the umask.
    const int fd = ::open(native.c_str(), flags, 0600);
    if (fd < 0) {
        Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // Only regular files are accepted. A directory, FIFO or device is closed again and reported as
    // ERROR_ACCESS_DENIED.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFL, flags & O_APPEND);
    // The fcntl call above resets the status flags to O_APPEND or nothing, which drops O_NONBLOCK
    // once the file is known to be regular. The new CFileObject takes ownership of fd.
    return AfxNewKernelHandle(new CFileObject(fd));
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    (void)overlapped;
    if (bytesWritten)
        *bytesWritten = 0;
    const int fd = FdOf(file);
    if (fd < 0)
        return FALSE;
    const char* data = static_cast<const char*>(buffer);
    DWORD done = 0;
    // Loops over partial writes and retries on EINTR. bytesWritten tracks progress, so on failure
    // it holds the count already written.
    while (done < bytesToWrite) {
        const ssize_t n = ::write(fd, data + done, bytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        done += static_cast<DWORD>(n);
        if (bytesWritten)
            *bytesWritten = done;
    }
    return TRUE;
}

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped)
{
    (void)reserved;
    const int fd = FdOf(file);
    if (fd < 0)
        return FALSE;
    if (!IsWholeFile(bytesLow, bytesHigh, overlapped)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    int op = (flags & LOCKFILE_EXCLUSIVE_LOCK) ? LOCK_EX : LOCK_SH;
    if (flags & LOCKFILE_FAIL_IMMEDIATELY)
        op |= LOCK_NB;
    // flock locks the whole open file. With LOCK_NB a held lock gives EWOULDBLOCK, which is
    // reported as ERROR_LOCK_VIOLATION, and EINTR retries.
    while (::flock(fd, op) != 0) {
        if (errno == EWOULDBLOCK) {
            SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        }
        if (errno != EINTR)
            return Fail(errno);
    }
    return TRUE;
}

BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped)
{
    (void)reserved;
    const int fd = FdOf(file);
    if (fd < 0)
        return FALSE;
    if (!IsWholeFile(bytesLow, bytesHigh, overlapped)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return ::flock(fd, LOCK_UN) == 0 ? TRUE : Fail(errno);
}

BOOL CreateDirectory(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes)
{
    (void)securityAttributes;
    std::string native;
    if (!MapPath(pathName, native))
        return FALSE;
    // The directory is created with mode 0777 before the umask.
    return ::mkdir(native.c_str(), 0777) == 0 ? TRUE : Fail(errno);
}

DWORD GetFileAttributes(LPCSTR fileName)
{
    std::string native;
    if (!MapPath(fileName, native))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    // stat follows symbolic links. Every non-directory, FIFOs and devices included, reports
    // FILE_ATTRIBUTE_NORMAL.
    if (::stat(native.c_str(), &st) != 0) {
        Fail(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

DWORD GetTempPath(DWORD bufferLength, LPSTR buffer)
{
    const std::string path = ZarnPrefix::TempFolderWindows();
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // When the buffer is missing or too small, the return is the size needed including the
    // terminator. A 10-byte path with bufferLength 10 returns 11, while bufferLength 11 copies the
    // path and returns 10.
    if (!buffer || bufferLength <= path.size())
        return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}
