/*
 * Tests MswCom conversions between CByteArray or CStringArray and one-dimensional COM SAFEARRAYs,
 * plus NewUuidString. Byte arrays made by the helpers have lower bound 0 and VT_UI1 elements. The
 * readers replace the output's contents and return false for a null array or for elements of the
 * wrong type. The caller owns every returned SAFEARRAY and destroys it.
 */
#include <gtest/gtest.h>

#include "MswCom.h"
#include "PackageTestBytes.h"

using namespace ptest;

TEST(MswCom, BytesThroughASafeArray)
{
    // Covers an empty array, one holding both 0x00 and 0xFF, and a 1000-byte array.
    for (const Bytes& bytes : {Bytes{}, Bytes{0x00, 0x0A, 0xFF}, Bytes(1000, 0x5A)}) {
        SAFEARRAY* a = MswCom::BytesToSafeArray(ToArray(bytes));
        ASSERT_NE(a, nullptr);
        LONG lower = -1;
        SafeArrayGetLBound(a, 1, &lower);
        EXPECT_EQ(lower, 0);
        VARTYPE vt = VT_EMPTY;
        SafeArrayGetVartype(a, &vt);
        EXPECT_EQ(vt, VT_UI1);
        CByteArray back;
        back.Add(1);
        EXPECT_TRUE(MswCom::SafeArrayToBytes(a, back));
        EXPECT_EQ(FromArray(back), bytes);
        // A lock left behind would also make SafeArrayDestroy fail, so both checks together show
        // that the reader releases its access.
        EXPECT_EQ(a->cLocks, 0u) << "every access is released";
        EXPECT_EQ(SafeArrayDestroy(a), S_OK);
    }
}

TEST(MswCom, SafeArrayToBytesHonoursTheLowerBound)
{
    // Lower bound 5 with two elements gives indices 5 and 6, so the reader must start at the lower
    // bound rather than at 0.
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 5, 2);
    for (LONG i = 5; i <= 6; ++i) {
        BYTE b = static_cast<BYTE>(i);
        SafeArrayPutElement(a, &i, &b);
    }
    CByteArray out;
    EXPECT_TRUE(MswCom::SafeArrayToBytes(a, out));
    EXPECT_EQ(FromArray(out), (Bytes{5, 6}));
    SafeArrayDestroy(a);
}

TEST(MswCom, ArraysOfTheWrongKindAreRefused)
{
    CByteArray bytes;
    CStringArray strings;
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_FALSE(MswCom::SafeArrayToBytes(texts, bytes)) << "strings are not bytes";
    EXPECT_FALSE(MswCom::SafeArrayToBytes(numbers, bytes)) << "4-byte elements are not bytes";
    EXPECT_FALSE(MswCom::SafeArrayToStrings(strings, numbers));
    EXPECT_FALSE(MswCom::SafeArrayToBytes(nullptr, bytes));
    EXPECT_FALSE(MswCom::SafeArrayToStrings(strings, nullptr));
    SafeArrayDestroy(texts);
    SafeArrayDestroy(numbers);
}

TEST(MswCom, StringsThroughASafeArray)
{
    CStringArray in;
    in.Add("Reader 0");
    in.Add("");
    // UTF-8 bytes for a non-ASCII character, checked to come back unchanged through the BSTR form.
    in.Add("caf\xC3\xA9");
    SAFEARRAY* a = MswCom::StringsToSafeArray(in);
    ASSERT_NE(a, nullptr);
    CStringArray out;
    // Four old entries against three results show that the output is resized rather than partly
    // overwritten.
    out.Add("old");
    out.Add("old");
    out.Add("old");
    out.Add("old");
    EXPECT_TRUE(MswCom::SafeArrayToStrings(out, a));
    ASSERT_EQ(out.GetSize(), 3);
    for (INT_PTR i = 0; i < 3; ++i)
        EXPECT_EQ(out[i], in[i]) << i;
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);

    SAFEARRAY* empty = MswCom::StringsToSafeArray(CStringArray());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(MswCom::SafeArrayToStrings(out, empty));
    EXPECT_EQ(out.GetSize(), 0);
    SafeArrayDestroy(empty);

    // A null BSTR element reads as an empty text.
    SAFEARRAY* holes = SafeArrayCreateVector(VT_BSTR, 0, 1);
    EXPECT_TRUE(MswCom::SafeArrayToStrings(out, holes));
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0], "");
    SafeArrayDestroy(holes);
}

TEST(MswCom, NewUuidString)
{
    const CString a = MswCom::NewUuidString();
    const CString b = MswCom::NewUuidString();
    // 36 characters is the hyphenated UUID form; the result must also be lowercase and have no
    // braces.
    EXPECT_EQ(a.GetLength(), 36);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, CString(a).MakeLower());
    EXPECT_EQ(a.Find('{'), -1);
}
