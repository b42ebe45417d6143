/*
 * Tests MswFile's path and file helpers inside the prefix, where a path such as C:\a maps to a
 * native folder through ZarnPrefix::ToNative. GetFileName returns what follows the last backslash,
 * slash or colon. CreateFolderPath creates every missing level. AppendText writes CRLF line
 * endings into a file created with mode 0600 and refuses a symlink, a FIFO or a folder. ReadText
 * reads a whole file and turns CRLF into LF.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "MswFile.h"
#include "TestPrefix.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;

namespace {

TEST(MswFileNameTest, SplitsAtEverySeparator)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // A colon splits like a slash even in the middle of a name, so "dir\a:b" gives "b". A path
    // ending in a separator gives an empty name.
    const Case cases[] = {
        {"C:\\dir\\name.dll", "name.dll"},
        {"D:x.txt", "x.txt"},
        {"C:\\dir\\", ""},
        {"dir/sub/name.dll", "name.dll"},
        {"C:\\dir/sub\\x.dll", "x.dll"},
        {"C:/dir\\y", "y"},
        {"name.dll", "name.dll"},
        {"", ""},
        {"C:", ""},
        {"/usr/lib/a.so", "a.so"},
        {"dir\\a:b", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MswFile::GetFileName(c.path), c.name);
    }
}

class MswFileTest : public PrefixTest {
protected:
    std::string Native(const char* windowsPath) { return ZarnPrefix::ToNative(windowsPath); }
};

TEST_F(MswFileTest, TempPathIsThePrivateFolder)
{
    const CString temp = MswFile::GetTempPath();
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_EQ(temp[temp.GetLength() - 1], '\\');
    struct stat st;
    ASSERT_EQ(::stat(ZarnPrefix::ToNative(temp.str()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The temp path ends in a backslash and is a folder with mode 0700, open only to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MswFileTest, CreateFolderPathCreatesEveryLevel)
{
    fs::create_directories(Native("C:\\a"));
    EXPECT_TRUE(MswFile::CreateFolderPath("C:\\a"));
    EXPECT_TRUE(MswFile::CreateFolderPath("C:\\a\\b\\c"));
    EXPECT_TRUE(fs::is_directory(Native("C:\\a\\b\\c")));
    EXPECT_TRUE(MswFile::CreateFolderPath("C:\\a\\b\\c")); // there already
    EXPECT_TRUE(MswFile::CreateFolderPath("C:\\m/n\\o\\")); // mixed separators, trailing one
    EXPECT_TRUE(fs::is_directory(Native("C:\\m\\n\\o")));
    EXPECT_TRUE(MswFile::CreateFolderPath("C:\\"));
    const std::string native = PrefixDir() + "/native/x/y";
    EXPECT_TRUE(MswFile::CreateFolderPath(native.c_str()));
    EXPECT_TRUE(fs::is_directory(native));
    EXPECT_FALSE(MswFile::CreateFolderPath(""));
}

TEST_F(MswFileTest, CreateFolderPathOverAFileFails)
{
    fs::create_directories(Native("C:\\a"));
    ztest::WriteFile(Native("C:\\a") + "/file", "keep");
    // A file in the way fails the call whether it is the last level or a parent, and the file's
    // contents stay as they were.
    EXPECT_FALSE(MswFile::CreateFolderPath("C:\\a\\file"));
    EXPECT_FALSE(MswFile::CreateFolderPath("C:\\a\\file\\sub"));
    EXPECT_EQ(ztest::ReadFile(Native("C:\\a") + "/file"), "keep");
}

TEST_F(MswFileTest, AppendTextWritesWindowsLines)
{
    const CString log = MswFile::GetTempPath() + "convert.log";
    EXPECT_TRUE(MswFile::AppendText(log, "first", true));
    EXPECT_TRUE(MswFile::AppendText(log, "second", true));
    // With the flag true a CRLF follows the text; with it false none is added. An embedded newline
    // is still written as CRLF.
    EXPECT_TRUE(MswFile::AppendText(log, "a\nb", false));
    const std::string native = ZarnPrefix::ToNative(log.str());
    EXPECT_EQ(ztest::ReadFile(native), "first\r\nsecond\r\na\r\nb");
    struct stat st;
    ASSERT_EQ(::stat(native.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A missing parent folder is not created; the call fails instead.
    EXPECT_FALSE(MswFile::AppendText("C:\\missing\\folder\\x.log", "line", true));
    EXPECT_FALSE(fs::exists(Native("C:\\missing")));
}

TEST_F(MswFileTest, AppendTextRefusesLinksAndOddFiles)
{
    const std::string temp = ZarnPrefix::ToNative(MswFile::GetTempPath().str());
    const std::string victim = PrefixDir() + "/victim";
    ztest::WriteFile(victim, "untouched");
    fs::create_symlink(victim, temp + "/linked.log");
    // Appending through a symlink is refused, and the file it points to is not written.
    EXPECT_FALSE(MswFile::AppendText(MswFile::GetTempPath() + "linked.log", "evil", true));
    EXPECT_EQ(ztest::ReadFile(victim), "untouched");

    ASSERT_EQ(::mkfifo((temp + "/fifo.log").c_str(), 0600), 0);
    EXPECT_FALSE(MswFile::AppendText(MswFile::GetTempPath() + "fifo.log", "line", true)); // and does not hang
    EXPECT_FALSE(MswFile::AppendText(MswFile::GetTempPath(), "line", true)); // a folder
}

TEST_F(MswFileTest, ReadTextReadsWholeFilesInTextMode)
{
    fs::create_directories(Native("C:\\data"));
    const std::string folder = Native("C:\\data");
    ztest::WriteFile(folder + "/script.sql", "CREATE TABLE T;\r\nGO\r\nlast");
    CString text = "old";
    EXPECT_TRUE(MswFile::ReadText(text, "C:\\data\\script.sql"));
    EXPECT_EQ(text, "CREATE TABLE T;\nGO\nlast");

    // Larger than one block of 65535 bytes, with line ends across the boundary.
    std::string big, expected;
    for (int i = 0; i < 15000; ++i) {
        big += "line " + std::to_string(i) + "\r\n";
        expected += "line " + std::to_string(i) + "\n";
    }
    ztest::WriteFile(folder + "/big.sql", big);
    // The path is given in upper case while the file names are lower case, so the lookup ignores
    // case.
    EXPECT_TRUE(MswFile::ReadText(text, "C:\\DATA\\BIG.SQL"));
    EXPECT_EQ(text.str(), expected);
}

TEST_F(MswFileTest, ReadTextFailures)
{
    CString text = "old";
    // A missing file fails and leaves the output empty rather than "old".
    EXPECT_FALSE(MswFile::ReadText(text, "C:\\nothing.txt"));
    EXPECT_TRUE(text.IsEmpty());

    fs::create_directories(Native("C:\\data"));
    // The 12 bytes are "before", a zero byte and "after". ReadText fails and keeps only the text
    // before the zero.
    ztest::WriteFile(Native("C:\\data") + "/zero.txt", std::string("before\0after", 12));
    EXPECT_FALSE(MswFile::ReadText(text, "C:\\data\\zero.txt"));
    EXPECT_EQ(text, "before");
}

} // namespace
