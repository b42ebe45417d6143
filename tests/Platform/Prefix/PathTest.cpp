#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "TestPrefix.h"
#include "ZarnPrefix.h"

using PathTest = PrefixTest;

TEST_F(PathTest, MapsWindowsPathsThroughTheDriveMap)
{
    const std::string c = ZarnPrefix::Root() + "/drive_c";
    std::filesystem::create_directories(c + "/Program Files/Vantrell");
    struct Case {
        const char* in;
        std::string want;
    } cases[] = {
        {"C:\\a\\b.txt", c + "/a/b.txt"},
        {"c:/a\\b.txt", c + "/a/b.txt"},
        {"C:\\", c + "/"},
        {"C:", c},
        {"C:\\PROGRAM FILES\\vantrell\\new.cfg", c + "/Program Files/Vantrell/new.cfg"},
        {"C:\\Program Files\\x\\", c + "/Program Files/x/"},
        {"\\windows", c + "/windows"},
        {"Z:\\etc\\hostname", "/etc/hostname"},
        {"/etc/hostname", "/etc/hostname"},
        {"rel\\file", "rel/file"},
        {"", ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ZarnPrefix::ToNative(k.in), k.want) << k.in;
}

TEST_F(PathTest, ProviderAddsDrives)
{
    ZarnPrefix::SetDriveMapProvider([] { return std::map<char, std::string>{{'D', "/srv/data/"}}; });
    EXPECT_EQ(ZarnPrefix::ToNative("d:\\x"), "/srv/data/x");
    EXPECT_EQ(ZarnPrefix::ToWindows("/srv/data/x/y"), "D:\\x\\y");
    ZarnPrefix::SetDriveMapProvider(nullptr);
    // An unmapped drive must not land on any real folder.
    EXPECT_NE(ZarnPrefix::ToNative("D:\\x").rfind(ZarnPrefix::Root(), 0), std::string::npos);
}

TEST_F(PathTest, WindowsFormOfNativePaths)
{
    EXPECT_EQ(ZarnPrefix::ToWindows(ZarnPrefix::Root() + "/drive_c/users/a"), "C:\\users\\a");
    EXPECT_EQ(ZarnPrefix::ToWindows("/etc/hostname"), "Z:\\etc\\hostname");
    EXPECT_EQ(ZarnPrefix::ToNative(ZarnPrefix::ToWindows("/usr/bin")), "/usr/bin");
}

TEST_F(PathTest, TempFolderIsPrivate)
{
    const std::string t = ZarnPrefix::TempFolderNative();
    struct stat st;
    ASSERT_EQ(stat(t.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string w = ZarnPrefix::TempFolderWindows();
    EXPECT_EQ(w.back(), '\\');
    EXPECT_EQ(ZarnPrefix::ToNative(w), t + "/");
}

TEST_F(PathTest, EachTestHasItsOwnPrefix)
{
    EXPECT_EQ(ZarnPrefix::Root(), PrefixDir() + "/prefix");
    EXPECT_TRUE(std::filesystem::is_directory(ZarnPrefix::Root() + "/drive_c"));
}

TEST_F(PathTest, ThePrefixFolderIsPrivate)
{
    struct stat st;
    ASSERT_EQ(stat(ZarnPrefix::Root().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Without a home folder the prefix lives below /tmp, where anyone may create a
// name first: the folder is used only when it is the user's own.
TEST(PrefixFallback, UsesOnlyAFolderOfTheUsersOwn)
{
    ztest::TempDir dir;
    const std::string fresh = dir.path() + "/fresh";
    EXPECT_EQ(ZarnPrefix::PrivateFallbackFolder(fresh), fresh);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string open = dir.path() + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    ZarnPrefix::PrivateFallbackFolder(open);
    ASSERT_EQ(stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string link = dir.path() + "/link";
    ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
    EXPECT_THROW(ZarnPrefix::PrivateFallbackFolder(link), std::runtime_error);

    const std::string file = dir.path() + "/file";
    ztest::WriteFile(file, "x");
    EXPECT_THROW(ZarnPrefix::PrivateFallbackFolder(file), std::runtime_error);

    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string foreign = dir.path() + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_THROW(ZarnPrefix::PrivateFallbackFolder(foreign), std::runtime_error);
}
