/*
 * Tests CPackageStream, which writes and reads typed elements made of a type byte, a four-byte
 * big-endian length and the value bytes. Dwords and 64-bit values are stored little-endian, and
 * texts carry one zero byte beyond their stated length. Reads check every length against the
 * content, so malformed input fails without reading past it. Writes append to the content while
 * reads advance a separate read position, and Assign replaces the content and resets that
 * position.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "PackageStream.h"
#include "PackageTestBytes.h"

using namespace ptest;

namespace {

// Returns empty when CopyTo fails, as it does for an empty stream.
Bytes Content(const CPackageStream& s)
{
    CByteArray a;
    if (!s.CopyTo(a))
        return {};
    return FromArray(a);
}

CPackageStream StreamOf(const Bytes& b)
{
    CPackageStream s;
    // Assign refuses an empty array, so callers must pass non-empty bytes.
    EXPECT_TRUE(s.Assign(ToArray(b)));
    return s;
}

} // namespace

TEST(PackageStreamWrite, ElementsAsTheyGoOnTheWire)
{
    const DWORD five = 5;
    const LONGLONG big = 0x0102030405060708LL;
    const BYTE blob[] = {0xAA, 0xBB, 0xCC};
    const WORD wide[] = {'h', 'i'};
    struct Case {
        const char* name;
        const void* value;
        DWORD length;
        DWORD type;
        Bytes expected;
    } cases[] = {
        {"text AB", "AB", 2, 31, {0x1F, 0, 0, 0, 3, 'A', 'B', 0, 0}},
        {"empty text", "", 0, 31, kEmptyText},
        {"null text", nullptr, 0, 31, {0x1F, 0, 0, 0, 0, 0}},
        {"dword 5", &five, 4, 4, {0x04, 0, 0, 0, 4, 5, 0, 0, 0}},
        {"dword length ignored", &five, 99, 4, {0x04, 0, 0, 0, 4, 5, 0, 0, 0}},
        {"int64", &big, 8, 15, {0x0F, 0, 0, 0, 8, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"bytes", blob, 3, 1, {0x01, 0, 0, 0, 3, 0xAA, 0xBB, 0xCC}},
        {"no bytes", nullptr, 0, 1, kEmptyBytes},
        {"one byte type", blob, 1, 2, {0x02, 0, 0, 0, 1, 0xAA}},
        {"wide text", wide, 2, 32, {0x20, 0, 0, 0, 4, 'h', 0, 'i', 0, 0}},
    };
    // In "text AB" the length 3 counts A, B and one zero, and a second zero follows outside the
    // length. Null text writes length 0 and that single zero. A dword always gets length 4
    // whatever length is passed, and wide text counts two bytes per character.
    for (const Case& c : cases) {
        CPackageStream s;
        EXPECT_TRUE(s.WriteElement(c.value, c.length, c.type)) << c.name;
        EXPECT_EQ(Content(s), c.expected) << c.name;
    }
}

TEST(PackageStreamWrite, RefusedWritesAppendNothing)
{
    const DWORD v = 1;
    struct Case {
        const char* name;
        const void* value;
        DWORD length;
        DWORD type;
    } cases[] = {
        {"type 5", &v, 4, 5},
        {"type 40", &v, 4, 40},
        {"type 0", &v, 4, 0},
        {"type above a byte", &v, 4, 0x104},
        {"null dword", nullptr, 0, 4},
        {"null with a length", nullptr, 3, 1},
        {"too long", &v, 0x7FFFFFFF, 1},
    };
    // Each refused write follows a valid one, and the content must stay byte for byte as that
    // write left it. The refused writes are types 0, 5, 40 and 0x104, a null dword, a null value
    // with a nonzero length, and a length of 0x7FFFFFFF.
    for (const Case& c : cases) {
        CPackageStream s;
        ASSERT_TRUE(s.WriteString("x"));
        const Bytes before = Content(s);
        EXPECT_FALSE(s.WriteElement(c.value, c.length, c.type)) << c.name;
        EXPECT_EQ(Content(s), before) << c.name;
    }
}

TEST(PackageStreamRead, TypedReadsRoundTrip)
{
    CPackageStream s;
    const DWORD d = 0xDEADBEEF;
    const LONGLONG q = -2;
    const BYTE blob[] = {0, 1, 2, 0xFF};
    ASSERT_TRUE(s.WriteString(""));
    ASSERT_TRUE(s.WriteElement(&d, 4, 4));
    ASSERT_TRUE(s.WriteString("Zarn"));
    ASSERT_TRUE(s.WriteElement(nullptr, 0, 1));
    ASSERT_TRUE(s.WriteElement(&q, 8, 15));
    ASSERT_TRUE(s.WriteElement(blob, 4, 1));
    ASSERT_TRUE(s.WriteElement(nullptr, 0, 31));

    // The targets start with junk values so that each read can be seen to overwrite them.
    CString text("junk");
    DWORD dw = 7;
    LONGLONG qq = 7;
    CByteArray bytes;
    bytes.Add(9);
    EXPECT_TRUE(s.ReadString(text));
    EXPECT_EQ(text, "");
    // Empty text takes 7 bytes: the type, four length bytes holding 1, its zero, and the extra
    // zero.
    EXPECT_EQ(s.GetReadPosition(), 7u) << "the next element starts after the second zero";
    EXPECT_TRUE(s.ReadDword(dw));
    EXPECT_EQ(dw, 0xDEADBEEFu);
    EXPECT_TRUE(s.ReadString(text));
    EXPECT_EQ(text, "Zarn");
    EXPECT_TRUE(s.ReadBytes(bytes));
    EXPECT_EQ(bytes.GetSize(), 0);
    EXPECT_TRUE(s.ReadInt64(qq));
    EXPECT_EQ(qq, -2);
    EXPECT_TRUE(s.ReadBytes(bytes));
    EXPECT_EQ(FromArray(bytes), Bytes(blob, blob + 4));
    text = "junk";
    EXPECT_TRUE(s.ReadString(text)) << "the null-text form reads as an empty text";
    EXPECT_EQ(text, "");
    // At the end the read fails and still sets the target to 0.
    EXPECT_FALSE(s.ReadDword(dw)) << "at the end";
    EXPECT_EQ(dw, 0u);
}

TEST(PackageStreamRead, TextEndsAtAnInnerZero)
{
    CPackageStream s = StreamOf({0x1F, 0, 0, 0, 4, 'A', 0, 'B', 0, 0});
    CString text;
    EXPECT_TRUE(s.ReadString(text));
    // The length 4 covers 'A', 0, 'B', 0. The text stops at the first zero, yet the whole element
    // and its trailing zero are consumed.
    EXPECT_EQ(text, "A");
    EXPECT_EQ(s.GetRemaining(), 0u);
}

TEST(PackageStreamRead, ElementOfAnotherTypeFailsAndIsConsumed)
{
    CPackageStream s;
    ASSERT_TRUE(s.WriteString("AB"));
    const DWORD v = 3;
    ASSERT_TRUE(s.WriteElement(&v, 4, 4));
    DWORD d = 1;
    // The failed read still consumes the text element and zeroes d, so the next read lands on the
    // dword.
    EXPECT_FALSE(s.ReadDword(d));
    EXPECT_EQ(d, 0u);
    EXPECT_TRUE(s.ReadDword(d));
    EXPECT_EQ(d, 3u);
}

TEST(PackageStreamRead, ElementPointsIntoTheContent)
{
    CPackageStream s = StreamOf({0x01, 0, 0, 0, 2, 0x10, 0x20, 0x01, 0, 0, 0, 0});
    const BYTE* value = nullptr;
    DWORD length = 0, type = 0;
    // The value pointer points into the stream's own content, and the length returned is the
    // declared one.
    ASSERT_TRUE(s.ReadElement(value, length, type));
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(length, 2u);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value[0], 0x10);
    ASSERT_TRUE(s.ReadElement(value, length, type));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(value, nullptr) << "an empty last element has no value bytes";
}

TEST(PackageStreamRead, MalformedElementsFailWithoutReadingPastTheContent)
{
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"header of one byte", {0x04}},
        {"header cut after the length's first byte", {0x01, 0}},
        {"header cut short", {0x01, 0, 0, 0}},
        {"length beyond the content", {0x01, 0, 0, 0, 9, 1, 2}},
        {"huge length", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 1}},
        {"dword with a short value", {0x04, 0, 0, 0, 2, 1, 2}},
        {"dword claiming more than four bytes", {0x04, 0, 0, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"dword cut short", {0x04, 0, 0, 0, 4, 1, 2}},
        {"text without its last zero", {0x1F, 0, 0, 0, 3, 'A', 'B', 0}},
        {"text length beyond the content", {0x1F, 0, 0, 0, 0x40, 'A', 0, 0}},
        {"unknown type", {0x05, 0, 0, 0, 1, 0}},
    };
    // Each case is read twice. ReadElement alone must fail and reset value and length; then the
    // typed reads run in sequence, and at least one of them must fail.
    for (const Case& c : cases) {
        // A copy on the heap of exactly the bytes, so a read past them shows under ASan.
        CPackageStream s = StreamOf(c.bytes);
        const BYTE* value = nullptr;
        DWORD length = 1, type = 1;
        EXPECT_FALSE(s.ReadElement(value, length, type)) << c.name;
        EXPECT_EQ(value, nullptr) << c.name;
        EXPECT_EQ(length, 0u) << c.name;
        CPackageStream again = StreamOf(c.bytes);
        CByteArray b;
        CString t;
        DWORD d;
        EXPECT_FALSE(again.ReadBytes(b) && again.ReadString(t) && again.ReadDword(d)) << c.name;
    }
}

TEST(PackageStream, AssignAndCopyTo)
{
    CPackageStream s;
    CByteArray out;
    out.Add(1);
    EXPECT_FALSE(s.CopyTo(out)) << "an empty stream has nothing to copy";
    EXPECT_FALSE(s.Assign(CByteArray())) << "an empty array is refused";
    EXPECT_EQ(s.GetSize(), 0u);

    ASSERT_TRUE(s.WriteString("AB"));
    CString t;
    ASSERT_TRUE(s.ReadString(t));
    EXPECT_TRUE(s.CopyTo(out));
    // CopyTo copies all of the content even though the read position is already past the text.
    EXPECT_EQ(FromArray(out), (Bytes{0x1F, 0, 0, 0, 3, 'A', 'B', 0, 0})) << "copies from the first byte";

    // Assign replaces the content and puts the read position back at 0.
    ASSERT_TRUE(s.Assign(ToArray(Dword(9))));
    EXPECT_EQ(s.GetReadPosition(), 0u);
    DWORD d = 0;
    EXPECT_TRUE(s.ReadDword(d));
    EXPECT_EQ(d, 9u);
}
