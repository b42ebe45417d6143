/*
 * Checks which folders ZarnPrefix accepts as a prefix root. A missing or empty folder becomes a
 * prefix with a .zarn-prefix mark and a drive_c folder. A folder whose registry.db is an SQLite
 * file whose text includes the reg_keys table is taken as an earlier prefix and gets the mark
 * added. A file, a path below a file, a dangling link, a folder already holding other content, or
 * another program's registry.db is refused: Usable reports a problem that names the path, Root()
 * throws, and nothing is created or changed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "TestPrefix.h"
#include "ZarnPrefix.h"

namespace fs = std::filesystem;

namespace {

class PrefixMark : public ::testing::Test {
protected:
    // Leaves the root pointing at a path below this test's temp folder rather than at a folder a
    // test just made into a prefix.
    void TearDown() override { ZarnPrefix::SetRoot(m_dir.path() + "/gone"); }
    // Sets the root, requires both Usable and Root() to refuse it, and returns the problem text
    // for the caller to inspect.
    std::string Problem(const std::string& path)
    {
        ZarnPrefix::SetRoot(path);
        std::string problem;
        EXPECT_FALSE(ZarnPrefix::Usable(&problem)) << path;
        EXPECT_THROW(ZarnPrefix::Root(), std::runtime_error);
        return problem;
    }
    ztest::TempDir m_dir;
};

TEST_F(PrefixMark, MissingAndEmptyFoldersBecomePrefixes)
{
    // The first path and its parent are both missing; the second is an empty folder. The folder is
    // recreated on each pass, and only the second pass uses it.
    for (const std::string& path : {m_dir.path() + "/new/machine", m_dir.path() + "/empty"}) {
        fs::create_directories(m_dir.path() + "/empty");
        ZarnPrefix::SetRoot(path);
        EXPECT_EQ(ZarnPrefix::Root(), path);
        EXPECT_TRUE(fs::is_regular_file(path + "/.zarn-prefix"));
        EXPECT_TRUE(fs::is_directory(path + "/drive_c"));
        // Known again as a prefix by its mark.
        ZarnPrefix::SetRoot(path);
        EXPECT_TRUE(ZarnPrefix::Usable(nullptr));
    }
}

TEST_F(PrefixMark, APrefixFromBeforeTheMarkIsKnownByItsRegistryStore)
{
    const std::string old = m_dir.path() + "/old";
    fs::create_directories(old + "/drive_c");
    // The first 16 bytes are the SQLite header including its NUL. The reg_keys table text is what
    // marks a prefix from before the mark existed.
    ztest::WriteFile(old + "/registry.db",
                     std::string("SQLite format 3\0", 16) + "....CREATE TABLE reg_keys(id INTEGER PRIMARY KEY)");
    ZarnPrefix::SetRoot(old);
    EXPECT_TRUE(ZarnPrefix::Usable(nullptr));
    EXPECT_TRUE(fs::is_regular_file(old + "/.zarn-prefix"));

    // Another program's database of that name is not a prefix.
    const std::string other = m_dir.path() + "/other";
    fs::create_directories(other);
    ztest::WriteFile(other + "/registry.db", std::string("SQLite format 3\0", 16) + "CREATE TABLE t(x)");
    EXPECT_NE(Problem(other).find(other), std::string::npos);
    EXPECT_FALSE(fs::exists(other + "/.zarn-prefix"));
    EXPECT_FALSE(fs::exists(other + "/drive_c"));
}

TEST_F(PrefixMark, RefusalsNameThePathAndTouchNothing)
{
    const std::string file = m_dir.path() + "/file";
    ztest::WriteFile(file, "x");
    ::chmod(file.c_str(), 0644);
    const std::string problem = Problem(file);
    EXPECT_NE(problem.find(file), std::string::npos);
    EXPECT_NE(problem.find("not a folder"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Below a file nothing can be made either.
    EXPECT_NE(Problem(file + "/prefix").find(file), std::string::npos);

    fs::create_symlink("/nowhere/at/all", m_dir.path() + "/dangling");
    EXPECT_NE(Problem(m_dir.path() + "/dangling").find("symbolic link"), std::string::npos);
    // A refusal must not create the link's target or anything on its way.
    EXPECT_FALSE(fs::exists("/nowhere"));

    fs::create_directories(m_dir.path() + "/project/src");
    EXPECT_NE(Problem(m_dir.path() + "/project").find("not a prefix"), std::string::npos);
    // The only entry left is src, so neither a mark nor drive_c was added to the refused folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path() + "/project"), fs::directory_iterator()), 1);
}

} // namespace
