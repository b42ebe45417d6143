/*
 * Emulates the Windows service control manager on top of the prefix registry and a per-service
 * run-state file. Callers open a manager handle, then create or open a service handle; both are
 * heap records cast to the opaque SC_HANDLE and freed by CloseServiceHandle. StartService spawns
 * the ImagePath program in its own session with a filtered environment and a readiness pipe on
 * descriptor 3. It records the process as pending, then as running once the service writes a byte
 * through ZarnServiceReportRunning. Every start and stop holds a per-service flock, and status
 * queries probe that lock to tell a live pending start from an orphaned one.
 */
#include "WinSvc.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "AfxText.h"
#include "RegKey.h"
#include "RegTransaction.h"
#include "ServicesTestSeam.h"
#include "Synch.h"
#include "WinError.h"
#include "ZarnPrefix.h"

extern char** environ;

namespace {

const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
const char kServiceNameVariable[] = "ZARN_SERVICE_NAME";
const char kReadyFdVariable[] = "ZARN_SERVICE_READY_FD";
// The descriptor the service inherits as the write end of the readiness pipe; ServiceEnvironment
// passes the same number to it through ZARN_SERVICE_READY_FD.
constexpr int kReadyFd = 3;
// How long WaitUntilRunning's poll waits for the ready byte before the child is killed and the
// start fails with a timeout.
constexpr int kStartLimitMs = 30000;

// A manager handle has manager set and an empty name; a service handle carries the key name used
// for every registry and state-file lookup.
struct SC_Handle {
    bool manager;
    std::string name; // the key name, as stored
    DWORD access;
};

SC_HANDLE Wrap(SC_Handle* h)
{
    return reinterpret_cast<SC_HANDLE>(h);
}

SC_Handle* Unwrap(SC_HANDLE h)
{
    return reinterpret_cast<SC_Handle*>(h);
}

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

bool ValidServiceName(const char* name)
{
    // The 256-character limit lets every name fit the 257-byte buffers used when enumerating keys
    // and in ZarnServiceInfo; slashes are refused because the name becomes both a registry path
    // component and a file name.
    if (!name || !*name || std::strlen(name) > 256)
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            return false;
    return AfxText::IsUtf8(name);
}

std::string ServiceKeyPath(const std::string& name)
{
    return std::string(kServicesKey) + "\\" + name;
}

// The key name of an installed service as stored (names compare ignoring case).
bool StoredName(const char* name, std::string* stored)
{
    CRegKeyHandle services;
    if (services.Open(HKEY_LOCAL_MACHINE, kServicesKey, KEY_READ) != ERROR_SUCCESS)
        return false;
    // Enumeration ends when RegEnumKeyEx fails, so running past the last subkey returns false, the
    // same as an absent Services key.
    for (DWORD i = 0;; ++i) {
        char buf[257];
        DWORD n = sizeof buf;
        if (RegEnumKeyEx(services.Get(), i, buf, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return false;
        if (AfxText::EqualNoCase(buf, name)) {
            *stored = buf;
            return true;
        }
    }
}

bool ReadString(HKEY key, const char* value, std::string* out)
{
    DWORD type = 0, size = 0;
    // The first query only gets the type and byte size; the second reads into a buffer of that
    // size.
    if (RegQueryValueEx(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS
        || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    std::string data(size, '\0');
    if (RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    // Registry strings usually include their terminating NUL in the size, so trailing NULs are
    // trimmed to leave only the text.
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    *out = data;
    return true;
}

bool SetDword(HKEY key, const char* value, DWORD data)
{
    return RegSetValueEx(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
}

// ---- Run-time state: <prefix>/run/services/<NAME>, "boot pid start-time
// state" (state "running" or "pending"; a record without one runs) ----

std::string StateFolder()
{
    const std::string run = ZarnPrefix::Root() + "/run";
    // mkdir's result is ignored, so an existing folder is fine; both levels are created on every
    // call so the path exists before any open or rename.
    mkdir(run.c_str(), 0700);
    const std::string folder = run + "/services";
    mkdir(folder.c_str(), 0700);
    return folder;
}

std::string StateFile(const std::string& name)
{
    // Upper-casing the name gives names that differ only in case one shared state and lock file,
    // in line with the case-insensitive key lookup.
    return StateFolder() + "/" + AfxText::UpperCase(name);
}

struct RunState {
    DWORD pid = 0;
    unsigned long long startTime = 0;
    bool pending = false;
};

// The process recorded for the service; false when there is none (a record
// left from another boot, or by a process that has ended, is stale).
bool ReadStateRecord(const std::string& name, RunState* state)
{
    std::ifstream in(StateFile(name));
    std::string boot, kind;
    RunState s;
    // A missing file, a malformed first line or a boot id from another boot all make the record
    // stale.
    if (!(in >> boot >> s.pid >> s.startTime) || boot != ZarnBootId())
        return false;
    if (in >> kind)
        s.pending = kind == "pending";
    // Comparing the recorded start time catches a reused pid: a new process with the same pid has
    // a different start time.
    if (ZarnProcessStartTime(s.pid) != s.startTime || !ZarnIsPrefixProcess(s.pid))
        return false;
    *state = s;
    return true;
}

void WriteRunState(const std::string& name, DWORD pid, bool pending)
{
    const std::string file = StateFile(name);
    const std::string temp = file + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        // The record is written under a temporary name and renamed over the old one, so a reader
        // sees either the previous record or the whole new one.
        out << ZarnBootId() << ' ' << pid << ' ' << ZarnProcessStartTime(pid) << ' '
            << (pending ? "pending" : "running") << '\n';
    }
    chmod(temp.c_str(), 0600);
    rename(temp.c_str(), file.c_str());
}

void ClearRunState(const std::string& name)
{
    unlink(StateFile(name).c_str());
}

// One start or stop of a service at a time: an exclusive lock on
// <NAME>.lock, held by the starter until the service is ready. The system
// lets it go when the holder dies, which is how a start whose starter was
// killed is told from one still waiting.
class CServiceLock {
public:
    CServiceLock(const std::string& name, bool wait)
    {
        m_fd = open((StateFile(name) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return;
        int r;
        // flock is retried when a signal interrupts it; the non-waiting form fails at once if
        // another process holds the lock.
        do
            r = flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB));
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~CServiceLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CServiceLock(const CServiceLock&) = delete;
    CServiceLock& operator=(const CServiceLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A start whose starter ended before the service was ready: the service is
// not left running unrecorded.
void UndoPendingStart(const std::string& name, const RunState& state)
{
    // The pending process is killed outright because no starter remains to see it report, and it
    // would otherwise run with no record.
    kill(static_cast<pid_t>(state.pid), SIGKILL);
    ClearRunState(name);
}

// SERVICE_RUNNING, SERVICE_START_PENDING or SERVICE_STOPPED. lockHeld: the
// caller holds the service's lock, so a pending start is no one's.
DWORD CurrentState(const std::string& name, RunState* state, bool lockHeld)
{
    RunState s;
    if (!ReadStateRecord(name, &s))
        return SERVICE_STOPPED;
    if (!s.pending) {
        *state = s;
        return SERVICE_RUNNING;
    }
    // The caller's lock means no starter can still be waiting, so a pending record here is
    // orphaned and is undone at once.
    if (lockHeld) {
        UndoPendingStart(name, s);
        return SERVICE_STOPPED;
    }
    // A non-blocking probe: if the lock is busy, a starter is still inside Start, so the start is
    // genuinely pending.
    CServiceLock probe(name, false);
    if (!probe.Held()) {
        *state = s;
        return SERVICE_START_PENDING;
    }
    // Taken at once: the starter is gone, or has just finished. Look again under the lock.
    if (!ReadStateRecord(name, &s))
        return SERVICE_STOPPED;
    if (!s.pending) {
        *state = s;
        return SERVICE_RUNNING;
    }
    UndoPendingStart(name, s);
    return SERVICE_STOPPED;
}

// The program and arguments of an ImagePath: a quoted or blank-ended program,
// then blank-separated arguments (quotes group).
std::vector<std::string> SplitImagePath(const std::string& image)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < image.size()) {
        while (i < image.size() && (image[i] == ' ' || image[i] == '\t'))
            ++i;
        if (i >= image.size())
            break;
        std::string part;
        bool quoted = false;
        // Quotes toggle grouping and are dropped. For example, "C:\Program Files\svc.exe" -k run
        // splits into C:\Program Files\svc.exe, -k and run, and a"b c"d becomes the single part ab
        // cd.
        for (; i < image.size() && (quoted || (image[i] != ' ' && image[i] != '\t')); ++i) {
            if (image[i] == '"')
                quoted = !quoted;
            else
                part += image[i];
        }
        parts.push_back(part);
    }
    return parts;
}

bool IsFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The native program of the image; Windows completes a missing ".exe".
bool NativeProgram(const std::string& program, std::string* native)
{
    const std::string mapped = ZarnPrefix::ToNative(program);
    // The mapped path is tried first, then with ".exe" appended, so an ImagePath of C:\svc finds
    // svc.exe.
    for (const std::string& candidate : {mapped, mapped + ".exe"}) {
        if (IsFile(candidate)) {
            *native = candidate;
            return true;
        }
    }
    return false;
}

// The service manager's own environment, as Windows gives a service the
// system's and never its starter's (whose secrets, PGPASSWORD say, must not
// reach a service): the machine, the account's home and names, the system's
// search path, the locale, and where this host keeps what the programs use
// (the machine's tools, the ODBC setup library, the smart-card daemon, the
// sanitizers' options of a test build).
std::vector<std::string> ServiceEnvironment(const std::string& name)
{
    static const char* const kKept[] = {"LANG", "LANGUAGE", "TZ", "TMPDIR", "ZARN_TOOLS_DIR", "ZARN_ODBC_SETUP",
                                        "PCSCLITE_CSOCK_NAME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string variable = entry.substr(0, eq);
        // Every LC_ variable is kept along with the listed names; everything else in the caller's
        // environment is dropped.
        bool keep = variable.rfind("LC_", 0) == 0;
        for (const char* k : kKept)
            keep = keep || variable == k;
        if (keep)
            env.push_back(entry);
    }
    env.push_back("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
    struct passwd pw;
    struct passwd* account = nullptr;
    std::vector<char> buffer(16384);
    // The account is looked up for the effective uid; if the lookup fails, HOME, USER and LOGNAME
    // are left unset rather than copied from the caller.
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &account) == 0 && account) {
        env.push_back(std::string("HOME=") + account->pw_dir);
        env.push_back(std::string("USER=") + account->pw_name);
        env.push_back(std::string("LOGNAME=") + account->pw_name);
    }
    env.push_back("ZARN_PREFIX=" + ZarnPrefix::Root());
    env.push_back(std::string(kServiceNameVariable) + "=" + name);
    env.push_back(std::string(kReadyFdVariable) + "=" + std::to_string(kReadyFd));
    return env;
}

// Waits for the service's first byte on the readiness pipe: 0 once it runs,
// else the error of its start.
DWORD WaitUntilRunning(int readFd, pid_t pid)
{
    pollfd p{readFd, POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, kStartLimitMs);
    while (r < 0 && errno == EINTR);
    // poll returning 0 means the limit passed with no byte, so the child is killed and reaped
    // before the timeout is reported.
    if (r == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    char byte;
    // poll also wakes on end of file, which happens when the child exits or closes descriptor 3
    // without writing; a read of 0 bytes then leads to the aborted result.
    if (read(readFd, &byte, 1) == 1)
        return ERROR_SUCCESS;
    waitpid(pid, nullptr, 0); // it ended before it reported
    return ERROR_PROCESS_ABORTED;
}

DWORD Start(const std::string& name)
{
    // The check and the record of the start are one step: a second starter
    // waits here and then finds the service running.
    CServiceLock lock(name, true);
    if (!lock.Held())
        return ERROR_ACCESS_DENIED;
    RunState running;
    // Passing lockHeld as true also clears a pending record left by a starter that died, so this
    // start can go ahead.
    if (CurrentState(name, &running, true) == SERVICE_RUNNING)
        return ERROR_SERVICE_ALREADY_RUNNING;
    CRegKeyHandle key;
    std::string image;
    if (key.Open(HKEY_LOCAL_MACHINE, ServiceKeyPath(name).c_str(), KEY_READ) != ERROR_SUCCESS)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    if (!ReadString(key.Get(), "ImagePath", &image))
        return ERROR_FILE_NOT_FOUND;
    std::vector<std::string> args = SplitImagePath(image);
    std::string program;
    if (args.empty() || !NativeProgram(args[0], &program))
        return ERROR_FILE_NOT_FOUND;
    args[0] = program;

    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    const std::string log = StateFile(name) + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output is appended to <NAME>.log next to the state file, and standard error is
    // joined to it; standard input reads /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The new session detaches the service from the starter's terminal and process group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<std::string> env = ServiceEnvironment(name);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int err = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes its copy of the write end so the child holds the only one; otherwise the
    // read end would never see end of file when the child dies.
    close(ready[1]);
    if (err != 0) {
        close(ready[0]);
        return err == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    }
    // The pending record is written before waiting, so other processes report START_PENDING and
    // can tell from the lock whether this starter is still alive.
    WriteRunState(name, static_cast<DWORD>(pid), true);
    const DWORD result = WaitUntilRunning(ready[0], pid);
    close(ready[0]);
    if (result == ERROR_SUCCESS)
        WriteRunState(name, static_cast<DWORD>(pid), false);
    else
        ClearRunState(name);
    return result;
}

DWORD Stop(const std::string& name)
{
    CServiceLock lock(name, true);
    if (!lock.Held())
        return ERROR_ACCESS_DENIED;
    RunState running;
    // A record that is stale, or pending with no live starter, is treated as not running and
    // removed.
    if (CurrentState(name, &running, true) != SERVICE_RUNNING) {
        ClearRunState(name);
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, running.pid);
    if (!process) {
        ClearRunState(name); // it ended meanwhile
        return ERROR_SERVICE_NOT_ACTIVE;
    }
    ZarnAskProcessToEnd(process);
    // The wait comes from the test seam, 20000 ms unless tests lower it; after a forced terminate,
    // a further 5000 ms is allowed for the process to go away.
    if (WaitForSingleObject(process, ServicesTestSeam::Get().stopTimeoutMs.load()) != WAIT_OBJECT_0) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
    ClearRunState(name);
    return ERROR_SUCCESS;
}

} // namespace

SC_HANDLE OpenSCManager(LPCSTR machineName, LPCSTR, DWORD access)
{
    // Any non-empty machine name is refused; only null or an empty string reaches the local
    // manager.
    if (machineName && *machineName) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return Wrap(new SC_Handle{true, {}, access});
}

SC_HANDLE CreateService(SC_HANDLE manager, LPCSTR serviceName, LPCSTR displayName, DWORD access, DWORD serviceType,
                        DWORD startType, DWORD errorControl, LPCSTR binaryPathName, LPCSTR, LPDWORD, LPCSTR,
                        LPCSTR serviceStartName, LPCSTR)
{
    SC_Handle* m = Unwrap(manager);
    if (!m || !m->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!ValidServiceName(serviceName) || !binaryPathName || !*binaryPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string stored;
    // The existence check ignores case, so creating "foo" fails when "Foo" is installed.
    if (StoredName(serviceName, &stored)) {
        SetLastError(ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    CRegTransaction transaction;
    CRegKeyHandle key;
    DWORD disposition = 0;
    // All values are written inside one registry transaction and take effect only on Commit; any
    // failed step, including the commit, is reported as ERROR_ACCESS_DENIED.
    if (key.Create(HKEY_LOCAL_MACHINE, ServiceKeyPath(serviceName).c_str(), KEY_ALL_ACCESS, &disposition)
            != ERROR_SUCCESS
        || key.SetString("ImagePath", binaryPathName, REG_EXPAND_SZ) != ERROR_SUCCESS
        || key.SetString("DisplayName", displayName && *displayName ? displayName : serviceName) != ERROR_SUCCESS
        || !SetDword(key.Get(), "Type", serviceType) || !SetDword(key.Get(), "Start", startType)
        || !SetDword(key.Get(), "ErrorControl", errorControl)
        || key.SetString("ObjectName", serviceStartName && *serviceStartName ? serviceStartName : "LocalSystem")
            != ERROR_SUCCESS
        || transaction.Commit() != ERROR_SUCCESS) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return Wrap(new SC_Handle{false, serviceName, access});
}

SC_HANDLE OpenService(SC_HANDLE manager, LPCSTR serviceName, DWORD access)
{
    SC_Handle* m = Unwrap(manager);
    if (!m || !m->manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::string stored;
    if (!serviceName || !StoredName(serviceName, &stored)) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    // The handle keeps the key name in its stored case rather than the caller's spelling.
    return Wrap(new SC_Handle{false, stored, access});
}

BOOL DeleteService(SC_HANDLE service)
{
    SC_Handle* s = Unwrap(service);
    if (!s || s->manager)
        return Fail(ERROR_INVALID_HANDLE);
    std::string stored;
    // A handle whose entry is already gone reports ERROR_SERVICE_MARKED_FOR_DELETE; deleting the
    // tree leaves any running process and its state file in place.
    if (!StoredName(s->name.c_str(), &stored))
        return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    return RegDeleteTree(HKEY_LOCAL_MACHINE, ServiceKeyPath(stored).c_str()) == ERROR_SUCCESS
        || Fail(ERROR_ACCESS_DENIED);
}

BOOL CloseServiceHandle(SC_HANDLE handle)
{
    if (!handle)
        return Fail(ERROR_INVALID_HANDLE);
    delete Unwrap(handle);
    return TRUE;
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status)
{
    SC_Handle* s = Unwrap(service);
    if (!s || s->manager || !status)
        return Fail(ERROR_INVALID_HANDLE);
    RunState running;
    // Only the service type and the current state are filled in; every other field stays zero.
    std::memset(status, 0, sizeof *status);
    status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    // A non-blocking query: it reports START_PENDING while a live starter holds the lock, and
    // undoes a pending start whose starter has died.
    status->dwCurrentState = CurrentState(s->name, &running, false);
    return TRUE;
}

BOOL StartService(SC_HANDLE service, DWORD, LPCSTR*)
{
    SC_Handle* s = Unwrap(service);
    if (!s || s->manager)
        return Fail(ERROR_INVALID_HANDLE);
    const DWORD error = Start(s->name);
    return error == ERROR_SUCCESS || Fail(error);
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status)
{
    SC_Handle* s = Unwrap(service);
    if (!s || s->manager)
        return Fail(ERROR_INVALID_HANDLE);
    // Only the stop control is accepted; any other code fails with ERROR_INVALID_PARAMETER.
    if (control != SERVICE_CONTROL_STOP)
        return Fail(ERROR_INVALID_PARAMETER);
    const DWORD error = Stop(s->name);
    // The status is reported as stopped whatever Stop returned, including when the service was not
    // running.
    if (status) {
        std::memset(status, 0, sizeof *status);
        status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        status->dwCurrentState = SERVICE_STOPPED;
    }
    return error == ERROR_SUCCESS || Fail(error);
}

DWORD ZarnEnumServices(bool runningOnly, ZarnServiceInfo* services, DWORD capacity)
{
    CRegKeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, kServicesKey, KEY_READ) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    // Filling stops at capacity even if more keys remain, and the return value is the number of
    // entries written.
    for (DWORD i = 0; count < capacity; ++i) {
        char name[257];
        DWORD n = sizeof name;
        if (RegEnumKeyEx(key.Get(), i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        RunState running;
        // Reading the state has the same side effect as a status query: an orphaned pending start
        // found here is killed and cleared.
        const DWORD state = CurrentState(name, &running, false);
        if (runningOnly && state != SERVICE_RUNNING)
            continue;
        CRegKeyHandle entry;
        std::string display = name;
        if (entry.Open(key.Get(), name, KEY_READ) == ERROR_SUCCESS)
            ReadString(entry.Get(), "DisplayName", &display);
        ZarnServiceInfo& info = services[count++];
        // snprintf truncates to the 256-character field and always terminates it.
        std::snprintf(info.name, sizeof info.name, "%s", name);
        std::snprintf(info.displayName, sizeof info.displayName, "%s", display.c_str());
        info.state = state;
    }
    return count;
}

bool ZarnFindService(LPCSTR nameOrDisplayName, char (&name)[257], char (&displayName)[257])
{
    std::vector<ZarnServiceInfo> all(4096);
    const DWORD n = ZarnEnumServices(false, all.data(), static_cast<DWORD>(all.size()));
    // Pass 0 compares key names and pass 1 compares display names, so a key-name match always
    // wins; if service Bar exists and another service displays as "Bar", the query "bar" returns
    // the service Bar.
    for (int pass = 0; pass < 2; ++pass) {
        for (DWORD i = 0; i < n; ++i) {
            if (AfxText::EqualNoCase(pass == 0 ? all[i].name : all[i].displayName, nameOrDisplayName)) {
                std::memcpy(name, all[i].name, sizeof name);
                std::memcpy(displayName, all[i].displayName, sizeof displayName);
                return true;
            }
        }
    }
    return false;
}

bool ZarnIsServiceProcess(char (*name)[257])
{
    // ServiceEnvironment sets this variable for every spawned service, so its presence marks a
    // process started by Start.
    const char* value = std::getenv(kServiceNameVariable);
    if (!value || !*value)
        return false;
    if (name)
        std::snprintf(*name, sizeof *name, "%s", value);
    return true;
}

bool ZarnRunsAsService(DWORD processId)
{
    std::string name;
    return ZarnProcessVariable(processId, kServiceNameVariable, &name) && !name.empty();
}

bool ZarnServiceReportRunning()
{
    const char* fd = std::getenv(kReadyFdVariable);
    // A missing variable means the process was not spawned by Start or has already reported,
    // because a report unsets it; either way there is no waiting starter, and true is returned.
    if (!fd)
        return true;
    const int n = std::atoi(fd);
    const char byte = 1;
    // A starter that has ended has closed its end: the write fails (EPIPE).
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    // Descriptors 0 through 2 are never written or closed, so a value that parses as 0 (including
    // text atoi cannot read) reports false.
    const bool reported = n > 2 && write(n, &byte, 1) == 1;
    sigaction(SIGPIPE, &previous, nullptr);
    if (n > 2)
        close(n);
    // Closing the descriptor and removing the variable make a later call return true without
    // writing again.
    unsetenv(kReadyFdVariable);
    return reported;
}

ServicesTestSeam& ServicesTestSeam::Get()
{
    // A function-local static, built on first use, so the manager and the tests share one seam
    // without any setup order.
    static ServicesTestSeam seam;
    return seam;
}
