/*
 * Records what an install changes on the machine under Root() and puts it back. Before an install,
 * TakeMachineState snapshots the HKLM and HKU registry, the files and folders under drive_c with
 * their digests, the ODBC ini files and the running services. WriteJournal saves that state
 * together with copies of the files and a random run id, and exports the run's undo file path in
 * the environment. RollBack reads the journal, takes the current state and undoes the difference
 * in a fixed order, and removes the journal only when every step succeeded. MakeRecord turns a
 * before/after pair into a per-edition record, kept in line files of hex fields that are written
 * beside their target and renamed into place.
 */
#include "InstallJournal.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "AfxText.h"
#include "FileApi.h"
#include "MsiUndo.h"
#include "MswProcess.h"
#include "ProcessApi.h"
#include "RegKey.h"
#include "RegPath.h"
#include "RegTransaction.h"
#include "Sha256.h"
#include "Synch.h"
#include "TlHelp32.h"
#include "WinReg.h"
#include "WinSvc.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;

namespace ZarnSetup {

namespace {

// The second journal names the files it keeps (P lines). The first knew no
// such lines: the hosts that wrote it kept every *.mdb the script did not copy.
const char* const kJournalHeader = "zarnsetup-journal 2";
const char* const kFirstJournalHeader = "zarnsetup-journal 1";
const char* const kFirstJournalKept = "*.mdb";
// This is the record file's first line; ReadRecord rejects a file whose first line is anything
// else.
const char* const kRecordHeader = "zarnsetup-record 1";
// Describe calls a key exactly one level below this one a service, except SharedAccess.
const char* const kServicesKey = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";
// Values anywhere below this key are described and recorded as firewall rules, each named by its
// value name.
const char* const kFirewallKey =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\";
// A key below this one is described as a group, named by the rest of its path.
const char* const kGroupsKey = "HKEY_LOCAL_MACHINE\\SAM\\SAM\\Domains\\Account\\Aliases\\Names\\";
// A view of the ODBC ini files, which are kept as files.
const char* const kOdbcKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ODBC";

// ---- text fields ----

// A field of the journal and the record: '=' and the bytes in hex, so that
// no byte of a name or a value can break a line.
std::string Hex(const std::string& s)
{
    // The leading '=' makes even an empty string a non-empty token, so stream extraction can still
    // read the field back.
    return "=" + AfxText::HexText(s);
}

bool Unhex(const std::string& s, std::string& out)
{
    out.clear();
    // A valid field is '=' followed by an even number of hex digits, so its length is odd; "="
    // alone decodes to the empty string.
    if (s.empty() || s[0] != '=' || s.size() % 2 == 0)
        return false;
    for (size_t i = 1; i + 1 < s.size(); i += 2) {
        const int high = AfxText::HexDigit(s[i]), low = AfxText::HexDigit(s[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The high digit is shifted four bits left and OR'd with the low one: "4f" gives the byte
        // 0x4f.
        out += static_cast<char>(high << 4 | low);
    }
    return true;
}

bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    // Only a hard read error fails the read; an empty file succeeds with empty text.
    return !in.bad();
}

// Written beside and renamed over, synced: a crash leaves the old or the new file.
bool WriteWhole(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".zarnsetup-new";
    // The temporary file is created owner-only with O_NOFOLLOW, so a symbolic link at the
    // temporary name makes the open fail instead of being followed.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // A short write counts as a failure, and fsync runs before the rename so the data is on disk
    // before the new name points at it.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // close always runs, and a failure to close fails the write even when the write itself
    // succeeded.
    ok = ::close(fd) == 0 && ok;
    // On any failure the temporary file is unlinked and the target keeps its old contents.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool StartsWithNoCase(const std::string& s, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

std::string KeyOf(const std::string& valueId)
{
    // A value id is the key, a NUL byte, then the name; without a NUL the whole id is the key and
    // NameOf gives an empty name.
    return valueId.substr(0, valueId.find('\0'));
}
std::string NameOf(const std::string& valueId)
{
    const size_t z = valueId.find('\0');
    return z == std::string::npos ? std::string() : valueId.substr(z + 1);
}

// ---- the registry ----

void DumpKey(HKEY key, const std::string& path, MachineState& state)
{
    // The ODBC key and everything below it are skipped, because TakeMachineState snapshots the
    // data sources as ini files.
    if (strcasecmp(path.c_str(), kOdbcKey) == 0)
        return;
    state.keys.insert(path);
    DWORD maxName = 0, maxData = 0, maxSub = 0;
    // The key reports its longest value name, subkey name and data length, so the buffers usually
    // never need to grow.
    RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, &maxSub, nullptr, nullptr, &maxName, &maxData, nullptr,
                    nullptr);
    std::vector<char> name(std::max<DWORD>(maxName, maxSub) + 2);
    std::vector<unsigned char> data(maxData + 2);
    for (DWORD i = 0;; ++i) {
        DWORD cchName = static_cast<DWORD>(name.size()), cbData = static_cast<DWORD>(data.size()), type = 0;
        const LONG e = RegEnumValue(key, i, name.data(), &cchName, nullptr, &type, data.data(), &cbData);
        // When a buffer is still too small, both buffers grow (a size of 130 becomes 516) and the
        // same index is tried again, because --i cancels the loop's ++i.
        if (e == ERROR_MORE_DATA) {
            name.resize(name.size() * 2 + 256);
            data.resize(data.size() * 2 + 256);
            --i;
            continue;
        }
        // ERROR_NO_MORE_ITEMS, or any error other than ERROR_MORE_DATA, ends the enumeration.
        if (e != ERROR_SUCCESS)
            break;
        // The name and the data are cut to their returned lengths, so embedded NUL bytes in the
        // data are kept.
        state.values[ValueId(path, std::string(name.data(), cchName))] =
            RegData{type, std::string(reinterpret_cast<char*>(data.data()), cbData)};
    }
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        DWORD cch = static_cast<DWORD>(name.size());
        const LONG e = RegEnumKeyEx(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_MORE_DATA) {
            name.resize(name.size() * 2 + 256);
            --i;
            continue;
        }
        if (e != ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name.data(), cch);
    }
    for (const std::string& sub : subkeys) {
        CRegKeyHandle child;
        // A subkey that cannot be opened is skipped silently, along with everything below it.
        if (child.Open(key, sub.c_str(), KEY_READ) == ERROR_SUCCESS)
            DumpKey(child.Get(), path + "\\" + sub, state);
    }
}

bool SplitKey(const std::string& path, HKEY& root, std::string& subKey)
{
    RegPath parsed;
    // Only paths that ParseRegPath accepts as keys are split; on false, root and subKey are left
    // unchanged.
    if (!ParseRegPath(path, REG_PATH_KEY, parsed))
        return false;
    root = parsed.root;
    subKey.assign(parsed.subKey.GetString(), parsed.subKey.GetLength());
    return true;
}

std::string Describe(const std::string& key)
{
    // A deeper path keeps its backslashes after "group ", and MakeRecord relies on that to skip
    // the subkeys of a group.
    if (StartsWithNoCase(key, kGroupsKey))
        return "group " + key.substr(std::strlen(kGroupsKey));
    // Services\Foo becomes "service Foo", but Services\Foo\Parameters and anything under
    // Services\SharedAccess fall through to "registry key".
    if (StartsWithNoCase(key, kServicesKey) && !StartsWithNoCase(key, std::string(kServicesKey).append("SharedAccess").c_str())
        && key.find('\\', std::strlen(kServicesKey)) == std::string::npos)
        return "service " + key.substr(std::strlen(kServicesKey));
    return "registry key " + key;
}

std::string DescribeValue(const std::string& id)
{
    if (StartsWithNoCase(KeyOf(id), kFirewallKey))
        return "firewall rule " + NameOf(id);
    return "registry value " + KeyOf(id) + "\\" + NameOf(id);
}

// ---- files ----

std::string Root()
{
    return ZarnPrefix::Root();
}

std::string BackupFolder()
{
    return InstallFolder() + "/backup";
}

std::string WindowsName(const std::string& relative)
{
    // This turns a path relative to the root, such as drive_c/x.dll, into its Windows form for
    // messages.
    return ZarnPrefix::ToWindows(Root() + "/" + relative);
}

// A hot journal beside a product database is played back, as SQLite does
// when it next opens the file, so that nothing of it stays.
void SettleDatabase(const std::string& path)
{
    std::error_code ec;
    // Without a journal beside it, the database is left untouched.
    if (!fs::exists(path + "-journal", ec))
        return;
    if (fs::exists(path, ec)) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // The journal is removed even when the database is missing or could not be opened.
    fs::remove(path + "-journal", ec);
}

bool CopyBeside(const std::string& from, const std::string& to)
{
    std::error_code ec;
    const std::string temp = to + ".zarnsetup-new";
    // A stale temporary file is removed first, because copy_file with its default options fails
    // when the target already exists.
    fs::remove(temp, ec);
    if (!fs::copy_file(from, temp, ec) || ec)
        return false;
    // The rename replaces the target in one step; if it fails, the temporary copy goes and the
    // target stays as it was.
    fs::rename(temp, to, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::string JournalPath()
{
    return InstallFolder() + "/journal";
}
// One record per setup script: the SDK is installed beside an edition.
std::string RecordPath(const std::string& edition)
{
    // Edition "pro" gives install/record-pro, and RecordedEditions reads the edition names back
    // from these file names.
    return InstallFolder() + "/record-" + edition;
}

// Tags: K is a key; V is a value id with its type and data; F is a file with its digest, written
// unencoded; D is a folder; O is an ODBC ini name with its content; S is a running service.
std::string SerializeState(const MachineState& s)
{
    std::ostringstream out;
    for (const auto& k : s.keys)
        out << "K " << Hex(k) << "\n";
    for (const auto& [id, v] : s.values)
        out << "V " << Hex(id) << " " << v.type << " " << Hex(v.data) << "\n";
    for (const auto& [f, d] : s.files)
        out << "F " << Hex(f) << " " << d << "\n";
    for (const auto& f : s.folders)
        out << "D " << Hex(f) << "\n";
    for (const auto& [n, c] : s.odbc)
        out << "O " << Hex(n) << " " << Hex(c) << "\n";
    for (const auto& n : s.running)
        out << "S " << Hex(n) << "\n";
    return out.str();
}

// One line of a state; false when it is not one.
bool ParseStateLine(const std::string& tag, std::istringstream& in, MachineState& s)
{
    std::string a, b, c;
    // The comma operator stores the item and yields true; when a field is missing or cannot be
    // decoded, control falls through to the final false.
    if (tag == "K" && in >> a && Unhex(a, b))
        return s.keys.insert(b), true;
    unsigned long type = 0;
    if (tag == "V" && in >> a >> type >> b && Unhex(a, c)) {
        RegData d{type, {}};
        // Both hex fields of a V line must decode; bad data fails the line at once.
        if (!Unhex(b, d.data))
            return false;
        s.values[c] = d;
        return true;
    }
    // The digest is stored exactly as read, without decoding.
    if (tag == "F" && in >> a >> b && Unhex(a, c))
        return s.files[c] = b, true;
    if (tag == "D" && in >> a && Unhex(a, b))
        return s.folders.insert(b), true;
    if (tag == "O" && in >> a >> b && Unhex(a, c)) {
        std::string content;
        if (!Unhex(b, content))
            return false;
        s.odbc[c] = content;
        return true;
    }
    if (tag == "S" && in >> a && Unhex(a, b))
        return s.running.insert(b), true;
    return false;
}

// The file in which the programs of the install with this id note their undo.
std::string UndoPath(const std::string& runId)
{
    // Run id 0123abcd0123abcd gives install/undo-0123abcd0123abcd; WriteJournal exports this path
    // in ZMsi::kUndoVariable.
    return InstallFolder() + "/undo-" + runId;
}

bool ReadJournal(MachineState& state, KeptFiles& kept, std::string& runId)
{
    std::string text;
    if (!ReadWhole(JournalPath(), text))
        return false;
    std::istringstream lines(text);
    std::string line;
    // Either header is accepted; any other first line, or an empty file, makes the journal
    // unreadable.
    if (!std::getline(lines, line) || (line != kJournalHeader && line != kFirstJournalHeader))
        return false;
    // A first-format journal keeps every *.mdb file, which matches how the hosts that wrote it
    // behaved.
    if (line == kFirstJournalHeader)
        kept.patterns.push_back(kFirstJournalKept);
    bool ended = false;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag, a, b;
        in >> tag;
        if (tag == "end") {
            ended = true;
            // Anything after the end line is ignored.
            break;
        }
        // M, P and R lines belong to the journal itself; any other tag must be a state line, and a
        // single line that does not parse fails the whole read.
        if (tag == "M" && in >> a && Unhex(a, b))
            kept.mediaNames.insert(b);
        else if (tag == "P" && in >> a && Unhex(a, b))
            kept.patterns.push_back(b);
        else if (tag == "R" && in >> a)
            runId = a;
        else if (!ParseStateLine(tag, in, state))
            return false;
    }
    // A journal cut short before its end line counts as unreadable, so no rollback ever runs from
    // a partial write.
    return ended;
}

std::set<std::string> RunningServices()
{
    std::vector<ZarnServiceInfo> list(256);
    // The service manager is asked for at most 256 services, and the count it returns is also
    // capped at the list's size.
    const DWORD n = ZarnEnumServices(true, list.data(), static_cast<DWORD>(list.size()));
    std::set<std::string> names;
    for (DWORD i = 0; i < n && i < list.size(); ++i)
        names.insert(list[i].name);
    return names;
}

bool ControlOne(const std::string& name, bool start)
{
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    SC_HANDLE service = OpenService(manager, name.c_str(), SERVICE_ALL_ACCESS);
    bool ok = false;
    if (service) {
        SERVICE_STATUS status{};
        ok = start ? StartService(service, 0, nullptr) != FALSE : ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
        if (!ok)
            ok = GetLastError() == (start ? 1056u : 1062u); // already as wanted
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return ok;
}

// Ends what the install with this undo file started and left running (a
// database command still at work, say), so that nothing of it changes the
// machine while it is put back. Services are the service manager's to stop.
void EndProcessesOfInstall(const std::string& undoPath, const std::function<void(const std::string&)>& say,
                           const std::function<void(const std::string&)>& failed)
{
    // The snapshot lists the processes alive at this moment; any process started later is not
    // seen.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        failed("list the processes of the machine");
        return;
    }
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        std::string mark;
        // Skipped are this process itself, any process whose undo variable cannot be read or names
        // another install's undo file, and processes that run as services.
        if (entry.th32ProcessID == static_cast<DWORD>(::getpid())
            || !ZarnProcessVariable(entry.th32ProcessID, ZMsi::kUndoVariable, &mark) || mark != undoPath
            || ZarnRunsAsService(entry.th32ProcessID))
            continue;
        const std::string what = std::string(entry.szExeFile) + " (process " + std::to_string(entry.th32ProcessID) + ")";
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (!process)
            continue; // ended meanwhile
        // The exit is awaited for up to ten seconds; a process that has not gone by then counts as
        // a failure.
        if (TerminateProcess(process, 1) && WaitForSingleObject(process, 10000) == WAIT_OBJECT_0)
            say("ended " + what + ", which the install left running");
        else
            failed("end " + what);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

// Runs a command line; its exit code, with what it wrote.
bool RunCommand(const std::string& commandLine, std::string& output, DWORD& code)
{
    HANDLE readEnd = nullptr, process = nullptr;
    // A nonzero result means the command never started, and output and code are left untouched.
    if (MswProcess::StartRedirected(commandLine.c_str(), readEnd, process) != 0)
        return false;
    char buffer[4096];
    DWORD n = 0;
    // The output is read to the end before waiting for the exit, so a child that fills the pipe
    // cannot block while the parent waits.
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
        output.append(buffer, n);
    CloseHandle(readEnd);
    WaitForSingleObject(process, INFINITE);
    // An exit code that cannot be read counts as 1, which is a failure.
    if (!GetExitCodeProcess(process, &code))
        code = 1;
    CloseHandle(process);
    return true;
}

// A note: its command line and the start of what the command answers when
// there is nothing left to undo (MsiUndo.h). A line of the first format is a
// command line alone, which only db2cmd wrote: DB2's "not found" of the
// database to drop (SQL1013N) was its answer.
struct UndoNote {
    std::string line; // as in the file
    // This is the part of the line before the first tab, the text RunCommand runs.
    std::string command;
    // When this is empty, only exit code 0 counts as undone.
    std::string alreadyUndone;
};

UndoNote ParseNote(const std::string& line)
{
    // "cmd x\tNOT FOUND" gives the command "cmd x" and the answer "NOT FOUND"; a line without a
    // tab is taken as a first-format db2cmd note.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos)
        return {line, line, "SQL1013N"};
    return {line, line.substr(0, tab), line.substr(tab + 1)};
}

// Runs the undo notes of an install, the last first. Each one done leaves
// the file at once; those that fail stay for the next rollback.
void RunUndoNotes(const std::string& undoPath, const std::function<void(const std::string&)>& say,
                  const std::function<void(const std::string&)>& failed)
{
    std::string text;
    // A missing undo file means the install noted nothing, so there is nothing to run.
    if (!ReadWhole(undoPath, text))
        return;
    std::vector<UndoNote> notes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            notes.push_back(ParseNote(line));
    while (!notes.empty()) {
        const UndoNote note = notes.back();
        std::string output;
        DWORD code = 1;
        const bool ran = RunCommand(note.command, output, code);
        // Trailing whitespace is trimmed, so the output quotes on one line and output of only
        // newlines counts as none.
        while (!output.empty() && std::isspace(static_cast<unsigned char>(output.back())))
            output.pop_back();
        // Exit code 0 means undone; otherwise the output must begin with the note's answer, such
        // as SQL1013N for a first-format note.
        const bool undone = code == 0 || (!note.alreadyUndone.empty() && output.rfind(note.alreadyUndone, 0) == 0);
        if (!ran || !undone) {
            failed("undo with " + note.command + (ran ? ": " + output : ": it cannot be started"));
            // The first failure stops the run, and the failed note and all notes before it stay in
            // the file.
            return;
        }
        notes.pop_back();
        std::string rest;
        for (const UndoNote& n : notes)
            rest += n.line + "\n";
        std::error_code ec;
        // After each success the remaining notes are written back, so a crash midway never runs a
        // finished note again; once the last note is done the file is removed.
        if (notes.empty() ? !fs::remove(undoPath, ec) : !WriteWhole(undoPath, rest)) {
            failed("update " + undoPath);
            return;
        }
        say("undid with " + note.command + (output.empty() ? "" : " (" + output + ")"));
    }
}

} // namespace

std::string ValueId(const std::string& key, const std::string& name)
{
    // Key K and name N give "K", a NUL byte, then "N"; KeyOf and NameOf split the id at the first
    // NUL.
    std::string id = key;
    id += '\0';
    id += name;
    return id;
}

std::set<std::string> DataSourceNames(const OdbcIni::File& ini)
{
    std::set<std::string> names;
    // Every section except the unnamed one and the two ODBC bookkeeping sections counts as a data
    // source.
    for (const OdbcIni::Section& section : ini.sections)
        if (!section.name.empty() && section.name != "ODBC" && section.name != "ODBC Data Sources")
            names.insert(section.name);
    return names;
}

std::string DataSourceEntry(const OdbcIni::File& ini, const std::string& dataSource, const std::string& entry)
{
    // A missing section or a missing entry gives the empty string.
    const OdbcIni::Section* section = ini.Find(dataSource);
    const std::string* value = section ? section->Find(entry) : nullptr;
    return value ? *value : std::string();
}

namespace {

// The name of the file SQLite keeps beside a database of this name; the name
// itself when it is none.
std::string BesideOf(const std::string& name)
{
    // "Data.mdb-journal" gives "Data.mdb"; at most one suffix is stripped.
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        const size_t n = std::strlen(side);
        if (name.size() > n && name.compare(name.size() - n, n, side) == 0)
            return name.substr(0, name.size() - n);
    }
    return name;
}

} // namespace

bool KeptFiles::Keeps(const std::string& name) const
{
    const std::string base = BesideOf(name);
    // A file is kept when its base name matches some pattern, ignoring case, and matches none of
    // the media names; "Data.mdb-wal" under "*.mdb" is kept unless Data.mdb is a media name.
    if (std::none_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
            return fnmatch(p.c_str(), base.c_str(), FNM_CASEFOLD) == 0;
        }))
        return false;
    return std::none_of(mediaNames.begin(), mediaNames.end(),
                        [&](const std::string& m) { return strcasecmp(m.c_str(), base.c_str()) == 0; });
}

