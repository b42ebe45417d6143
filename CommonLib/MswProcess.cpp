#include "MswProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "WinError.h"
#include "WinProcess.h"
#include "ZarnPrefix.h"

extern char** environ;

#ifndef ZARN_BUILD_TOOLS_DIR
#define ZARN_BUILD_TOOLS_DIR ""
#endif

namespace MswProcess {

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool EndsWithExe(const std::string& s)
{
    return s.size() > 4 && Lower(s.substr(s.size() - 4)) == ".exe";
}

std::string BaseName(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsExecutableFile(const std::string& native)
{
    struct stat st;
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsProjectTool(const std::string& lowerName)
{
    return lowerName == "net" || lowerName == "netsh" || lowerName == "db2cmd";
}

std::string ProgramFolder()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string exe(buf, static_cast<size_t>(n));
    const size_t cut = exe.rfind('/');
    return cut == std::string::npos ? std::string() : exe.substr(0, cut);
}

// The forms a program name is tried in: as written, then with ".exe" added
// (Windows' completion) or, for a name ending in ".exe", without it (programs
// here are built without the suffix).
std::vector<std::string> NameForms(const std::string& name)
{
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
    const bool hasFolder = program.find_first_of("\\/:") != std::string::npos;
    if (!hasFolder) {
        std::string tool = Lower(program);
        if (EndsWithExe(tool))
            tool.resize(tool.size() - 4);
        if (IsProjectTool(tool)) {
            // Never the host's program of that name: missing here is missing.
            native = std::string(GetToolsFolder().GetString()) + "/" + tool;
            return IsExecutableFile(native) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        }
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
        for (const std::string& form : NameForms(program)) {
            size_t start = 0;
            while (start <= dirs.size()) {
                size_t end = dirs.find(':', start);
                if (end == std::string::npos)
                    end = dirs.size();
                const std::string dir = dirs.substr(start, end - start);
                start = end + 1;
                if (dir.empty() || dir[0] != '/')
                    continue; // never the current folder by accident
                const std::string candidate = dir + "/" + form;
                if (IsExecutableFile(candidate)) {
                    native = candidate;
                    return ERROR_SUCCESS;
                }
            }
        }
        return ERROR_FILE_NOT_FOUND;
    }
    for (const std::string& form : NameForms(program)) {
        std::string candidate = ZarnPrefix::ToNative(form);
        if (candidate.find('/') == std::string::npos)
            candidate = "./" + candidate; // a relative name stays relative, not searched
        if (IsExecutableFile(candidate)) {
            native = candidate;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// A child that nobody waits for is reaped in the background.
void ReapLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

DWORD WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return ERROR_GEN_FAILURE;
    }
    if (WIFEXITED(status))
        return static_cast<DWORD>(WEXITSTATUS(status));
    return ERROR_PROCESS_ABORTED;
}

// Waited for, without a window: the start error, else (when asked) the exit code.
DWORD RunWaitedNoWindow(const CString& commandLine, bool exitCodeCounts, DWORD* exitCode = nullptr)
{
    DWORD code = 0;
    const DWORD started = Run(commandLine, true, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, &code);
    if (started != ERROR_SUCCESS)
        return started;
    if (exitCode)
        *exitCode = code;
    return exitCodeCounts ? code : ERROR_SUCCESS;
}

// The program part of a command line takes no escapes: quotes only group.
CString QuoteProgram(const CString& path)
{
    if (path.Find('"') != -1 || path.FindOneOf(" \t") == -1)
        return path;
    return "\"" + path + "\"";
}

DWORD RunSwitch(const CString& programPath, const char* switchText, bool exitCodeCounts, CString& commandLine,
                DWORD* exitCode)
{
    // A path with blanks is quoted, so that it is never read as a shorter program.
    commandLine = QuoteProgram(programPath) + switchText;
    return RunWaitedNoWindow(commandLine, exitCodeCounts, exitCode);
}

} // namespace

int SplitCommandLine(const CString& commandLine, CStringArray& arguments)
{
    return CommandLineToArgs(commandLine, arguments);
}

CString QuoteArgument(const CString& argument)
{
    const std::string& a = argument.str();
    if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return CString(out);
}

CString GetToolsFolder()
{
    const char* configured = std::getenv("ZARN_TOOLS_DIR");
    if (configured && *configured)
        return CString(configured);
    const std::string own = ProgramFolder();
    if (!own.empty() && IsExecutableFile(own + "/net"))
        return CString(own);
    return CString(ZARN_BUILD_TOOLS_DIR);
}

DWORD Run(CString commandLine, bool wait, _SECURITY_ATTRIBUTES* processAttributes,
          _SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags, DWORD* exitCode)
{
    (void)processAttributes;
    (void)threadAttributes;
    CStringArray parts;
    if (SplitCommandLine(commandLine, parts) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR_INVALID_PARAMETER;
    }
    std::string program;
    const DWORD found = ResolveProgram(parts[0].str(), program);
    if (found != ERROR_SUCCESS) {
        SetLastError(found);
        return found;
    }

    std::vector<std::string> args;
    args.push_back(program);
    for (INT_PTR k = 1; k < parts.GetSize(); ++k)
        args.push_back(parts[k].str());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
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
    posix_spawnattr_setsigdefault(&attr, &defaults);
    if (creationFlags & CREATE_NO_WINDOW) {
        // No console: detached from the terminal, standard handles to the null device.
        flags |= POSIX_SPAWN_SETSID;
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (!inheritHandles)
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        const DWORD error = Win32ErrorFromErrno(rc);
        SetLastError(error);
        return error;
    }

    if (wait) {
        const DWORD code = WaitForExit(pid);
        if (exitCode)
            *exitCode = code;
    } else {
        ReapLater(pid);
    }
    return ERROR_SUCCESS;
}

DWORD NetStart(const CString& serviceName)
{
    return RunWaitedNoWindow("net start " + QuoteArgument(serviceName), true);
}

DWORD NetStop(const CString& serviceName)
{
    return RunWaitedNoWindow("net stop " + QuoteArgument(serviceName), false);
}

DWORD RunInstallSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode)
{
    return RunSwitch(programPath, " -i", true, commandLine, exitCode);
}

DWORD RunUninstallSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode)
{
    return RunSwitch(programPath, " -u", false, commandLine, exitCode);
}

DWORD RunServiceSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode)
{
    return RunSwitch(programPath, " /service", true, commandLine, exitCode);
}

DWORD RunUnregServerSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode)
{
    return RunSwitch(programPath, " /unregserver", false, commandLine, exitCode);
}

} // namespace MswProcess
