#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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