std::string FileDigest(const std::string& path)
{
    std::string hex;
    // A file that cannot be hashed gets an empty digest.
    return Sha256FileHex(path, hex) ? hex : std::string();
}

// The system's text of an error code, as the registry tools give it.
std::string SystemErrorText(long code)
{
    std::string text = Win32ErrorMessage(static_cast<DWORD>(code));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // Trailing CR and LF are stripped; a code with no system text, N, reads "error N".
    return text.empty() ? "error " + std::to_string(code) : text;
}

std::string CopyFailure(const std::error_code& ec, const std::string& from, const std::string& toFolder)
{
    // A full disk shows as a short copy (EIO) as often as ENOSPC.
    std::error_code ignored;
    // The failure counts as a full disk on ENOSPC, on EDQUOT, or on EIO when the destination has
    // less free space than the size of the source file.
    const bool full = ec == std::errc::no_space_on_device || ec.value() == EDQUOT
        || (ec == std::errc::io_error && fs::space(toFolder, ignored).available < fs::file_size(from, ignored));
    return full ? SystemErrorText(ERROR_DISK_FULL) : ec.message();
}

std::string InstallFolder()
{
    // The journal, the backup, the undo files and the records all live under this folder.
    return Root() + "/install";
}

MachineState TakeMachineState(const KeptFiles& kept)
{
    MachineState state;
    {
        // The read transaction lives only for the registry dump and ends at the closing brace,
        // before the file walk starts.
        CRegReadTransaction snapshot;
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_USERS})
            DumpKey(root, RegRootFullName(root), state);
    }
    std::error_code ec;
    const std::string drive = Root() + "/drive_c";
    // An error stops the walk quietly, and the state then holds only what was seen before it.
    for (fs::recursive_directory_iterator it(drive, ec), end; !ec && it != end; it.increment(ec)) {
        // Paths are kept relative to the root (drive_c/...), so they join onto both Root() and the
        // backup folder.
        const std::string relative = fs::relative(it->path(), Root(), ec).string();
        // Symbolic links are neither recorded nor followed.
        if (it->is_symlink(ec))
            continue;
        if (it->is_directory(ec))
            state.folders.insert(relative);
        else if (it->is_regular_file(ec) && !kept.Keeps(it->path().filename().string()))
            state.files[relative] = FileDigest(it->path().string());
    }
    // Only the .ini files directly inside the ODBC folder are taken, each read whole as text.
    for (const auto& item : fs::directory_iterator(ZarnPrefix::OdbcFolder(), ec)) {
        std::string content;
        if (item.is_regular_file(ec) && item.path().extension() == ".ini" && ReadWhole(item.path().string(), content))
            state.odbc[item.path().filename().string()] = content;
    }
    state.running = RunningServices();
    return state;
}

