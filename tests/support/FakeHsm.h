// A fake HSM on 127.0.0.1 for tests: the HSM framing (2-byte big-endian
// length, 4-character header echoed, 2-character code, data), answering NC
// with ND and a check value and JA with JB, or what a test scripts.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackListener.h"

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
        Bytes b;
        b.reserve(2 + rest.size());
        b.push_back(static_cast<unsigned char>(rest.size() >> 8));
        b.push_back(static_cast<unsigned char>(rest.size() & 0xFF));
        for (char c : rest)
            b.push_back(static_cast<unsigned char>(c));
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

    explicit FakeHsm(Script script = [](const Bytes& r) { return Standard(r); })
        : m_script(std::move(script)),
          m_listener([this](int fd) { Serve(fd); })
    {
    }
    FakeHsm(const FakeHsm&) = delete;
    FakeHsm& operator=(const FakeHsm&) = delete;

    int Port() const { return m_listener.Port(); }
    std::vector<Bytes> Requests() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_requests;
    }
    int Connections() const { return m_listener.Connections(); }

private:
    bool WaitReadable(int fd)
    {
        while (!m_listener.Stopping()) {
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

    // One connection: frames in, scripted answers out, until it closes.
    void Serve(int fd)
    {
        for (;;) {
            unsigned char len[2];
            if (!ReadExactly(fd, len, 2))
                return;
            Bytes request{len[0], len[1]};
            request.resize(2 + ((len[0] << 8) | len[1]));
            if (!ReadExactly(fd, request.data() + 2, request.size() - 2))
                return;
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_requests.push_back(request);
            }
            const Answer a = m_script(request);
            if (a.closeInstead)
                return;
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
                return;
        }
    }

    void Sleep(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_listener.Stopping() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    Script m_script;
    mutable std::mutex m_lock;
    std::vector<Bytes> m_requests;
    // Last, so that its thread stops before the members it uses go.
    LoopbackListener m_listener;
};

} // namespace ztest
