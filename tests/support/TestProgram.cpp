/*
 * Runs a child program with posix_spawnp, with the null device as its input. Its standard output
 * and error are collected through two pipes, read together until both reach end of file. The child
 * is then reaped and its wait status mapped to an exit code. AddSanitizerOptions copies this
 * process's sanitizer settings into an environment list for programs started another way.
 */
#include "TestProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ztest {

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& unset)
{
    ProgramResult r;
    if (argv.empty())
        return r;
    // posix_spawnp takes non-const char pointers, so the arguments are copied into strings that
    // own writable buffers.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        bool keep = true;
        // A name matches only when '=' follows it, so unsetting PATH leaves PATHEXT in place.
        for (const std::string& name : unset)
            if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=')
                keep = false;
        if (keep)
            envp.push_back(*e);
    }
    envp.push_back(nullptr);

    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the child, so only the copies dup2'd onto
    // 1 and 2 survive the exec.
    if (pipe2(out, O_CLOEXEC) != 0)
        return r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must be closed, or the reads below never see end of file.
    close(out[1]);
    close(err[1]);
    if (rc == 0) {
        // Both pipes at once, so that a child filling one never waits on the other.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* texts[2] = {&r.out, &r.err};
        int remaining = 2;
        while (remaining > 0) {
            if (poll(fds, 2, -1) < 0)
                break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buf[4096];
                const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    texts[i]->append(buf, static_cast<size_t>(n));
                } else {
                    // End of file or a read error retires the descriptor, and poll ignores
                    // negative descriptors.
                    fds[i].fd = -1;
                    --remaining;
                }
            }
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // For example, a child killed by SIGKILL (9) gives 137.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(out[0]);
    close(err[0]);
    return r;
}

void AddSanitizerOptions(std::vector<std::string>& environment)
{
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
}

} // namespace ztest