bool JournalExists()
{
    std::error_code ec;
    // An error while checking the path counts as no journal.
    return fs::exists(JournalPath(), ec);
}

bool WriteJournal(const MachineState& state, const KeptFiles& kept, std::string& error)
{
    std::error_code ec;
    fs::create_directories(InstallFolder(), ec);
    // The install folder is made owner-only before anything is written into it.
    fs::permissions(InstallFolder(), fs::perms::owner_all, ec);
    // Any backup from an earlier journal is discarded, so the backup matches this state exactly.
    fs::remove_all(BackupFolder(), ec);
    for (const auto& [relative, digest] : state.files) {
        const fs::path to = fs::path(BackupFolder()) / relative;
        fs::create_directories(to.parent_path(), ec);
        // Every tracked file is copied; a single failure removes the whole backup, and no journal
        // is written.
        if (!fs::copy_file(Root() + "/" + relative, to, ec) || ec) {
            error = "cannot keep a copy of " + WindowsName(relative) + ": "
                + CopyFailure(ec, Root() + "/" + relative, to.parent_path().string());
            fs::remove_all(BackupFolder(), ec);
            return false;
        }
    }
    std::string text = std::string(kJournalHeader) + "\n";
    for (const std::string& m : kept.mediaNames)
        text += "M " + Hex(m) + "\n";
    for (const std::string& p : kept.patterns)
        text += "P " + Hex(p) + "\n";
    // The install's id marks its processes and names their undo notes.
    std::random_device random;
    char runId[17];
    // Two 32-bit draws become 16 hex digits, which with the NUL fill the 17-byte buffer.
    std::snprintf(runId, sizeof runId, "%08x%08x", random(), random());
    text += std::string("R ") + runId + "\n";
    // The state follows the M, P and R lines, with the end line last, as ReadJournal requires.
    text += SerializeState(state) + "end\n";
    // The journal is written only after the backup is complete, so any journal that exists has its
    // copies.
    if (!WriteWhole(JournalPath(), text)) {
        error = "cannot write the install journal " + JournalPath();
        return false;
    }
    ::setenv(ZMsi::kUndoVariable, UndoPath(runId).c_str(), 1);
    return true;
}

