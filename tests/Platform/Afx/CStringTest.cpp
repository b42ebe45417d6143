/*
 * Checks the CString class from Afx.h by building strings and comparing each result: embedded zero
 * bytes, clamped slicing, searches, case changes, edits, formatting, raw buffer access, index
 * checks, and the string table that AfxAddStrings fills.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Afx.h"

TEST(CString, KeepsEmbeddedZeroBytes)
{
    // The length argument keeps the zero as a byte of the text, and the later Right(2) of "BC"
    // shows that appending does not stop at it either.
    CString s("A\0B", 3);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s[1], '\0');
    CString copy = s + "C";
    EXPECT_EQ(copy.GetLength(), 4);
    EXPECT_EQ(copy.Right(2), CString("BC"));
}

TEST(CString, SlicesClampLikeTheClassLibrary)
{
    const CString s("Hello");
    // Out-of-range counts are clamped, never rejected: Left(99) gives the whole text, Right(-1)
    // gives empty, Mid(-2, 2) starts at 0 and keeps the count of 2, giving "He", and Mid(4, 10)
    // keeps the one character left.
    struct Case {
        CString got, want;
    } cases[] = {
        {s.Left(0), ""},      {s.Left(2), "He"},    {s.Left(99), "Hello"}, {s.Right(3), "llo"},
        {s.Right(-1), ""},    {s.Mid(1, 3), "ell"}, {s.Mid(4, 10), "o"},   {s.Mid(5), ""},
        {s.Mid(-2, 2), "He"}, {s.Mid(2), "llo"},    {s.Mid(9), ""},        {s.Right(99), "Hello"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(CString, FindAndReverseFind)
{
    const CString s("a\\b\\c");
    EXPECT_EQ(s.Find('\\'), 1);
    EXPECT_EQ(s.Find('\\', 2), 3);
    // A start past the end finds nothing and returns -1 rather than throwing.
    EXPECT_EQ(s.Find('\\', 99), -1);
    EXPECT_EQ(s.ReverseFind('\\'), 3);
    EXPECT_EQ(s.Find("b\\c"), 2);
    EXPECT_EQ(s.Find("zz"), -1);
    // FindOneOf returns the first position holding any listed character: 'b' at 2 comes before 'c'
    // at 4.
    EXPECT_EQ(s.FindOneOf("cb"), 2);
}

TEST(CString, CaseAndComparison)
{
    CString s("MixEd");
    EXPECT_EQ(s.CompareNoCase("mixed"), 0);
    EXPECT_GT(CString("b").CompareNoCase("A"), 0);
    EXPECT_EQ(s.MakeUpper(), CString("MIXED"));
    EXPECT_EQ(s.MakeLower(), CString("mixed"));
}

TEST(CString, TrimReplaceRemoveInsertDelete)
{
    CString s("  \t x y \r\n");
    s.Trim();
    EXPECT_EQ(s, "x y");
    CString t("xxabcxx");
    t.TrimRight('x');
    EXPECT_EQ(t, "xxabc");
    CString u("a.b.c");
    // Replace returns the number of replacements, and an empty search text replaces nothing;
    // Remove below likewise returns its count, the four colons of "a::b::c".
    EXPECT_EQ(u.Replace(".", "::"), 2);
    EXPECT_EQ(u, "a::b::c");
    EXPECT_EQ(u.Replace("", "x"), 0);
    EXPECT_EQ(u.Remove(':'), 4);
    EXPECT_EQ(u, "abc");
    u.Insert(1, '-');
    u.Insert(1, '-');
    EXPECT_EQ(u, "a--bc");
    // Counts running past the end are clamped: Delete(2, 50) on "abc" only drops the "c".
    u.Delete(1, 2);
    EXPECT_EQ(u, "abc");
    u.Delete(2, 50);
    EXPECT_EQ(u, "ab");
}

TEST(CString, FormatGrowsPastAnySmallBuffer)
{
    CString s;
    s.Format("%d-%s-%X", 42, "x", 0x1111000Au);
    EXPECT_EQ(s, "42-x-1111000A");
    const std::string big(5000, 'q');
    s.Format("[%s]", big.c_str());
    // 5000 characters plus the two brackets, so the result cannot fit any small fixed buffer.
    EXPECT_EQ(s.GetLength(), 5002);
    s.AppendFormat("%c", '!');
    EXPECT_EQ(s.Right(2), CString("]!"));
}

TEST(CString, BufferAccess)
{
    CString s;
    char* p = s.GetBuffer(10);
    std::strcpy(p, "abc");
    // Without a length, ReleaseBuffer takes the text up to the first zero byte; ReleaseBuffer(2)
    // cuts the "abc" still in the buffer to "ab".
    s.ReleaseBuffer();
    EXPECT_EQ(s, "abc");
    s.GetBuffer(2);
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, "ab");
}

TEST(CString, IndexOutOfRangeThrows)
{
    CString s("ab");
    EXPECT_THROW(s.GetAt(2), std::out_of_range);
}

TEST(CString, LoadStringFromTheStringTable)
{
    AfxAddStrings(nullptr, {{61001, "Hello from the table"}});
    CString s;
    EXPECT_TRUE(s.LoadString(61001));
    EXPECT_EQ(s, "Hello from the table");
    // An id that was never added makes LoadString return false.
    EXPECT_FALSE(s.LoadString(61002));
}
