#include "MswProcess.h"

#include <string>

#include "ProcessApi.h"
#include "WinError.h"

namespace MswProcess {

namespace {

// Waited for, without a window: the start error, or 0 once started. The exit
// code is a program's own number, not a system error: callers show the result
// as one, so it is only handed out through exitCode.
DWORD RunWaitedNoWindow(const CString& commandLine, DWORD* exitCode = nullptr)
{
    DWORD code = 0;
    const DWORD started = Run(commandLine, true, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, &code);
    if (started == ERROR_SUCCESS && exitCode)
        *exitCode = code;
    return started;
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
    return RunWaitedNoWindow(commandLine, exitCode);
}

} // namespace

int SplitCommandLine(const CString& commandLine, CStringArray& arguments)
{
    arguments.RemoveAll();
    int count = 0;
    LPSTR* argv = ::CommandLineToArgv(commandLine.GetString(), &count);
    for (int k = 0; k < count; ++k)
        arguments.Add(CString(argv[k]));
    LocalFree(argv);
    return static_cast<int>(arguments.GetSize());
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
    return CString(ZarnProcess::ToolsFolder());
}

DWORD Run(CString commandLine, bool wait, _SECURITY_ATTRIBUTES* processAttributes,
          _SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles, DWORD creationFlags, DWORD* exitCode)
{
    STARTUPINFO startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string line = commandLine.str();
    if (!::CreateProcess(nullptr, line.data(), processAttributes, threadAttributes, inheritHandles, creationFlags,
                         nullptr, nullptr, &startup, &process))
        return GetLastError();
    if (wait) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        if (exitCode)
            *exitCode = code;
    }
    ::CloseHandle(process.hProcess);
    return ERROR_SUCCESS;
}

DWORD NetStart(const CString& serviceName)
{
    return RunWaitedNoWindow("net start " + QuoteArgument(serviceName));
}

DWORD NetStop(const CString& serviceName)
{
    return RunWaitedNoWindow("net stop " + QuoteArgument(serviceName));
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