void ActionReturned()
{
    // This discards the undo notes written so far; an unset or empty variable does nothing.
    const char* undo = std::getenv(ZMsi::kUndoVariable);
    std::error_code ec;
    if (undo && *undo)
        fs::remove(undo, ec);
}

namespace {

// A rollback from the journal: each step puts back one kind of thing, says
// what it did on out and what it could not do on err.
class CRollBack {
public:
    CRollBack(FILE* out, FILE* err) : m_out(out), m_err(err) {}

    // This fills the before state, the kept-file rules and the run id, and every later step
    // depends on it having succeeded.
    bool ReadJournal() { return ZarnSetup::ReadJournal(m_before, m_kept, m_runId); }
    // The install's programs still at work end first, so that nothing of
    // theirs changes the machine while it is put back.
    void EndProcesses();
    // The current state uses the journal's kept rules, so both states leave out the same files.
    void TakeNow() { m_now = TakeMachineState(m_kept); }
    // Services the install started stop while their entries still exist.
    void StopStartedServices();
    // What its programs made outside the machine (a database on a server).
    void RunUndoNotes();
    void PutBackDataSources();
    // In one transaction: its lines are said once it is written.
    void PutBackRegistry();
    // What the install added goes, what it changed comes back, the kept
    // databases stay, settled.
    void PutBackFiles();
    void RestartServices();
    // This turns false as soon as any step has reported a failure.
    bool Whole() const { return m_whole; }

private:
    void Say(const std::string& what)
    {
        std::fprintf(m_out, "rollback: %s\n", what.c_str());
        // Each line is flushed, so progress appears as each step happens.
        std::fflush(m_out);
    }
    void Failed(const std::string& what)
    {
        std::fprintf(m_err, "zarnsetup: rollback: cannot %s\n", what.c_str());
        // Failure lines are not flushed, and each one marks the rollback incomplete.
        m_whole = false;
    }
    // The registry's steps; each adds the lines to say once it is written.
    void RemoveAddedKeys(std::vector<std::string>& done);
    void RestoreRemovedKeys(std::vector<std::string>& done);
    void RemoveAddedValues(std::vector<std::string>& done);
    void RestoreChangedValues(std::vector<std::string>& done);

