// What the product's service programs share: their registration switches and
// their life as a service of the emulated machine.
#pragma once

#include <functional>
#include <string>

struct ServiceProgram {
    const char* name; // service name, also the executable's name without ".exe"
    const char* displayName; // shown by net
    bool comServer; // "/service" and "/unregserver" instead of "-i" and "-u"
    // COM registration written with "/service" (empty for the others).
    const char* classId = "";
    const char* appId = "";
    const char* className = "";
    // The port the service listens on (0: none). It is bound before the
    // service reports running, so a start whose port is taken fails.
    int port = 0;
    // The service's work, given the listening socket (-1 without a port);
    // returns when stop() turns true. Null: it only waits.
    std::function<void(const std::function<bool()>& stop, int listener)> run;
};

// Handles the command line: the registration switches, or the service mode
// when the service manager started the program. Returns the exit code.
int RunServiceProgram(const ServiceProgram& program, int argc, char** argv);

// The Windows form of this program's own path, and its native folder.
std::string OwnWindowsPath();
std::string OwnFolder();

// A listening TCP socket on 127.0.0.1:port (address reuse on; a port of the
// product is the prefix's own address, see ProductPorts.h); -1 on failure.
int ListenOnLoopback(int port);
// Accepts connections until stop() turns true, handing each to serve (which
// closes nothing: the socket is closed after it returns).
void AcceptUntilStopped(int listener, const std::function<bool()>& stop, const std::function<void(int)>& serve);
// Starts a program of the given native path detached, in a session of its
// own, as a process of this prefix; false when it cannot be started.
bool StartDetached(const std::string& nativePath);
