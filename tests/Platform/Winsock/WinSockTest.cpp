#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "WinSock2.h"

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
        EXPECT_EQ(WsaStartupCount(), before);
    }
}

TEST(WinSock, InjectedGrantedVersion)
{
    WsaSetGrantedVersionForTest(MAKEWORD(1, 1));
    WSADATA data{};
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    WSACleanup();
    WsaSetGrantedVersionForTest(0);
}

TEST(WinSock, CleanupWithoutStartupFails)
{
    while (WsaStartupCount() > 0)
        WSACleanup();
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST(WinSock, LastErrorInWsaCodes)
{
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
    EXPECT_EQ(ioctlsocket(s, 12345, &on), SOCKET_ERROR);
    EXPECT_EQ(closesocket(s), 0);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEBADF);
}
