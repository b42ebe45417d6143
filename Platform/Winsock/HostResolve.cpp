/*
 * Resolves a name through the host's getaddrinfo, asking only for IPv4 stream results, and hands
 * back each distinct address in network order with the canonical name the resolver reports.
 */
#include "HostResolve.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace ZarnWinsock {

bool ResolveIpv4(const char* name, std::vector<std::array<uint8_t, 4>>& addresses, std::string& canonicalName)
{
    // Both outputs are emptied first, so every false return leaves them empty.
    addresses.clear();
    canonicalName.clear();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    if (!name || ::getaddrinfo(name, nullptr, &hints, &result) != 0 || !result)
        return false;
    if (result->ai_canonname)
        canonicalName = result->ai_canonname;
    for (addrinfo* a = result; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr)
            continue;
        std::array<uint8_t, 4> bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr, 4);
        // The resolver can list an address more than once; only its first copy is kept.
        if (std::find(addresses.begin(), addresses.end(), bytes) == addresses.end())
            addresses.push_back(bytes);
    }
    ::freeaddrinfo(result);
    return !addresses.empty();
}

} // namespace ZarnWinsock
