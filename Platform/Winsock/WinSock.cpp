/*
 * Implements the Windows Sockets calls over BSD sockets. WSAStartup and WSACleanup keep their
 * balance in the test seam's startups counter. WSA codes and errno values are translated both ways
 * through one table, and the last error lives in errno. WSAPoll, ioctlsocket and closesocket
 * forward to poll, fcntl and close. gethostbyname keeps its answer in a per-thread HostEntry whose
 * vectors and string back every pointer in the returned hostent.
 */
#include "WinSock2.h"

#include "HostResolve.h"
#include "WinsockTestSeam.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

WinsockTestSeam& WinsockTestSeam::Get()
{
    static WinsockTestSeam seam;
    return seam;
}

int WSAStartup(WORD versionRequested, LPWSADATA data)
{
    if (!data)
        return WSAEFAULT;
    const BYTE major = LOBYTE(versionRequested);
    const BYTE minor = HIBYTE(versionRequested);
    if (major < 1)
        return WSAVERNOTSUPPORTED;
    // A nonzero version set through the seam is granted as it stands, even when it is below the
    // request.
    WORD granted = WinsockTestSeam::Get().grantedVersion.load();
    if (!granted) {
        granted = versionRequested;
        // For example, MAKEWORD(3,0) or MAKEWORD(2,5) is granted 2.2, while MAKEWORD(1,1) is
        // granted as asked.
        if (major > 2 || (major == 2 && minor > 2))
            granted = WINSOCK_HIGHEST_VERSION;
    }
    std::memset(data, 0, sizeof *data);
    data->wVersion = granted;
    data->wHighVersion = WINSOCK_HIGHEST_VERSION;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 0;
    data->iMaxUdpDg = 0;
    ++WinsockTestSeam::Get().startups;
    return 0;
}

int WSACleanup()
{
    std::atomic<int>& startups = WinsockTestSeam::Get().startups;
    int n = startups.load();
    // The count drops only while it is positive. On a failed exchange, compare_exchange_weak
    // reloads n, so concurrent cleanups cannot push it below zero.
    while (n > 0 && !startups.compare_exchange_weak(n, n - 1)) {
    }
    // With no startup left to match, errno becomes EINVAL, which WSAGetLastError reports as
    // WSAEINVAL.
    if (n <= 0) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    return 0;
}

namespace {

const struct {
    int err;
    int wsa;
} kErrors[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

} // namespace

int WsaErrorFromErrno(int err)
{
    if (err == 0)
        return 0;
    // Some errno values share one WSA code (EINPROGRESS and EWOULDBLOCK, EPIPE and ECONNRESET). An
    // errno missing from the table reads as WSAEINVAL.
    for (const auto& e : kErrors)
        if (e.err == err)
            return e.wsa;
    return WSAEINVAL;
}

// Kept in errno, so that a later failing BSD call replaces it.
int WSAGetLastError()
{
    return WsaErrorFromErrno(errno);
}

void WSASetLastError(int error)
{
    errno = error == 0 ? 0 : EINVAL;
    // The first row with the code wins, so WSAEWOULDBLOCK becomes EWOULDBLOCK and WSAECONNRESET
    // becomes ECONNRESET. A code missing from the table leaves EINVAL.
    for (const auto& e : kErrors)
        if (e.wsa == error) {
            errno = e.err;
            break;
        }
}

int closesocket(SOCKET s)
{
    return ::close(s) == 0 ? 0 : SOCKET_ERROR;
}

int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout)
{
    if (!fdArray && fds > 0) {
        errno = EFAULT;
        return SOCKET_ERROR;
    }
    // The deadline is fixed once, so a wait resumed after a signal gets only the time left. With a
    // 1000 ms time-out and a signal at 400 ms, the next poll waits about 600 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
    for (;;) {
        // -1 tells poll to wait without end when the time-out is negative.
        int wait = -1;
        if (timeout >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const int rc = ::poll(fdArray, static_cast<nfds_t>(fds), wait);
        if (rc >= 0)
            return rc;
        if (errno != EINTR)
            return SOCKET_ERROR;
    }
}

int ioctlsocket(SOCKET s, long command, u_long* argument)
{
    if (command != FIONBIO || !argument) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    const int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0)
        return SOCKET_ERROR;
    // Only O_NONBLOCK changes; the socket's other status flags are written back as they were.
    const int wanted = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(s, F_SETFL, wanted) == 0 ? 0 : SOCKET_ERROR;
}

namespace {

// What gethostbyname hands out, one per thread as Windows Sockets keeps it.
struct HostEntry {
    std::vector<std::array<uint8_t, 4>> addresses;
    std::vector<char*> addressList;
    std::string name;
    char* noAliases = nullptr;
    hostent entry{};
};

} // namespace

hostent* gethostbyname(const char* name)
{
    // The entry persists per thread, so the pointers handed out stay valid until the same thread
    // calls again.
    thread_local HostEntry host;
    if (!ZarnWinsock::ResolveIpv4(name, host.addresses, host.name)) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    // Without a canonical name from the resolver, the name asked for is reported.
    if (host.name.empty())
        host.name = name;
    // The pointer list is rebuilt after the addresses are filled, because each pointer points into
    // an element of addresses.
    host.addressList.clear();
    for (auto& a : host.addresses)
        host.addressList.push_back(reinterpret_cast<char*>(a.data()));
    host.addressList.push_back(nullptr);
    // h_aliases points at a lone null pointer, which is an empty alias list.
    host.entry = hostent{host.name.data(), &host.noAliases, AF_INET, 4, host.addressList.data()};
    return &host.entry;
}
