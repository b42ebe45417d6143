// The product mode is read once per process, so every case runs in a process
// of its own (a re-executed death-test child sees fresh statics).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestRegistry.h"
#include "RegistrySettingsStore.h"
#include "SettingsCatalogue.h"
#include "TestPrefix.h"

namespace {

// The value that the tests write directly to set the stored mode.
const char kZarnModePath[] = "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\ZarnMode";

class SettingsZarnModeTest : public PrefixTest {
protected:
    // The threadsafe style re-executes the test binary for each child, so each child reads the
    // mode with fresh statics; it is set before the prefix set-up.
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        PrefixTest::SetUp();
    }

    // Formats one observation as the mode, then "y" or "n" from IsZarnMode0Or2, then a space: mode
    // 2 gives "2y ", mode 1 gives "1n ". Several calls join into one string.
    static std::string Mode() { return std::to_string(GetZarnMode()) + (IsZarnMode0Or2() ? "y" : "n") + " "; }
};

} // namespace

// Runs the body in a child process. The child removes its prefix folder itself because _Exit skips
// the tear-down and static destructors, then prints the result in brackets to stderr. The parent
// expects exit code 0 and stderr matching the bracketed text, with the brackets escaped for the
// regex.
#define EXPECT_OBSERVED(expected, body)                                                                                \
    EXPECT_EXIT(                                                                                                       \
        {                                                                                                              \
            std::string result = (body)();                                                                             \
            std::error_code ec;                                                                                        \
            std::filesystem::remove_all(PrefixDir(), ec);                                                              \
            std::fprintf(stderr, "[%s]\n", result.c_str());                                                            \
            std::fflush(stderr);                                                                                       \
            std::_Exit(0);                                                                                             \
        },                                                                                                             \
        ::testing::ExitedWithCode(0), "\\[" expected "\\]")

TEST_F(SettingsZarnModeTest, NothingStoredIsModeZeroAndStaysCached)
{
    // With nothing stored, the first call gives mode 0 and keeps it, so the later stored 1 is not
    // seen.
    EXPECT_OBSERVED("0y 0y ", [] {
        InstallRegistrySettingsStore();
        std::string r = Mode();
        ztest::reg::SetDword(kZarnModePath, 1);
        return r + Mode();
    });
}

TEST_F(SettingsZarnModeTest, StoredModeIsReadOnceAndLaterChangesAreIgnored)
{
    // The first read finds 1 and keeps it; a new registry value and a Set of the setting are both
    // ignored afterwards.
    EXPECT_OBSERVED("1n 1n 1n ", [] {
        InstallRegistrySettingsStore();
        ztest::reg::SetDword(kZarnModePath, 1);
        std::string r = Mode();
        ztest::reg::SetDword(kZarnModePath, 2);
        r += Mode();
        ZarnSettings::ZarnMode.Set(0);
        return r + Mode();
    });
    // Only modes 0 and 2 give "y": 3 gives "n" and 2 gives "y".
    EXPECT_OBSERVED("3n ", [] {
        InstallRegistrySettingsStore();
        ztest::reg::SetDword(kZarnModePath, 3);
        return Mode();
    });
    EXPECT_OBSERVED("2y ", [] {
        InstallRegistrySettingsStore();
        ztest::reg::SetDword(kZarnModePath, 2);
        return Mode();
    });
}

TEST_F(SettingsZarnModeTest, HeldValueIsTakenWithoutReading)
{
    // A value already held through Set(3) before the first call is taken as it is, and the stored
    // 2 is not read.
    EXPECT_OBSERVED("3n ", [] {
        InstallRegistrySettingsStore();
        ztest::reg::SetDword(kZarnModePath, 2);
        ZarnSettings::ZarnMode.Set(3);
        ztest::reg::SetDword(kZarnModePath, 2);
        return Mode();
    });
}

TEST_F(SettingsZarnModeTest, StoredAllOnesIsTakenAgainOnEveryCall)
{
    // A stored 0xFFFFFFFF reads as -1 and is not kept, so each call takes the setting again; after
    // Set(2) the next call gives 2 and keeps it, so Set(1) no longer shows.
    EXPECT_OBSERVED("-1n -1n 2y 2y ", [] {
        InstallRegistrySettingsStore();
        ztest::reg::SetDword(kZarnModePath, 0xFFFFFFFFu);
        std::string r = Mode() + Mode();
        // Not cached yet: a new value of the setting shows on the next call...
        ZarnSettings::ZarnMode.Set(2);
        r += Mode();
        // ...and is then kept.
        ZarnSettings::ZarnMode.Set(1);
        return r + Mode();
    });
}
