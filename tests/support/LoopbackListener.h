// Loopback peers for tests: a listener that hands each connection to a
// handler, and a port where nobody listens.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace ztest {

// Accepts connections on a loopback port and hands each to a handler, one at a time.
class LoopbackListener {
public:
    using Handler = std::function<void(int fd)>;

    // Binds at once; connections are refused until Start().
    explicit LoopbackListener(Handler handler, bool start = true, const char* address = "127.0.0.1")
        : m_handler(std::move(handler))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // SO_REUSEADDR lets the address be bound again while an earlier socket on it still lingers
        // in TIME_WAIT.
        int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays zero, so bind picks a free ephemeral port; getsockname below reads back
        // which one it chose.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // An address inet_pton rejects, or a failed bind, throws from the constructor.
        if (::inet_pton(AF_INET, address, &a.sin_addr) != 1
            || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error(std::string("cannot bind on ") + address);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        // sin_port is in network byte order and is converted here for Port().
        m_port = ntohs(a.sin_port);
        if (start)
            Start();
    }
    void Start()
    {
        // The lock and m_started make repeated Start calls harmless: only the first one that
        // listens successfully starts the thread.
        std::lock_guard<std::mutex> g(m_startLock);
        // Backlog of 8. A failing listen leaves m_started false, so Start may be called again.
        if (m_started || ::listen(m_fd, 8) != 0)
            return;
        m_started = true;
        m_thread = std::thread([this] { Run(); });
    }
    ~LoopbackListener() { Stop(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return m_port; }
    int Connections() const { return m_connections; }
    void Stop()
    {
        // The exchange lets only the first call go on, whether it comes from a test or from the
        // destructor.
        if (m_stop.exchange(true))
            return;
        std::lock_guard<std::mutex> g(m_startLock);
        // Joining before the close keeps Run from polling or accepting on a closed descriptor. The
        // join also waits for a handler in progress, which has to end by itself, for example by
        // watching Stopping().
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    bool Stopping() const { return m_stop; }

private:
    void Run()
    {
        // The 20 ms poll timeout means that, while idle, the loop sees m_stop within about that
        // time.
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            // The count goes up before the handler runs, so a test sees the connection even while
            // the handler blocks.
            ++m_connections;
            // Handlers run one at a time on this thread, and later connections wait in the
            // backlog. The listener closes the descriptor afterwards, so a handler must not close
            // it.
            m_handler(c);
            ::close(c);
        }
    }

    Handler m_handler;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::mutex m_startLock;
    bool m_started = false;
    std::thread m_thread;
};

// A port on 127.0.0.1 where nobody listens (bound, never listening, so no one else takes it).
class ClosedPort {
public:
    // Binding port 0 on loopback reserves an ephemeral port; since listen is never called, a
    // connection to it is refused.
    ClosedPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    // Closing the socket releases the reserved port.
    ~ClosedPort() { ::close(m_fd); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace ztest
