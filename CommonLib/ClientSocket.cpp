/*
 * Connects, sends and receives over a non-blocking IPv4 TCP socket, where each wait is a poll with
 * a time limit. Connect takes only dotted addresses and closes the socket on any failure. Send and
 * Receive loop until every byte has moved, measuring time against one start.
 */
#include "ClientSocket.h"

#include <chrono>

#include <string>

#include "MswNet.h"

namespace {

// Four decimal numbers of 0 to 255 joined by dots, and nothing else: a port,
// a blank or any other text after the address is not an address.
bool IsDottedAddress(const CString& text)
{
    const std::string& s = text.str();
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (i >= s.size() || s[i++] != '.'))
            return false;
        size_t digits = 0;
        unsigned value = 0;
        // At most four digits are read, which is enough to refuse "1234" without overflowing value
        // on a long run of digits.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(s[i++] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
    }
    return i == s.size();
}

int ElapsedMs(std::chrono::steady_clock::time_point start)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The result is capped at the largest int so that timeoutMs minus it cannot wrap; Wait then
    // clamps a negative difference to 0.
    return ms.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms.count());
}

} // namespace

CString GetSocketStatusText(int status)
{
    static const char* const kNames[] = {
        "SocketOk", "SocketCantCreate", "SocketTimeout", "SocketServerNotResponding", "SocketClosed",
    };
    const char* name =
        status >= 0 && status <= SocketClosed ? kNames[status] : "Unknown CClientSocket::SocketStatus error";
    return FormatString("%s (%ld)", name, static_cast<long>(status));
}

CClientSocket::~CClientSocket()
{
    if (IsOpen())
        Close();
}

// One wait on the socket. WSAPoll rather than select: a descriptor above
// FD_SETSIZE must not overrun an fd_set. A time already passed waits 0 ms.
CClientSocket::WaitResult CClientSocket::Wait(bool forWriting, int timeoutMs) const
{
    if (!IsOpen())
        return WaitFailed;
    if (timeoutMs < 0)
        timeoutMs = 0;
    WSAPOLLFD p{};
    p.fd = m_socket;
    p.events = forWriting ? POLLOUT : POLLIN;
    const int rc = ::WSAPoll(&p, 1, timeoutMs);
    if (rc == SOCKET_ERROR)
        return WaitFailed;
    if (rc == 0)
        return WaitTimedOut;
    if (p.revents & POLLNVAL)
        return WaitFailed;
    // An error or hang-up counts as ready: the next call reports it.
    return WaitReady;
}

SocketStatus CClientSocket::Connect(const CString& address, UINT port)
{
    if (IsOpen())
        Close();
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return SocketCantCreate;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
        ::closesocket(s);
        return SocketCantCreate;
    }
    m_socket = s;
    u_long nonBlocking = 1;
    ::ioctlsocket(m_socket, FIONBIO, &nonBlocking);

    // The four bytes the dotted text reads as, so that "010" is ten here too.
    BYTE ip[4];
    // A text that is not an address, or a port above 65535, is reported as an unresponsive server,
    // not as a creation failure.
    if (port > 0xFFFF || !IsDottedAddress(address) || !MswNet::ParseIpAddress(ip, address)) {
        Close();
        return SocketServerNotResponding;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    BYTE* a = reinterpret_cast<BYTE*>(&peer.sin_addr.s_addr);
    for (int i = 0; i < 4; ++i)
        a[i] = ip[i];
    // On a non-blocking socket, connect normally fails with WSAEWOULDBLOCK while the handshake is
    // under way; only other errors end here.
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR
        && ::WSAGetLastError() != WSAEWOULDBLOCK) {
        Close();
        return SocketServerNotResponding;
    }
    if (Wait(true, kConnectTimeoutMs) != WaitReady) {
        Close();
        return SocketServerNotResponding;
    }
    // Writable also means the attempt ended in failure (refused, unreachable).
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        Close();
        return SocketServerNotResponding;
    }
    return SocketOk;
}

SocketStatus CClientSocket::Send(CString text, int timeoutMs)
{
    if (!IsOpen())
        return SocketClosed;
    const auto start = std::chrono::steady_clock::now();
    const char* p = text.GetString();
    size_t left = static_cast<size_t>(text.GetLength());
    while (left > 0) {
        // The wait gets what is left of one budget: with timeoutMs 500 and 200 ms spent, it waits
        // at most 300 ms.
        if (Wait(true, timeoutMs - ElapsedMs(start)) != WaitReady)
            return SocketTimeout;
        const ssize_t n = ::send(m_socket, p, left, MSG_NOSIGNAL);
        if (n < 0) {
            const int error = ::WSAGetLastError();
            // An interrupted or not-yet-possible send is retried; the next wait still counts
            // against the same budget.
            if (error == WSAEINTR || error == WSAEWOULDBLOCK)
                continue;
            return SocketServerNotResponding;
        }
        if (n == 0)
            return SocketClosed;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return SocketOk;
}

SocketStatus CClientSocket::Receive(void* buffer, int count, int& received, int timeoutMs)
{
    if (!IsOpen())
        return SocketClosed;
    if (count <= 0) {
        received = 0;
        return SocketOk;
    }
    if (!buffer)
        return SocketServerNotResponding;
    const auto start = std::chrono::steady_clock::now();
    char* out = static_cast<char*>(buffer);
    int got = 0;
    while (got < count) {
        const WaitResult w = Wait(false, timeoutMs - ElapsedMs(start));
        // A failed poll, including a descriptor the system no longer knows, is reported as a
        // closed socket.
        if (w == WaitFailed)
            return SocketClosed;
        if (w == WaitTimedOut)
            return SocketTimeout;
        const ssize_t n = ::recv(m_socket, out + got, static_cast<size_t>(count - got), 0);
        if (n < 0) {
            const int error = ::WSAGetLastError();
            if (error == WSAEINTR || error == WSAEWOULDBLOCK)
                continue;
            return SocketServerNotResponding;
        }
        // recv returning 0 means the peer closed; the bytes already in the buffer are counted in
        // received.
        if (n == 0) {
            received = got;
            return SocketClosed;
        }
        got += static_cast<int>(n);
    }
    received = count;
    return SocketOk;
}

int CClientSocket::Close()
{
    if (!IsOpen())
        return -1;
    // The member is cleared first, so IsOpen is false even if shutdown or closesocket fails.
    const SOCKET s = m_socket;
    m_socket = INVALID_SOCKET;
    ::shutdown(s, SD_BOTH);
    return ::closesocket(s);
}
