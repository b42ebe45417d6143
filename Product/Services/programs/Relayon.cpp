// Relayon, the production job service: accepts connections on 127.0.0.1 at
// its port while it runs, and ends when its stop event is signalled (or on
// SIGTERM).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "ProductPorts.h"
#include "ServiceProgram.h"
#include "Synch.h"

namespace {

std::atomic<bool> g_stop{false};

void OnTerm(int)
{
    g_stop = true;
}

} // namespace

int main()
{
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigaction(SIGTERM, &sa, nullptr);
    const HANDLE stopEvent = CreateEventA(nullptr, FALSE, FALSE, "Relayon Stop Event");
    if (!stopEvent) {
        std::fputs("Relayon: the stop event cannot be created.\n", stderr);
        return 1;
    }
    // A stop signalled for an earlier run must not end this one.
    while (WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0) {
    }
    const int listener = ListenOnLoopback(ProductPorts::kRelayon);
    if (listener < 0) {
        std::fprintf(stderr, "Relayon: port %d is in use.\n", ProductPorts::kRelayon);
        CloseHandle(stopEvent);
        return 1;
    }
    std::thread watcher([&] {
        while (!g_stop) {
            if (WaitForSingleObject(stopEvent, 100) == WAIT_OBJECT_0)
                g_stop = true;
        }
    });
    AcceptUntilStopped(
        listener, [] { return g_stop.load(); }, [](int) {});
    watcher.join();
    close(listener);
    CloseHandle(stopEvent);
    return 0;
}
