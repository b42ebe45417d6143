/*
 * Tests the hex helpers in MswBytes and MswString. HexToBytes reads pairs of hex digits, skipping
 * spaces, and returns false on an unpaired digit or any other character. BytesToHexText writes
 * lowercase pairs separated by spaces, while MswString::BytesToHex writes uppercase pairs with no
 * separator and returns the byte count.
 */
#include <gtest/gtest.h>

#include "MswBytes.h"
#include "PackageTestBytes.h"

using namespace ptest;

TEST(MswBytes, HexToBytes)
{
    struct Case {
        const char* text;
        bool ok;
        Bytes bytes;
    } cases[] = {
        {"0A ff 10", true, {0x0A, 0xFF, 0x10}},
        {"0A F", false, {}},
        {"0AZZ", false, {0x0A}},
        {"", true, {}},
        {"   ", true, {}},
        {"a0B1", true, {0xA0, 0xB1}},
        {"0x10", false, {}},
    };
    for (const Case& c : cases) {
        CByteArray out;
        // The 0x55 byte never survives, so the output is replaced. What is left on failure varies:
        // "0AZZ" keeps 0x0A, while "0A F" and "0x10" leave nothing.
        out.Add(0x55);
        EXPECT_EQ(MswBytes::HexToBytes(out, c.text), c.ok) << c.text;
        EXPECT_EQ(FromArray(out), c.bytes) << c.text;
    }
}

TEST(MswBytes, BytesToHexText)
{
    EXPECT_EQ(MswBytes::BytesToHexText(ToArray({0x0A, 0xFF})), "0a ff");
    EXPECT_EQ(MswBytes::BytesToHexText(CByteArray()), "");
    EXPECT_EQ(MswBytes::BytesToHexText(ToArray({0x00})), "00");
}

TEST(MswBytes, HexToBytesTakesEveryHexDigitAndNothingElse)
{
    CByteArray a;
    for (char ch : std::string("0123456789abcdefABCDEF")) {
        const char text[] = {'0', ch, '\0'};
        EXPECT_TRUE(MswBytes::HexToBytes(a, text)) << ch;
    }
    for (char ch : std::string("gG/:@`x")) {
        const char text[] = {'0', ch, '\0'};
        EXPECT_FALSE(MswBytes::HexToBytes(a, text)) << ch;
    }
}

TEST(MswBytes, StringHexConversions)
{
    CString hex("junk");
    const BYTE b[] = {0x00, 0x0A, 0xFF};
    EXPECT_EQ(MswString::BytesToHex(b, 3, hex), 3);
    EXPECT_EQ(hex, "000AFF");
    EXPECT_EQ(MswString::BytesToHex(b, 0, hex), 0);
    EXPECT_EQ(hex, "");

    BYTE out[4] = {0x77, 0x77, 0x77, 0x77};
    int count = -1;
    // A trailing unpaired digit is dropped, so five digits give a count of 2.
    MswString::HexToBuffer("0aFf1", out, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0x77) << "nothing beyond the count is written";
    // A non-digit's character code takes the digit's place: 'G' is 0x47.
    MswString::HexToBuffer("G0", out, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out[0], static_cast<BYTE>((0x47 << 4) + 0));
}
