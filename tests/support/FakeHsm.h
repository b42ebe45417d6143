// A fake HSM on 127.0.0.1 for tests: the HSM framing (2-byte big-endian
// length, 4-character header echoed, 2-character code, data), answering NC
// with ND and a check value and JA with JB, or what a test scripts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ztest {

class FakeHsm {
public:
    using Bytes = std::vector<unsigned char>;
    struct Answer {
        Bytes reply; // sent as it is (a test may send a broken frame)
        std::vector<size_t> splits; // reply sent in pieces cut at these offsets
        int delayMs = 0; // before the reply (and between pieces)
        bool closeInstead = false; // closes the connection without a reply
        bool closeAfter = false; // closes the connection after the reply
    };
    using Script = std::function<Answer(const Bytes& request)>;

    static constexpr const char* kCheckValue = "0123456789ABCDEF";

    // A frame: length of what follows, then the text.
    static Bytes Frame(const std::string& rest)
    {
        Bytes b{static_cast<unsigned char>(rest.size() >> 8), static_cast<unsigned char>(rest.size() & 0xFF)};
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    }

    // The usual HSM: NC -> ND with error code (default "00"), JA -> JB.
    static Answer Standard(const Bytes& request, const std::string& errorCode = "00")
    {
        Answer a;
        if (request.size() < 8)
            return a;
        const std::string header(request.begin() + 2, request.begin() + 6);
        const std::string code(request.begin() + 6, request.begin() + 8);
        if (code == "NC")
            a.reply = Frame(header + "ND" + errorCode + kCheckValue + "1234567-8");
        else if (code == "JA")
            a.reply = Frame(header + "JB" + "00");
        else
            a.reply = Frame(header + code.substr(0, 1) + static_cast<char>(code[1] + 1) + "68");
        return a;
    }

    explicit FakeHsm(Script script = [](const Bytes& r) { return Standard(r); }) : m_script(std::move(script))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 8);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeHsm()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    FakeHsm(const FakeHsm&) = delete;
    FakeHsm& operator=(const FakeHsm&) = delete;

    int Port() const { return m_port; }
    std::vector<Bytes> Requests() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_requests;
    }
    int Connections() const { return m_connections.load(); }

private:
    bool WaitReadable(int fd)
    {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            const int rc = ::poll(&p, 1, 50);
            if (rc > 0)
                return true;
            if (rc < 0)
                return false;
        }
        return false;
    }

    bool ReadExactly(int fd, unsigned char* out, size_t n)
    {
        while (n > 0) {
            if (!WaitReadable(fd))
                return false;
            const ssize_t r = ::recv(fd, out, n, 0);
            if (r <= 0)
                return false;
            out += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }

    void Serve()
    {
        while (!m_stop) {
            if (!WaitReadable(m_listen))
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_connections;
            for (;;) {
                unsigned char len[2];
                if (!ReadExactly(fd, len, 2))
                    break;
                Bytes request{len[0], len[1]};
                request.resize(2 + ((len[0] << 8) | len[1]));
                if (!ReadExactly(fd, request.data() + 2, request.size() - 2))
                    break;
                {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_requests.push_back(request);
                }
                const Answer a = m_script(request);
                if (a.closeInstead)
                    break;
                std::vector<size_t> cuts = a.splits;
                cuts.push_back(a.reply.size());
                size_t from = 0;
                for (size_t cut : cuts) {
                    Sleep(a.delayMs);
                    if (cut > from)
                        ::send(fd, a.reply.data() + from, cut - from, MSG_NOSIGNAL);
                    from = cut;
                }
                if (a.closeAfter)
                    break;
            }
            ::close(fd);
        }
    }

    void Sleep(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_stop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    Script m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock;
    std::vector<Bytes> m_requests;
    std::thread m_thread;
};

// A port on 127.0.0.1 where nobody listens (bound, never listening).
class ClosedPort {
public:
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
    ~ClosedPort() { ::close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace ztest
