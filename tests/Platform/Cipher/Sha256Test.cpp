// SHA-256 against the published vectors, fed whole and in pieces, and of a file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

#include "AfxText.h"
#include "Sha256.h"
#include "TestPrefix.h"

namespace {

struct Vector {
    std::string message;
    const char* digest;
};

// Each message with its expected lowercase hex digest; the last message is a million bytes.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, PublishedVectorsWholeAndInPieces)
{
    for (const Vector& v : kVectors) {
        EXPECT_EQ(Sha256Hex(v.message), v.digest) << v.message.size() << " bytes";
        // Pieces that end inside and across the 64-byte blocks.
        CSha256 sha;
        // Piece sizes run 1, 14, 27, ..., 92, 105, 21, 34, ..., each the previous modulo 97 plus
        // 13, so pieces end both inside a 64-byte block and beyond one.
        for (size_t at = 0, step = 1; at < v.message.size(); at += step, step = step % 97 + 13)
            sha.Add(v.message.substr(at, step));
        // Finish gives the raw digest, which HexText must turn into the same lowercase text
        // Sha256Hex returns.
        EXPECT_EQ(AfxText::HexText(sha.Finish()), v.digest) << v.message.size() << " bytes in pieces";
    }
}

TEST(Sha256, AFileIsDigestedAsItsContentAndALinkIsNotFollowed)
{
    const ztest::TempDir dir;
    const std::string folder = dir.path();
    const std::string file = folder + "/file", link = folder + "/link";
    std::ofstream(file, std::ios::binary) << "abc";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    std::string hex;
    ASSERT_TRUE(Sha256FileHex(file, hex));
    EXPECT_EQ(hex, kVectors[1].digest);
    // A symbolic link to the same file makes Sha256FileHex return false, just as a missing path
    // does.
    EXPECT_FALSE(Sha256FileHex(link, hex));
    EXPECT_FALSE(Sha256FileHex(folder + "/missing", hex));
}

} // namespace
