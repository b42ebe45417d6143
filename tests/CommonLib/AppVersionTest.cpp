/*
 * Checks how version texts map to numbers and back. The seven exact texts "", "1.0" to "1.2" and
 * "3.0" to "3.3" give 1 to 7, and there are no 2.x versions. Any other text, including padded or
 * longer spellings, gives 0 and a false flag. Names exist only for 1 to 7.
 */
#include <gtest/gtest.h>

#include "AppVersion.h"

namespace {

struct ParseCase {
    const char* text;
    int number;
    bool valid;
};

TEST(AppVersionTest, ParsesExactTextsOnly)
{
    // Each row holds a text, its expected number and its expected flag. The empty text counts as
    // version 1.
    const ParseCase cases[] = {
        {"", 1, true},      {"1.0", 1, true},  {"1.1", 2, true},   {"1.2", 3, true},
        {"3.0", 4, true},   {"3.1", 5, true},  {"3.2", 6, true},   {"3.3", 7, true},
        {"2.0", 0, false},  {"2.1", 0, false}, {"3.3 ", 0, false}, {" 3.3", 0, false},
        {"v3.3", 0, false}, {"3.4", 0, false}, {"3", 0, false},    {"1.00", 0, false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The flag starts at the opposite of the expected value, so the check below passes only if
        // the function writes it.
        bool valid = !c.valid;
        EXPECT_EQ(ParseApplicationVersion(c.text, &valid), c.number);
        EXPECT_EQ(valid, c.valid);
        // The call without a flag must return the same number.
        EXPECT_EQ(ParseApplicationVersion(c.text), c.number);
    }
}

TEST(AppVersionTest, NamesRoundTripAndOutsideTableIsEmpty)
{
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        const CString name = GetApplicationVersionName(n);
        EXPECT_FALSE(name.IsEmpty());
        EXPECT_EQ(ParseApplicationVersion(name), n);
        EXPECT_TRUE(IsApplicationVersionValid(n));
    }
    EXPECT_EQ(GetApplicationVersionName(4), "3.0"); // no 2.x versions
    // These numbers fall outside 1 to 7, so each gets an empty name and is not valid.
    for (int n : {-1, 0, 8, 100}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(GetApplicationVersionName(n), "");
        EXPECT_FALSE(IsApplicationVersionValid(n));
    }
}

} // namespace
