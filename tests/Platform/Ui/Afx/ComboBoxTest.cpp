// The drop-down list's contract as the dialogs use it: the sorted order,
// the searches ignoring case, and the selection across insertions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComboBox.h"

namespace {

// Copies the item texts in list order, for comparison with expected vectors.
std::vector<std::string> Texts(const CComboBox& combo)
{
    std::vector<std::string> out;
    for (const CString& s : combo.Items())
        out.emplace_back(s.GetString());
    return out;
}

TEST(ComboBox, SortedIgnoringCaseEqualEntriesKeepTheirOrder)
{
    CComboBox sorted;
    for (const char* s : {"ZED", "alpha", "Beta", "beta", "Alpha"})
        sorted.AddString(s);
    // The sort ignores case, and entries that are equal ignoring case keep their insertion order:
    // "alpha" stays before "Alpha", and "Beta" before "beta".
    EXPECT_EQ((std::vector<std::string>{"alpha", "Alpha", "Beta", "beta", "ZED"}), Texts(sorted));

    // Made with false, the list keeps insertion order, and a blank entry is kept as it is.
    CComboBox unsorted(false);
    for (const char* s : {"COM3", "COM1", " "})
        unsorted.AddString(s);
    EXPECT_EQ((std::vector<std::string>{"COM3", "COM1", " "}), Texts(unsorted));
}

TEST(ComboBox, SelectionFollowsItsEntryWhenOthersAreInsertedBefore)
{
    CComboBox combo;
    combo.AddString("m");
    ASSERT_EQ(0, combo.SetCurSel(0));
    // "a" sorts before "m", so "m" moves to index 1 and the selection moves with it.
    combo.AddString("a");
    EXPECT_EQ(1, combo.GetCurSel());
    EXPECT_EQ("m", std::string(combo.GetWindowText().GetString()));
    // An index past the end returns CB_ERR and also clears the selection, which leaves the window
    // text empty.
    EXPECT_EQ(CB_ERR, combo.SetCurSel(5));
    EXPECT_EQ(CB_ERR, combo.GetCurSel());
    EXPECT_TRUE(combo.GetWindowText().IsEmpty());
}

TEST(ComboBox, SearchesIgnoreCaseAndWrapAfterTheStart)
{
    CComboBox combo;
    for (const char* s : {"HOST", "HOST\\ZARN", "AHOST", "host"})
        combo.AddString(s); // AHOST, HOST, host, HOST\ZARN
    const struct {
        bool exact;
        int start;
        const char* text;
        int found;
    } cases[] = {
        {true, -1, "host", 1},
        {true, 1, "host", 2},
        {true, 2, "HOST", 1}, // wraps
        {true, -1, "HOS", CB_ERR},
        {false, -1, "host\\", 3},
        {false, -1, "HOS", 1},
        {false, 3, "a", 0},
        {false, -1, "x", CB_ERR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Exact searches begin after the start index and wrap around to the top; -1 starts from
        // the first entry. Prefix searches go through SelectString, which also sets the selection.
        // For example, {false, 3, "a"} begins after the last index, wraps, and finds "AHOST" at 0.
        if (c.exact) {
            EXPECT_EQ(c.found, combo.FindStringExact(c.start, c.text));
            continue;
        }
        // The selection is cleared first, so GetCurSel shows only what this search selected.
        combo.SetCurSel(CB_ERR);
        EXPECT_EQ(c.found, combo.SelectString(c.start, c.text));
        EXPECT_EQ(c.found, combo.GetCurSel());
    }
}

} // namespace
