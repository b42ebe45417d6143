// Two prefixes on one host are two machines. The product's own programs
// listen on fixed ports of 127.0.0.1; every program of the prefix is linked
// with connect and bind routed through here (see CMakeLists.txt), so that
// 127.0.0.1 on one of those ports means the prefix's own loopback address.
// Every other address and port (a database server, an HSM, a key reader) is
// passed on as it is.
#include "WinSock2.h"

#include <cerrno>
#include <cstring>

#include "PrefixAddress.h"

extern "C" {
int __real_connect(int fd, const sockaddr* address, socklen_t length);
int __real_bind(int fd, const sockaddr* address, socklen_t length);
int __wrap_connect(int fd, const sockaddr* address, socklen_t length);
int __wrap_bind(int fd, const sockaddr* address, socklen_t length);
}

namespace {

// Relayon, its controller and the Kestrin service.
const u_short kMachinePorts[] = {11210, 11212, 11230};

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
    for (u_short p : kMachinePorts)
        if (p == port)
            return true;
    return false;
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
