/*
 * Implements Win32 file, pipe, lock and folder calls on POSIX system calls. Every path goes
 * through MapPath, which converts a Windows or native name with ZarnPrefix::ToNative. Open files
 * and pipe ends become CFileObject instances registered as kernel handles. ReadFile, WriteFile,
 * the lock calls and DuplicateHandle look these up by handle, and CloseHandle deletes them, which
 * closes the descriptor. Failures set the thread's last error, mostly by mapping errno through
 * Win32ErrorFromErrno, and return FALSE, INVALID_HANDLE_VALUE or another sentinel.
 */
#include "FileApi.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "WinError.h"
#include "ZarnPrefix.h"

namespace {

// An open file or an end of an anonymous pipe.
class CFileObject : public CKernelObject {
public:
    // PipeRead lets ReadFile turn end-of-data into ERROR_BROKEN_PIPE. DuplicateHandle copies the
    // kind unchanged.
    enum Kind { File, PipeRead, PipeWrite };
    CFileObject(int fd, Kind kind) : m_fd(fd), m_kind(kind) {}
    // The object owns the descriptor, so deleting it, as CloseHandle does, closes it.
    ~CFileObject() override { ::close(m_fd); }
    int Fd() const { return m_fd; }
    Kind GetKind() const { return m_kind; }

private:
    int m_fd;
    Kind m_kind;
};

// Returns null with ERROR_INVALID_HANDLE for an unknown handle or for one whose object is not a
// CFileObject, such as a process handle.
CFileObject* ObjectOf(HANDLE file)
{
    auto* object = AfxKernelObjectAs<CFileObject>(file);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Returns -1 with the last error already set, so callers only need to return FALSE.
int FdOf(HANDLE file)
{
    CFileObject* object = ObjectOf(file);
    return object ? object->Fd() : -1;
}

// Always returns FALSE so callers can write return Fail(errno).
BOOL Fail(int err)
{
    SetLastError(Win32ErrorFromErrno(err));
    return FALSE;
}

// A null path and a path that maps to an empty string both fail with ERROR_INVALID_NAME.
bool MapPath(LPCSTR path, std::string& native)
{
    native = path ? ZarnPrefix::ToNative(path) : std::string();
    if (native.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

bool IsWholeFile(DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped)
{
    // True only for offset 0 and a length of 0xFFFFFFFF in both halves. A null overlapped counts
    // as offset 0.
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

    // GENERIC_READ alone gives O_RDONLY, and GENERIC_WRITE or FILE_APPEND_DATA alone gives
    // O_WRONLY. Read with either write bit gives O_RDWR, and no access bits at all also falls to
    // O_RDONLY.
    const bool read = desiredAccess & GENERIC_READ;
    const bool write = desiredAccess & (GENERIC_WRITE | FILE_APPEND_DATA);
    int flags = O_CLOEXEC | O_NONBLOCK; // never wait on a FIFO planted under the name
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // Append mode applies only when FILE_APPEND_DATA comes without GENERIC_WRITE.
    if ((desiredAccess & FILE_APPEND_DATA) && !(desiredAccess & GENERIC_WRITE))
        flags |= O_APPEND;
    // O_NOFOLLOW makes open fail when the last component of the path is a symbolic link.
    if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT)
        flags |= O_NOFOLLOW;
    // Maps the five dispositions onto O_CREAT, O_EXCL and O_TRUNC. Any other value fails before
    // anything is opened.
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

    // Mode 0600 applies only when open creates the file.
    const int fd = ::open(native.c_str(), flags, 0600);
    if (fd < 0) {
        Fail(errno);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // The check runs on the opened descriptor, not the name, so the object checked is the one
    // kept. Anything but a regular file is closed and refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ::fcntl(fd, F_SETFL, flags & O_APPEND);
    return AfxNewKernelHandle(new CFileObject(fd, CFileObject::File));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    (void)overlapped;
    // Zeroed first so the count reads 0 on every failure path.
    if (bytesRead)
        *bytesRead = 0;
    CFileObject* object = ObjectOf(file);
    if (!object)
        return FALSE;
    if (!buffer && bytesToRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ssize_t n;
    // Retries a read interrupted by a signal. One read may return fewer bytes than asked, and that
    // short count is what gets reported.
    while ((n = ::read(object->Fd(), buffer, bytesToRead)) < 0 && errno == EINTR) {
    }
    if (n < 0)
        return Fail(errno);
    // The end of a pipe (every write end closed) is an error, as on Windows;
    // the end of a file is a successful read of nothing.
    if (n == 0 && bytesToRead > 0 && object->GetKind() == CFileObject::PipeRead) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
    }
    if (bytesRead)
        *bytesRead = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    (void)overlapped;
    if (bytesWritten)
        *bytesWritten = 0;
    const int fd = FdOf(file);
    if (fd < 0)
        return FALSE;
    // A pipe nobody reads is an error (ERROR_NO_DATA), never a signal.
    sigset_t block, old;
    // SIGPIPE is blocked for this thread only, while the writes run. The previous mask is restored
    // afterwards.
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    const char* data = static_cast<const char*>(buffer);
    DWORD done = 0;
    int err = 0;
    // Loops until every byte is written, since write may take only part. bytesWritten tracks
    // progress, so a later failure still reports what got through.
    while (done < bytesToWrite) {
        const ssize_t n = ::write(fd, data + done, bytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        done += static_cast<DWORD>(n);
        if (bytesWritten)
            *bytesWritten = done;
    }
    // On EPIPE a SIGPIPE is left pending on the blocked thread. It must be consumed before the old
    // mask returns, or unblocking would deliver it.
    if (err == EPIPE) {
        const timespec zero = {0, 0};
        sigtimedwait(&block, nullptr, &zero); // take the pending SIGPIPE back
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (err == EPIPE) {
        SetLastError(ERROR_NO_DATA);
        return FALSE;
    }
    return err ? Fail(err) : TRUE;
}

BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES pipeAttributes, DWORD size)
{
    (void)pipeAttributes;
    (void)size;
    if (!readPipe || !writePipe) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int fds[2];
    // O_CLOEXEC keeps both ends out of any program started through exec.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return Fail(errno);
    *readPipe = AfxNewKernelHandle(new CFileObject(fds[0], CFileObject::PipeRead));
    *writePipe = AfxNewKernelHandle(new CFileObject(fds[1], CFileObject::PipeWrite));
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, PHANDLE target, DWORD access,
                     BOOL inheritHandle, DWORD options)
{
    (void)sourceProcess;
    (void)targetProcess;
    (void)access;
    (void)inheritHandle;
    CFileObject* object = ObjectOf(source);
    if (!object)
        return FALSE;
    if (!target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The copy shares the open file description, so the file offset and flock locks are shared
    // with the source. The minimum of 3 keeps it off descriptors 0 to 2.
    const int fd = ::fcntl(object->Fd(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return Fail(errno);
    *target = AfxNewKernelHandle(new CFileObject(fd, object->GetKind()));
    // The source is closed only after the copy exists. Closing it leaves the duplicate's
    // descriptor open.
    if (options & DUPLICATE_CLOSE_SOURCE)
        CloseHandle(source);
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
    // flock always locks the whole file, which is why only whole-file ranges are accepted. Without
    // LOCKFILE_FAIL_IMMEDIATELY the call waits, and the loop retries after a signal. With it, a
    // lock held elsewhere gives EWOULDBLOCK, reported as ERROR_LOCK_VIOLATION.
    int op = (flags & LOCKFILE_EXCLUSIVE_LOCK) ? LOCK_EX : LOCK_SH;
    if (flags & LOCKFILE_FAIL_IMMEDIATELY)
        op |= LOCK_NB;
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
    // Releases the whole-file lock, whether shared or exclusive.
    return ::flock(fd, LOCK_UN) == 0 ? TRUE : Fail(errno);
}

BOOL CreateDirectory(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes)
{
    (void)securityAttributes;
    std::string native;
    if (!MapPath(pathName, native))
        return FALSE;
    // The 0777 mode is narrowed by the process umask.
    return ::mkdir(native.c_str(), 0777) == 0 ? TRUE : Fail(errno);
}

DWORD GetFileAttributes(LPCSTR fileName)
{
    std::string native;
    if (!MapPath(fileName, native))
        return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) {
        Fail(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    // Only the owner's write bit decides read-only, whoever the caller is. For example, a 0444
    // file gives FILE_ATTRIBUTE_READONLY, a 0644 file gives FILE_ATTRIBUTE_NORMAL, and a 0555
    // folder gives DIRECTORY plus READONLY.
    const DWORD readOnly = (st.st_mode & S_IWUSR) ? 0 : FILE_ATTRIBUTE_READONLY;
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY | readOnly;
    // NORMAL is returned only when no other attribute applies.
    return readOnly ? readOnly : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributes(LPCSTR fileName, DWORD attributes)
{
    std::string native;
    if (!MapPath(fileName, native))
        return FALSE;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0)
        return Fail(errno);
    // Setting read-only clears every write bit, while clearing it restores only the owner's. For
    // example, 0664 becomes 0444, and back again becomes 0644.
    const mode_t mode =
        (attributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    // The mask drops the file-type bits of st_mode before chmod.
    return ::chmod(native.c_str(), mode & 07777) == 0 ? TRUE : Fail(errno);
}

BOOL RemoveDirectory(LPCSTR pathName)
{
    std::string native;
    if (!MapPath(pathName, native))
        return FALSE;
    if (::rmdir(native.c_str()) == 0)
        return TRUE;
    // rmdir on a non-empty folder may report either ENOTEMPTY or EEXIST, and both become
    // ERROR_DIR_NOT_EMPTY.
    return errno == ENOTEMPTY || errno == EEXIST ? (SetLastError(ERROR_DIR_NOT_EMPTY), FALSE) : Fail(errno);
}

namespace {

// A missing folder on the way reads as "path not found", as on Windows.
BOOL FailOnPath(int err, const std::string& native)
{
    // Tests the part before the last '/'. For example, /a/b/c with /a/b missing gives
    // ERROR_PATH_NOT_FOUND. A name directly under '/' (cut 0) is never tested and keeps the errno
    // mapping.
    if (err == ENOENT) {
        const size_t cut = native.rfind('/');
        struct stat st;
        if (cut != std::string::npos && cut > 0 && ::stat(native.substr(0, cut).c_str(), &st) != 0) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return FALSE;
        }
    }
    return Fail(err);
}

bool IsReadOnly(const struct stat& st)
{
    // Same owner-write-bit rule as GetFileAttributes.
    return (st.st_mode & S_IWUSR) == 0;
}

} // namespace

BOOL CopyFile(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists)
{
    std::string from, to;
    if (!MapPath(existingFileName, from) || !MapPath(newFileName, to))
        return FALSE;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return FailOnPath(errno, from);
    struct stat source;
    // Checked on the opened descriptor, so only a regular source is copied.
    if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat target;
    // lstat judges a link at the target by itself, not by what it points to. An existing folder,
    // or a read-only regular file, is refused even when failIfExists is false.
    if (::lstat(to.c_str(), &target) == 0) {
        if (failIfExists || S_ISDIR(target.st_mode) || (S_ISREG(target.st_mode) && IsReadOnly(target))) {
            ::close(in);
            SetLastError(failIfExists ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Written beside the target and renamed into place: a failed copy leaves
    // the old file whole, and a link at the target is replaced, not followed.
    const std::string temp = to + ".copy-" + std::to_string(::getpid());
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return FailOnPath(err, to);
    }
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        // A write that takes fewer bytes than were read counts as failure, with no retry.
        if (n < 0 || ::write(out, buffer, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    // errno is captured before the closes below can change it.
    const int err = ok ? 0 : errno;
    ::close(in);
    // The mode is copied before fsync, so the renamed file arrives with the source's permissions.
    // close runs even after an earlier failure, so the descriptor is always released.
    ok = ok && ::fchmod(out, source.st_mode & 07777) == 0 && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    // On failure the temporary is removed and the target stays as it was. The first recorded errno
    // wins, with EIO when none is available.
    if (!ok || ::rename(temp.c_str(), to.c_str()) != 0) {
        const int failure = err ? err : errno;
        ::unlink(temp.c_str());
        return Fail(failure ? failure : EIO);
    }
    return TRUE;
}

BOOL DeleteFile(LPCSTR fileName)
{
    std::string native;
    if (!MapPath(fileName, native))
        return FALSE;
    struct stat st;
    // lstat makes a link be deleted itself. A folder or a read-only regular file gives
    // ERROR_ACCESS_DENIED even where unlink would succeed.
    if (::lstat(native.c_str(), &st) != 0)
        return FailOnPath(errno, native);
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnly(st))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return ::unlink(native.c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL MoveFile(LPCSTR existingFileName, LPCSTR newFileName)
{
    std::string from, to;
    if (!MapPath(existingFileName, from) || !MapPath(newFileName, to))
        return FALSE;
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return FailOnPath(errno, from);
    // Never over an existing name; link() refuses atomically for files.
    if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) != 0)
            return Fail(errno);
        if (::unlink(from.c_str()) != 0) {
            const int err = errno;
            ::unlink(to.c_str());
            return Fail(err);
        }
        return TRUE;
    }
    // Folders and links are checked for an existing target first, because rename would replace it.
    if (::lstat(to.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? TRUE : Fail(errno);
}

BOOL GetDiskFreeSpaceEx(LPCSTR directoryName, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalNumberOfBytes,
                        ULONGLONG* totalNumberOfFreeBytes)
{
    std::string native;
    if (!MapPath(directoryName, native))
        return FALSE;
    struct statvfs fs;
    if (::statvfs(native.c_str(), &fs) != 0)
        return FailOnPath(errno, native);
    // Block counts are in f_frsize units, with f_bsize used when that is 0. For example, 1000
    // available blocks of 4096 bytes give 4,096,000 bytes for the caller. f_bavail leaves out
    // blocks reserved for privileged users, while f_bfree counts them.
    const ULONGLONG unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    if (freeBytesAvailableToCaller)
        *freeBytesAvailableToCaller = static_cast<ULONGLONG>(fs.f_bavail) * unit;
    if (totalNumberOfBytes)
        *totalNumberOfBytes = static_cast<ULONGLONG>(fs.f_blocks) * unit;
    if (totalNumberOfFreeBytes)
        *totalNumberOfFreeBytes = static_cast<ULONGLONG>(fs.f_bfree) * unit;
    return TRUE;
}

DWORD GetTempPath(DWORD bufferLength, LPSTR buffer)
{
    const std::string path = ZarnPrefix::TempFolderWindows();
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // The buffer must hold the path plus its terminator. For example, a 10-character path with
    // bufferLength 10 returns 11 and writes nothing. With 11 it copies 11 bytes and returns 10.
    if (!buffer || bufferLength <= path.size())
        return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

namespace ZarnFile {

int DescriptorOf(HANDLE handle)
{
    // Unlike FdOf, this sets no last error for a bad handle. The handle keeps ownership of the
    // descriptor.
    auto* object = AfxKernelObjectAs<CFileObject>(handle);
    return object ? object->Fd() : -1;
}

} // namespace ZarnFile
