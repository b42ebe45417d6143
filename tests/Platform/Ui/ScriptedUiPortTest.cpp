/*
 * Exercises the scripted UI port that answers message boxes and dialogs in tests. Queued answers
 * are taken in order by AfxMessageBox, MessageBox and RunDialog. Each box shown is recorded with
 * its caption, text, type and answer, and a box with no answer left gets its default button. A
 * script text fills the same queue with answer names and with dialog lines that set named fields
 * before the dialog's OnOK rule runs. Malformed scripts, and answers of the wrong kind or for the
 * wrong dialog, are reported as errors.
 */
#include <gtest/gtest.h>

#include "TestPrefix.h"
#include "UiPort.h"

namespace {

// One settable field, name, and an OK rule that refuses an empty name with a message box, so a
// script can drive both a refused fill and an accepted one.
class NameDialog : public CUiDialog {
public:
    const char* DialogName() const override { return "ConfigName"; }
    // Any other field name returns false; the nosuch=1 case below expects the port to throw
    // runtime_error on that.
    bool SetField(const char* name, const CString& value) override
    {
        if (CString(name) != "name")
            return false;
        m_name = value;
        return true;
    }
    bool OnOK() override
    {
        if (m_name.IsEmpty()) {
            AfxMessageBox("Please enter a name");
            return false;
        }
        return true;
    }
    CString m_name;
};

} // namespace

using ScriptedUiPortTest = PrefixTest;

// The default is the button that MB_DEFBUTTONn picks within the set. MB_YESNOCANCEL |
// MB_DEFBUTTON3 gives the third button, IDCANCEL. Without a flag the first button wins, so
// MB_RETRYCANCEL gives IDRETRY, and icon flags change nothing.
TEST(DefaultAnswer, FollowsTheDefaultButton)
{
    struct Case {
        UINT type;
        int want;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultAnswer(c.type), c.want) << c.type;
}

TEST_F(ScriptedUiPortTest, AnswersInOrderAndRecordsEverything)
{
    Ui().QueueAnswer(IDNO);
    AfxSetAppName("Quarvel");
    EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Done", "MswRegistry", MB_SYSTEMMODAL), IDOK); // no answer left: default
    const auto r = Ui().Records();
    ASSERT_EQ(r.size(), 2u);
    // AfxMessageBox takes its caption from the app name set just above.
    EXPECT_EQ(r[0].caption, "Quarvel");
    EXPECT_EQ(r[0].text, "Save changes?");
    EXPECT_EQ(r[0].answer, IDNO);
    EXPECT_EQ(r[1].caption, "MswRegistry");
    EXPECT_EQ(r[1].type, MB_SYSTEMMODAL);
    EXPECT_TRUE(Ui().Shown("Done"));
}

TEST_F(ScriptedUiPortTest, ScriptFillsDialogsAndRunsTheirRules)
{
    std::string error;
    // Comment and blank lines are skipped. IDYES answers the first box, the three dialog lines
    // serve the two RunDialog calls, and IDNO answers the last box.
    ASSERT_TRUE(Ui().LoadScript("# answers\nIDYES\n\ndialog ConfigName name=\ndialog ConfigName name=App1\n"
                                "dialog ConfigName name=\nIDNO\n",
                                &error))
        << error;
    EXPECT_EQ(AfxMessageBox("Continue?", MB_YESNO | MB_DEFBUTTON2), IDYES);
    NameDialog d;
    // The empty name is refused by the rule; the dialog stays open and takes the next answer.
    EXPECT_EQ(UiPort::Get().RunDialog(d), IDOK);
    EXPECT_TRUE(Ui().Shown("Please enter a name"));
    EXPECT_EQ(d.m_name, "App1");
    // Refused with no further answer for it: cancelled, and the script goes on.
    EXPECT_EQ(UiPort::Get().RunDialog(d), IDCANCEL);
    EXPECT_EQ(AfxMessageBox("Again?", MB_YESNO), IDNO);
    EXPECT_EQ(UiPort::Get().RunDialog(d), IDCANCEL); // script exhausted
}

TEST_F(ScriptedUiPortTest, ScriptErrorsAreReported)
{
    std::string error;
    EXPECT_FALSE(Ui().LoadScript("IDMAYBE\n", &error));
    EXPECT_NE(error.find("IDMAYBE"), std::string::npos);
    EXPECT_FALSE(Ui().LoadScript("dialog X field\n", &error));

    Ui().Clear();
    Ui().QueueAnswer(IDOK);
    NameDialog d;
    EXPECT_THROW(UiPort::Get().RunDialog(d), std::logic_error); // a box answer given to a dialog
    Ui().Clear();
    ASSERT_TRUE(Ui().LoadScript("dialog Other\n"));
    // A dialog line for a different dialog name cannot be given to ConfigName.
    EXPECT_THROW(UiPort::Get().RunDialog(d), std::logic_error);
    Ui().Clear();
    ASSERT_TRUE(Ui().LoadScript("dialog ConfigName nosuch=1\n"));
    EXPECT_THROW(UiPort::Get().RunDialog(d), std::runtime_error);
}
