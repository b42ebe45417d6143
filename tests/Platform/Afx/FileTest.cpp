#include <gtest/gtest.h>

#include "Afx.h"
#include "TestPrefix.h"
#include "ZarnPrefix.h"

using FileTest = PrefixTest;

namespace {

void Write(CFile& f, const std::string& text)
{
    f.Write(text.data(), static_cast<UINT>(text.size()));
}

// The whole file as a reader gets it, read in pieces of the given size.
std::string ReadAll(CFile& f, UINT piece)
{
    std::string all, buf(piece, '\0');
    for (UINT n; (n = f.Read(buf.data(), piece)) > 0;)
        all.append(buf, 0, n);
    return all;
}

} // namespace

TEST_F(FileTest, TextModeWritesCrLfAndReadsWithoutCr)
{
    {
        CStdioFile f("C:\\log.txt", CFile::modeCreate | CFile::modeWrite);
        Write(f, "one\ntwo\n");
        Write(f, "three");
    }
    EXPECT_EQ(ztest::ReadFile(ZarnPrefix::Root() + "/drive_c/log.txt"), "one\r\ntwo\r\nthree");

    CStdioFile f("c:\\LOG.TXT", CFile::modeRead | CFile::typeText); // a lookup that misses retries ignoring case
    EXPECT_EQ(ReadAll(f, 65535), "one\ntwo\nthree");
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

        // Read in small pieces, the same text comes back.
        for (UINT piece : {1u, 6u}) {
            CStdioFile pieces("C:\\t.txt", CFile::modeRead);
            EXPECT_EQ(ReadAll(pieces, piece), c.read) << piece;
        }
    }
}

TEST_F(FileTest, BinaryModeKeepsBytes)
{
    {
        CStdioFile f("C:\\b.bin", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        Write(f, "a\nb\r\n");
    }
    EXPECT_EQ(ztest::ReadFile(ZarnPrefix::Root() + "/drive_c/b.bin"), "a\nb\r\n");
    CStdioFile f("C:\\b.bin", CFile::modeRead | CFile::typeBinary);
    EXPECT_EQ(ReadAll(f, 16), "a\nb\r\n");
}

TEST_F(FileTest, AppendWithNoTruncate)
{
    // As a log appends its lines: the plain file, which writes the bytes as they are.
    for (int i = 0; i < 2; ++i) {
        CFile f;
        ASSERT_TRUE(f.Open("C:\\a.log", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
        f.SeekToEnd();
        Write(f, "x\n");
        f.Close();
    }
    EXPECT_EQ(ztest::ReadFile(ZarnPrefix::Root() + "/drive_c/a.log"), "x\nx\n");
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
        CStdioFile thrown("C:\\nothing.txt", CFile::modeRead | CFile::typeText);
        FAIL() << "no exception";
    } catch (CFileException* ex) {
        EXPECT_EQ(ex->m_cause, CFileException::fileNotFound);
        EXPECT_NE(ex->GetMessage().Find("cannot find the file"), -1);
        ex->Delete();
    }
}
