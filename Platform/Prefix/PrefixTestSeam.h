// The one way tests reach into the prefix layer: it consults the seam, the
// setter below is the tests' own (defined in the tests' support library).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct PrefixTestSeam {
    std::mutex lock;
    std::function<uint32_t()> addressDraw; // a new loopback address, in network order (null: at random)

    static PrefixTestSeam& Get();
};

namespace ZarnPrefix {
// Tests replay a collision of new addresses with it; null draws at random again.
void SetAddressDraw(std::function<uint32_t()> draw);
// The prefix's loopback address (LoopbackAddress) as dotted text; "" on failure.
std::string LoopbackAddressText();
} // namespace ZarnPrefix
