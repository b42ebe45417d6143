// Fake Relayon and controller on loopback (127.0.0.1 unless told another
// loopback address), each on a port the system picks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace relayonfake {

// Accepts connections on a loopback port and hands each to a handler, one at a time.
class Listener {
public:
    using Handler = std::function<void(int fd)>;

    // Binds at once; connections are refused until Start().
    explicit Listener(Handler handler, bool start = true, const char* address = "127.0.0.1")
        : m_handler(std::move(handler))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (::inet_pton(AF_INET, address, &a.sin_addr) != 1
            || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error(std::string("cannot bind on ") + address);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        if (start)
            Start();
    }
    void Start()
    {
        std::lock_guard<std::mutex> g(m_startLock);
        if (m_started || ::listen(m_fd, 8) != 0)
            return;
        m_started = true;
        m_thread = std::thread([this] { Run(); });
    }
    ~Listener() { Stop(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Port() const { return m_port; }
    int Connections() const { return m_connections; }
    void Stop()
    {
        if (m_stop.exchange(true))
            return;
        std::lock_guard<std::mutex> g(m_startLock);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    bool Stopping() const { return m_stop; }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            ++m_connections;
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

// Relayon's running probe: accepts and closes. A stopped one has its port
// bound but refuses connections until Start().
class FakeRelayon {
public:
    explicit FakeRelayon(bool running = true, const char* address = "127.0.0.1")
        : m_listener([](int) {}, running, address)
    {
    }
    void Start() { m_listener.Start(); }
    int Port() const { return m_listener.Port(); }
    int Connections() const { return m_listener.Connections(); }

private:
    Listener m_listener;
};

// The controller: reads one command up to "\r\n\r\n", records its bytes, then
// answers as told.
class FakeController {
public:
    enum class Mode { Reply, ReplyAndHold, Flood };

    // onCommand runs once a command has arrived, before the reply goes out.
    explicit FakeController(std::string reply, Mode mode = Mode::Reply, std::function<void()> onCommand = {})
        : m_reply(std::move(reply)),
          m_mode(mode),
          m_onCommand(std::move(onCommand)),
          m_listener([this](int fd) { Serve(fd); })
    {
    }

    int Port() const { return m_listener.Port(); }
    int Connections() const { return m_listener.Connections(); }
    std::string Received() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_received;
    }

private:
    void Serve(int fd)
    {
        std::string got;
        char ch;
        while (got.size() < 4 || got.compare(got.size() - 4, 4, "\r\n\r\n") != 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0 || ::recv(fd, &ch, 1, 0) != 1)
                break;
            got += ch;
        }
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_received += got;
        }
        if (m_onCommand)
            m_onCommand();
        if (m_mode == Mode::Flood) {
            std::string chunk(4096, 'x');
            while (!m_listener.Stopping() && ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
            }
            return;
        }
        ::send(fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
        if (m_mode == Mode::ReplyAndHold) {
            // Keep the connection open until the client gives up.
            pollfd p{fd, POLLIN, 0};
            while (!m_listener.Stopping() && ::poll(&p, 1, 50) == 0) {
            }
        }
    }

    std::string m_reply;
    Mode m_mode;
    std::function<void()> m_onCommand;
    mutable std::mutex m_lock;
    std::string m_received;
    Listener m_listener;
};

// A loopback port where nothing listens (bound, never listening, so no one else takes it).
class DeadPort {
public:
    DeadPort()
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
    ~DeadPort() { ::close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace relayonfake
