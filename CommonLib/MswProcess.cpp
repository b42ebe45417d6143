#include "MswProcess.h"

#include <string>

#include "FileApi.h"
#include "KernelObject.h"
#include "ProcessApi.h"
#include "WinError.h"

namespace MswProcess {

namespace {

// Every start of the module: the process handle goes to the caller, the
// primary thread's handle is closed here.
DWORD Launch(const CString& commandLine, _SECURITY_ATTRIBUTES* processAttributes,
             _SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags, const CString& folder,
             STARTUPINFO& startup, HANDLE& process)
{
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string line = commandLine.str();
    if (!::CreateProcess(nullptr, line.data(), processAttributes, threadAttributes, inheritHandles, creationFlags,
                         nullptr, folder.IsEmpty() ? nullptr : folder.GetString(), &startup, &info))
        return GetLastError();
    if (info.hThread)
        ::CloseHandle(info.hThread);
    process = info.hProcess;
    return ERROR_SUCCESS;
}

// Started, waited for when asked, and let go. The exit code is a program's
// own number, not a system error: callers show the result as one, so it is
// only handed out through exitCode.
DWORD StartAndWait(const CString& commandLine, bool wait, _SECURITY_ATTRIBUTES* processAttributes,
                   _SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                   const CString& folder, DWORD* exitCode)
{
    STARTUPINFO startup{};
    HANDLE process = nullptr;
    const DWORD started = Launch(commandLine, processAttributes, threadAttributes, inheritHandles, creationFlags,
                                 folder, startup, process);
    if (started != ERROR_SUCCESS)
        return started;
    if (wait) {
        ::WaitForSingleObject(process, INFINITE);
        DWORD code = 0;
        if (!::GetExitCodeProcess(process, &code))
            code = 1; // an exit code that cannot be read is no success
        if (exitCode)
            *exitCode = code;
    }
    ::CloseHandle(process);
    return ERROR_SUCCESS;
}

// The program part of a command line takes no escapes: quotes only group.
CString QuoteProgram(const CString& path)
{
    if (path.Find('"') != -1 || path.FindOneOf(" \t") == -1)
        return path;
    return "\"" + path + "\"";
}

DWORD RunSwitch(const CString& programPath, const char* switchText, CString& commandLine, DWORD* exitCode)
{
    // A path with blanks is quoted, so that it is never read as a shorter program.
    commandLine = QuoteProgram(programPath) + switchText;
    return RunHidden(commandLine, CString(), exitCode);
}

} // namespace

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

DWORD Run(CString commandLine, bool wait, _SECURITY_ATTRIBUTES* processAttributes,
          _SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags, DWORD* exitCode)
{
    return StartAndWait(commandLine, wait, processAttributes, threadAttributes, inheritHandles, creationFlags,
                        CString(), exitCode);
}

DWORD RunHidden(const CString& commandLine, const CString& folder, DWORD* exitCode)
{
    return StartAndWait(commandLine, true, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, folder, exitCode);
}

DWORD StartRedirected(const CString& commandLine, HANDLE& readEnd, HANDLE& process, bool* pipeMade)
{
    readEnd = nullptr;
    process = nullptr;
    if (pipeMade)
        *pipeMade = false;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr, error = nullptr;
    if (!::CreatePipe(&read, &write, &inherit, 0))
        return GetLastError();
    if (!::DuplicateHandle(::GetCurrentProcess(), write, ::GetCurrentProcess(), &error, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        const DWORD failed = GetLastError();
        ::CloseHandle(read);
        ::CloseHandle(write);
        return failed;
    }
    if (pipeMade)
        *pipeMade = true;

    STARTUPINFO startup{};
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nullptr;
    startup.hStdOutput = write;
    startup.hStdError = error;
    const DWORD started = Launch(commandLine, nullptr, nullptr, TRUE, 0, CString(), startup, process);
    // Only the child holds write ends now: the pipe breaks when it ends.
    ::CloseHandle(write);
    ::CloseHandle(error);
    if (started != ERROR_SUCCESS) {
        ::CloseHandle(read);
        return started;
    }
    readEnd = read;
    return ERROR_SUCCESS;
}

DWORD NetStart(const CString& serviceName)
{
    return RunHidden("net start " + QuoteArgument(serviceName));
}

DWORD NetStop(const CString& serviceName)
{
    return RunHidden("net stop " + QuoteArgument(serviceName));
}

DWORD RunInstallSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode)
{
    return RunSwitch(programPath, " -i", commandLine, exitCode);
}

DWORD RunUninstallSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode)
{
    return RunSwitch(programPath, " -u", commandLine, exitCode);
}

DWORD RunServiceSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode)
{
    return RunSwitch(programPath, " /service", commandLine, exitCode);
}

DWORD RunUnregServerSwitch(const CString& programPath, CString& commandLine, DWORD* exitCode)
{
    return RunSwitch(programPath, " /unregserver", commandLine, exitCode);
}

} // namespace MswProcess
