// The class library's data exchange of a dialog: which texts an int field
// takes, and the message and focus of a refused one.
#include <gtest/gtest.h>

#include "DataExchange.h"
#include "IntegerTextCases.h"
#include "TestPrefix.h"

namespace {

// The smallest dialog that can be used here: template id 100, with a name for the UI port.
class TestDialog : public CDialog {
public:
    TestDialog() : CDialog(100) {}
    const char* DialogName() const override { return "TestDialog"; }
};

class DataExchangeTest : public PrefixTest {};

// Each text in the shared table must be accepted or refused exactly as the library's reader would.
// An accepted text stores its value, shows nothing and leaves the focus at 0. A refused text
// leaves 4711 unchanged, shows one exclamation box and moves the focus to control 1005.
TEST_F(DataExchangeTest, IntegerFieldTakesWhatTheLibraryReads)
{
    for (const ztest::IntegerTextCase& c : ztest::kIntegerTextCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // The UI records are cleared for each case, so the count checked below belongs to this
        // text alone.
        Ui().Clear();
        TestDialog dlg;
        int value = 4711;
        EXPECT_EQ(c.accepted, DataExchange::TextToInt(dlg, 1005, c.text, value));
        if (c.accepted) {
            EXPECT_EQ(c.value, value);
            EXPECT_TRUE(Ui().Records().empty());
            EXPECT_EQ(0u, dlg.GetFocusControl());
        } else {
            EXPECT_EQ(4711, value) << "a refused text changes nothing";
            ASSERT_EQ(1u, Ui().Records().size());
            EXPECT_STREQ("Please enter an integer.", Ui().Records()[0].text.GetString());
            EXPECT_EQ(unsigned(MB_OK | MB_ICONEXCLAMATION), Ui().Records()[0].type);
            EXPECT_EQ(1005u, dlg.GetFocusControl());
        }
    }
}

TEST_F(DataExchangeTest, EmbeddedNulIsNoInteger)
{
    int value = 0;
    // Built with length 4, the CString keeps the NUL inside it, and the text is refused even
    // though its leading "12" would parse. With length 2 it parses to 12.
    EXPECT_FALSE(DataExchange::ScanInt(CString("12\0" "3", 4), value));
    EXPECT_TRUE(DataExchange::ScanInt(CString("12", 2), value));
    EXPECT_EQ(12, value);
}

TEST_F(DataExchangeTest, RangeAndLengthMessages)
{
    const struct {
        bool (*check)(CDialog&);
        const char* message; // nullptr: passes
    } cases[] = {
        {[](CDialog& d) { return DataExchange::MinMaxInt(d, 7, 1, 1, 10000); }, nullptr},
        {[](CDialog& d) { return DataExchange::MinMaxInt(d, 7, 10000, 1, 10000); }, nullptr},
        {[](CDialog& d) { return DataExchange::MinMaxInt(d, 7, 0, 1, 10000); },
         "Please enter an integer between 1 and 10000."},
        {[](CDialog& d) { return DataExchange::MinMaxInt(d, 7, -3, -2, 5); },
         "Please enter an integer between -2 and 5."},
        {[](CDialog& d) { return DataExchange::MaxChars(d, 7, "abc", 3); }, nullptr},
        {[](CDialog& d) { return DataExchange::MaxChars(d, 7, "abcd", 3); },
         "Please enter no more than 3 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "passes");
        Ui().Clear();
        TestDialog dlg;
        EXPECT_EQ(c.message == nullptr, c.check(dlg));
        if (c.message) {
            ASSERT_EQ(1u, Ui().Records().size());
            EXPECT_STREQ(c.message, Ui().Records()[0].text.GetString());
            // A failed check moves the focus to the control id it was given, here 7.
            EXPECT_EQ(7u, dlg.GetFocusControl());
        } else {
            EXPECT_TRUE(Ui().Records().empty());
        }
    }
}

} // namespace
