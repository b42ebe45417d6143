/*
 * Deciphers the product's stored-password frames with Triple DES built from plain tables. Permute
 * performs every bit permutation, SpTables folds the S-boxes into P once, and Feistel,
 * DesKeySchedule and TripleDesBlock build the block cipher from them. TripleDesKeyFromPieces turns
 * the hex key pieces into 24 key bytes and fills both schedules. DecipherStoredPassword turns
 * stored hex into bytes and hands them to TripleDesDecrypt, which calls TripleDesDecryptFrame to
 * check the marker, length and padding. Key bytes, the first and last plaintext blocks and the
 * plaintext buffers are zeroed before the functions return.
 */
#include "TripleDes.h"

#include <cstring>
#include <vector>

#include "AfxText.h"

namespace {

// The key pieces are unscrambled by XOR with a running byte that starts at kScrambleStart and
// grows by kScrambleStep for each byte, wrapping at 256.
constexpr BYTE kScrambleStart = 0x3C;
constexpr BYTE kScrambleStep = 0x1D;

// The DES tables hold 1-based bit numbers counted from the most significant bit, which is how
// Permute reads them; kS holds the eight S-boxes of 64 entries each, indexed as row * 16 + column.
const uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
                         14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                         27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
const uint8_t kFP[64] = {40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
                         62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
                         51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};
const uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
                        16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
const uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                          35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                          46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The number of left rotations of each 28-bit key half in each of the 16 rounds.
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2,  8, 4, 6, 15, 11, 1, 10, 9, 3,  14, 5,  0, 12, 7, 1, 15, 13, 8, 10, 3,  7, 4,  12, 5,  6, 11, 0, 14, 9, 2,
     7,  11, 4, 1, 9, 12, 14, 2, 0,  6, 10, 13, 15, 3, 5,  8, 2, 1,  14, 7, 4,  10, 8, 13, 15, 12, 9, 0,  3, 5,  6, 11},
};

// Bit i of the output (from the most significant of outWidth) is bit
// table[i] of the input (1 = most significant of inWidth).
uint64_t Permute(uint64_t in, int inWidth, const uint8_t* table, int outWidth)
{
    uint64_t out = 0;
    // The output is built from its top bit down. With inWidth 64, a table entry of 1 shifts by 63
    // and picks the input's top bit, and an entry of 64 picks bit 0.
    for (int i = 0; i < outWidth; ++i)
        out = (out << 1) | ((in >> (inWidth - table[i])) & 1u);
    return out;
}

// The S-boxes combined with the permutation P, one table per box.
struct SpTables {
    uint32_t sp[8][64];
    SpTables()
    {
        for (int box = 0; box < 8; ++box)
            for (int v = 0; v < 64; ++v) {
                // The row comes from the outer bits (5 and 0) and the column from the four middle
                // bits, so v = 33 (binary 100001) gives row 3, column 0.
                const int row = ((v >> 4) & 2) | (v & 1);
                const int column = (v >> 1) & 15;
                // Places this box's 4 output bits where they sit in the 32-bit S output, box 0 in
                // the top nibble, so P can be applied to them alone. Because P only moves bits,
                // ORing the eight permuted parts equals permuting the whole S output.
                const uint64_t s = static_cast<uint64_t>(kS[box][row * 16 + column]) << (28 - 4 * box);
                sp[box][v] = static_cast<uint32_t>(Permute(s, 32, kP, 32));
            }
    }
};

const SpTables& Sp()
{
    // Built once, on first use; the language makes the initialisation of a function-local static
    // happen once even across threads.
    static const SpTables tables;
    return tables;
}

uint32_t Feistel(uint32_t r, uint64_t subkey)
{
    // Expands the 32-bit half to 48 bits and mixes in the round key. Each box then reads its own 6
    // bits: box 0 the top 6 (shift 42), box 7 the bottom 6.
    const uint64_t x = Permute(r, 32, kE, 48) ^ subkey;
    const SpTables& t = Sp();
    uint32_t out = 0;
    for (int box = 0; box < 8; ++box)
        out |= t.sp[box][(x >> (42 - 6 * box)) & 63];
    return out;
}

uint64_t Load(const BYTE* p)
{
    uint64_t v = 0;
    // Big-endian: p[0] becomes the top byte, matching the MSB-first bit numbering of the tables;
    // Store writes back in the same order.
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

void Store(uint64_t v, BYTE* p)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<BYTE>(v);
        v >>= 8;
    }
}

void Wipe(void* p, size_t n)
{
    // Writes through volatile so the compiler keeps the stores even though the buffer is never
    // read again.
    volatile BYTE* b = static_cast<volatile BYTE*>(p);
    while (n--)
        *b++ = 0;
}

