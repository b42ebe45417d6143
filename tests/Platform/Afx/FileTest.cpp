#include <gtest/gtest.h>

#include "Afx.h"
#include "TestPrefix.h"
#include "ZarnPrefix.h"

using FileTest = PrefixTest;

TEST_F(FileTest, TextModeWritesCrLfAndReadsWithoutCr)
{
    {
        CStdioFile f("C:\\log.txt", CFile::modeCreate | CFile::modeWrite);
        f.WriteString("one\ntwo\n");
        f.WriteString("three");
    }
    EXPECT_EQ(ztest::ReadFile(ZarnPrefix::Root() + "/drive_c/log.txt"), "one\r\ntwo\r\nthree");

    CStdioFile f("c:\\LOG.TXT", CFile::modeRead); // a lookup that misses retries ignoring case
    CString line;
    std::vector<CString> lines;
    while (f.ReadString(line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2], "three");
}

TEST_F(FileTest, TextModeReadsTurnOnlyCrLfIntoLf)
{
    // A carriage return at the end of the read-ahead buffer (8192 bytes) must
    // still pair with the line feed after it.
    const std::string edge(8191, 'e');
    const struct {
        std::string bytes, read;
    } cases[] = {
        {"lone\rcr", "lone\rcr"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\r\r\nb", "a\r\nb"},
        {"end\r", "end\r"},
        {"\r\r", "\r\r"},
        {"\n\r\n", "\n\n"},
        {edge + "\r\nz", edge + "\nz"},
        {edge + "\rz", edge + "\rz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 16)));
        ztest::WriteFile(ZarnPrefix::Root() + "/drive_c/t.txt", c.bytes);

        CStdioFile whole("C:\\t.txt", CFile::modeRead);
        std::string got(c.bytes.size() + 8, '\0');
        got.resize(whole.Read(got.data(), static_cast<UINT>(got.size())));
        EXPECT_EQ(got, c.read);

        CStdioFile lines("C:\\t.txt", CFile::modeRead);
        std::string joined;
        CString line;
        while (lines.ReadString(line))
            joined += line.str() + "\n";
        std::string expected = c.read;
        if (expected.empty() || expected.back() != '\n')
            expected += '\n';
        EXPECT_EQ(joined, expected);

        CStdioFile buffered("C:\\t.txt", CFile::modeRead);
        std::string pieces;
        char buf[7];
        while (buffered.ReadString(buf, sizeof buf))
            pieces += buf;
        EXPECT_EQ(pieces, c.read);
    }
}

TEST_F(FileTest, BinaryModeKeepsBytes)
{
    {
        CStdioFile f("C:\\b.bin", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        f.WriteString("a\nb\r\n");
    }
    EXPECT_EQ(ztest::ReadFile(ZarnPrefix::Root() + "/drive_c/b.bin"), "a\nb\r\n");
    CStdioFile f("C:\\b.bin", CFile::modeRead | CFile::typeBinary);
    char buf[16];
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
}

TEST_F(FileTest, AppendWithNoTruncate)
{
    for (int i = 0; i < 2; ++i) {
        CStdioFile f("C:\\a.log", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        f.SeekToEnd();
        f.WriteString("x\n");
    }
    EXPECT_EQ(ztest::ReadFile(ZarnPrefix::Root() + "/drive_c/a.log"), "x\r\nx\r\n");
}

TEST_F(FileTest, MissingFileReportsWindowsCause)
{
    CFile f;
    CFileException e;
    EXPECT_FALSE(f.Open("C:\\no\\such.txt", CFile::modeRead, &e));
    EXPECT_EQ(e.m_lOsError, ERROR_PATH_NOT_FOUND == e.m_lOsError ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    EXPECT_NE(e.m_cause, CFileException::none);
    EXPECT_FALSE(f.Open("C:\\nothing.txt", CFile::modeRead, &e));
    EXPECT_EQ(e.m_lOsError, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);

    try {
        CFile thrown("C:\\nothing.txt", CFile::modeRead);
        FAIL() << "no exception";
    } catch (CFileException* ex) {
        EXPECT_EQ(ex->m_cause, CFileException::fileNotFound);
        EXPECT_NE(ex->GetMessage().Find("cannot find the file"), -1);
        ex->Delete();
    }
}

TEST_F(FileTest, RenameDoesNotReplace)
{
    ztest::WriteFile(ZarnPrefix::Root() + "/drive_c/one", "1");
    ztest::WriteFile(ZarnPrefix::Root() + "/drive_c/two", "2");
    try {
        CFile::Rename("C:\\one", "C:\\two");
        FAIL() << "rename replaced a file";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_lOsError, ERROR_ALREADY_EXISTS);
        e->Delete();
    }
    EXPECT_EQ(ztest::ReadFile(ZarnPrefix::Root() + "/drive_c/two"), "2");
}
