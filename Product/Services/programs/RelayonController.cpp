// The controller of Relayon: takes one command text per connection on
// 127.0.0.1 at its port and starts Relayon (from its own folder) on request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "ProductPorts.h"
#include "ServiceProgram.h"

namespace {

// A command ends with an empty line; every reply ends with the same four bytes.
const char kTerminator[] = "\r\n\r\n";

// One command, up to its terminator (at most 64 KiB, 5 s).
std::string ReadCommand(int fd)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Stops at the terminator, at about 64 KiB, after 5 s in all, or on a close or error; whatever
    // arrived is returned, so a cut command just lacks the tag Serve looks for.
    while (text.size() < 64 * 1024 && text.find(kTerminator) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// Relayon counts as running when its port accepts a connection; the socket is closed at once, as
// Relayon sends nothing.
bool RelayonRuns()
{
    ProductPorts::TellPlatform();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(ProductPorts::kRelayon);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

void Reply(int fd, const std::string& id, const std::string& text)
{
    // One response element plus the terminator per connection; the send result is ignored, and
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    const std::string reply = "<response responseid=\"" + id + "\">" + text + "</response>" + kTerminator;
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

void Serve(int fd)
{
    const std::string command = ReadCommand(fd);
    if (command.find("<startCommunicator") == std::string::npos) {
        Reply(fd, "UNKNOWN", "unknown command");
        return;
    }
    // A running Relayon answers SUCCESS without a second start; otherwise Relayon.exe is started
    // detached from this program's own folder.
    if (RelayonRuns() || StartDetached(OwnFolder() + "/Relayon.exe"))
        Reply(fd, "SUCCESS", "");
    else
        Reply(fd, "FAILURE", "Relayon cannot be started");
}

void Run(const std::function<bool()>& stop, int listener)
{
    AcceptUntilStopped(listener, stop, Serve);
}

} // namespace

int main(int argc, char** argv)
{
    return RunServiceProgram(
        {"RelayonController", "Relayon Controller", false, "", "", "", ProductPorts::kRelayonController, Run}, argc,
        argv);
}