    FILE* m_out;
    FILE* m_err;
    // m_before is the journal's state; m_now is taken after the install's processes have ended.
    MachineState m_before, m_now;
    KeptFiles m_kept;
    std::string m_runId;
    // When this is false, RollBack keeps the journal and the backup for another try.
    bool m_whole = true;
};

// The keys right below a root (SOFTWARE, SYSTEM, a user's hive) are the
// machine's, made on the registry's first use: what the install put below
// them goes, they stay.
bool MachineKey(const std::string& key)
{
    const size_t slash = key.find('\\');
    // HKEY_LOCAL_MACHINE and HKEY_LOCAL_MACHINE\SOFTWARE are machine keys;
    // HKEY_LOCAL_MACHINE\SOFTWARE\X is not.
    return slash == std::string::npos || key.find('\\', slash + 1) == std::string::npos;
}

void CRollBack::EndProcesses()
{
    // A journal without an R line has no run id, so no processes or notes can be tied to it.
    if (!m_runId.empty())
        EndProcessesOfInstall(
            UndoPath(m_runId), [this](const std::string& w) { Say(w); }, [this](const std::string& w) { Failed(w); });
}

void CRollBack::StopStartedServices()
{
    // Only services running now that were not running before are stopped; a failure is reported
    // and the rollback goes on.
    for (const std::string& name : m_now.running)
        if (!m_before.running.count(name)) {
            if (ControlOne(name, false))
                Say("stopped service " + name);
            else
                Failed("stop service " + name);
        }
}

void CRollBack::RunUndoNotes()
{
    if (!m_runId.empty())
        ZarnSetup::RunUndoNotes(
            UndoPath(m_runId), [this](const std::string& w) { Say(w); }, [this](const std::string& w) { Failed(w); });
}

void CRollBack::PutBackDataSources()
{
    // Each ini file that differs from before gets its old content back, or is removed if it did
    // not exist before.
    for (const auto& [name, content] : m_now.odbc) {
        const auto was = m_before.odbc.find(name);
        if (was != m_before.odbc.end() && was->second == content)
            continue;
        const std::set<std::string> old = was == m_before.odbc.end() ? std::set<std::string>()
                                                                     : DataSourceNames(OdbcIni::Parse(was->second));
        // New data sources are named only for odbc.ini, the file that lists them.
        if (name == "odbc.ini")
            for (const std::string& ds : DataSourceNames(OdbcIni::Parse(content)))
                if (!old.count(ds))
                    Say("removed data source " + ds);
        const std::string path = ZarnPrefix::OdbcFolder() + "/" + name;
        std::error_code ec;
        // A file that is already gone counts as removed, because remove then returns false without
        // setting an error code.
        if (was == m_before.odbc.end() ? !fs::remove(path, ec) && ec : !WriteWhole(path, was->second))
            Failed("restore " + path);
        else
            Say((was != m_before.odbc.end() ? "restored " : "removed ") + name);
    }
    // Ini files that the install deleted are written back.
    for (const auto& [name, content] : m_before.odbc)
        if (!m_now.odbc.count(name)) {
            if (WriteWhole(ZarnPrefix::OdbcFolder() + "/" + name, content))
                Say("restored " + name);
            else
                Failed("restore " + name);
        }
}

void CRollBack::RemoveAddedKeys(std::vector<std::string>& done)
{
    std::vector<std::string> added;
    // A new key is removed only at its topmost new level, where its parent existed before or is a
    // machine key; SHDeleteKey takes its subkeys with it.
    for (const std::string& key : m_now.keys)
        if (!m_before.keys.count(key) && !MachineKey(key)) {
            const std::string parent = key.substr(0, key.rfind('\\'));
            if (m_before.keys.count(parent) || MachineKey(parent))
                added.push_back(key);
        }
    // Deepest first, so that the reverse of the install's order. What is
    // gone already is as it should be.
    std::sort(added.rbegin(), added.rend());
    for (const std::string& key : added) {
        HKEY root;
        std::string sub;
        // A path that does not parse is reported as ERROR_INVALID_PARAMETER.
        const LONG code = SplitKey(key, root, sub) ? SHDeleteKey(root, sub.c_str()) : ERROR_INVALID_PARAMETER;
        if (code == ERROR_SUCCESS)
            done.push_back("removed " + Describe(key));
        else if (code != ERROR_FILE_NOT_FOUND)
            Failed("remove " + key);
    }
}

void CRollBack::RestoreRemovedKeys(std::vector<std::string>& done)
{
    // Removed keys are created again, empty; their values come back in RestoreChangedValues, which
    // runs after this.
    for (const std::string& key : m_before.keys)
        if (!m_now.keys.count(key)) {
            HKEY root;
            std::string sub;
            CRegKeyHandle handle;
            if (!SplitKey(key, root, sub) || handle.Create(root, sub.c_str(), KEY_WRITE) != ERROR_SUCCESS)
                Failed("restore " + key);
            else
                done.push_back("restored " + Describe(key));
        }
}

void CRollBack::RemoveAddedValues(std::vector<std::string>& done)
{
    for (const auto& [id, data] : m_now.values) {
        const std::string key = KeyOf(id);
        // Values in keys the install added are skipped, because removing the key already removed
        // them.
        if (m_before.values.count(id) || !(m_before.keys.count(key) || MachineKey(key)))
            continue;
        HKEY root;
        std::string sub;
        CRegKeyHandle handle;
        LONG code = SplitKey(key, root, sub) ? handle.Open(root, sub.c_str(), KEY_WRITE) : ERROR_INVALID_PARAMETER;
        if (code == ERROR_SUCCESS)
            code = RegDeleteValue(handle.Get(), NameOf(id).c_str());
        if (code == ERROR_SUCCESS)
            done.push_back("removed " + DescribeValue(id));
        else if (code != ERROR_FILE_NOT_FOUND)
            Failed("remove " + DescribeValue(id));
    }
}

void CRollBack::RestoreChangedValues(std::vector<std::string>& done)
{
    // Both changed and deleted values are written back with their old type and bytes, and their
    // key is created if needed.
    for (const auto& [id, data] : m_before.values) {
        const auto current = m_now.values.find(id);
        if (current != m_now.values.end() && current->second == data)
            continue;
        HKEY root;
        std::string sub;
        CRegKeyHandle handle;
        if (SplitKey(KeyOf(id), root, sub) && handle.Create(root, sub.c_str(), KEY_WRITE) == ERROR_SUCCESS
            && RegSetValueEx(handle.Get(), NameOf(id).c_str(), 0, data.type,
                             reinterpret_cast<const BYTE*>(data.data.data()), static_cast<DWORD>(data.data.size()))
                == ERROR_SUCCESS)
            done.push_back("restored " + DescribeValue(id));
        else
            Failed("restore " + DescribeValue(id));
    }
}

void CRollBack::PutBackRegistry()
{
    // All four steps run inside this transaction; when the commit fails, none of their changes
    // apply and no done line is said.
    CRegTransaction transaction;
    std::vector<std::string> done;
    RemoveAddedKeys(done);
    RestoreRemovedKeys(done);
    RemoveAddedValues(done);
    RestoreChangedValues(done);
    const LONG committed = transaction.Commit();
    if (committed == ERROR_SUCCESS) {
        for (const std::string& line : done)
            Say(line);
    } else {
        Failed("write the registry (" + SystemErrorText(committed)
               + "): its keys and values stay as the install left them");
    }
}

void CRollBack::PutBackFiles()
{
    std::error_code ec;
    // Files the install added are removed; a file already gone is passed over.
    for (const auto& [relative, digest] : m_now.files)
        if (!m_before.files.count(relative)) {
            // Gone already (a program of the install moved it): as it should be.
            if (fs::remove(Root() + "/" + relative, ec))
                Say("removed file " + WindowsName(relative));
            else if (ec)
                Failed("remove " + WindowsName(relative) + ": " + ec.message());
        }
    // Changed or deleted files come back from the backup, after their parent folders are made.
    for (const auto& [relative, digest] : m_before.files) {
        const auto current = m_now.files.find(relative);
        if (current != m_now.files.end() && current->second == digest)
            continue;
        fs::create_directories(fs::path(Root() + "/" + relative).parent_path(), ec);
        if (CopyBeside(BackupFolder() + "/" + relative, Root() + "/" + relative))
            Say("restored file " + WindowsName(relative));
        else
            Failed("restore " + WindowsName(relative));
    }
    // Each kept database file itself, not one of its -journal, -wal or -shm files, has any hot
    // journal beside it played back.
    for (fs::recursive_directory_iterator it(Root() + "/drive_c", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && m_kept.Keeps(name) && BesideOf(name) == name)
            SettleDatabase(it->path().string());
    }
    std::vector<std::string> folders;
    for (const std::string& f : m_now.folders)
        if (!m_before.folders.count(f))
            folders.push_back(f);
    // Sorting in reverse puts children before their parents, so a parent emptied by removing its
    // children goes too; folders that are not empty stay.
    std::sort(folders.rbegin(), folders.rend());
    for (const std::string& f : folders) {
        const std::string path = Root() + "/" + f;
        if (fs::is_directory(path, ec) && fs::is_empty(path, ec) && fs::remove(path, ec))
            Say("removed folder " + WindowsName(f));
    }
}

void CRollBack::RestartServices()
{
    // The running services are asked for again for each name, so a service that came up meanwhile,
    // as a dependency for instance, is not started twice.
    for (const std::string& name : m_before.running)
        if (!RunningServices().count(name)) {
            if (ControlOne(name, true))
                Say("started service " + name);
            else
                Failed("start service " + name);
        }
}

} // namespace

