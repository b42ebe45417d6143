/*
 * Checks ZarnPrefix's translation between Windows-form and native paths and its folder rules. C:
 * maps to the root's drive_c folder, Z: to the native root, and a provider can add drives.
 * Existing folders are matched regardless of case, and "." and ".." resolve as text, clamped at
 * the drive's root. Other checks cover folder permissions, where a fallback prefix may live, which
 * paths count as the machine's own files, and refusing a home folder as a prefix.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "TestPrefix.h"
#include "ZarnPrefix.h"

using PathTest = PrefixTest;

TEST_F(PathTest, MapsWindowsPathsThroughTheDriveMap)
{
    // The real "Program Files/Vantrell" folders let a path spelled in another case map to the
    // spelling on disk. Parts that do not exist, such as "x" or "new.cfg", keep the case given.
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
    // The provider's D entry ends in '/', yet "d:\\x" gives "/srv/data/x" without a doubled slash.
    // The reverse direction picks D for paths below that folder.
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
    // A native path outside the prefix goes out through Z: and comes back unchanged.
    EXPECT_EQ(ZarnPrefix::ToNative(ZarnPrefix::ToWindows("/usr/bin")), "/usr/bin");
}

TEST_F(PathTest, TempFolderIsPrivate)
{
    // The temp folder is a directory with mode 0700. Its Windows form ends in a backslash and maps
    // back to the native path plus "/".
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
    // A folder that does not exist is created with mode 0700 and returned as given.
    EXPECT_EQ(ZarnPrefix::PrivateFallbackFolder(fresh), fresh);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string open = dir.path() + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask, so chmod forces 0777. The folder must then be tightened to
    // 0700 rather than refused.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    ZarnPrefix::PrivateFallbackFolder(open);
    ASSERT_EQ(stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string link = dir.path() + "/link";
    // A symbolic link is refused even when it points to a folder that passed.
    ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
    EXPECT_THROW(ZarnPrefix::PrivateFallbackFolder(link), std::runtime_error);

    const std::string file = dir.path() + "/file";
    ztest::WriteFile(file, "x");
    EXPECT_THROW(ZarnPrefix::PrivateFallbackFolder(file), std::runtime_error);

    // chown to another owner needs root, so the last case is skipped otherwise.
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const std::string foreign = dir.path() + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_THROW(ZarnPrefix::PrivateFallbackFolder(foreign), std::runtime_error);
}

// Windows resolves "." and ".." before it opens anything, and ".." stops at
// the drive's root; a link on the way does not change that.
TEST_F(PathTest, DotsResolveAsWindowsResolvesThemNeverAboveTheDrive)
{
    const std::string c = ZarnPrefix::Root() + "/drive_c";
    ztest::TempDir outside;
    std::filesystem::create_directories(c + "/users/me");
    // "away" is a link to a folder outside the prefix. ".." after it resolves as text, so
    // "C:\\away\\..\\..\\x" still ends at drive_c/x and never in the link target's parent.
    std::filesystem::create_directory_symlink(outside.path(), c + "/away");
    const struct {
        const char* in;
        std::string want;
    } cases[] = {
        {"C:\\..\\registry.db", c + "/registry.db"},
        {"C:\\..\\..\\x.hiv", c + "/x.hiv"},
        {"c:/../../x.reg", c + "/x.reg"},
        {"C:\\users\\.\\..\\..\\..\\x.txt", c + "/x.txt"},
        {"C:\\a\\.\\b\\..\\x", c + "/a/x"},
        {"C:\\.\\x\\.\\", c + "/x/"},
        {"C:\\..", c},
        {"C:..\\x", c + "/x"},
        {"\\..\\..\\x", c + "/x"},
        {"C:\\away\\..\\..\\x", c + "/x"},
        {"C:\\away\\x", c + "/away/x"},
        {"Z:\\..\\..\\etc\\hostname", "/etc/hostname"},
        {".\\rel\\.\\file", "rel/file"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ZarnPrefix::ToNative(k.in), k.want) << k.in;

    // A relative path that climbs is taken from the current folder, on its drive.
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir((c + "/users/me").c_str()), 0);
    // ToNative reads the current folder, so both results are taken before chdir back. From
    // drive_c/users/me, four ".." climb to me, users, drive_c and then stop, giving
    // drive_c/registry.db.
    const std::string climbed = ZarnPrefix::ToNative("..\\..\\..\\..\\registry.db");
    const std::string near = ZarnPrefix::ToNative("..\\x");
    ASSERT_EQ(::chdir(here), 0);
    EXPECT_EQ(climbed, c + "/registry.db");
    EXPECT_EQ(near, c + "/users/x");
}

TEST_F(PathTest, TheMachinesOwnFilesAreKnownHoweverTheyAreNamed)
{
    const std::string root = ZarnPrefix::Root();
    const std::string c = root + "/drive_c";
    // "machine" inside drive_c links to the root, and D is mapped to the root. The same root files
    // can then be named through a link, through Z: and through D:.
    std::filesystem::create_directory_symlink(root, c + "/machine");
    ZarnPrefix::SetDriveMapProvider([root] { return std::map<char, std::string>{{'D', root}}; });
    const struct {
        std::string path;
        bool own;
    } cases[] = {
        {root + "/registry.db", true},
        {root + "/registry.db-wal", true},
        {root + "/registry.db-journal", true},
        {root + "/install/journal", true},
        {root + "/install/record-access", true},
        {root + "/address", true},
        {root + "/drive_c/../registry.db", true},
        {c + "/machine/registry.db", true},
        {ZarnPrefix::ToNative("Z:" + root + "/registry.db"), true},
        {ZarnPrefix::ToNative("D:\\registry.db"), true},
        {ZarnPrefix::ToNative("C:\\machine\\odbc\\odbc.ini"), true},
        {ZarnPrefix::ToNative("C:\\..\\registry.db"), false},
        {c + "/registry.db", false},
        {c + "/users/x.reg", false},
        {ZarnPrefix::ToNative("D:\\drive_c\\x.reg"), false},
        {"/tmp/x.reg", false},
    };
    // The root's registry.db with its -wal and -journal files, install/journal,
    // install/record-access and address count as own files, however they are reached.
    // "C:\\..\\registry.db" clamps to drive_c and so is not one.
    for (const auto& k : cases)
        EXPECT_EQ(ZarnPrefix::IsOwnFile(k.path), k.own) << k.path;
    ZarnPrefix::SetDriveMapProvider(nullptr);
}

// The user's home is never a machine's folder, however empty.
TEST_F(PathTest, AHomeFolderIsRefusedEvenWhenEmpty)
{
    ztest::TempDir home;
    ::chmod(home.path().c_str(), 0755);
    const char* was = std::getenv("HOME");
    const std::string saved = was ? was : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ZarnPrefix::SetRoot(home.path());
    std::string problem;
    EXPECT_FALSE(ZarnPrefix::Usable(&problem));
    if (was)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
    // HOME is restored before this check. The problem must name the path, and the folder must keep
    // its mode and stay empty.
    EXPECT_NE(problem.find(home.path() + " is a home folder"), std::string::npos) << problem;
    struct stat st;
    ASSERT_EQ(stat(home.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
    // Points ZarnPrefix back at the fixture's prefix for the tests that follow.
    ZarnPrefix::SetRoot(PrefixDir() + "/prefix");
}
