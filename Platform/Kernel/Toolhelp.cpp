/*
 * Reads /proc to serve Toolhelp snapshots and the per-process queries that the kernel code uses. A
 * process belongs to this prefix only when its starting environment holds ZARN_PREFIX equal to
 * ZarnPrefix::Root(), and every snapshot row passes that test. CreateToolhelp32Snapshot copies the
 * rows into a CSnapshot kernel object up front. The First/Next walkers then read them through
 * NextRow, which keeps one cursor per list, so walking a snapshot never reads /proc again.
 */
#include "TlHelp32.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KernelObject.h"
#include "Synch.h"
#include "WinError.h"
#include "ZarnPrefix.h"

namespace {

struct ProcessRow {
    DWORD pid;
    DWORD parent;
    std::string exePath; // native
};

// The rows are fixed when the snapshot is created; nextProcess and nextModule index the next row
// each list will hand out.
class CSnapshot : public CKernelObject {
public:
    std::vector<ProcessRow> processes;
    std::vector<ProcessRow> modules;
    size_t nextProcess = 0;
    size_t nextModule = 0;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The executable of a process; a deleted file keeps its name.
bool ExePath(DWORD pid, std::string* path)
{
    char buf[4096];
    // readlink writes no terminator, so the length it returns sizes the string.
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return false;
    std::string p(buf, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    // Example: "/opt/app/bin (deleted)" becomes "/opt/app/bin"; a path that is only the suffix is
    // kept as it is.
    if (p.size() > deleted.size() && p.compare(p.size() - deleted.size(), deleted.size(), deleted) == 0)
        p.resize(p.size() - deleted.size());
    *path = p;
    return true;
}

// Fields of /proc/<pid>/stat after the command name (which may hold blanks).
std::vector<std::string> StatFields(DWORD pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name sits in parentheses and may itself contain ')' or blanks, so the last ')'
    // marks where the numbered fields begin.
    const size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    size_t i = close + 1;
    while (i < stat.size()) {
        while (i < stat.size() && stat[i] == ' ')
            ++i;
        const size_t j = stat.find(' ', i);
        fields.push_back(stat.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    return fields; // fields[0] is the state, [1] the parent, [19] the start time
}

std::vector<DWORD> AllProcessIds()
{
    std::vector<DWORD> ids;
    DIR* dir = opendir("/proc");
    if (!dir)
        return ids;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(e->d_name, &end, 10);
        // Only entries that are wholly a positive decimal number within DWORD range are process
        // ids; "." and "self" stop strtoul before the end and are skipped.
        if (end && *end == '\0' && pid > 0 && pid <= 0xFFFFFFFFul)
            ids.push_back(static_cast<DWORD>(pid));
    }
    closedir(dir);
    // Sorting gives the ascending order that process snapshots promise.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void CopyName(char* target, size_t size, const std::string& text)
{
    // Truncates to size-1 bytes and always writes a terminator, so size must be at least 1.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

std::string BaseName(const std::string& path)
{
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

bool ZarnProcessVariable(DWORD processId, const char* name, std::string* value)
{
    // The file holds NAME=value entries separated by NUL bytes; an unreadable file reads as empty
    // and gives false.
    const std::string environ = ReadFile("/proc/" + std::to_string(processId) + "/environ");
    const std::string wanted = std::string(name) + "=";
    for (size_t i = 0; i < environ.size();) {
        const size_t end = std::min(environ.find('\0', i), environ.size());
        // Matching "NAME=" at the start of an entry keeps a name from matching a longer one that
        // begins with it; the first match wins.
        if (environ.compare(i, wanted.size(), wanted) == 0) {
            if (value)
                *value = environ.substr(i + wanted.size(), end - i - wanted.size());
            return true;
        }
        i = end + 1;
    }
    return false;
}

bool ZarnIsPrefixProcess(DWORD processId)
{
    std::string prefix;
    return ZarnProcessVariable(processId, "ZARN_PREFIX", &prefix) && prefix == ZarnPrefix::Root();
}

unsigned long long ZarnProcessStartTime(DWORD processId)
{
    const std::vector<std::string> f = StatFields(processId);
    // Zombie (Z) and dead (X) processes count as gone, as does a stat line too short to hold index
    // 19.
    if (f.size() < 20 || f[0] == "Z" || f[0] == "X")
        return 0;
    return std::strtoull(f[19].c_str(), nullptr, 10);
}

const char* ZarnBootId()
{
    // The id is read once, on the first call, under C++'s thread-safe static initialisation, and
    // the trailing newline is stripped.
    static const std::string id = [] {
        std::string s = ReadFile("/proc/sys/kernel/random/boot_id");
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return s;
    }();
    return id.c_str();
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId)
{
    if (!(flags & (TH32CS_SNAPPROCESS | TH32CS_SNAPMODULE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto* snapshot = new CSnapshot;
    if (flags & TH32CS_SNAPPROCESS) {
        for (DWORD pid : AllProcessIds()) {
            ProcessRow row{pid, 0, {}};
            // Processes of another prefix, and those whose executable link cannot be read, are
            // left out of the list.
            if (!ZarnIsPrefixProcess(pid) || !ExePath(pid, &row.exePath))
                continue;
            const std::vector<std::string> f = StatFields(pid);
            // The parent id comes from stat and is 0 when stat cannot be read.
            row.parent = f.size() > 1 ? static_cast<DWORD>(std::strtoul(f[1].c_str(), nullptr, 10)) : 0;
            snapshot->processes.push_back(row);
        }
    }
    if (flags & TH32CS_SNAPMODULE) {
        // processId 0 means the calling process.
        const DWORD pid = processId ? processId : static_cast<DWORD>(getpid());
        ProcessRow row{pid, 0, {}};
        if (!ZarnIsPrefixProcess(pid) || !ExePath(pid, &row.exePath)) {
            // A module snapshot of a process outside this prefix fails the whole call, even when a
            // process list was requested as well.
            delete snapshot;
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        snapshot->modules.push_back(row);
    }
    return AfxNewKernelHandle(snapshot);
}

namespace {

// The snapshot's next row of one list for a walker call (First restarts
// it), or null with the call's error.
template <typename Entry>
const ProcessRow* NextRow(HANDLE handle, Entry* entry, bool first, std::vector<ProcessRow> CSnapshot::*rows,
                          size_t CSnapshot::*next)
{
    auto* s = AfxKernelObjectAs<CSnapshot>(handle);
    // dwSize must be at least the size of the entry type, because the caller sets it to declare
    // the structure it passes.
    if (!s || !entry || entry->dwSize < sizeof(Entry)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // First rewinds the cursor, so a snapshot can be walked more than once.
    if (first)
        s->*next = 0;
    if (s->*next >= (s->*rows).size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return nullptr;
    }
    // The entry is cleared and its dwSize rewritten before the row is handed out, and the cursor
    // then moves past that row.
    std::memset(entry, 0, sizeof *entry);
    entry->dwSize = sizeof *entry;
    return &(s->*rows)[(s->*next)++];
}

BOOL NextProcess(HANDLE handle, PROCESSENTRY32* entry, bool first)
{
    const ProcessRow* row = NextRow(handle, entry, first, &CSnapshot::processes, &CSnapshot::nextProcess);
    if (!row)
        return FALSE;
    entry->th32ProcessID = row->pid;
    entry->th32ParentProcessID = row->parent;
    entry->cntThreads = 1;
    CopyName(entry->szExeFile, sizeof entry->szExeFile, BaseName(row->exePath));
    return TRUE;
}

BOOL NextModule(HANDLE handle, MODULEENTRY32* entry, bool first)
{
    const ProcessRow* row = NextRow(handle, entry, first, &CSnapshot::modules, &CSnapshot::nextModule);
    if (!row)
        return FALSE;
    entry->th32ProcessID = row->pid;
    entry->th32ModuleID = 1;
    CopyName(entry->szModule, sizeof entry->szModule, BaseName(row->exePath));
    // szExePath holds the path converted to Windows form, while szModule holds only the native
    // base name.
    CopyName(entry->szExePath, sizeof entry->szExePath, ZarnPrefix::ToWindows(row->exePath));
    return TRUE;
}

} // namespace

BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry)
{
    return NextProcess(snapshot, entry, true);
}

BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry)
{
    return NextProcess(snapshot, entry, false);
}

BOOL Module32First(HANDLE snapshot, MODULEENTRY32* entry)
{
    return NextModule(snapshot, entry, true);
}

BOOL Module32Next(HANDLE snapshot, MODULEENTRY32* entry)
{
    return NextModule(snapshot, entry, false);
}
