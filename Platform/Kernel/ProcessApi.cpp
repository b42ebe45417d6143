/*
 * Implements CreateProcess on POSIX. The command line is split the Windows way, the program is
 * resolved to a native file, and the child is started with posix_spawn. The child's pid is wrapped
 * in a CProcessObject behind a kernel handle; GetExitCodeProcess, waiting and termination all go
 * through that object, which reaps the child exactly once. GetModuleFileName and ToolsFolder find
 * the native folders that tool lookup depends on.
 */
#include "ProcessApi.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileApi.h"
#include "KernelInternal.h"
#include "PathSearch.h"
#include "WinError.h"
#include "ZarnPrefix.h"

// Passed to posix_spawn, so the child gets the caller's current environment.
extern char** environ;

#ifndef ZARN_BUILD_TOOLS_DIR
// With no build folder defined, ToolsFolder can return "", and tool paths then become "/net" and
// so on.
#define ZARN_BUILD_TOOLS_DIR ""
#endif

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Needs more than four characters, so ".exe" by itself does not count.
bool EndsWithExe(const std::string& s)
{
    return s.size() > 4 && Lower(s.substr(s.size() - 4)) == ".exe";
}

// Cuts after the last backslash, slash or colon: "C:\bin\app.exe" gives "app.exe".
std::string BaseName(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsPlainFile(const std::string& native)
{
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Expects the name already lower-cased and with any ".exe" removed.
bool IsProjectTool(const std::string& lowerName)
{
    return lowerName == "net" || lowerName == "netsh" || lowerName == "db2cmd";
}

// The forms a program name is tried in: as written, then with ".exe" added
// (Windows' completion) or, for a name ending in ".exe", without it (programs
// here are built without the suffix).
std::vector<std::string> NameForms(const std::string& name)
{
    // "tool" gives {"tool", "tool.exe"}; "dir\app.exe" gives {"dir\app.exe", "dir\app"}; "a.b"
    // gives only itself.
    std::vector<std::string> forms{name};
    const std::string base = BaseName(name);
    if (EndsWithExe(base))
        forms.push_back(name.substr(0, name.size() - 4));
    else if (base.find('.') == std::string::npos)
        forms.push_back(name + ".exe");
    return forms;
}

// The native file to start for the program part of a command line.
DWORD ResolveProgram(const std::string& program, std::string& native)
{
    if (program.empty())
        return ERROR_INVALID_PARAMETER;
    // A backslash, slash or colon anywhere means the name is used as a path and no search is made.
    const bool hasFolder = program.find_first_of("\\/:") != std::string::npos;
    if (!hasFolder) {
        std::string tool = Lower(program);
        if (EndsWithExe(tool))
            tool.resize(tool.size() - 4);
        if (IsProjectTool(tool)) {
            // Never the host's program of that name: missing here is missing.
            native = ZarnProcess::ToolsFolder() + "/" + tool;
            return IsPlainFile(native) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        }
        // Never the current folder by accident: only PATH's absolute folders.
        const char* path = std::getenv("PATH");
        // With PATH unset, a fixed list of standard folders is searched instead.
        const std::vector<std::string> folders = ZarnPath::PathFolders(path ? path : "/usr/local/bin:/usr/bin:/bin");
        for (const std::string& form : NameForms(program)) {
            native = ZarnPath::FindInFolders(folders, form);
            if (!native.empty())
                return ERROR_SUCCESS;
        }
        return ERROR_FILE_NOT_FOUND;
    }
    for (const std::string& form : NameForms(program)) {
        std::string candidate = ZarnPrefix::ToNative(form);
        // ToNative can return a bare name; prefixing "./" ties it to the current folder.
        if (candidate.find('/') == std::string::npos)
            candidate = "./" + candidate; // a relative name stays relative, not searched
        if (IsPlainFile(candidate)) {
            native = candidate;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

} // namespace

// Returns the program name first, then the arguments. A blank or empty line gives an empty vector,
// which CreateProcess rejects.
std::vector<std::string> ZarnKernel::SplitCommandLine(const std::string& s)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && IsBlank(s[i]))
        ++i;
    if (i >= n)
        return arguments;

    // The program name: quotes only group, backslashes are plain characters.
    std::string program;
    if (s[i] == '"') {
        ++i;
        while (i < n && s[i] != '"')
            program += s[i++];
        if (i < n)
            ++i;
    }
    // Characters after a closing quote still join the program name, with quotes dropped: "ab"cd
    // gives abcd.
    while (i < n && !IsBlank(s[i])) {
        if (s[i] != '"')
            program += s[i];
        ++i;
    }
    arguments.push_back(program);

    // The arguments, as the C runtime splits them.
    for (;;) {
        while (i < n && IsBlank(s[i]))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(s[i]))) {
            // A run of backslashes before a quote yields half as many backslashes, and an odd run
            // also yields a literal quote. For example, a\\\"b gives a\"b; backslashes not
            // followed by a quote stay as they are.
            if (s[i] == '\\') {
                size_t count = 0;
                while (i < n && s[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && s[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
            } else if (s[i] == '"') {
                // Inside quotes, a doubled quote yields one literal quote and quoting stays on:
                // "a""b" gives a"b.
                if (quoted && i + 1 < n && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += s[i++];
            }
        }
        arguments.push_back(arg);
    }
    return arguments;
}

namespace {

using ZarnKernel::SplitCommandLine;

// A started child. Closing its handle before it was waited for leaves it
// running and reaps it in the background.
class CProcessObject : public CTerminableObject {
public:
    explicit CProcessObject(pid_t pid) : m_pid(pid) {}
    // The lock is held while checking, so the child is not reaped twice. If it is still running, a
    // detached thread waits for it, so it is never left a zombie.
    ~CProcessObject() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (ReapLocked(false))
            return;
        const pid_t pid = m_pid;
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }

    // True once the child has ended (blocking when asked).
    bool Reap(bool block)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return ReapLocked(block);
    }

    DWORD ExitCode()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return ReapLocked(false) ? m_exitCode : STILL_ACTIVE;
    }

    // A finite wait polls every 5 ms and takes the lock only for each check. An INFINITE wait
    // blocks inside waitpid under the lock, so ExitCode and Terminate wait until the child ends.
    DWORD Wait(DWORD milliseconds) override
    {
        if (milliseconds == INFINITE)
            return Reap(true) ? WAIT_OBJECT_0 : WAIT_FAILED;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!Reap(false)) {
            if (std::chrono::steady_clock::now() >= until)
                return WAIT_TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WAIT_OBJECT_0;
    }

    BOOL Terminate(UINT exitCode) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (ReapLocked(false)) {
            SetLastError(ERROR_ACCESS_DENIED); // as for a process that has ended
            return FALSE;
        }
        // Unreaped, the pid (and its group id) cannot be reused yet.
        const int group = ::kill(-m_pid, SIGKILL);
        const int own = ::kill(m_pid, SIGKILL);
        if (group != 0 && own != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            return FALSE;
        }
        // Once the later reap sees this flag, it reports exitCode instead of the signal status.
        m_terminated = true;
        m_terminatedCode = exitCode;
        return TRUE;
    }

private:
    // m_ended caches the result, so waitpid succeeds at most once. A waitpid failure gives
    // ERROR_GEN_FAILURE, a normal exit gives its status (0 to 255), and death by a signal gives
    // ERROR_PROCESS_ABORTED.
    bool ReapLocked(bool block)
    {
        if (m_ended)
            return true;
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
        }
        if (r == 0)
            return false;
        if (r < 0)
            m_exitCode = ERROR_GEN_FAILURE;
        else if (m_terminated)
            m_exitCode = m_terminatedCode;
        else
            m_exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : ERROR_PROCESS_ABORTED;
        m_ended = true;
        return true;
    }

    std::mutex m_lock;
    pid_t m_pid;
    bool m_ended = false;
    bool m_terminated = false;
    UINT m_terminatedCode = 0;
    DWORD m_exitCode = STILL_ACTIVE;
};

} // namespace

BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                   LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                   LPCSTR currentDirectory, LPSTARTUPINFO startupInfo, LPPROCESS_INFORMATION processInformation)
{
    (void)processAttributes;
    (void)threadAttributes;
    // A non-null application name or environment, or a missing processInformation, is refused with
    // ERROR_NOT_SUPPORTED.
    if (applicationName || environment || !processInformation) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::vector<std::string> args = SplitCommandLine(commandLine ? commandLine : "");
    if (args.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string program;
    const DWORD found = ResolveProgram(args[0], program);
    if (found != ERROR_SUCCESS) {
        SetLastError(found);
        return FALSE;
    }
    // The child's argv[0] becomes the resolved native path, not the name as written.
    args[0] = program;
    std::vector<char*> argv;
    // argv points into the strings in args, so args must stay unchanged until posix_spawn returns.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child starts with no signals blocked and default handlers for the listed signals,
    // whatever this process has set.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Standard handles are redirected only with inheritHandles, STARTF_USESTDHANDLES and no
    // CREATE_NO_WINDOW.
    const bool useStd = !(creationFlags & CREATE_NO_WINDOW) && inheritHandles && startupInfo
        && (startupInfo->dwFlags & STARTF_USESTDHANDLES);
    if (creationFlags & CREATE_NO_WINDOW) {
        // No console: detached from the terminal, standard handles to the null device.
        flags |= POSIX_SPAWN_SETSID;
        // Descriptors 0 to 2 are reopened on /dev/null: 0 for reading, 1 and 2 for writing.
        for (int k = 0; k < 3; ++k)
            posix_spawn_file_actions_addopen(&actions, k, "/dev/null", k == 0 ? O_RDONLY : O_WRONLY, 0);
    } else {
        flags |= POSIX_SPAWN_SETPGROUP;
        // A process group of 0 makes the child's own pid its group id.
        posix_spawnattr_setpgroup(&attr, 0);
        if (useStd) {
            const HANDLE standard[3] = {startupInfo->hStdInput, startupInfo->hStdOutput, startupInfo->hStdError};
            for (int k = 0; k < 3; ++k) {
                const int fd = ZarnFile::DescriptorOf(standard[k]);
                if (fd >= 0)
                    posix_spawn_file_actions_adddup2(&actions, fd, k); // dup2 clears close-on-exec
                else
                    posix_spawn_file_actions_addopen(&actions, k, "/dev/null", k == 0 ? O_RDONLY : O_WRONLY, 0);
            }
        }
    }
    // Every descriptor from 3 up is closed when handles are not inherited or when standard handles
    // were given. Otherwise the child keeps what it inherits.
    if (!inheritHandles || useStd)
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string folder;
    if (currentDirectory && *currentDirectory) {
        folder = ZarnPrefix::ToNative(currentDirectory);
        // The child changes folder before exec, so a relative program such as "./tool" is made
        // absolute against our current folder; if getcwd fails, it stays relative.
        if (program[0] != '/') {
            // Resolved from our folder, not the child's.
            char here[4096];
            if (::getcwd(here, sizeof here))
                program = std::string(here) + "/" + program;
        }
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    // posix_spawn returns an errno value rather than setting errno.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        SetLastError(Win32ErrorFromErrno(rc));
        return FALSE;
    }
    // There is no thread handle: hThread is null and the thread id is 0.
    processInformation->hProcess = AfxNewKernelHandle(new CProcessObject(pid));
    processInformation->hThread = nullptr;
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = 0;
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    auto* object = AfxKernelObjectAs<CProcessObject>(process);
    if (!object || !exitCode) {
        // A handle that is not a process gives ERROR_INVALID_HANDLE; a null exitCode gives
        // ERROR_INVALID_PARAMETER.
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->ExitCode();
    return TRUE;
}

DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size)
{
    std::string path;
    if (!module) {
        char buf[4096];
        // readlink does not terminate its output, and a result that fills the buffer may have been
        // cut, so it is treated as a failure.
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) {
            SetLastError(ERROR_GEN_FAILURE);
            return 0;
        }
        path.assign(buf, static_cast<size_t>(n));
    } else {
        link_map* map = nullptr;
        if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = map->l_name;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A cut copy keeps size-1 characters plus a zero and returns size. For a 10-character path and
    // a size of 8, it copies 7 characters and returns 8.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

namespace ZarnProcess {

std::string ProgramFolder()
{
    char path[4096];
    const DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    // A result of sizeof path means the path was cut.
    if (n == 0 || n >= sizeof path)
        return std::string();
    const std::string exe(path, n);
    const size_t cut = exe.rfind('/');
    // "/opt/x/bin/app" gives "/opt/x/bin"; a path with no slash gives "".
    return cut == std::string::npos ? std::string() : exe.substr(0, cut);
}

std::string ToolsFolder()
{
    // The environment variable is used even if its folder holds no tools.
    const char* configured = std::getenv("ZARN_TOOLS_DIR");
    if (configured && *configured)
        return configured;
    const std::string own = ProgramFolder();
    // Only "net" is checked; the program's folder is assumed to hold the other tools too.
    if (!own.empty() && IsPlainFile(own + "/net"))
        return own;
    return ZARN_BUILD_TOOLS_DIR;
}

} // namespace ZarnProcess
