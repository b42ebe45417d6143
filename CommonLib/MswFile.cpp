#include "MswFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "WinError.h"
#include "ZarnPrefix.h"

namespace MswFile {

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// One level: created, or there already (as a folder or not: the next level or
// the final check tells).
bool MakeLevel(const std::string& windowsPath)
{
    const std::string native = ZarnPrefix::ToNative(windowsPath);
    if (native.empty())
        return false;
    if (::mkdir(native.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    SetLastError(Win32ErrorFromErrno(errno));
    return false;
}

} // namespace

CString GetTempPath()
{
    return CString(ZarnPrefix::TempFolderWindows());
}

bool ReadText(CString& text, CString path)
{
    text.Empty();
    try {
        CStdioFile file(path, CFile::modeRead | CFile::typeText);
        std::string block(65535, '\0');
        for (;;) {
            const UINT n = file.Read(block.data(), 65535);
            if (n == 0)
                break;
            const void* zero = std::memchr(block.data(), '\0', n);
            if (zero) {
                // A zero byte would cut the text: report it rather than a short text.
                text.Append(block.data(), static_cast<int>(static_cast<const char*>(zero) - block.data()));
                file.Close();
                SetLastError(ERROR_INVALID_DATA);
                return false;
            }
            text.Append(block.data(), static_cast<int>(n));
        }
        file.Close();
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool AppendText(const CString& path, const CString& text, bool addNewline)
{
    const std::string native = ZarnPrefix::ToNative(path.str());
    if (native.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // No links, and no waiting on a FIFO planted under the log's name.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);

    // Text mode: every line feed is stored as carriage return and line feed.
    std::string data;
    data.reserve(static_cast<size_t>(text.GetLength()) + 2);
    for (char c : text.str()) {
        if (c == '\n')
            data += '\r';
        data += c;
    }
    if (addNewline)
        data += "\r\n";

    // Not shared while writing: concurrent writers never interleave inside a call.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    const bool written = WriteAll(fd, data);
    const int writeErrno = errno;
    ::flock(fd, LOCK_UN);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        SetLastError(Win32ErrorFromErrno(written ? errno : writeErrno));
        return false;
    }
    return true;
}

CString GetFileName(const CString& path)
{
    const std::string& p = path.str();
    const size_t cut = p.find_last_of("\\/:");
    return cut == std::string::npos ? path : CString(p.substr(cut + 1));
}

bool CreateFolderPath(const CString& path)
{
    const std::string& p = path.str();
    if (p.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // The root (C:\ or /) is never created; a relative path has none to skip.
    size_t first = std::string::npos;
    for (size_t i = 0; i < p.size(); ++i) {
        if (IsSeparator(p[i])) {
            first = i;
            break;
        }
    }
    const bool rooted = IsSeparator(p[0]) || (p.size() >= 2 && p[1] == ':');
    size_t from = first == std::string::npos ? p.size() : first + 1;
    if (!rooted && first != std::string::npos && !MakeLevel(p.substr(0, first + 1)))
        return false;
    for (size_t i = from; i < p.size(); ++i) {
        if (IsSeparator(p[i]) && !IsSeparator(p[i - 1]) && !MakeLevel(p.substr(0, i + 1)))
            return false;
    }
    if (!MakeLevel(p))
        return false;
    struct stat st;
    const std::string native = ZarnPrefix::ToNative(p);
    if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    return true;
}

} // namespace MswFile
