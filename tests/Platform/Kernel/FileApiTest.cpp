// The file calls on the prefix's drives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileApi.h"
#include "TestPrefix.h"
#include "WinError.h"
#include "ZarnPrefix.h"

using FileApiTest = PrefixTest;

TEST_F(FileApiTest, MoveFileDoesNotReplace)
{
    const std::string c = ZarnPrefix::Root() + "/drive_c";
    ztest::WriteFile(c + "/one", "1");
    ztest::WriteFile(c + "/two", "2");
    ASSERT_EQ(mkdir((c + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((c + "/other").c_str(), 0755), 0);
    // Each case pairs an existing source with an existing target, so MoveFile must refuse every
    // pairing of file and folder with ERROR_ALREADY_EXISTS.
    const struct {
        const char* what;
        const char* from;
        const char* to;
    } cases[] = {
        {"a file over a file", "C:\\one", "C:\\two"},
        {"a file over a folder", "C:\\one", "C:\\folder"},
        {"a folder over a file", "C:\\folder", "C:\\two"},
        {"a folder over a folder", "C:\\folder", "C:\\other"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // The error is cleared first so the check below sees what this MoveFile set, not what an
        // earlier case left.
        SetLastError(0);
        EXPECT_FALSE(MoveFile(t.from, t.to));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    // After the four refusals, both files keep their contents and both folders still exist, so a
    // refused move changes nothing.
    EXPECT_EQ(ztest::ReadFile(c + "/one"), "1");
    EXPECT_EQ(ztest::ReadFile(c + "/two"), "2");
    struct stat st;
    EXPECT_EQ(stat((c + "/folder").c_str(), &st), 0);
    EXPECT_EQ(stat((c + "/other").c_str(), &st), 0);

    // A free name takes the file, case as given for the new name.
    EXPECT_TRUE(MoveFile("c:\\ONE", "C:\\Three"));
    // "c:\\ONE" found the host file "one" despite the different case, and the new host name is
    // "Three" as written.
    EXPECT_EQ(ztest::ReadFile(c + "/Three"), "1");
    EXPECT_NE(stat((c + "/one").c_str(), &st), 0);
}
