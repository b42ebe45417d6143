// Runs the reg tool (or another program) as a user runs it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "TestPrefix.h"

namespace {

struct Result {
    int code = -1;
    std::string out, err;
};

// Runs a program (the reg tool when args[0] is "reg").
// stackBytes: when not 0, the program runs with a stack of that size.
Result RunProgram(std::vector<std::string> args, const std::map<std::string, std::string>& env = {},
                  rlim_t stackBytes = 0)
{
    // Two pipes carry the child's standard output and standard error. If either pipe fails, code
    // stays at -1.
    int out[2], err[2];
    Result r;
    if (pipe(out) || pipe(err))
        return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Standard input is /dev/null, so a program that prompts reads end of input at once.
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv;
        // args is taken by value so that its strings can give the non-const char* that execvp
        // needs.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (stackBytes) {
            const struct rlimit limit{stackBytes, stackBytes};
            // The limit is set in the child before exec, so it applies only to the program being
            // run.
            setrlimit(RLIMIT_STACK, &limit);
        }
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        // execvp searches PATH, so bare names such as hivexml work. If exec fails, the child exits
        // with 127.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    char buf[4096];
    ssize_t n;
    // Standard output is read to its end before standard error is read.
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        r.out.append(buf, static_cast<size_t>(n));
    while ((n = read(err[0], buf, sizeof buf)) > 0)
        r.err.append(buf, static_cast<size_t>(n));
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal gives -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Result Reg(const std::string& prefix, std::vector<std::string> args)
{
    // The tool path and --prefix go in front of the caller's arguments.
    args.insert(args.begin(), {ztest::BinaryDir() + "/bin/reg", "--prefix", prefix});
    return RunProgram(std::move(args));
}

} // namespace
