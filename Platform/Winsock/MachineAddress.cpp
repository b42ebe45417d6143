// Two prefixes on one host are two machines. The programs of a prefix listen
// on fixed ports of 127.0.0.1, which they tell here; every program of the
// prefix is linked with connect and bind routed through here (see
// CMakeLists.txt), so that 127.0.0.1 on one of those ports means the prefix's
// own loopback address. Every other address and port (a database server, an
// HSM, a key reader) is passed on as it is.
#include "WinSock2.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "PrefixAddress.h"

extern "C" {
int __real_connect(int fd, const sockaddr* address, socklen_t length);
int __real_bind(int fd, const sockaddr* address, socklen_t length);
int __wrap_connect(int fd, const sockaddr* address, socklen_t length);
int __wrap_bind(int fd, const sockaddr* address, socklen_t length);
}

namespace {

// The ports told so far. Read on every connect and bind without a lock: a
// port is stored before the count that shows it.
constexpr size_t kMaxMachinePorts = 16;
std::atomic<u_short> g_machinePorts[kMaxMachinePorts];
std::atomic<size_t> g_machinePortCount{0};
std::mutex g_telling;

enum class Mapping { Untouched, Mapped, Failed };

Mapping Map(const sockaddr* address, socklen_t length, sockaddr_in* mapped)
{
    if (!address || length < static_cast<socklen_t>(sizeof(sockaddr_in)) || address->sa_family != AF_INET)
        return Mapping::Untouched;
    std::memcpy(mapped, address, sizeof *mapped);
    if (mapped->sin_addr.s_addr != htonl(INADDR_LOOPBACK) || !ZarnIsMachinePort(ntohs(mapped->sin_port)))
        return Mapping::Untouched;
    uint32_t own = 0;
    if (!ZarnPrefix::LoopbackAddress(&own))
        return Mapping::Failed;
    mapped->sin_addr.s_addr = own;
    return Mapping::Mapped;
}

} // namespace

bool ZarnIsMachinePort(u_short port)
{
    const size_t count = g_machinePortCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i)
        if (g_machinePorts[i].load(std::memory_order_relaxed) == port)
            return true;
    return false;
}

bool ZarnAddMachinePorts(const u_short* ports, size_t count)
{
    std::lock_guard<std::mutex> lock(g_telling);
    size_t known = g_machinePortCount.load(std::memory_order_relaxed);
    size_t fresh = 0;
    for (size_t i = 0; i < count; ++i) {
        if (ports[i] == 0)
            return false;
        bool seen = ZarnIsMachinePort(ports[i]);
        for (size_t j = 0; j < i && !seen; ++j)
            seen = ports[j] == ports[i];
        if (!seen)
            ++fresh;
    }
    // All or none: a list that does not fit leaves the known ports as they were.
    if (known + fresh > kMaxMachinePorts)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (ZarnIsMachinePort(ports[i]))
            continue;
        g_machinePorts[known].store(ports[i], std::memory_order_relaxed);
        g_machinePortCount.store(++known, std::memory_order_release);
    }
    return true;
}

extern "C" int __wrap_connect(int fd, const sockaddr* address, socklen_t length)
{
    sockaddr_in mapped{};
    switch (Map(address, length, &mapped)) {
    case Mapping::Untouched:
        return __real_connect(fd, address, length);
    case Mapping::Failed:
        errno = EADDRNOTAVAIL;
        return -1;
    case Mapping::Mapped:
        break;
    }
    return __real_connect(fd, reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped);
}

extern "C" int __wrap_bind(int fd, const sockaddr* address, socklen_t length)
{
    sockaddr_in mapped{};
    switch (Map(address, length, &mapped)) {
    case Mapping::Untouched:
        return __real_bind(fd, address, length);
    case Mapping::Failed:
        errno = EADDRNOTAVAIL;
        return -1;
    case Mapping::Mapped:
        break;
    }
    return __real_bind(fd, reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped);
}
