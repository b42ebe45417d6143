#include "MswFile.h"

#include <cstring>
#include <string>

#include "FileApi.h"
#include "WinError.h"

namespace MswFile {

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// One level: created, or there already (as a folder or not: the next level or
// the final check tells).
bool MakeLevel(const std::string& path)
{
    return ::CreateDirectory(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

} // namespace

CString GetTempPath()
{
    std::string path(MAX_PATH + 1, '\0');
    DWORD n = ::GetTempPath(static_cast<DWORD>(path.size()), path.data());
    if (n >= path.size()) {
        path.resize(n);
        n = ::GetTempPath(n, path.data());
    }
    if (n == 0 || n >= path.size())
        return CString();
    path.resize(n);
    return CString(path);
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
    // No links, and nothing but a plain file.
    const HANDLE file = ::CreateFile(path.GetString(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;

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
    OVERLAPPED whole{};
    const bool locked = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, &whole);
    DWORD written = 0;
    const bool ok = locked && ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    const DWORD error = GetLastError();
    if (locked)
        ::UnlockFileEx(file, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, &whole);
    ::CloseHandle(file);
    SetLastError(error);
    return ok;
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
    const DWORD attributes = ::GetFileAttributes(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    return true;
}

} // namespace MswFile