bool RollBack(FILE* out, FILE* err)
{
    CRollBack rollback(out, err);
    // Without a readable journal, nothing is touched.
    if (!rollback.ReadJournal()) {
        std::fprintf(err, "zarnsetup: the install journal %s cannot be read\n", JournalPath().c_str());
        return false;
    }
    // Processes end before TakeNow, so the current state is taken once nothing of the install is
    // still changing it.
    rollback.EndProcesses();
    rollback.TakeNow();
    rollback.StopStartedServices();
    rollback.RunUndoNotes();
    rollback.PutBackDataSources();
    rollback.PutBackRegistry();
    rollback.PutBackFiles();
    rollback.RestartServices();
    // After any failure the journal and the backup stay, so a later rollback can try again.
    if (!rollback.Whole())
        return false;
    FinishJournal();
    return true;
}

void FinishJournal()
{
    // This also drops the undo file that the environment names.
    ActionReturned();
    std::error_code ec;
    fs::remove(JournalPath(), ec);
    fs::remove_all(BackupFolder(), ec);
}

// ---- the record ----

InstallRecord MakeRecord(const MachineState& before, const MachineState& after, const InstallRecord* earlier)
{
    InstallRecord r;
    // Starting from an earlier record merges the two: entries already there are updated or
    // skipped, never duplicated.
    if (earlier)
        r = *earlier;
    auto put = [](std::vector<std::string>& list, const std::string& item) {
        if (std::find(list.begin(), list.end(), item) == list.end())
            list.push_back(item);
    };
    // New and changed files are recorded with their new digest; deleted files are not recorded.
    for (const auto& [path, digest] : after.files) {
        const auto was = before.files.find(path);
        if (was != before.files.end() && was->second == digest)
            continue;
        auto it = std::find_if(r.files.begin(), r.files.end(), [&](const RecordFile& f) { return f.path == path; });
        if (it == r.files.end())
            r.files.push_back({path, digest});
        else
            it->digest = digest;
    }
    for (const std::string& f : after.folders)
        if (!before.folders.count(f))
            put(r.folders, f);
    for (const auto& [id, data] : after.values) {
        const auto was = before.values.find(id);
        if (was != before.values.end() && was->second == data)
            continue;
        // A value's data is kept as its digest: the record holds no secret in clear.
        const RegData kept{data.type, Sha256Hex(data.data)};
        // A value already in the earlier record has its entry updated in place.
        auto it = std::find_if(r.values.begin(), r.values.end(), [&](const auto& v) { return v.first == id; });
        if (it == r.values.end())
            r.values.emplace_back(id, kept);
        else
            it->second = kept;
        if (StartsWithNoCase(KeyOf(id), kFirewallKey))
            put(r.firewallRules, NameOf(id));
    }
    for (const std::string& key : after.keys) {
        if (before.keys.count(key))
            continue;
        // Describe's wording picks out new services and groups; a group path that still holds a
        // backslash is a subkey and is skipped.
        const std::string what = Describe(key);
        if (what.rfind("service ", 0) == 0)
            put(r.services, what.substr(8));
        else if (what.rfind("group ", 0) == 0 && what.find('\\') == std::string::npos)
            put(r.groups, what.substr(6));
    }
    const auto ini = [](const MachineState& s) {
        const auto it = s.odbc.find("odbc.ini");
        return it == s.odbc.end() ? std::set<std::string>() : DataSourceNames(OdbcIni::Parse(it->second));
    };
    // Only data sources in odbc.ini that did not exist before are recorded.
    const std::set<std::string> had = ini(before);
    for (const std::string& ds : ini(after))
        if (!had.count(ds))
            put(r.dataSources, ds);
    return r;
}

