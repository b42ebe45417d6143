// The net command of the emulated machine: starts, stops and lists the
// services of the prefix (ZARN_PREFIX) with Windows' texts and exit codes.
// It never touches the host's services.
#include <cstdio>
#include <string>
#include <vector>

#include "WinError.h"
#include "WinSvc.h"
#include "ZarnPrefix.h"

namespace {

// Shared tail of every numbered message; %d takes the message number, such as 2185 for an unknown
// service or 3521 for a service that is not started.
const char kHelpTail[] = "\nMore help is available by typing NET HELPMSG %d.\n\n";

// Prints the syntax to stderr and exits with 1. It covers a missing verb, an unknown verb and STOP
// without a service name.
int Usage()
{
    std::fputs("The syntax of this command is:\n\nNET START [service]\nNET STOP service\n\n", stderr);
    return 1;
}

// Prints the message and its help tail, and returns 2, the exit code every failed start or stop
// ends with.
int HelpMessage(const char* text, int number)
{
    std::fprintf(stderr, "%s\n", text);
    std::fprintf(stderr, kHelpTail, number);
    return 2;
}

// Strips the trailing CR and LF from the message text so that exactly the blank lines in the
// format follow it. Returns 2 like HelpMessage.
int SystemError(DWORD code)
{
    // The message table's texts end in CR LF; the console shows LF.
    std::string text = Win32ErrorMessage(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::fprintf(stderr, "A system error has occurred.\n\nSystem error %u has occurred.\n\n%s\n\n",
                 static_cast<unsigned>(code), text.c_str());
    return 2;
}

int ListStarted()
{
    // The loop runs only over the count ZarnEnumServices returns, so the 4096 entries bound how
    // many names can be printed. The listing always exits with 0.
    std::vector<ZarnServiceInfo> services(4096);
    const DWORD n = ZarnEnumServices(true, services.data(), static_cast<DWORD>(services.size()));
    std::printf("These Windows services are started:\n\n");
    for (DWORD i = 0; i < n; ++i)
        std::printf("   %s\n", services[i].displayName);
    std::printf("\nThe command completed successfully.\n\n");
    return 0;
}

int StartOrStop(bool start, const std::string& requested)
{
    char name[257], display[257];
    // The name is resolved before any handle is opened, so an unknown name gives 2185 without
    // contacting the service manager.
    if (!ZarnFindService(requested.c_str(), name, display))
        return HelpMessage("The service name is invalid.", 2185);
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service =
        manager ? OpenService(manager, name, SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS) : nullptr;
    if (!service) {
        // The error is read before CloseServiceHandle, which could overwrite the last error.
        const DWORD error = GetLastError();
        if (manager)
            CloseServiceHandle(manager);
        return SystemError(error);
    }
    SERVICE_STATUS status{};
    // The return value is ignored; if the query fails, status stays zeroed and is not
    // SERVICE_RUNNING, so START tries to start and STOP reports "not started".
    QueryServiceStatus(service, &status);
    int result = 0;
    if (start) {
        if (status.dwCurrentState == SERVICE_RUNNING) {
            result = HelpMessage("The requested service has already been started.", 2182);
        } else {
            std::printf("The %s service is starting.\n", display);
            // The flush puts "is starting" on the console before any stderr text from the outcome.
            std::fflush(stdout);
            if (StartService(service, 0, nullptr)) {
                std::printf("The %s service was started successfully.\n\n", display);
            } else if (GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) {
                // Another start got there first.
                result = HelpMessage("The requested service has already been started.", 2182);
            } else {
                // Captured before fprintf, which may change the last error.
                const DWORD error = GetLastError();
                std::fprintf(stderr, "The %s service could not be started.\n\n", display);
                result = SystemError(error);
            }
        }
    } else {
        // Any state but running, pending states included, counts as not started and exits with 2.
        if (status.dwCurrentState != SERVICE_RUNNING) {
            std::fprintf(stderr, "The %s service is not started.\n", display);
            std::fprintf(stderr, kHelpTail, 3521);
            result = 2;
        } else {
            std::printf("The %s service is stopping.\n", display);
            std::fflush(stdout);
            SERVICE_STATUS stopped{};
            // Only the stop request is checked; success is reported without waiting for the
            // service to reach SERVICE_STOPPED.
            if (ControlService(service, SERVICE_CONTROL_STOP, &stopped)) {
                std::printf("The %s service was stopped successfully.\n\n", display);
            } else {
                const DWORD error = GetLastError();
                std::fprintf(stderr, "The %s service could not be stopped.\n\n", display);
                result = SystemError(error);
            }
        }
    }
    // Both handles are valid here because a null service returned earlier.
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

std::string Upper(std::string s)
{
    // Only ASCII letters change, so "stop" matches "STOP" case-insensitively.
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string verb = Upper(argv[1]);
    if (verb != "START" && verb != "STOP")
        return Usage();
    // A prefix that may not be used is said so, never listed as a machine without services.
    std::string problem;
    // Checked only after the verb, so syntax errors are reported even when the prefix is unusable.
    if (!ZarnPrefix::Usable(&problem)) {
        std::fprintf(stderr, "The prefix cannot be used: %s.\n", problem.c_str());
        return 1;
    }
    // A service name with blanks may come as several arguments.
    std::string name;
    // "net start Zarn Db" gives the name "Zarn Db"; a quoted name arrives as one argument.
    for (int i = 2; i < argc; ++i)
        name += (i > 2 ? " " : "") + std::string(argv[i]);
    // Without a name, START lists started services while STOP shows the syntax.
    if (name.empty())
        return verb == "START" ? ListStarted() : Usage();
    return StartOrStop(verb == "START", name);
}
