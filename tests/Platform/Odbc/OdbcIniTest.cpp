// The ini reader's rules on a text: what a file read from disk gives too.
#include <gtest/gtest.h>

#include <string>

#include "OdbcIni.h"
#include "TestPrefix.h"

namespace {

// The text mixes CRLF and LF endings, blank lines, padding inside and around brackets and around
// '=', ';' and '#' comments, a line with no '=', a section repeated in another case, and an empty
// value.
const char kText[] = "; written by the installer\n"
                     "[ODBC Data Sources]\n"
                     "Stelmar20_2000 = SQLite3\r\n"
                     "\n"
                     "  [ Stelmar20_2000 ]  \n"
                     "# a comment, not an entry = x\n"
                     "Driver=SQLite3\n"
                     "DBQ = C:\\Program Files\\Vantrell\\Zarn\\bin\\Stelmar.mdb \r\n"
                     "not an entry\n"
                     "[stelmar20_2000]\n"
                     "dbq=C:\\later.mdb\n"
                     "[Other]\n"
                     "Driver=\n";

TEST(OdbcIniText, SectionsAndEntriesAsTheFileReaderHasThem)
{
    const OdbcIni::File file = OdbcIni::Parse(kText);
    // The repeated [stelmar20_2000] folds into the first section, which keeps its first spelling,
    // so only three sections remain.
    ASSERT_EQ(file.sections.size(), 3u);
    EXPECT_EQ(file.sections[0].name, "ODBC Data Sources");
    EXPECT_EQ(file.sections[1].name, "Stelmar20_2000");
    EXPECT_EQ(file.sections[2].name, "Other");
    // Section and key lookups ignore case. A repeated key keeps its last value, so DBQ reads
    // "C:\\later.mdb" and not the earlier, trimmed path.
    const OdbcIni::Section* dsn = file.Find("STELMAR20_2000");
    ASSERT_NE(dsn, nullptr);
    ASSERT_EQ(dsn->entries.size(), 2u); // the comment and the line without '=' are none
    EXPECT_EQ(*dsn->Find("Driver"), "SQLite3");
    EXPECT_EQ(*dsn->Find("DBQ"), "C:\\later.mdb");
    EXPECT_EQ(*file.Find("ODBC Data Sources")->Find("Stelmar20_2000"), "SQLite3");
    // An entry with nothing after '=' exists with an empty value, while a missing key gives
    // nullptr.
    EXPECT_EQ(*file.Find("Other")->Find("Driver"), "");
    EXPECT_EQ(file.Find("Other")->Find("DBQ"), nullptr);
    EXPECT_TRUE(OdbcIni::Parse("").sections.empty());

    const ztest::TempDir dir;
    ztest::WriteFile(dir.path() + "/odbc.ini", kText);
    const OdbcIni::File read = OdbcIni::Read(dir.path() + "/odbc.ini");
    // The same text read from a file must give the same sections in the same order, with equal
    // entries.
    ASSERT_EQ(read.sections.size(), file.sections.size());
    for (size_t i = 0; i < read.sections.size(); ++i) {
        EXPECT_EQ(read.sections[i].name, file.sections[i].name);
        EXPECT_EQ(read.sections[i].entries, file.sections[i].entries);
    }
    // A missing file reads as no sections rather than as an error.
    EXPECT_TRUE(OdbcIni::Read(dir.path() + "/missing.ini").sections.empty());
}

} // namespace
