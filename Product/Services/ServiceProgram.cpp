/*
 * Gives each service program its command line, its registration with the service manager and its
 * run as a service. RunServiceProgram chooses by the first argument: the install and uninstall
 * switches lead to Register or Unregister, which also write or delete the class registry keys of a
 * COM server, and no argument in a service process leads to RunAsService. RunAsService sets the
 * SIGTERM and SIGINT handler that raises g_stop, binds the program's port before reporting
 * running, then hands the listener and a stop test to the program's run function.
 * ListenOnLoopback, AcceptUntilStopped and StartDetached are the socket and process helpers the
 * programs use while they run.
 */
#include "ServiceProgram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "AfxText.h"
#include "ProductPorts.h"
#include "ProcessApi.h"
#include "RegKey.h"
#include "RegTransaction.h"
#include "WinSvc.h"
#include "ZarnPrefix.h"

extern char** environ;

namespace {

// Set only by the signal handler and never cleared, so one stop ends the process's single run.
std::atomic<bool> g_stop{false};

void OnTerm(int)
{
    g_stop = true;
}

// Empty when GetModuleFileName fails or fills the whole buffer, since a path that fills it may be
// cut short.
std::string OwnNativePath()
{
    char buf[4096];
    const DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

const char kClasses[] = "SOFTWARE\\Classes\\";

// Writes the CLSID key with the class name and AppID, its LocalServer32 key with the quoted
// program path, and the AppID key naming the service; the && chain stops at the first failed step,
// and Commit is reached only when every step returned ERROR_SUCCESS.
bool RegisterClass(const ServiceProgram& p)
{
    CRegTransaction transaction;
    CRegKeyHandle cls, server, app;
    // Quoted so that a path with spaces stays one command.
    const std::string quoted = "\"" + OwnWindowsPath() + "\"";
    const bool ok =
        cls.Create(HKEY_LOCAL_MACHINE, (std::string(kClasses) + "CLSID\\" + p.classId).c_str(), KEY_ALL_ACCESS)
            == ERROR_SUCCESS
        && cls.SetString(nullptr, p.className) == ERROR_SUCCESS && cls.SetString("AppID", p.appId) == ERROR_SUCCESS
        && server.Create(cls.Get(), "LocalServer32", KEY_ALL_ACCESS) == ERROR_SUCCESS
        && server.SetString(nullptr, quoted) == ERROR_SUCCESS
        && app.Create(HKEY_LOCAL_MACHINE, (std::string(kClasses) + "AppID\\" + p.appId).c_str(), KEY_ALL_ACCESS)
            == ERROR_SUCCESS
        && app.SetString(nullptr, p.name) == ERROR_SUCCESS && app.SetString("LocalService", p.name) == ERROR_SUCCESS;
    return ok && transaction.Commit() == ERROR_SUCCESS;
}

// Results are ignored: the keys may already be absent, and Unregister goes on to remove the
// service either way.
void UnregisterClass(const ServiceProgram& p)
{
    RegDeleteTree(HKEY_LOCAL_MACHINE, (std::string(kClasses) + "CLSID\\" + p.classId).c_str());
    RegDeleteTree(HKEY_LOCAL_MACHINE, (std::string(kClasses) + "AppID\\" + p.appId).c_str());
}

int Register(const ServiceProgram& p)
{
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager) {
        std::fprintf(stderr, "%s: the service manager cannot be opened (%u).\n", p.name, GetLastError());
        return 1;
    }
    const std::string image = "\"" + OwnWindowsPath() + "\"";
    SC_HANDLE service =
        CreateService(manager, p.name, p.displayName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                      SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    // Read before CloseServiceHandle, which could replace the last error.
    const DWORD error = service ? 0 : GetLastError();
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    // An existing service counts as installed, so a second install returns 0 and still rewrites
    // the class keys.
    if (!service && error != ERROR_SERVICE_EXISTS) {
        std::fprintf(stderr, "%s: the service cannot be installed (%u).\n", p.name, error);
        return 1;
    }
    if (p.comServer && !RegisterClass(p)) {
        std::fprintf(stderr, "%s: the class registration cannot be written.\n", p.name);
        return 1;
    }
    std::printf("%s: installed.\n", p.name);
    return 0;
}

int Unregister(const ServiceProgram& p)
{
    // The class keys are deleted first and whatever follows, so they are gone even when the
    // service removal fails.
    if (p.comServer)
        UnregisterClass(p);
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenService(manager, p.name, DELETE_ACCESS) : nullptr;
    const bool removed = service && DeleteService(service);
    // When OpenSCManager or OpenService failed, the code printed is theirs; every failure is
    // reported as "not installed".
    const DWORD error = removed ? 0 : GetLastError();
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    if (!removed) {
        std::fprintf(stderr, "%s: the service is not installed (%u).\n", p.name, error);
        return 1;
    }
    std::printf("%s: removed.\n", p.name);
    return 0;
}

int RunAsService(const ServiceProgram& p)
{
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    const auto stop = [] { return g_stop.load(); };
    int listener = -1;
    // The port is bound before the service reports running, so a taken port fails the start
    // instead of leaving a running service that cannot serve.
    if (p.port) {
        listener = ListenOnLoopback(p.port);
        if (listener < 0) {
            std::fprintf(stderr, "%s: port %d is in use.\n", p.name, p.port);
            return 1;
        }
    }
    // No one is waiting for this start any more: the manager has not recorded it.
    if (!ZarnServiceReportRunning()) {
        if (listener >= 0)
            close(listener);
        return 1;
    }
    // run must return once stop() is true; without run the process only polls the flag every 50
    // ms.
    if (p.run) {
        p.run(stop, listener);
    } else {
        while (!stop())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The listener belongs to this function, not to run, so it is closed here after run returns.
    if (listener >= 0)
        close(listener);
    return 0;
}

} // namespace

std::string OwnWindowsPath()
{
    return ZarnPrefix::ToWindows(OwnNativePath());
}

// The part before the last slash, e.g. "/opt/app/Relayon.exe" gives "/opt/app"; a path without a
// slash, the empty one included, gives ".".
std::string OwnFolder()
{
    const std::string path = OwnNativePath();
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

int RunServiceProgram(const ServiceProgram& p, int argc, char** argv)
{
    // Only the first argument counts; uppercasing lets "-i", "/i" or "/service" match in any case.
    const std::string sw = argc > 1 ? AfxText::UpperCase(argv[1]) : std::string();
    if (!p.comServer && (sw == "-I" || sw == "/I"))
        return Register(p);
    if (!p.comServer && (sw == "-U" || sw == "/U"))
        return Unregister(p);
    if (p.comServer && sw == "/SERVICE")
        return Register(p);
    if (p.comServer && sw == "/UNREGSERVER")
        return Unregister(p);
    // The service mode needs no argument and a process the service manager started; anything else
    // prints the usage and returns 1.
    if (sw.empty() && ZarnIsServiceProcess())
        return RunAsService(p);
    std::fprintf(stderr, "%s runs as a service of the service manager; switches: %s\n", p.name,
                 p.comServer ? "/service, /unregserver" : "-i, -u");
    return 1;
}

int ListenOnLoopback(int port)
{
    // Must come before bind so that a product port is already the prefix's own address.
    ProductPorts::TellPlatform();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    // Lets a restart bind while connections of the previous run linger; the result is not checked.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Connections are served one at a time on the calling thread, the next accept waiting until serve
// returns; the 100 ms poll bounds how long an idle loop takes to notice stop, and a failed poll or
// accept is simply retried.
void AcceptUntilStopped(int listener, const std::function<bool()>& stop, const std::function<void(int)>& serve)
{
    while (!stop()) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        serve(client);
        close(client);
    }
}

// Standard input is /dev/null and POSIX_SPAWN_SETSID gives the child a session of its own; output
// streams are inherited, argv holds only the path, and false means only that the spawn itself
// failed.
bool StartDetached(const std::string& nativePath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string program = nativePath;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    // The environment names this prefix, so the child is one of its processes.
    const int err = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return err == 0;
}