// Deciphers block i of cipher into out, chained to the block before when asked.
void DecipherBlock(const TripleDesSchedule& schedule, const BYTE* cipher, DWORD i, int chaining, BYTE out[8])
{
    TripleDesBlock(schedule, cipher + 8 * i, out);
    // With chaining 1, each block after the first is XORed with the cipher block before it, while
    // block 0 is only deciphered. Because only cipher text is read, blocks can be deciphered in
    // any order.
    if (chaining == 1 && i > 0)
        for (int k = 0; k < 8; ++k)
            out[k] ^= cipher[8 * (i - 1) + k];
}

} // namespace

void DesKeySchedule(const BYTE key[8], bool decipher, uint64_t subkeys[16])
{
    // PC1 drops the eight parity bits and leaves 56: C is the top 28 and D the bottom 28.
    const uint64_t cd = Permute(Load(key), 64, kPC1, 56);
    uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF;
    uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kShifts[round]; ++s) {
            // Rotates each 28-bit half left, once or twice per round as kShifts gives; the mask
            // clears the bit pushed past bit 27.
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
        }
        const uint64_t k = Permute((static_cast<uint64_t>(c) << 28) | d, 56, kPC2, 48);
        // A decipher schedule holds the same subkeys, stored last round first, so TripleDesBlock
        // can always walk a schedule forward.
        subkeys[decipher ? 15 - round : round] = k;
    }
}

void TripleDesSetKeys(const BYTE key[24], TripleDesSchedule& encipher, TripleDesSchedule& decipher)
{
    // key holds K1, K2 and K3 in 8-byte thirds. The decipher schedule runs the encipher steps
    // backward: K3 reversed, K2 forward, K1 reversed.
    DesKeySchedule(key, false, encipher.subkeys);
    DesKeySchedule(key + 8, true, encipher.subkeys + 16);
    DesKeySchedule(key + 16, false, encipher.subkeys + 32);
    DesKeySchedule(key + 16, true, decipher.subkeys);
    DesKeySchedule(key + 8, false, decipher.subkeys + 16);
    DesKeySchedule(key, true, decipher.subkeys + 32);
}

int TripleDesBlock(const TripleDesSchedule& schedule, const BYTE in[8], BYTE out[8])
{
    const uint64_t x = Permute(Load(in), 64, kIP, 64);
    uint32_t l = static_cast<uint32_t>(x >> 32);
    uint32_t r = static_cast<uint32_t>(x);
    // IP and FP are inverse permutations, so the FP and IP that would sit between the three DES
    // passes cancel; they are applied only once, before and after.
    for (int stage = 0; stage < 3; ++stage) {
        for (int round = 0; round < 16; ++round) {
            const uint32_t next = l ^ Feistel(r, schedule.subkeys[stage * 16 + round]);
            l = r;
            r = next;
        }
        // The rounds leave the halves in the opposite order to a DES pass's output, so swapping
        // after every 16 rounds gives each pass's R16L16 result.
        std::swap(l, r);
    }
    Store(Permute((static_cast<uint64_t>(l) << 32) | r, 64, kFP, 64), out);
    return 0;
}

int TripleDesDecryptFrame(const TripleDesSchedule& decipher, DWORD n, const BYTE* cipher, DWORD* length, BYTE* out,
                          int chaining)
{
    if (!cipher)
        return kTripleDesNoData;
    if (!length)
        return kTripleDesNoLength;
    if (!out)
        return kTripleDesNoData;
    // The cipher text must be whole 8-byte blocks.
    if (n == 0 || n % 8 != 0)
        return kTripleDesBadFrame;
    // The plaintext is at most n - 6 bytes (a 5-byte header and at least one padding byte), so the
    // caller's buffer must hold that many. On a short buffer the needed size goes back in *length
    // and nothing is deciphered.
    if (*length < n - 6) {
        *length = n - 6;
        return kTripleDesBufferTooSmall;
    }
    BYTE block[8];
    DecipherBlock(decipher, cipher, 0, chaining, block);
    // In the first plaintext block, byte 0 is the marker, bytes 1 to 4 are the big-endian length,
    // and bytes 5 to 7 begin the payload.
    if (block[0] != kPasswordFrameMarker) {
        Wipe(block, sizeof block);
        return kTripleDesBadFrame;
    }
    const DWORD l = (static_cast<DWORD>(block[1]) << 24) | (static_cast<DWORD>(block[2]) << 16)
        | (static_cast<DWORD>(block[3]) << 8) | block[4];
    // The padding count n - 5 - l must lie between 1 and 8. For n = 16 and l = 5 it is 6, so the
    // last block holds 2 payload bytes and 6 padding bytes.
    if (l >= n - 5 || n - 5 - l > 8) {
        Wipe(block, sizeof block);
        return kTripleDesBadFrame;
    }
    const DWORD p = n - 5 - l;
    *length = l;
    BYTE last[8];
    // A one-block frame carries at most 2 payload bytes, right after the header. That same block
    // then serves as last for the padding check.
    if (n == 8) {
        std::memcpy(out, block + 5, l);
        std::memcpy(last, block, 8);
    } else {
        std::memcpy(out, block + 5, 3);
        DWORD written = 3;
        const DWORD blocks = n / 8;
        // Middle blocks are deciphered straight into out, and the final block goes to last so only
        // its 8 - p payload bytes are copied. For n = 16 and l = 5 there are no middle blocks, and
        // 3 + 2 bytes give the 5.
        for (DWORD i = 1; i + 1 < blocks; ++i) {
            DecipherBlock(decipher, cipher, i, chaining, out + written);
            written += 8;
        }
        DecipherBlock(decipher, cipher, blocks - 1, chaining, last);
        std::memcpy(out + written, last, 8 - p);
    }
    bool padded = true;
    // Every padding byte must equal kPasswordFramePadding. For n = 8 the check starts right after
    // the payload, at 5 + l.
    for (DWORD i = 8 - p; i < 8; ++i)
        padded = padded && last[i] == kPasswordFramePadding;
    Wipe(block, sizeof block);
    Wipe(last, sizeof last);
    return padded ? kTripleDesOk : kTripleDesBadFrame;
}

