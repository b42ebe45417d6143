// The fixed ports of the product's own listeners on 127.0.0.1, which peers
// and stored settings know by number, and the telling of them to the socket
// layer, which makes 127.0.0.1 on them the prefix's own address.
#pragma once

#include "WinSock2.h"

namespace ProductPorts {

// Relayon accepts connections on it while it runs; nothing is sent.
constexpr u_short kRelayon = 11210;
// Relayon's controller: one command text per connection.
constexpr u_short kRelayonController = 11212;
// The Zarn MORL service, which serves Kestrin's calls of other machines.
constexpr u_short kMorlService = 11230;

// Tells the socket layer these are machine ports. Each place of the product
// that listens on or connects to one of them calls it first; the first call
// does it.
inline void TellPlatform()
{
    static const bool told = [] {
        const u_short ports[] = {kRelayon, kRelayonController, kMorlService};
        return ZarnAddMachinePorts(ports, sizeof ports / sizeof ports[0]);
    }();
    (void)told;
}

} // namespace ProductPorts
