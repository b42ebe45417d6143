#include "HiveFormat.h"

#include <time.h>

#include <cstring>

namespace ZarnHive {
namespace {

void Put32(std::string& b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}
void Put16(std::string& b, size_t at, uint16_t v)
{
    std::memcpy(&b[at], &v, 2);
}
void Put64(std::string& b, size_t at, uint64_t v)
{
    std::memcpy(&b[at], &v, 8);
}

uint64_t FileTimeNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

size_t Round8(size_t n)
{
    return (n + 7) & ~static_cast<size_t>(7);
}

} // namespace

std::string EmptyHive(std::string_view rootName, std::string_view sd)
{
    const size_t kBase = 0x1000;
    const size_t kBin = 0x1000;
    if (rootName.empty() || rootName.size() > 255)
        rootName = "ROOT";
    std::string f(kBase + kBin, '\0');
    const uint64_t now = FileTimeNow();

    // Cells, at offsets relative to the first bin.
    const size_t nkAt = 0x20;
    const size_t nkSize = Round8(4 + 0x4C + rootName.size());
    const size_t skAt = nkAt + nkSize;
    const size_t skSize = Round8(4 + 0x14 + sd.size());
    const size_t freeAt = skAt + skSize;

    // Base block.
    std::memcpy(&f[0], "regf", 4);
    Put32(f, 0x04, 1);
    Put32(f, 0x08, 1);
    Put64(f, 0x0C, now);
    Put32(f, 0x14, 1); // version 1.3
    Put32(f, 0x18, 3);
    Put32(f, 0x1C, 0); // primary file
    Put32(f, 0x20, 1); // direct memory load
    Put32(f, 0x24, static_cast<uint32_t>(nkAt));
    Put32(f, 0x28, static_cast<uint32_t>(kBin));
    Put32(f, 0x2C, 1);
    for (size_t i = 0; i < rootName.size() && i < 31; ++i)
        f[0x30 + 2 * i] = rootName[i];
    uint32_t sum = 0;
    for (size_t i = 0; i < 0x1FC; i += 4) {
        uint32_t v;
        std::memcpy(&v, &f[i], 4);
        sum ^= v;
    }
    if (sum == 0xFFFFFFFFu)
        sum = 0xFFFFFFFEu;
    if (sum == 0)
        sum = 1;
    Put32(f, 0x1FC, sum);

    // The bin.
    const size_t bin = kBase;
    std::memcpy(&f[bin], "hbin", 4);
    Put32(f, bin + 0x04, 0);
    Put32(f, bin + 0x08, static_cast<uint32_t>(kBin));
    Put64(f, bin + 0x14, now);

    // Root key.
    size_t p = bin + nkAt;
    Put32(f, p, static_cast<uint32_t>(-static_cast<int32_t>(nkSize)));
    p += 4;
    std::memcpy(&f[p], "nk", 2);
    Put16(f, p + 0x02, 0x2C); // hive entry, no delete, compressed name
    Put64(f, p + 0x04, now);
    Put32(f, p + 0x10, 0xFFFFFFFFu);
    Put32(f, p + 0x1C, 0xFFFFFFFFu); // no subkeys
    Put32(f, p + 0x20, 0xFFFFFFFFu);
    Put32(f, p + 0x28, 0xFFFFFFFFu); // no values
    Put32(f, p + 0x2C, static_cast<uint32_t>(skAt));
    Put32(f, p + 0x30, 0xFFFFFFFFu); // no class
    Put16(f, p + 0x48, static_cast<uint16_t>(rootName.size()));
    std::memcpy(&f[p + 0x4C], rootName.data(), rootName.size());

    // Its security cell, a ring of one.
    p = bin + skAt;
    Put32(f, p, static_cast<uint32_t>(-static_cast<int32_t>(skSize)));
    p += 4;
    std::memcpy(&f[p], "sk", 2);
    Put32(f, p + 0x04, static_cast<uint32_t>(skAt));
    Put32(f, p + 0x08, static_cast<uint32_t>(skAt));
    Put32(f, p + 0x0C, 1);
    Put32(f, p + 0x10, static_cast<uint32_t>(sd.size()));
    std::memcpy(&f[p + 0x14], sd.data(), sd.size());

    // The rest of the bin is one free cell.
    Put32(f, bin + freeAt, static_cast<uint32_t>(kBin - freeAt));
    return f;
}

std::string Latin1ToUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool Utf8ToLatin1(std::string_view s, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            *out += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            if (cp > 0xFF || cp < 0x80)
                return false;
            *out += static_cast<char>(cp);
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

std::string Latin1ToUtf16(std::string_view s)
{
    std::string out;
    out.reserve(2 * s.size());
    for (char c : s) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Utf16ToLatin1(std::string_view s)
{
    std::string out;
    out.reserve(s.size() / 2);
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        const unsigned u =
            static_cast<unsigned char>(s[i]) | (static_cast<unsigned>(static_cast<unsigned char>(s[i + 1])) << 8);
        out += u <= 0xFF ? static_cast<char>(u) : '?';
    }
    return out;
}

bool IsStringType(DWORD type)
{
    return type == 1 || type == 2 || type == 7;
}

} // namespace ZarnHive
