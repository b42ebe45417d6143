/*
 * Appends one line, prefixed with the local date and time, to ZarnInstallDatabase.log in the
 * temporary folder, opening and closing the file around each line.
 */
#include "DatabaseLog.h"

#include <ctime>
#include <mutex>

#include "Afx.h"
#include "AfxFile.h"
#include "ZarnPrefix.h"

void DatabaseLog(const char* line)
{
    // One lock for the whole process keeps lines from two threads from interleaving.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const std::string path = ZarnPrefix::TempFolderNative() + "/ZarnInstallDatabase.log";
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite))
        return;
    file.SeekToEnd();
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
    CString text(stamp);
    text += line;
    text += "\n";
    file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
    file.Close();
}
