#include "PrefixTestSeam.h"

namespace ZarnPrefix {

void SetAddressDraw(std::function<uint32_t()> draw)
{
    PrefixTestSeam& seam = PrefixTestSeam::Get();
    std::lock_guard<std::mutex> g(seam.lock);
    seam.addressDraw = std::move(draw);
}

} // namespace ZarnPrefix
