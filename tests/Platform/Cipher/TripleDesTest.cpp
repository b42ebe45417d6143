// Triple DES against the published vectors, the frame rules, the key from
// its pieces and the stored passwords.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TripleDes.h"

namespace {

// Parses through the code under test, failing the test if the text is refused, then copies the
// bytes out of the CByteArray.
std::vector<BYTE> Hex(const char* hex)
{
    CByteArray bytes;
    EXPECT_TRUE(TripleDesHexToBytes(hex, bytes));
    return std::vector<BYTE>(bytes.GetData(), bytes.GetData() + bytes.GetSize());
}

// Lowercase hex, two digits per byte and one space between bytes, the form of the expected texts
// below.
std::string HexOf(const BYTE* p, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// A stored value as the product's tools make it: the frame, enciphered
// without chaining, as hex.
std::string Stored(const TripleDesSchedule& enc, const std::string& password, BYTE marker = kPasswordFrameMarker,
                   BYTE padding = kPasswordFramePadding)
{
    // Frame layout: the marker byte, the password length as four bytes high byte first, the
    // password, then padding; for "pw" that is 1 + 4 + 2 = 7 bytes plus one padding byte, a single
    // 8-byte block.
    std::vector<BYTE> f;
    const size_t n = password.size();
    for (BYTE b : {marker, BYTE(n >> 24), BYTE(n >> 16), BYTE(n >> 8), BYTE(n)})
        f.push_back(b);
    f.insert(f.end(), password.begin(), password.end());
    // The do-while always adds at least one padding byte, so a frame already a multiple of 8 gains
    // a whole block of padding.
    do
        f.push_back(padding);
    while (f.size() % 8 != 0);
    std::string hex;
    // Each block is enciphered on its own and its hex is followed by a space, the last one
    // included.
    for (size_t i = 0; i < f.size(); i += 8) {
        BYTE out[8];
        TripleDesBlock(enc, f.data() + i, out);
        hex += HexOf(out, 8) + " ";
    }
    return hex;
}

} // namespace

TEST(TripleDes, MatchesThePublishedVectors)
{
    // FIPS 46 worked example; three equal keys make Triple DES single DES.
    const auto k = Hex("133457799BBCDFF1");
    // Three copies of the 8-byte key make the 24-byte key TripleDesSetKeys reads.
    std::vector<BYTE> key;
    for (int i = 0; i < 3; ++i)
        key.insert(key.end(), k.begin(), k.end());
    TripleDesSchedule enc, dec;
    // One call fills both the encipher and the decipher schedule from the same key.
    TripleDesSetKeys(key.data(), enc, dec);
    const auto plain = Hex("0123456789ABCDEF");
    BYTE out[8], back[8];
    TripleDesBlock(enc, plain.data(), out);
    EXPECT_EQ(HexOf(out, 8), "85 e8 13 54 0f 0a b4 05");
    TripleDesBlock(dec, out, back);
    EXPECT_EQ(HexOf(back, 8), "01 23 45 67 89 ab cd ef");

    // NIST SP 800-67 example, blocks 2 and 3.
    const auto key3 = Hex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");
    TripleDesSetKeys(key3.data(), enc, dec);
    const std::string text = "The qufck brown fox jump";
    // The blocks at offsets 8 and 16 are enciphered alone, with no chaining from the block before.
    TripleDesBlock(enc, reinterpret_cast<const BYTE*>(text.data()) + 8, out);
    EXPECT_EQ(HexOf(out, 8), "cc e2 1c 81 12 25 6f e6");
    TripleDesBlock(enc, reinterpret_cast<const BYTE*>(text.data()) + 16, out);
    EXPECT_EQ(HexOf(out, 8), "68 d5 c0 5d d9 b6 b9 00");
}

TEST(TripleDes, FrameCodes)
{
    TripleDesSchedule enc, dec;
    ASSERT_TRUE(TripleDesKeyFromPieces(kDatabaseKeyPieces, enc, dec));
    BYTE cipher[16] = {};
    BYTE out[16];
    DWORD length = 10;
    // A null cipher or output buffer gives kTripleDesNoData, a null length kTripleDesNoLength, and
    // a size of 12, not a multiple of 8, kTripleDesBadFrame.
    EXPECT_EQ(TripleDesDecryptFrame(dec, 16, nullptr, &length, out, 0), kTripleDesNoData);
    EXPECT_EQ(TripleDesDecryptFrame(dec, 16, cipher, nullptr, out, 0), kTripleDesNoLength);
    EXPECT_EQ(TripleDesDecryptFrame(dec, 16, cipher, &length, nullptr, 0), kTripleDesNoData);
    EXPECT_EQ(TripleDesDecryptFrame(dec, 12, cipher, &length, out, 0), kTripleDesBadFrame);
    length = 9;
    // With room for only 9 bytes the call fails and writes 10 back through length.
    EXPECT_EQ(TripleDesDecryptFrame(dec, 16, cipher, &length, out, 0), kTripleDesBufferTooSmall);
    EXPECT_EQ(length, 10u);
}

TEST(TripleDes, HexTextSkipsBlanksOnly)
{
    CByteArray bytes;
    EXPECT_TRUE(TripleDesHexToBytes("0a B1 ff", bytes));
    EXPECT_EQ(bytes.vec(), (std::vector<BYTE>{0x0A, 0xB1, 0xFF}));
    EXPECT_TRUE(TripleDesHexToBytes("", bytes));
    EXPECT_TRUE(bytes.IsEmpty());
    // Each of these fails and leaves the array empty: a non-hex digit, an odd digit count, a tab
    // or dash between bytes, and a space inside a byte.
    for (const char* bad : {"0g", "123", "0a\t0b", "0a-0b", "0 a b"}) {
        EXPECT_FALSE(TripleDesHexToBytes(bad, bytes)) << bad;
        EXPECT_TRUE(bytes.IsEmpty()) << bad;
    }
}

TEST(TripleDes, KeyFromItsPieces)
{
    TripleDesSchedule enc, dec, zeroEnc, zeroDec;
    ASSERT_TRUE(TripleDesKeyFromPieces(kDatabaseKeyPieces, enc, dec));
    const BYTE zero[24] = {};
    TripleDesSetKeys(zero, zeroEnc, zeroDec);
    // Malformed or empty pieces make TripleDesKeyFromPieces return false.
    for (const char* bad : {"07 c7", "zz", ""}) {
        TripleDesSchedule e, d;
        EXPECT_FALSE(TripleDesKeyFromPieces(bad, e, d)) << bad;
        EXPECT_EQ(0, std::memcmp(&d, &zeroDec, sizeof d)) << bad;
    }
    EXPECT_NE(0, std::memcmp(&dec, &zeroDec, sizeof dec));
    // What the key enciphers, its decipher schedule reads back.
    const BYTE plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BYTE out[8], back[8];
    TripleDesBlock(enc, plain, out);
    TripleDesBlock(dec, out, back);
    // Enciphering with enc and deciphering with dec gives back the eight plain bytes.
    EXPECT_EQ(0, std::memcmp(plain, back, 8));
}

TEST(TripleDes, StoredPasswords)
{
    TripleDesSchedule enc, dec;
    ASSERT_TRUE(TripleDesKeyFromPieces(kDatabaseKeyPieces, enc, dec));
    struct Case {
        std::string stored;
        StoredPasswordResult result;
        const char* password; // what the out value holds afterwards
    };
    // Every failure leaves the out value as it was: non-hex text, fewer bytes than one block, a
    // 9-byte value, and frames whose marker or padding byte is not the expected one.
    const std::vector<Case> cases = {
        {Stored(enc, "pw"), STORED_PASSWORD_OK, "pw"},
        {Stored(enc, "a longer password; with } and ="), STORED_PASSWORD_OK, "a longer password; with } and ="},
        {"0g", STORED_PASSWORD_NOT_HEX, "unchanged"},
        {"", STORED_PASSWORD_TOO_SHORT, "unchanged"},
        {"01 02 03 04 05 06", STORED_PASSWORD_TOO_SHORT, "unchanged"},
        {"01 02 03 04 05 06 07 08 09", STORED_PASSWORD_UNREADABLE, "unchanged"},
        {Stored(enc, "pw", 0x00), STORED_PASSWORD_UNREADABLE, "unchanged"},
        {Stored(enc, "pw", kPasswordFrameMarker, 0x00), STORED_PASSWORD_UNREADABLE, "unchanged"},
    };
    for (const Case& c : cases) {
        CString password("unchanged");
        EXPECT_EQ(DecipherStoredPassword(c.stored.c_str(), dec, password), c.result) << c.stored;
        EXPECT_STREQ(password.GetString(), c.password) << c.stored;
    }
    // Another key reads no frame.
    TripleDesSchedule otherEnc, otherDec;
    const BYTE other[24] = {9};
    TripleDesSetKeys(other, otherEnc, otherDec);
    CString password;
    // A frame made under a different key does not decipher into a readable frame with dec.
    EXPECT_EQ(DecipherStoredPassword(Stored(otherEnc, "pw").c_str(), dec, password), STORED_PASSWORD_UNREADABLE);
}