bool WriteRecord(const InstallRecord& r, std::string& error)
{
    std::ostringstream out;
    out << kRecordHeader << "\n";
    // Every field is hex-encoded except a file's digest and a value's type and digest, which are
    // written as they are.
    out << "edition " << Hex(r.edition) << "\n";
    for (const auto& [n, v] : r.properties)
        out << "property " << Hex(n) << " " << Hex(v) << "\n";
    for (const RecordFile& f : r.files)
        out << "file " << Hex(f.path) << " " << f.digest << "\n";
    for (const std::string& f : r.folders)
        out << "folder " << Hex(f) << "\n";
    for (const auto& [id, d] : r.values)
        out << "value " << Hex(id) << " " << d.type << " " << d.data << "\n";
    for (const std::string& v : r.hostValues)
        out << "setup-value " << Hex(v) << "\n";
    for (const std::string& s : r.services)
        out << "service " << Hex(s) << "\n";
    for (const std::string& g : r.groups)
        out << "group " << Hex(g) << "\n";
    for (const std::string& d : r.dataSources)
        out << "data-source " << Hex(d) << "\n";
    for (const std::string& f : r.firewallRules)
        out << "firewall-rule " << Hex(f) << "\n";
    for (const std::string& step : r.uninstallSteps)
        out << "uninstall-step " << Hex(step) << "\n";
    if (r.uninstallDone)
        out << "uninstall-done " << Hex(std::to_string(r.uninstallDone)) << "\n";
    out << "end\n";
    std::error_code ec;
    fs::create_directories(InstallFolder(), ec);
    if (!WriteWhole(RecordPath(r.edition), out.str())) {
        error = "cannot write the install record " + RecordPath(r.edition);
        return false;
    }
    return true;
}

