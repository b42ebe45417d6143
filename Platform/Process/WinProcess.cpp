/*
 * Implements the Win32 pipe and process calls over POSIX descriptors and posix_spawn. CreatePipe
 * and DuplicateHandle wrap close-on-exec descriptors in CPipeEnd kernel objects, and ReadFile and
 * WriteFile accept only those. CreateProcess splits the command line with CommandLineToArgs, maps
 * a Windows-form program path to a native one, puts the pipe ends given in STARTUPINFO on
 * descriptors 0 to 2 and spawns the child as leader of its own process group. The returned
 * CChildProcess keeps its reap state under one mutex, so that Wait, ExitCode, Terminate and its
 * destructor agree on whether the child is reaped and on its exit code.
 */
#include "WinProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AfxException.h"
#include "WinError.h"
#include "ZarnPrefix.h"

// The parent's environment, handed unchanged to every child, because CreateProcess refuses an
// environment block.
extern char** environ;

namespace {

// One end of a pipe. It owns its descriptor and closes it on destruction. DuplicateHandle copies
// the read flag onto the new end.
class CPipeEnd : public CKernelObject {
public:
    CPipeEnd(int fd, bool readEnd) : m_fd(fd), m_readEnd(readEnd) {}
    ~CPipeEnd() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Fd() const { return m_fd; }
    bool IsReadEnd() const { return m_readEnd; }

private:
    int m_fd;
    bool m_readEnd;
};

// A spawned child as a waitable, terminable kernel object. Every reap goes through ReapLocked
// under m_lock, so the pid is collected once, and m_exitCode is fixed from then on.
class CChildProcess : public CTerminableObject {
public:
    explicit CChildProcess(pid_t pid) : m_pid(pid) {}
    ~CChildProcess() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A non-blocking reap. A child that has already ended needs nothing more.
        if (ReapLocked(false))
            return;
        // Still running: whoever ends it, it is reaped in the background.
        const pid_t pid = m_pid;
        // A detached thread blocks in waitpid so that the child does not stay a zombie after this
        // object is gone. It captures only the pid, never this.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }

    // True once the child has ended (and is reaped).
    bool Poll(bool block)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return ReapLocked(block);
    }

    DWORD Wait(DWORD milliseconds) override
    {
        // A blocking reap also counts as done when waitpid fails (the exit code then becomes
        // ERROR_GEN_FAILURE), so an infinite wait reports WAIT_OBJECT_0 in that case too.
        if (milliseconds == INFINITE)
            return Poll(true) ? WAIT_OBJECT_0 : WAIT_FAILED;
        // A finite wait polls every 5 ms, and it polls before it checks the clock. For example,
        // Wait(12) polls at about 0, 5, 10 and 15 ms before it times out, so a child that ends by
        // the last poll still counts. Wait(0) polls exactly once.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            if (Poll(false))
                return WAIT_OBJECT_0;
            if (std::chrono::steady_clock::now() >= until)
                return WAIT_TIMEOUT;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    BOOL Terminate(UINT exitCode) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_reaped) {
            SetLastError(ERROR_ACCESS_DENIED); // as for a process that has ended
            return FALSE;
        }
        // Unreaped, the pid (and its group id) cannot be reused yet.
        const int group = ::kill(-m_pid, SIGKILL);
        // Success of either kill counts as success. When both fail, errno is the one left by the
        // direct kill.
        const int own = ::kill(m_pid, SIGKILL);
        if (group != 0 && own != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            return FALSE;
        }
        // The code given here replaces whatever status the SIGKILL produces once ReapLocked
        // collects the child.
        m_terminatedCode = exitCode;
        m_terminated = true;
        return TRUE;
    }

    // Returns STILL_ACTIVE (259) while the child runs. A child that itself exits with 259 looks
    // the same.
    DWORD ExitCode()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!ReapLocked(false))
            return STILL_ACTIVE;
        return m_exitCode;
    }

