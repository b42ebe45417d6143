/*
 * Speaks the HSM framing over TCP: each message begins with a two-byte big-endian count of the
 * bytes after it. Connect opens a non-blocking IPv4 socket within a time limit. SendAll and
 * ReadFrame then move whole messages on that socket, each against its own deadline. Exchange
 * chains connect, send, one reply and close for a single command.
 */
#include "HsmLink.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace HsmLink {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(DWORD timeoutMs)
{
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Milliseconds left, 0 when the time is up.
long Left(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<long>(left) : 0;
}

// Waits until the socket is readable (or writable); false on time-out.
bool WaitFor(SOCKET s, bool write, Clock::time_point deadline)
{
    for (;;) {
        const long ms = Left(deadline);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        // The remaining time is split for select; 2500 ms becomes 2 s and 500000 µs.
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        const int rc = select(s + 1, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv);
        if (rc > 0)
            return true;
        // 0 means time ran out. After a signal, the loop recomputes the time left and waits again.
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

CString SystemText(int err)
{
    return CString(std::strerror(err));
}

} // namespace

SOCKET Connect(const CString& ipAddress, LONG port, DWORD timeoutMs, CString& error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, ipAddress.GetString(), &addr.sin_addr) != 1) {
        error = "invalid address " + ipAddress + ":" + FormatString("%d", static_cast<int>(port));
        return INVALID_SOCKET;
    }
    addr.sin_port = htons(static_cast<u_short>(port));
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) {
        error = SystemText(errno);
        return INVALID_SOCKET;
    }
    u_long nonBlocking = 1;
    // Non-blocking keeps connect bounded by the deadline. The socket stays non-blocking
    // afterwards, which is why sending and reading handle EAGAIN.
    ioctlsocket(s, FIONBIO, &nonBlocking);
    const auto deadline = Deadline(timeoutMs);
    if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) {
            error = SystemText(errno);
            closesocket(s);
            return INVALID_SOCKET;
        }
        if (!WaitFor(s, true, deadline)) {
            error = FormatString("no connection within %u ms", static_cast<unsigned>(timeoutMs));
            closesocket(s);
            return INVALID_SOCKET;
        }
        // Writable also means refused: the outcome is in SO_ERROR.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
            soError = errno;
        if (soError != 0) {
            error = SystemText(soError);
            closesocket(s);
            return INVALID_SOCKET;
        }
    }
    return s;
}

bool SendAll(SOCKET s, const CByteArray& bytes, DWORD timeoutMs, CString& error)
{
    const auto deadline = Deadline(timeoutMs);
    INT_PTR sent = 0;
    const INT_PTR total = bytes.GetSize();
    while (sent < total) {
        // MSG_NOSIGNAL turns a peer that has gone away into EPIPE instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = send(s, bytes.GetData() + sent, static_cast<size_t>(total - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(s, true, deadline))
            continue;
        // A would-block that the wait could not end reports the time-out text; any other failure
        // reports its system text.
        error = n < 0 && errno != EAGAIN ? SystemText(errno) : CString("the command could not be sent in time");
        return false;
    }
    return true;
}

namespace {

// Exactly count bytes, appended to out.
bool ReadExactly(SOCKET s, INT_PTR count, Clock::time_point deadline, CByteArray& out, CString& error)
{
    BYTE buffer[4096];
    while (count > 0) {
        // Asks for no more than is still owed, so bytes of a following message stay in the socket.
        const ssize_t n = recv(s, buffer, static_cast<size_t>(count < 4096 ? count : 4096), 0);
        if (n > 0) {
            for (ssize_t k = 0; k < n; ++k)
                out.Add(buffer[k]);
            count -= n;
            continue;
        }
        if (n == 0) {
            error = "the device closed the connection before the whole reply arrived";
            return false;
        }
        if (errno == EINTR)
            continue;
        // Waits only while time is left; an exhausted deadline falls through to the time-out
        // error.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && Left(deadline) > 0 && WaitFor(s, false, deadline))
            continue;
        error = errno == EAGAIN || errno == EWOULDBLOCK ? CString("no reply in time") : SystemText(errno);
        return false;
    }
    return true;
}

} // namespace

bool ReadFrame(SOCKET s, DWORD timeoutMs, CByteArray& reply, CString& error)
{
    reply.RemoveAll();
    const auto deadline = Deadline(timeoutMs);
    if (!ReadExactly(s, 2, deadline, reply, error))
        return false;
    // Bytes 0x01 0x02 announce 258 more bytes. The two length bytes stay at the front of reply, so
    // a whole reply here is 260 bytes.
    const INT_PTR length = (static_cast<INT_PTR>(reply[0]) << 8) | reply[1];
    return ReadExactly(s, length, deadline, reply, error);
}

bool IsFramed(const CByteArray& command)
{
    if (command.GetSize() < 2)
        return false;
    const INT_PTR length = (static_cast<INT_PTR>(command[0]) << 8) | command[1];
    // 00 03 AA BB CC is framed, since 3 + 2 == 5. Exactly two bytes 00 00 form an empty message.
    return length + 2 == command.GetSize();
}

bool Exchange(const CString& ipAddress, LONG port, const CByteArray& command, DWORD timeoutMs, CByteArray& reply,
              CString& error)
{
    reply.RemoveAll();
    if (!IsFramed(command)) {
        error = "the command's length field does not match its size";
        return false;
    }
    const SOCKET s = Connect(ipAddress, port, timeoutMs, error);
    if (s == INVALID_SOCKET)
        return false;
    // Send and read each start their own full time-out, so one exchange can take up to about three
    // time-outs in all.
    const bool ok = SendAll(s, command, timeoutMs, error) && ReadFrame(s, timeoutMs, reply, error);
    closesocket(s);
    // A partly read reply is never handed out on failure.
    if (!ok)
        reply.RemoveAll();
    return ok;
}

} // namespace HsmLink
