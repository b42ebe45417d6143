/*
 * Checks the MswString text helpers against fixed expected results. It covers splitting and
 * joining on a separator, character removal, quote doubling and formatting. It also covers
 * flattening raw bytes to one line and looking up system error and resource texts. The helpers in
 * the anonymous namespace turn arrays into comparable vectors and build arrays from literals.
 */
#include <gtest/gtest.h>

#include "MswString.h"

namespace {

std::vector<std::string> Parts(const char* text, char sep)
{
    // Besides returning the parts, this checks that the count Split returns equals the array size,
    // so every Split case also tests the return value.
    CStringArray a;
    const int n = MswString::Split(a, text, sep);
    EXPECT_EQ(n, a.GetSize());
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        out.push_back(a[i].GetString());
    return out;
}

CStringArray Array(std::initializer_list<const char*> items)
{
    CStringArray a;
    for (const char* s : items)
        a.Add(s);
    return a;
}

} // namespace

TEST(MswString, Split)
{
    using V = std::vector<std::string>;
    // An empty input gives no parts, while a lone separator gives two empty parts: n separators
    // give n+1 parts only for non-empty text.
    EXPECT_EQ(Parts("", ';'), V{});
    EXPECT_EQ(Parts(";", ';'), (V{"", ""}));
    EXPECT_EQ(Parts("a;;b", ';'), (V{"a", "", "b"}));
    EXPECT_EQ(Parts("a;", ';'), (V{"a", ""}));
    EXPECT_EQ(Parts("abc", ';'), (V{"abc"}));
    EXPECT_EQ(Parts("HKEY_LOCAL_MACHINE\\SOFTWARE\\x", '\\'), (V{"HKEY_LOCAL_MACHINE", "SOFTWARE", "x"}));
}

TEST(MswString, SplitEmptiesTheArrayFirst)
{
    CStringArray a = Array({"old"});
    // Split must clear the array first; otherwise "old" would survive an empty input.
    EXPECT_EQ(MswString::Split(a, "", ';'), 0);
    EXPECT_EQ(a.GetSize(), 0);
}

TEST(MswString, Join)
{
    EXPECT_EQ(MswString::Join(Array({}), ";"), "");
    EXPECT_EQ(MswString::Join(Array({"one"}), ";"), "one");
    EXPECT_EQ(MswString::Join(Array({"a", "", "b"}), "; "), "a; ; b");
    // Split and Join are inverse for any text.
    CStringArray a;
    MswString::Split(a, ";x;;y;", ';');
    EXPECT_EQ(MswString::Join(a, ";"), ";x;;y;");
}

TEST(MswString, SmallTextHelpers)
{
    EXPECT_EQ(MswString::RemoveChar("1 2 3", ' '), "123");
    // Each single quote is doubled, so two quotes become four.
    EXPECT_EQ(MswString::EscapeQuotes("''"), "''''");
    EXPECT_EQ(MswString::EscapeQuotes("O'Brien"), "O''Brien");
    EXPECT_EQ(MswString::Format("%s=%u", "n", 7u), "n=7");
}

TEST(MswString, ToOneLine)
{
    struct Case {
        std::string in, want;
    } cases[] = {
        {"OK\r\n\r\nEND", "OK  END"},    {"A\n\nB", "A B"}, {"A\r\nB", "A B"}, {"X\n", "X "},
        {std::string("a\0b", 3), "a b"}, {"\n\n\n", "  "},  {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MswString::ToOneLine(reinterpret_cast<const BYTE*>(c.in.data()), static_cast<int>(c.in.size())),
                  CString(c.want));
    // A null buffer gives an empty result whatever length is passed.
    EXPECT_EQ(MswString::ToOneLine(nullptr, 3), "");
}

TEST(MswString, FormatSystemError)
{
    EXPECT_EQ(MswString::FormatSystemError(2), "The system cannot find the file specified (2)");
    EXPECT_EQ(MswString::FormatSystemError(5), "Access is denied (5)");
    // A code with no system message keeps only the space and the code in parentheses.
    EXPECT_EQ(MswString::FormatSystemError(987654), " (987654)");
    SetLastError(1314);
    // Code 0 formats the thread's last error instead, here 1314 as set just before.
    EXPECT_EQ(MswString::FormatSystemError(0), "A required privilege is not held by the client (1314)");
}

TEST(MswString, LoadResourceString)
{
    HMODULE module = reinterpret_cast<HMODULE>(0x1234);
    AfxAddStrings(module, {{100, "From the module"}});
    EXPECT_EQ(MswString::LoadResourceString(module, 100), "From the module");
    EXPECT_EQ(MswString::LoadResourceString(module, 101), "");
    // A missing id or a null module gives an empty text rather than failing.
    EXPECT_EQ(MswString::LoadResourceString(nullptr, 100), "");
}
