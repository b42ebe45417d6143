// Full registry paths split into root, key and value name.
#include <gtest/gtest.h>

#include <string>

#include "RegKey.h"
#include "RegPath.h"

namespace {

// Every row goes through ParseRegPath with a fresh RegPath. The rows pin down edge cases: a single
// trailing backslash is dropped and flagged, two are refused, and empty parts inside a path are
// kept. A leading backslash, an empty text or an unknown root is refused.
TEST(RegPathTest, SplitsEveryEdgeOneWay)
{
    using namespace std::string_literals;
    // One input with its expected outcome. Rows that are refused fill root, subKey and valueName
    // with null or empty placeholders that are never compared.
    struct Case {
        std::string text;
        // Bitmask of REG_PATH_VALUE and REG_PATH_SHORT_ROOTS. Without REG_PATH_VALUE the whole
        // rest is a key path; with it the last part is taken as the value name.
        unsigned form;
        bool parsed;
        HKEY root;
        // A null subKey marks the one row whose expected strings hold zero bytes, so they cannot
        // be C strings; the loop compares that row against literals of its own.
        const char* subKey;
        const char* valueName;
        // Expected trailingBackslash. In key form it marks one dropped final backslash. In value
        // form it marks a doubled backslash before the value name: "SOFTWARE\\\\Name" splits into
        // "SOFTWARE" and "Name" with the flag set.
        bool trailing;
    };
    // Short aliases keep the table rows on one line each.
    const unsigned V = REG_PATH_VALUE, S = REG_PATH_SHORT_ROOTS;
    const HKEY LM = HKEY_LOCAL_MACHINE;
    // Trace: "HKLM\\A\\Name" with V|S gives root LM, subKey "A" and valueName "Name". With V alone
    // it is refused, because short root names are only accepted when S is set.
    const Case cases[] = {
        // Keys.
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell", 0, true, LM, "SOFTWARE\\Vantrell", "", false},
        {"HKEY_LOCAL_MACHINE", 0, true, LM, "", "", false},
        {"HKEY_LOCAL_MACHINE\\", 0, true, LM, "", "", true},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\", 0, true, LM, "SOFTWARE", "", true},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\\\", 0, false, nullptr, "", "", false}, // one is dropped, two refused
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\\\\\", 0, false, nullptr, "", "", false},
        {"HKEY_LOCAL_MACHINE\\\\", 0, false, nullptr, "", "", false},
        {"HKEY_LOCAL_MACHINE\\\\SOFTWARE", 0, true, LM, "\\SOFTWARE", "", false}, // empty parts stay
        {"HKEY_LOCAL_MACHINE\\A\\\\B", 0, true, LM, "A\\\\B", "", false},
        {"\\HKEY_LOCAL_MACHINE\\SOFTWARE", 0, false, nullptr, "", "", false},
        {"", 0, false, nullptr, "", "", false},
        {"\\", 0, false, nullptr, "", "", false},
        {"HKEY_LOCAL_MACHINEX\\SOFTWARE", 0, false, nullptr, "", "", false},
        // Root names: any case; short ones only when asked.
        {"hkey_local_machine\\Software", 0, true, LM, "Software", "", false},
        {"HKLM\\SOFTWARE", 0, false, nullptr, "", "", false},
        {"HKLM\\SOFTWARE", S, true, LM, "SOFTWARE", "", false},
        {"hklm", S, true, LM, "", "", false},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE", S, true, LM, "SOFTWARE", "", false},
        {"HKEY_CLASSES_ROOT\\.reg", 0, true, HKEY_CLASSES_ROOT, ".reg", "", false},
        {"HKCR\\.reg", S, true, HKEY_CLASSES_ROOT, ".reg", "", false},
        {"HKEY_CURRENT_USER\\Env", 0, true, HKEY_CURRENT_USER, "Env", "", false},
        {"HKCU", S, true, HKEY_CURRENT_USER, "", "", false},
        {"HKEY_USERS\\.DEFAULT", 0, true, HKEY_USERS, ".DEFAULT", "", false},
        {"HKU\\.DEFAULT", S, true, HKEY_USERS, ".DEFAULT", "", false},
        {"HKEY_CURRENT_CONFIG\\System", 0, true, HKEY_CURRENT_CONFIG, "System", "", false},
        {"hkcc\\System", S, true, HKEY_CURRENT_CONFIG, "System", "", false},
        // Values.
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\BinDir", V, true, LM, "SOFTWARE\\Vantrell\\Zarn", "BinDir",
         false},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarn\\", V, true, LM, "SOFTWARE\\Zarn", "", false}, // the unnamed value
        {"HKEY_LOCAL_MACHINE\\Name", V, true, LM, "", "Name", false}, // a value of the root itself
        {"HKEY_LOCAL_MACHINE\\", V, true, LM, "", "", false},
        {"HKEY_LOCAL_MACHINE\\\\Name", V, true, LM, "", "Name", true},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\\\Name", V, true, LM, "SOFTWARE", "Name", true},
        {"HKEY_LOCAL_MACHINE\\A\\\\B\\Name", V, true, LM, "A\\\\B", "Name", false},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\\\\\Name", V, false, nullptr, "", "", false},
        {"HKEY_LOCAL_MACHINE\\\\\\Name", V, false, nullptr, "", "", false},
        {"HKEY_LOCAL_MACHINE\\A\\Na me.x", V, true, LM, "A", "Na me.x", false},
        {"HKEY_LOCAL_MACHINE", V, false, nullptr, "", "", false}, // no value name
        {"Name", V, false, nullptr, "", "", false},
        {"HKLM\\A\\Name", V, false, nullptr, "", "", false},
        {"HKLM\\A\\Name", V | S, true, LM, "A", "Name", false},
        {"\\HKEY_LOCAL_MACHINE\\A\\Name", V, false, nullptr, "", "", false},
        // The bytes stay as they are, a zero byte too (the registry refuses it).
        {"HKEY_LOCAL_MACHINE\\A\0B\\N\0"s, V, true, LM, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // The label carries the input and its flags, such as "HKLM\\SOFTWARE (key) (short)", so a
        // failing row can be found in the output.
        const std::string shown = c.text + (c.form & V ? " (value)" : " (key)") + (c.form & S ? " (short)" : "");
        RegPath path;
        // Preset so that a refused parse can be seen to leave subKey as it was.
        path.subKey = "untouched";
        // ASSERT stops at the first row whose success or failure is wrong, since every later check
        // assumes the parse went the expected way.
        ASSERT_EQ(ParseRegPath(c.text, c.form, path), c.parsed) << shown;
        if (!c.parsed) {
            // A refused path leaves root null and subKey at the preset text, so a caller gets no
            // half-filled result.
            EXPECT_EQ(path.root, nullptr) << shown;
            EXPECT_EQ(path.subKey.str(), "untouched") << shown;
            continue;
        }
        EXPECT_EQ(path.root, c.root) << shown;
        // rootName is always the full spelling for the root, even when the input used "hklm" or a
        // lower-case long name.
        EXPECT_STREQ(path.rootName, RegRootFullName(c.root)) << shown;
        if (c.subKey) {
            EXPECT_EQ(path.subKey.str(), c.subKey) << shown;
            EXPECT_EQ(path.valueName.str(), c.valueName) << shown;
        } else {
            // The s-suffixed literals keep their zero bytes, so the subkey is three bytes and the
            // value name keeps its final zero byte.
            EXPECT_EQ(path.subKey.str(), "A\0B"s) << shown;
            EXPECT_EQ(path.valueName.str(), "N\0"s) << shown;
        }
        // Checked for every parsed row, including rows where false is expected.
        EXPECT_EQ(path.trailingBackslash, c.trailing) << shown;
    }
}

} // namespace