bool TripleDesDecrypt(const TripleDesSchedule& decipher, const CByteArray& cipher, CByteArray& out, int chaining)
{
    out.RemoveAll();
    const DWORD n = static_cast<DWORD>(cipher.GetSize());
    // Six bytes or fewer cannot hold a frame; they give an empty result and true, not a failure.
    if (n <= 6)
        return true;
    std::vector<BYTE> in(cipher.GetData(), cipher.GetData() + n);
    // Deciphers into a buffer sized for the largest possible plaintext. Only on success are length
    // bytes moved to out, and the buffer is zeroed either way.
    std::vector<BYTE> buffer(n - 6);
    DWORD length = n - 6;
    const int code = TripleDesDecryptFrame(decipher, n, in.data(), &length, buffer.data(), chaining);
    bool ok = code == kTripleDesOk;
    if (ok) {
        out.SetSize(static_cast<INT_PTR>(length));
        for (DWORD i = 0; i < length; ++i)
            out[static_cast<INT_PTR>(i)] = buffer[i];
    }
    Wipe(buffer.data(), buffer.size());
    return ok;
}


namespace {

using AfxText::HexDigit;

} // namespace

bool TripleDesHexToBytes(const CString& hex, CByteArray& bytes)
{
    bytes.RemoveAll();
    int high = -1;
    // Blanks may fall anywhere, even between the two digits of a byte: "0 7c7" gives 0x07, 0xC7.
    for (char c : hex.str()) {
        if (c == ' ')
            continue;
        const int digit = HexDigit(c);
        // Any non-hex character clears what was read so far, so bytes is empty on every false.
        if (digit < 0) {
            bytes.RemoveAll();
            return false;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.Add(static_cast<BYTE>((high << 4) | digit));
            high = -1;
        }
    }
    // A digit left unpaired at the end means an odd count of digits.
    if (high >= 0) {
        bytes.RemoveAll();
        return false;
    }
    return true;
}

bool TripleDesKeyFromPieces(const CString& piecesHex, TripleDesSchedule& encipher, TripleDesSchedule& decipher)
{
    CByteArray pieces;
    BYTE key[24] = {};
    // The pieces must be exactly 24 bytes. Otherwise key stays zero-filled and the schedules are
    // still set from it, so both outputs are written in every case.
    const bool ok = TripleDesHexToBytes(piecesHex, pieces) && pieces.GetSize() == 24;
    if (ok) {
        BYTE running = kScrambleStart;
        for (int i = 0; i < 24; ++i) {
            key[i] = static_cast<BYTE>(pieces[i] ^ running);
            running = static_cast<BYTE>(running + kScrambleStep);
        }
    }
    TripleDesSetKeys(key, encipher, decipher);
    Wipe(key, sizeof key);
    // The decoded pieces are zeroed as well as the key.
    for (INT_PTR i = 0; i < pieces.GetSize(); ++i)
        pieces[i] = 0;
    return ok;
}

StoredPasswordResult DecipherStoredPassword(const CString& storedHex, const TripleDesSchedule& decipher,
                                            CString& password)
{
    CByteArray cipher;
    // password is assigned only after deciphering succeeds, so every failure return leaves it as
    // it was.
    if (!TripleDesHexToBytes(storedHex, cipher))
        return STORED_PASSWORD_NOT_HEX;
    if (cipher.GetSize() <= 6)
        return STORED_PASSWORD_TOO_SHORT;
    CByteArray plain;
    if (!TripleDesDecrypt(decipher, cipher, plain, 0))
        return STORED_PASSWORD_UNREADABLE;
    password = CString(reinterpret_cast<const char*>(plain.GetData()), static_cast<int>(plain.GetSize()));
    for (INT_PTR i = 0; i < plain.GetSize(); ++i)
        plain[i] = 0;
    return STORED_PASSWORD_OK;
}
