// Fake Relayon and controller on loopback (127.0.0.1 unless told another
// loopback address), each on a port the system picks.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackListener.h"

namespace relayonfake {

using Listener = ztest::LoopbackListener;
using DeadPort = ztest::ClosedPort;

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

} // namespace relayonfake
