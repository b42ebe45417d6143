// SHA-256: the digest the setup keeps of each file and value it installs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CSha256 {
public:
    void Add(const void* bytes, size_t count);
    void Add(std::string_view bytes) { Add(bytes.data(), bytes.size()); }
    // The 32 bytes of the digest; the object is spent afterwards.
    std::string Finish();

private:
    void Compress();

    uint32_t m_h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    unsigned char m_block[64] = {};
    size_t m_used = 0;
    uint64_t m_length = 0;
};

// The digest of the bytes in lower-case hex.
std::string Sha256Hex(std::string_view bytes);
// The digest of a file's content in lower-case hex; false when it cannot be
// read (a link is not followed).
bool Sha256FileHex(const std::string& path, std::string& hex);