private:
    // The caller holds m_lock. The wait status is mapped to a Win32 code: a normal exit gives its
    // status (exit(3) gives 3), a terminated child gives the code passed to Terminate, death by
    // another signal gives ERROR_PROCESS_ABORTED, and a failing waitpid gives ERROR_GEN_FAILURE.
    bool ReapLocked(bool block)
    {
        if (m_reaped)
            return true;
        int status = 0;
        pid_t r;
        while ((r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
        }
        // Zero comes only from WNOHANG, meaning the child is still running.
        if (r == 0)
            return false;
        m_reaped = true;
        if (r < 0)
            m_exitCode = ERROR_GEN_FAILURE;
        else if (m_terminated)
            m_exitCode = m_terminatedCode;
        else if (WIFEXITED(status))
            m_exitCode = static_cast<DWORD>(WEXITSTATUS(status));
        else
            m_exitCode = ERROR_PROCESS_ABORTED;
        return true;
    }

    std::mutex m_lock;
    pid_t m_pid;
    bool m_reaped = false;
    // Set by Terminate, so that the reap reports m_terminatedCode rather than the kill signal.
    bool m_terminated = false;
    UINT m_terminatedCode = 0;
    DWORD m_exitCode = 0;
};

// The primary thread of a child: nothing but a handle to close.
class CThreadObject : public CKernelObject {};

// Only space and tab separate arguments. Any other whitespace stays part of an argument.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Gives -1 for null and for any handle that is not a pipe end. CreateProcess turns that into
// /dev/null; ReadFile and WriteFile turn it into ERROR_INVALID_HANDLE.
int FdOf(HANDLE handle)
{
    auto* end = AfxKernelObjectAs<CPipeEnd>(handle);
    return end ? end->Fd() : -1;
}

} // namespace

// Both descriptors are close-on-exec, so a child receives one only through the dup2 in
// CreateProcess. The security attributes and the size are ignored.
BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES, DWORD)
{
    if (!readPipe || !writePipe) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    *readPipe = AfxNewKernelHandle(new CPipeEnd(fds[0], true));
    *writePipe = AfxNewKernelHandle(new CPipeEnd(fds[1], false));
    return TRUE;
}

