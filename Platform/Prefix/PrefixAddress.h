// The emulated machine's own loopback address. Linux routes all of
// 127.0.0.0/8 to the loopback device, so each prefix gets an address of its
// own there for the product's listeners: two prefixes on one host are two
// machines, though their programs keep the same fixed ports.
#pragma once

#include <cstdint>
#include <string>

namespace ZarnPrefix {

// The prefix's address in network order, read from <prefix>/address; on first
// use a free-looking one (127.16.0.1 to 127.254.255.254, chosen at random) is
// allocated and recorded there; one that a listener of this host already
// uses (another prefix's) is drawn again. Records a killed allocation left
// behind (address.new.<pid> of a process that is gone) are swept. False, with *error set, when the record cannot
// be read or written or does not hold such an address.
bool LoopbackAddress(uint32_t* networkOrder, std::string* error = nullptr);

// Parses a record's text: one dotted 127.x.y.z address (not 127.0.0.0/16,
// whose 127.0.0.1 is the host's own), an optional line end. False otherwise.
bool ParseLoopbackAddress(const std::string& text, uint32_t* networkOrder);

} // namespace ZarnPrefix
