/*
 * Checks CClientSocket against FakePeer loopback listeners. The cases cover the status texts,
 * connects that are refused, malformed or stuck in a full backlog, and a round trip of sends and
 * receives. They also cover a peer that closes or resets early and a peer whose reply never ends.
 * Time limits cover a whole operation, and negative limits mean no waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ClientSocket.h"
#include "TestPrefix.h"

namespace {

using Clock = std::chrono::steady_clock;

int MsSince(Clock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A listening socket on 127.0.0.1 with a port of its own; the handler runs on
// a thread for the first accepted connection.
class FakePeer {
public:
    // Binding port 0 lets the system pick a free port, which getsockname then reads back. The
    // handler thread serves only the first accepted connection and closes it afterwards.
    explicit FakePeer(std::function<void(int)> handler, int backlog = 4)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        EXPECT_EQ(::listen(m_listen, backlog), 0);
        if (handler)
            m_thread = std::thread([this, handler] {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd >= 0) {
                    handler(fd);
                    ::close(fd);
                }
            });
    }
    // Shutting down the listening socket makes a pending accept return, so the join can finish.
    ~FakePeer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    UINT Port() const { return static_cast<UINT>(m_port); }

private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Reads until the peer closes or an error occurs, which keeps the connection open until then.
std::string ReadAll(int fd)
{
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        got.append(buf, static_cast<size_t>(n));
    return got;
}

} // namespace

TEST(ClientSocket, StatusTexts)
{
    EXPECT_EQ(GetSocketStatusText(0), "SocketOk (0)");
    EXPECT_EQ(GetSocketStatusText(2), "SocketTimeout (2)");
    EXPECT_EQ(GetSocketStatusText(3), "SocketServerNotResponding (3)");
    EXPECT_EQ(GetSocketStatusText(4), "SocketClosed (4)");
    // Values outside the known statuses are printed with their number.
    EXPECT_EQ(GetSocketStatusText(9), "Unknown CClientSocket::SocketStatus error (9)");
    EXPECT_EQ(GetSocketStatusText(-1), "Unknown CClientSocket::SocketStatus error (-1)");
}

TEST(ClientSocket, NothingListeningFailsFast)
{
    // No listener is bound to this port, so the connect is refused at once.
    const UINT port = static_cast<UINT>(ztest::FreeTcpPort());
    CClientSocket s;
    const auto start = Clock::now();
    EXPECT_EQ(s.Connect("127.0.0.1", port), SocketServerNotResponding);
    EXPECT_LT(MsSince(start), 900) << "a refused connect is known at once";
    EXPECT_FALSE(s.IsOpen());
    // Close returns -1 when no socket is open.
    EXPECT_EQ(s.Close(), -1);
}

TEST(ClientSocket, AddressesThatAreNotDottedTextsNeverConnect)
{
    FakePeer peer(nullptr);
    // Trailing text is refused too, even where the address before it would connect.
    for (const char* address : {"localhost", "", "127.0.0", "300.0.0.1", "127.0.0.1:80", "127.0.0.1 ", " 127.0.0.1",
                                "127.0.0.1.", "127.0.0.1x", "127.0.0.+1", "127.0.0.0001"}) {
        CClientSocket s;
        // Each address must be an exact dotted text. Host names, ports, padding, extra parts,
        // signs and four-digit parts are all refused.
        EXPECT_EQ(s.Connect(address, peer.Port()), SocketServerNotResponding) << address;
        EXPECT_FALSE(s.IsOpen()) << address;
    }
    CClientSocket s;
    EXPECT_EQ(s.Connect("127.000.000.001", peer.Port()), SocketOk) << "leading zeros are decimal";
}

TEST(ClientSocket, FullBacklogTimesOut)
{
    // The backlog is 0 and nothing accepts, so the first connection fills the queue.
    FakePeer peer(nullptr, 0);
    // Fill the accept queue; nobody accepts.
    CClientSocket filler;
    ASSERT_EQ(filler.Connect("127.0.0.1", peer.Port()), SocketOk);
    CClientSocket s;
    const auto start = Clock::now();
    const SocketStatus status = s.Connect("127.0.0.1", peer.Port());
    const int ms = MsSince(start);
    EXPECT_EQ(status, SocketServerNotResponding);
    // The second connect is not refused but waits out its limit, which lands between 0.9 and 3
    // seconds.
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 3000);
    EXPECT_FALSE(s.IsOpen());
}

TEST(ClientSocket, SendAndReceive)
{
    std::string got;
    {
        // The handler reads exactly five bytes and answers. It then waits for the client to close,
        // so the reply is not followed by an early close.
        FakePeer peer([&got](int fd) {
            char buf[5];
            size_t have = 0;
            while (have < 5) {
                const ssize_t n = ::recv(fd, buf + have, 5 - have, 0);
                if (n <= 0)
                    return;
                have += static_cast<size_t>(n);
            }
            got.assign(buf, 5);
            ::send(fd, "pong!", 5, MSG_NOSIGNAL);
            ReadAll(fd);
        });
        CClientSocket s;
        ASSERT_EQ(s.Connect("127.0.0.1", peer.Port()), SocketOk);
        EXPECT_EQ(s.Send("ping?", 1000), SocketOk);
        char reply[5] = {};
        int received = -1;
        EXPECT_EQ(s.Receive(reply, 5, received, 2000), SocketOk);
        EXPECT_EQ(received, 5);
        EXPECT_EQ(std::string(reply, 5), "pong!");
        // The first Close returns 0. A second Close returns -1, since the socket is already
        // closed.
        EXPECT_EQ(s.Close(), 0);
        EXPECT_FALSE(s.IsOpen());
        EXPECT_EQ(s.Close(), -1);
    }
    // The peer's destructor has joined the handler thread at the end of the block, so reading got
    // is now ordered after the handler's write.
    EXPECT_EQ(got, "ping?");
}

TEST(ClientSocket, PeerClosesEarly)
{
    // The handler sends two bytes and returns, which closes the connection.
    FakePeer peer([](int fd) { ::send(fd, "ab", 2, MSG_NOSIGNAL); });
    CClientSocket s;
    ASSERT_EQ(s.Connect("127.0.0.1", peer.Port()), SocketOk);
    char buf[10];
    int received = -1;
    // A peer close before the buffer is full gives SocketClosed, with the bytes received so far
    // (2). The next read gets 0 bytes.
    EXPECT_EQ(s.Receive(buf, 10, received, 2000), SocketClosed);
    EXPECT_EQ(received, 2);
    received = -1;
    EXPECT_EQ(s.Receive(buf, 1, received, 2000), SocketClosed);
    EXPECT_EQ(received, 0);
}

TEST(ClientSocket, SendToAClosedPeerDoesNotKillTheProcess)
{
    std::atomic<bool> closed{false};
    FakePeer peer([&closed](int fd) {
        ::shutdown(fd, SHUT_RDWR);
        closed = true;
    });
    CClientSocket s;
    ASSERT_EQ(s.Connect("127.0.0.1", peer.Port()), SocketOk);
    while (!closed)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait lets the reset reach this side. Early sends can still fill buffers, so up to 50
    // chunks of 64 KiB are tried until one fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SocketStatus status = SocketOk;
    const CString chunk(std::string(64 * 1024, 'x'));
    for (int i = 0; i < 50 && status == SocketOk; ++i)
        status = s.Send(chunk, 500);
    EXPECT_NE(status, SocketOk) << "writing to a reset connection fails, without SIGPIPE";
}

TEST(ClientSocket, PeerThatNeverEndsItsReplyTimesOut)
{
    std::atomic<bool> stop{false};
    FakePeer peer([&stop](int fd) {
        // One byte every 20 ms, for as long as the client listens.
        while (!stop && ::send(fd, "z", 1, MSG_NOSIGNAL) == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    CClientSocket s;
    ASSERT_EQ(s.Connect("127.0.0.1", peer.Port()), SocketOk);
    char buf[1000];
    int received = -1;
    const auto start = Clock::now();
    // The peer sends one byte every 20 ms, so no single wait runs out. The 300 ms limit must still
    // end the whole receive.
    EXPECT_EQ(s.Receive(buf, sizeof buf, received, 300), SocketTimeout);
    const int ms = MsSince(start);
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 1500) << "the limit covers the whole reply, not each byte";
    EXPECT_EQ(received, -1) << "not written on a time-out";
    stop = true;
    s.Close();
}

TEST(ClientSocket, NegativeTimeLimitWaitsNotAtAll)
{
    FakePeer peer([](int fd) { ReadAll(fd); });
    CClientSocket s;
    ASSERT_EQ(s.Connect("127.0.0.1", peer.Port()), SocketOk);
    char b;
    int received = -1;
    const auto start = Clock::now();
    // A negative limit gives an immediate time-out when no data is waiting.
    EXPECT_EQ(s.Receive(&b, 1, received, -5000), SocketTimeout);
    EXPECT_LT(MsSince(start), 500);
    EXPECT_EQ(s.Send("x", -1), SocketOk) << "a writable socket sends at once";
    s.Close();
}

TEST(ClientSocket, OperationsWithoutASocket)
{
    CClientSocket s;
    char b;
    int received = -1;
    // Without a connect, both calls report SocketClosed, and Receive leaves the count unwritten.
    EXPECT_EQ(s.Send("x", 100), SocketClosed);
    EXPECT_EQ(s.Receive(&b, 1, received, 100), SocketClosed);
    EXPECT_EQ(received, -1);
}
