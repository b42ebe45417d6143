// The host's resolver, kept apart from the Windows Sockets declarations
// (whose hostent would clash with <netdb.h>'s).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ZarnWinsock {

// The IPv4 addresses of a name (network order) and its canonical name; false
// when it does not resolve.
bool ResolveIpv4(const char* name, std::vector<std::array<uint8_t, 4>>& addresses, std::string& canonicalName);

} // namespace ZarnWinsock