// Only the source handle is examined; the process handles, the access and the inherit flag are
// ignored. The copy gets a descriptor of 3 or above, so it never takes a standard descriptor, and
// it stays close-on-exec.
BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, PHANDLE target, DWORD, BOOL, DWORD options)
{
    auto* end = AfxKernelObjectAs<CPipeEnd>(source);
    if (!end || !target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const int fd = ::fcntl(end->Fd(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    *target = AfxNewKernelHandle(new CPipeEnd(fd, end->IsReadEnd()));
    // The source is closed only after the copy exists, so a failed duplication leaves the source
    // open.
    if (options & DUPLICATE_CLOSE_SOURCE)
        CloseHandle(source);
    return TRUE;
}

// Example: the line "C:\Program Files\a.exe" x"y z" a\\\"b c\\d yields C:\Program Files\a.exe, xy
// z, a\"b and c\\d.
int CommandLineToArgs(const CString& commandLine, CStringArray& arguments)
{
    // Cleared first, so an empty or all-blank line returns 0 with no entries.
    arguments.RemoveAll();
    const std::string& s = commandLine.str();
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && IsBlank(s[i]))
        ++i;
    if (i >= n)
        return 0;

    // The program name: quotes only group, backslashes are plain characters.
    std::string program;
    // A quoted name ends at its closing quote. Any characters that follow it up to a blank are
    // appended with their quotes dropped, so "a b"c gives the name a bc.
    if (s[i] == '"') {
        ++i;
        while (i < n && s[i] != '"')
            program += s[i++];
        if (i < n)
            ++i;
    }
    while (i < n && !IsBlank(s[i])) {
        if (s[i] != '"')
            program += s[i];
        ++i;
    }
    arguments.Add(CString(program));

    // The arguments, as the C runtime splits them.
    for (;;) {
        while (i < n && IsBlank(s[i]))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        // The argument runs to the first blank outside quotes. Blanks inside quotes are kept.
        while (i < n && (quoted || !IsBlank(s[i]))) {
            // Backslashes are literal unless a quote follows them. Then 2n backslashes give n
            // backslashes and the quote toggles quoting, while 2n+1 give n backslashes and a
            // literal quote.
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
                // Inside quotes, a doubled quote is one literal quote and quoting continues:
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
        arguments.Add(CString(arg));
    }
    return static_cast<int>(arguments.GetSize());
}

// Only the command-line form is supported. An application name, an environment block, a missing
// command line or a blank one fails with ERROR_INVALID_PARAMETER.
BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                   BOOL inheritHandles, DWORD, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFO startupInfo,
                   LPPROCESS_INFORMATION processInformation)
{
    CStringArray parts;
    if (applicationName || environment || !commandLine || !processInformation
        || CommandLineToArgs(commandLine, parts) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string program = parts[0].str();
    // A program name with a backslash or a colon is taken as a Windows path and mapped. A bare
    // name is left as it is, so that posix_spawnp searches PATH, and a name with only '/' is used
    // as a native path.
    if (program.find_first_of("\\:") != std::string::npos)
        program = ZarnPrefix::ToNative(program);
    std::vector<std::string> args;
    args.push_back(program);
    for (INT_PTR k = 1; k < parts.GetSize(); ++k)
        args.push_back(parts[k].str());
    std::vector<char*> argv;
    // argv points into the strings held by args, so args must not change after this.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    // The child starts with no signals blocked, whatever the calling thread has blocked (WriteFile
    // blocks SIGPIPE for a moment).
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // These signals are reset to their defaults in the child, so a signal the parent ignores is
    // not ignored in the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child lead a new group whose id is its pid. Terminate's kill(-pid) relies
    // on this.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    // The given standard handles are used only when STARTF_USESTDHANDLES and inheritHandles are
    // both set. Otherwise all three are the null device.
    const bool useStd = startupInfo && (startupInfo->dwFlags & STARTF_USESTDHANDLES) && inheritHandles;
    const HANDLE std[3] = {useStd ? startupInfo->hStdInput : nullptr, useStd ? startupInfo->hStdOutput : nullptr,
                           useStd ? startupInfo->hStdError : nullptr};
    // Descriptor k (0 input, 1 output, 2 error) gets its pipe end, or else /dev/null, opened
    // read-only for input and write-only for the other two.
    for (int k = 0; k < 3; ++k) {
        const int fd = FdOf(std[k]);
        if (fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, fd, k); // dup2 clears close-on-exec
        else
            posix_spawn_file_actions_addopen(&actions, k, "/dev/null", k == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // The file actions run in order, so descriptors from 3 up are closed only after the dup2s have
    // placed the standard ones.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The working directory is mapped from Windows form. An empty string keeps the parent's
    // directory.
    if (currentDirectory && *currentDirectory)
        posix_spawn_file_actions_addchdir_np(&actions, ZarnPrefix::ToNative(currentDirectory).c_str());

    pid_t pid = 0;
    // posix_spawnp reports a failed start through its return value, not errno, so rc itself is
    // mapped. A missing program gives ENOENT.
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        SetLastError(Win32ErrorFromErrno(rc));
        return FALSE;
    }
    // The thread id repeats the pid, because the thread object holds nothing.
    processInformation->hProcess = AfxNewKernelHandle(new CChildProcess(pid));
    processInformation->hThread = AfxNewKernelHandle(new CThreadObject);
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

// One read: it blocks until data arrives or the pipe ends, and it may return fewer bytes than
// asked. A zero-length request succeeds with 0, and the end of the pipe on a nonzero request fails
// with ERROR_BROKEN_PIPE.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID)
{
    if (read)
        *read = 0;
    const int fd = FdOf(file);
    if (fd < 0 || !buffer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ssize_t n;
    while ((n = ::read(fd, buffer, toRead)) < 0 && errno == EINTR) {
    }
    if (n < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    if (n == 0 && toRead > 0) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
    }
    if (read)
        *read = static_cast<DWORD>(n);
    return TRUE;
}

// One write: *written holds what that single write accepted.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID)
{
    if (written)
        *written = 0;
    const int fd = FdOf(file);
    if (fd < 0 || !buffer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A pipe nobody reads is an error, not a signal.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    // SIGPIPE is blocked only on this thread and only around the write, so EPIPE comes back as an
    // error instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &block, &old);
    ssize_t n;
    while ((n = ::write(fd, buffer, toWrite)) < 0 && errno == EINTR) {
    }
    // errno is saved before the signal calls, which may change it.
    const int err = errno;
    // The failed write leaves a SIGPIPE pending on this thread. It is taken with a zero timeout
    // before the old mask comes back, so it is never delivered afterwards.
    if (n < 0 && err == EPIPE) {
        struct timespec zero = {0, 0};
        sigtimedwait(&block, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (n < 0) {
        SetLastError(err == EPIPE ? ERROR_NO_DATA : Win32ErrorFromErrno(err));
        return FALSE;
    }
    if (written)
        *written = static_cast<DWORD>(n);
    return TRUE;
}

// Never blocks: a running child gives STILL_ACTIVE.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    auto* p = AfxKernelObjectAs<CChildProcess>(process);
    if (!p || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = p->ExitCode();
    return TRUE;
}
