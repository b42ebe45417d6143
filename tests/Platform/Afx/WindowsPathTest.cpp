/*
 * Checks that WithBackslash ends each folder text with exactly one backslash, adding one only when
 * the last character is not one already.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "WindowsPath.h"

using namespace std::string_view_literals;

namespace {

struct Folder {
    std::string_view given;
    std::string_view expected;
};

// Each given text with what WithBackslash must make of it; an empty text becomes a lone backslash.
const Folder kFolders[] = {
    {"", "\\"},
    {"C:", "C:\\"},
    {"C:\\", "C:\\"},
    {"C:\\Program Files\\Zarn", "C:\\Program Files\\Zarn\\"},
    {"C:\\Program Files\\Zarn\\", "C:\\Program Files\\Zarn\\"},
    {"\\\\server\\share", "\\\\server\\share\\"},
    // Only a backslash ends a folder: a slash gets one after it.
    {"C:/temp/", "C:/temp/\\"},
    {"a\0b"sv, "a\0b\\"sv},
};

TEST(WindowsPathTest, WithBackslashEndsEveryFolderWithExactlyOne)
{
    for (const Folder& f : kFolders) {
        // The sv literals carry the embedded zero byte, so the last case checks that the
        // conversion through CString does not cut the text there.
        const CString result = WithBackslash(CString(f.given));
        EXPECT_EQ(result.str(), f.expected) << "given \"" << f.given << "\"";
    }
}

} // namespace