bool ReadRecord(const std::string& edition, InstallRecord& r)
{
    // The record is reset first, so after a failure it holds only the lines read before the bad
    // one.
    r = InstallRecord();
    std::string text;
    if (!ReadWhole(RecordPath(edition), text))
        return false;
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kRecordHeader)
        return false;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag, a, b, x, y;
        in >> tag;
        // A record counts as whole only with its end line; without one the function returns false
        // at the bottom.
        if (tag == "end")
            return true;
        // Every line after the header needs at least one hex field, and a bad first field fails
        // the read.
        if (!(in >> a) || !Unhex(a, x))
            return false;
        if (tag == "edition")
            r.edition = x;
        else if (tag == "property" && in >> b && Unhex(b, y))
            r.properties.emplace_back(x, y);
        else if (tag == "file" && in >> b)
            r.files.push_back({x, b});
        else if (tag == "folder")
            r.folders.push_back(x);
        else if (tag == "value") {
            RegData d;
            // A value's type and digest are read as they are, not decoded.
            if (!(in >> d.type >> d.data))
                return false;
            r.values.emplace_back(x, d);
        } else if (tag == "setup-value")
            r.hostValues.push_back(x);
        else if (tag == "service")
            r.services.push_back(x);
        else if (tag == "group")
            r.groups.push_back(x);
        else if (tag == "data-source")
            r.dataSources.push_back(x);
        else if (tag == "firewall-rule")
            r.firewallRules.push_back(x);
        else if (tag == "uninstall-step")
            r.uninstallSteps.push_back(x);
        else if (tag == "uninstall-done")
            r.uninstallDone = std::strtoul(x.c_str(), nullptr, 10);
        else
            return false;
    }
    return false;
}

namespace {

const char* const kLeftHeader = "zarnsetup-left-data-sources 1";

std::string LeftPath(const std::string& edition)
{
    return InstallFolder() + "/left-data-sources-" + edition;
}

} // namespace

std::vector<LeftDataSource> ReadLeftDataSources(const std::string& edition)
{
    std::vector<LeftDataSource> left;
    std::string text;
    // A missing file or a wrong header gives an empty list.
    if (!ReadWhole(LeftPath(edition), text))
        return left;
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kLeftHeader)
        return left;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag, a, b;
        LeftDataSource d;
        // Lines that do not parse are skipped here, whereas ReadRecord fails on them.
        if (in >> tag >> a >> b && tag == "data-source" && Unhex(a, d.name) && Unhex(b, d.installDir))
            left.push_back(d);
    }
    return left;
}

bool WriteLeftDataSources(const std::string& edition, const std::vector<LeftDataSource>& left)
{
    std::error_code ec;
    // An empty list removes the file instead of writing a header alone; a file that did not exist
    // is not an error.
    if (left.empty()) {
        fs::remove(LeftPath(edition), ec);
        return !ec;
    }
    std::ostringstream out;
    out << kLeftHeader << "\n";
    for (const LeftDataSource& d : left)
        out << "data-source " << Hex(d.name) << " " << Hex(d.installDir) << "\n";
    fs::create_directories(InstallFolder(), ec);
    return WriteWhole(LeftPath(edition), out.str());
}

bool RemoveRecord(const std::string& edition)
{
    std::error_code ec;
    // A record that does not exist counts as removed.
    fs::remove(RecordPath(edition), ec);
    return !ec;
}

std::vector<std::string> RecordedEditions()
{
    std::vector<std::string> editions;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(InstallFolder(), ec)) {
        const std::string name = item.path().filename().string();
        // A temporary file left by WriteWhole, such as record-pro.zarnsetup-new, is not taken for
        // an edition.
        if (name.rfind("record-", 0) == 0 && name.find(".zarnsetup-new") == std::string::npos)
            editions.push_back(name.substr(7));
    }
    std::sort(editions.begin(), editions.end());
    return editions;
}

} // namespace ZarnSetup
