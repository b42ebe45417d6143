/*
 * Backs process handles with Linux pidfds and events with POSIX named semaphores, wrapping each in
 * a kernel object that AfxNewKernelHandle turns into a HANDLE. OpenProcess checks that the id
 * belongs to this prefix both before and after pidfd_open, so a process recycled into that id in
 * between is turned away. Waits poll the pidfd, and termination sends signals through it. Events
 * map SetEvent to a sem_post capped at a count of 1 and a wait to sem_wait, posting again after
 * the wait for manual-reset events. SemaphoreName builds semaphore names from a hash of the prefix
 * root plus the event name, which keeps prefixes apart.
 */
#include "Synch.h"

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "KernelInternal.h"
#include "WinError.h"
#include "ZarnPrefix.h"

namespace {

// Owns the pidfd, which the destructor closes, and the access mask given to OpenProcess; each
// operation checks the mask bit it needs before it touches the fd.
class CProcessObject : public CTerminableObject {
public:
    CProcessObject(int pidfd, DWORD access) : m_fd(pidfd), m_access(access) {}
    ~CProcessObject() override { close(m_fd); }

    DWORD Wait(DWORD milliseconds) override
    {
        if (!(m_access & SYNCHRONIZE)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return WAIT_FAILED;
        }
        // A pidfd polls readable once its process has exited, so POLLIN is the signalled state.
        pollfd p{m_fd, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            int timeout = -1;
            if (milliseconds != INFINITE) {
                // The time left is taken from the fixed deadline on every pass, so restarting
                // after EINTR does not lengthen the wait; a negative remainder becomes 0, which
                // polls once and gives WAIT_TIMEOUT if the process still runs.
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
            }
            const int r = poll(&p, 1, timeout);
            if (r > 0)
                return WAIT_OBJECT_0;
            if (r == 0)
                return WAIT_TIMEOUT;
            if (errno != EINTR) {
                SetLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
        }
    }

    // The exit code is not used: termination is a SIGKILL sent through the pidfd.
    BOOL Terminate(UINT) override { return Signal(SIGKILL); }

    BOOL Signal(int signal)
    {
        if (!(m_access & PROCESS_TERMINATE)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // An ended process counts as terminated, as on Windows once it is gone.
        if (syscall(SYS_pidfd_send_signal, m_fd, signal, nullptr, 0) != 0 && errno != ESRCH) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return TRUE;
    }

private:
    int m_fd;
    DWORD m_access;
};

class CEventObject : public CWaitableObject {
public:
    // Takes the sem_t returned by sem_open; the destructor closes it.
    CEventObject(sem_t* sem, bool manualReset) : m_sem(sem), m_manual(manualReset) {}
    ~CEventObject() override { sem_close(m_sem); }

    DWORD Wait(DWORD milliseconds) override
    {
        int r;
        if (milliseconds == INFINITE) {
            do
                r = sem_wait(m_sem);
            while (r != 0 && errno == EINTR);
        } else {
            // Builds an absolute CLOCK_MONOTONIC deadline, as sem_clockwait expects. Example: 1500
            // ms with now at x s + 700000000 ns gives x+1 s + 1200000000 ns, which is then
            // normalised to x+2 s + 200000000 ns.
            timespec until{};
            clock_gettime(CLOCK_MONOTONIC, &until);
            until.tv_sec += milliseconds / 1000;
            until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
            if (until.tv_nsec >= 1000000000L) {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000L;
            }
            // EINTR retries reuse the same absolute deadline, so an interruption does not extend
            // the wait.
            do
                r = sem_clockwait(m_sem, CLOCK_MONOTONIC, &until);
            while (r != 0 && errno == EINTR);
        }
        if (r != 0) {
            if (errno == ETIMEDOUT)
                return WAIT_TIMEOUT;
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (m_manual)
            sem_post(m_sem); // a manual-reset event stays set for every waiter
        return WAIT_OBJECT_0;
    }

    // Posts only while the count is 0, so the semaphore never rises above 1: two SetEvent calls
    // with no wait between them still release a single auto-reset waiter.
    void Set()
    {
        int value = 0;
        if (sem_getvalue(m_sem, &value) == 0 && value == 0)
            sem_post(m_sem);
    }

private:
    sem_t* m_sem;
    bool m_manual;
};

// FNV-1a: stable across processes and builds, unlike std::hash.
unsigned long long Fnv1a(const std::string& text)
{
    // These are the 64-bit FNV offset basis and prime; each byte is XORed in before the multiply.
    unsigned long long h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

// "/zarn.<prefix hash>.<name>", with what a semaphore name cannot hold replaced.
std::string ZarnKernel::SemaphoreName(const char* name)
{
    char hash[17];
    // Writes 16 hex digits of the prefix-root hash, and 17 bytes leaves room for the terminator;
    // each root gets its own semaphore namespace.
    std::snprintf(hash, sizeof hash, "%016llx", Fnv1a(ZarnPrefix::Root()));
    std::string clean;
    // Copies at most 200 bytes, turning '/' (not allowed inside a semaphore name) and control
    // characters into '_'.
    for (const char* p = name; *p && clean.size() < 200; ++p)
        clean += (*p == '/' || static_cast<unsigned char>(*p) < 0x20) ? '_' : *p;
    // Distinct names stay distinct after the replacement.
    char nameHash[17];
    // Hashing the unaltered name keeps "a/b" and "a_b" apart, even though both clean to "a_b".
    std::snprintf(nameHash, sizeof nameHash, "%016llx", Fnv1a(name));
    return "/zarn." + std::string(hash) + "." + nameHash + "." + clean;
}

namespace {

using ZarnKernel::SemaphoreName;

HANDLE CreateEventObject(const char* name, bool manualReset, bool initialState)
{
    if (!name || !*name) {
        // An unnamed event: a semaphore of its own that no one else can open.
        const std::string unique = "unnamed." + std::to_string(getpid()) + "."
            + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        const std::string semName = SemaphoreName(unique.c_str());
        sem_t* sem = sem_open(semName.c_str(), O_CREAT | O_EXCL, 0600, initialState ? 1u : 0u);
        if (sem == SEM_FAILED) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Unlinking at once removes the name while the open sem_t stays usable, so no other
        // process can open this event.
        sem_unlink(semName.c_str());
        SetLastError(ERROR_SUCCESS);
        return AfxNewKernelHandle(new CEventObject(sem, manualReset));
    }
    const std::string semName = SemaphoreName(name);
    bool existed = false;
    // The exclusive create comes first so the call can tell whether the event already existed;
    // initialState only applies to a newly created semaphore.
    sem_t* sem = sem_open(semName.c_str(), O_CREAT | O_EXCL, 0600, initialState ? 1u : 0u);
    if (sem == SEM_FAILED && errno == EEXIST) {
        existed = true;
        // Opens the existing semaphore with whatever count it holds now.
        sem = sem_open(semName.c_str(), 0);
    }
    if (sem == SEM_FAILED) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A successful call also sets the last error, since callers test it for ERROR_ALREADY_EXISTS
    // after a non-null return.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return AfxNewKernelHandle(new CEventObject(sem, manualReset));
}

} // namespace

HANDLE OpenProcess(DWORD access, BOOL, DWORD processId)
{
    // Id 0 and ids of processes outside this prefix both fail with ERROR_INVALID_PARAMETER;
    // inheritHandle is ignored.
    if (processId == 0 || !ZarnIsPrefixProcess(processId)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
    if (fd < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The id may have been reused between the check and the open: check again
    // on the process the pidfd now holds.
    if (!ZarnIsPrefixProcess(processId)) {
        close(fd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The pidfd passes to the CProcessObject, which closes it when it is destroyed.
    return AfxNewKernelHandle(new CProcessObject(fd, access));
}

BOOL ZarnAskProcessToEnd(HANDLE process)
{
    auto* p = AfxKernelObjectAs<CProcessObject>(process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // SIGTERM goes through the same PROCESS_TERMINATE check as Terminate's SIGKILL, and an
    // already-ended process still counts as success.
    return p->Signal(SIGTERM);
}

HANDLE CreateEventA(_SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    // Security attributes are ignored; any nonzero BOOL counts as true.
    return CreateEventObject(name, manualReset != FALSE, initialState != FALSE);
}

BOOL SetEvent(HANDLE event)
{
    auto* e = AfxKernelObjectAs<CEventObject>(event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Set();
    return TRUE;
}
