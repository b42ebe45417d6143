/*
 * Checks the POSIX-backed Winsock layer: WSAStartup's version negotiation and the startup count it
 * shares with WSACleanup, errno reported as WSA error codes, ioctlsocket's FIONBIO against the
 * descriptor's O_NONBLOCK flag, closesocket, and WSAPoll readiness and timeouts. It also checks
 * the machine-port list. A loopback bind on a port that a program has told lands on the prefix's
 * own loopback address. Each telling is added whole or not at all, within a fixed number of
 * places. The seams WsaStartupCount and WsaSetGrantedVersionForTest read and steer the shared
 * startup state, so tests put it back before they end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "PrefixAddress.h"
#include "PrefixTestSeam.h"
#include "TestPrefix.h"
#include "WinSock2.h"
#include "WinsockTestSeam.h"

using MachineAddressTest = PrefixTest;

// Requests above 2.2, in the major or the minor part, are granted 2.2, while 1.1 and 2.2 are
// granted as asked. A major of 0 is refused with WSAVERNOTSUPPORTED and is not counted. In each
// success case wHighVersion is 2.2.
TEST(WinSock, StartupGrantsTheRequestedVersionUpToTwoTwo)
{
    struct Case {
        WORD requested;
        int rc;
        WORD granted;
    } cases[] = {
        {MAKEWORD(2, 2), 0, MAKEWORD(2, 2)},     {MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
        {MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},     {MAKEWORD(2, 5), 0, MAKEWORD(2, 2)},
        {MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0},
    };
    for (const Case& c : cases) {
        WSADATA data{};
        const int before = WsaStartupCount();
        EXPECT_EQ(WSAStartup(c.requested, &data), c.rc) << c.requested;
        if (c.rc == 0) {
            EXPECT_EQ(data.wVersion, c.granted) << c.requested;
            EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
            EXPECT_EQ(WsaStartupCount(), before + 1);
            EXPECT_EQ(WSACleanup(), 0);
        }
        // Holds on both branches: a successful startup is undone by its cleanup, and a refused one
        // was never counted.
        EXPECT_EQ(WsaStartupCount(), before);
    }
}

TEST(WinSock, InjectedGrantedVersion)
{
    // The injected version wins over the 2.2 requested; it is reset to 0 at the end so later tests
    // negotiate normally.
    WsaSetGrantedVersionForTest(MAKEWORD(1, 1));
    WSADATA data{};
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    WSACleanup();
    WsaSetGrantedVersionForTest(0);
}

TEST(WinSock, CleanupWithoutStartupFails)
{
    // Drains any startups left by other tests, so the next cleanup has nothing to undo.
    while (WsaStartupCount() > 0)
        WSACleanup();
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST(WinSock, LastErrorInWsaCodes)
{
    // WSAGetLastError reads errno. ECONNREFUSED maps to its WSA code, and EINPROGRESS, a
    // non-blocking connect still under way, is reported as WSAEWOULDBLOCK.
    errno = ECONNREFUSED;
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    errno = EINPROGRESS;
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    WSASetLastError(WSAETIMEDOUT);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    WSASetLastError(0);
    EXPECT_EQ(WSAGetLastError(), 0);
}

TEST(WinSock, NonBlockingModeAndClose)
{
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    u_long on = 1;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    EXPECT_TRUE(::fcntl(s, F_GETFL) & O_NONBLOCK);
    u_long off = 0;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &off), 0);
    EXPECT_FALSE(::fcntl(s, F_GETFL) & O_NONBLOCK);
    // An unknown ioctl command fails.
    EXPECT_EQ(ioctlsocket(s, 12345, &on), SOCKET_ERROR);
    EXPECT_EQ(closesocket(s), 0);
    // The second close fails with WSAEBADF because the descriptor is no longer open.
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEBADF);
}

// The socket layer knows no port of its own: 127.0.0.1 on a port is the
// prefix's own address once a program has told that port; anything else is
// left as given.
TEST_F(MachineAddressTest, TheToldPortsOfLoopbackAreThePrefixsOwnAddress)
{
    const std::string own = ZarnPrefix::LoopbackAddressText();
    ASSERT_FALSE(own.empty());
    // Binds a fresh socket to address:port and returns the address that getsockname reports, or an
    // empty string if bind fails. Port 0 lets the kernel pick a port.
    const auto boundTo = [](const char* address, u_short port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &a.sin_addr);
        std::string text;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            socklen_t n = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
            char buf[INET_ADDRSTRLEN];
            text = ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
        }
        ::closesocket(fd);
        return text;
    };
    for (u_short port : {11210, 11212, 11230, 41210})
        EXPECT_FALSE(ZarnIsMachinePort(port)) << port << " before any program told it";

    const u_short told[] = {41210, 41212, 41230};
    ASSERT_TRUE(ZarnAddMachinePorts(told, 3));
    EXPECT_EQ(own, boundTo("127.0.0.1", 41210));
    EXPECT_EQ(own, boundTo("127.0.0.1", 41212));
    EXPECT_EQ(own, boundTo("127.0.0.1", 41230));
    EXPECT_EQ("127.0.0.1", boundTo("127.0.0.1", 0)) << "another port";
    EXPECT_TRUE(ZarnIsMachinePort(41210));
    EXPECT_FALSE(ZarnIsMachinePort(5432));

    // A connection goes where the listener is.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(41212);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, ::listen(listener, 1));
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    // Succeeds only if connect moves the told port's loopback address the same way that bind moved
    // the listener's.
    EXPECT_EQ(0, ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ::closesocket(client);
    ::closesocket(listener);
}

// A port told again changes nothing; a list with port 0, or one that would
// outgrow the places left, adds none of its ports.
TEST(MachinePorts, ATellingIsTakenWholeOrNotAtAll)
{
    // The duplicate 42001 within one list, and the repeated telling, are both accepted.
    const u_short first[] = {42001, 42002, 42001};
    EXPECT_TRUE(ZarnAddMachinePorts(first, 3));
    EXPECT_TRUE(ZarnAddMachinePorts(first, 2)) << "told again";
    const u_short withZero[] = {42003, 0};
    // The 0 refuses the whole list, so 42003 is not added either.
    EXPECT_FALSE(ZarnAddMachinePorts(withZero, 2));
    EXPECT_FALSE(ZarnIsMachinePort(42003));
    EXPECT_FALSE(ZarnIsMachinePort(0));

    // Fill the places one port at a time.
    u_short next = 42100;
    int added = 0;
    // Stops at the first refusal, with at most 20 tries.
    while (added < 20) {
        const u_short one[] = {next};
        if (!ZarnAddMachinePorts(one, 1))
            break;
        ++next;
        ++added;
    }
    EXPECT_GE(added, 1);
    // The range leaves room for places already taken by other tests in the same process.
    EXPECT_LE(added, 14) << "16 places in all, two taken above";
    EXPECT_FALSE(ZarnIsMachinePort(next)) << "refused";
    // With the places full, a list that mixes a known port and a fresh one is refused whole. The
    // fresh port stays unknown, and the known ports stay known.
    const u_short knownAndFresh[] = {42001, next};
    EXPECT_FALSE(ZarnAddMachinePorts(knownAndFresh, 2));
    EXPECT_FALSE(ZarnIsMachinePort(next));
    EXPECT_TRUE(ZarnIsMachinePort(42001));
    EXPECT_TRUE(ZarnIsMachinePort(static_cast<u_short>(next - 1)));
    EXPECT_TRUE(ZarnAddMachinePorts(first, 2)) << "known ports are taken when the places are full";
}

// A connected AF_UNIX pair serves as the sockets. WSAPoll returns the number of ready entries, or
// 0 on timeout.
TEST(WinSock, PollWaitsForReadinessAndTimesOut)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    WSAPOLLFD p{};
    p.fd = pair[0];
    p.events = POLLIN;
    // Nothing to read yet: the wait ends with the time.
    EXPECT_EQ(WSAPoll(&p, 1, 20), 0);
    ASSERT_EQ(send(pair[1], "x", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(WSAPoll(&p, 1, 1000), 1);
    EXPECT_TRUE(p.revents & POLLIN);
    WSAPOLLFD w{pair[0], POLLOUT, 0};
    // A timeout of -1 waits without limit; it returns at once here because the socket is writable.
    EXPECT_EQ(WSAPoll(&w, 1, -1), 1);
    EXPECT_TRUE(w.revents & POLLOUT);
    closesocket(pair[1]);
    closesocket(pair[0]);
    // A closed descriptor is reported ready with POLLNVAL rather than failing the call.
    WSAPOLLFD closed{pair[0], POLLIN, 0};
    EXPECT_EQ(WSAPoll(&closed, 1, 0), 1);
    EXPECT_TRUE(closed.revents & POLLNVAL);
    // A null array fails with WSAEFAULT.
    EXPECT_EQ(WSAPoll(nullptr, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}
