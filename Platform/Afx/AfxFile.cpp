/*
 * Implements CFile as the owner of a POSIX descriptor and CStdioFile as a buffered layer over it.
 * Open maps the path through ZarnPrefix and reports failure by its return value plus an optional
 * CFileException. The transfer and seek calls instead throw heap-allocated CFileException pointers
 * built from errno. CStdioFile holds up to 8192 bytes of read-ahead and a pending-write string.
 * Pending writes go out before each refill, and a write after reading first seeks back to where
 * reading stopped.
 */
#include "AfxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "WinError.h"
#include "ZarnPrefix.h"

namespace {

// The low two bits pick the access mode, and the value 3 falls back to read-only. modeCreate adds
// O_CREAT, plus O_TRUNC unless modeNoTruncate is set. Share and type bits are ignored.
int OpenMode(UINT flags)
{
    int mode = 0;
    switch (flags & 3) {
    case CFile::modeWrite:
        mode = O_WRONLY;
        break;
    case CFile::modeReadWrite:
        mode = O_RDWR;
        break;
    default:
        mode = O_RDONLY;
        break;
    }
    if (flags & CFile::modeCreate) {
        mode |= O_CREAT;
        if (!(flags & CFile::modeNoTruncate))
            mode |= O_TRUNC;
    }
    return mode | O_CLOEXEC;
}

} // namespace

CFile::~CFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error)
{
    // Reopening an open object closes the old descriptor first, and that close may throw.
    if (m_fd >= 0)
        Close();
    m_path = fileName;
    m_flags = openFlags;
    const std::string native = ZarnPrefix::ToNative(fileName ? fileName : "");
    m_fd = ::open(native.c_str(), OpenMode(openFlags), 0644);
    if (m_fd < 0) {
        const DWORD os = Win32ErrorFromErrno(errno);
        SetLastError(os);
        if (error) {
            error->m_lOsError = static_cast<LONG>(os);
            error->m_cause = CFileException::OsErrorToException(static_cast<LONG>(os));
            error->m_strFileName = fileName;
        }
        return FALSE;
    }
    struct stat st;
    // open(2) succeeds on a directory opened read-only, so a directory is closed again here and
    // reported as access denied.
    if (fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        SetLastError(ERROR_ACCESS_DENIED);
        if (error) {
            error->m_lOsError = ERROR_ACCESS_DENIED;
            error->m_cause = CFileException::accessDenied;
            error->m_strFileName = fileName;
        }
        return FALSE;
    }
    return TRUE;
}

void CFile::Close()
{
    if (m_fd >= 0) {
        // The descriptor is cleared before close, so a throwing close cannot leave a stale number
        // for the destructor to close a second time.
        int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            ThrowErrno(errno);
    }
}

void CFile::ThrowErrno(int err) const
{
    const LONG os = static_cast<LONG>(Win32ErrorFromErrno(err));
    throw new CFileException(CFileException::OsErrorToException(os), os, m_path);
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (m_fd < 0)
        throw new CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_path);
    size_t done = 0;
    // Loops until count bytes arrive or the end of the file, retrying on EINTR. A return below
    // count therefore means the end was reached.
    while (done < count) {
        ssize_t n = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<UINT>(done);
}

void CFile::Write(const void* buffer, UINT count)
{
    if (m_fd < 0)
        throw new CFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_path);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        done += static_cast<size_t>(n);
    }
}

void CFile::Flush()
{
    // EINVAL means the descriptor does not support syncing, as with a pipe or special file, so
    // that case is not treated as an error.
    if (m_fd >= 0 && ::fsync(m_fd) != 0 && errno != EINVAL)
        ThrowErrno(errno);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (r < 0)
        ThrowErrno(errno == EINVAL ? EINVAL : errno);
    return static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetLength() const
{
    struct stat st;
    if (fstat(m_fd, &st) != 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(st.st_size);
}

// CStdioFile

CStdioFile::CStdioFile(const char* fileName, UINT openFlags)
{
    CFileException e;
    if (!Open(fileName, openFlags, &e))
        throw new CFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CStdioFile::~CStdioFile()
{
    // A destructor must not let the exception escape, so a failed final flush is deleted and its
    // data lost.
    try {
        FlushWrite();
    } catch (CException* e) {
        e->Delete();
    }
}

BOOL CStdioFile::Open(const char* fileName, UINT openFlags, CFileException* error)
{
    m_in.clear();
    m_inPos = 0;
    m_out.clear();
    return CFile::Open(fileName, openFlags, error);
}

void CStdioFile::Close()
{
    FlushWrite();
    m_in.clear();
    m_inPos = 0;
    CFile::Close();
}

void CStdioFile::FlushWrite()
{
    if (!m_out.empty() && m_fd >= 0) {
        std::string pending;
        pending.swap(m_out);
        CFile::Write(pending.data(), static_cast<UINT>(pending.size()));
    }
}

void CStdioFile::Flush()
{
    FlushWrite();
    CFile::Flush();
}

int CStdioFile::GetByte()
{
    if (m_inPos >= m_in.size()) {
        FlushWrite();
        // Pending writes go out before a refill, so buffered output reaches the file before the
        // descriptor's offset moves on.
        m_in.resize(8192);
        UINT n = CFile::Read(m_in.data(), static_cast<UINT>(m_in.size()));
        m_in.resize(n);
        m_inPos = 0;
        if (n == 0)
            return -1;
    }
    return static_cast<unsigned char>(m_in[m_inPos++]);
}

int CStdioFile::GetTextByte()
{
    const int c = GetByte();
    if (c != '\r' || !Text())
        return c;
    // Only a pair becomes a line feed; a lone carriage return is data.
    if (GetByte() == '\n')
        return '\n';
    if (m_inPos > 0 && m_inPos <= m_in.size())
        --m_inPos; // not a pair: the next byte is read again (or the end seen again)
    return c;
}

UINT CStdioFile::Read(void* buffer, UINT count)
{
    char* out = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        int c = GetTextByte();
        if (c < 0)
            break;
        out[done++] = static_cast<char>(c);
    }
    return done;
}

void CStdioFile::Write(const void* buffer, UINT count)
{
    // A write after a read continues where the reader stands.
    if (m_inPos < m_in.size()) {
        // Example: with 8192 bytes buffered and m_inPos at 100, this seeks back 8092 bytes, so the
        // descriptor points at the reader's position.
        Seek(-static_cast<LONGLONG>(m_in.size() - m_inPos), current);
        m_in.clear();
        m_inPos = 0;
    }
    const char* p = static_cast<const char*>(buffer);
    if (!Text()) {
        m_out.append(p, count);
    } else {
        for (UINT i = 0; i < count; ++i) {
            // In text mode each LF becomes CR LF. A CR already in the data is kept, so "\r\n" is
            // written as "\r\r\n".
            if (p[i] == '\n')
                m_out += '\r';
            m_out += p[i];
        }
    }
    // Output is written once 8192 bytes are pending. Smaller amounts wait for Flush, Close, a read
    // refill or the destructor.
    if (m_out.size() >= 8192)
        FlushWrite();
}
