/*
 * Installs the address-draw function under the seam's lock, and formats the loopback address as
 * dotted text, which is empty when LoopbackAddress fails.
 */
#include "PrefixTestSeam.h"

#include <arpa/inet.h>

#include "PrefixAddress.h"

namespace ZarnPrefix {

void SetAddressDraw(std::function<uint32_t()> draw)
{
    PrefixTestSeam& seam = PrefixTestSeam::Get();
    std::lock_guard<std::mutex> g(seam.lock);
    seam.addressDraw = std::move(draw);
}

std::string LoopbackAddressText()
{
    uint32_t a = 0;
    if (!LoopbackAddress(&a))
        return {};
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

} // namespace ZarnPrefix
