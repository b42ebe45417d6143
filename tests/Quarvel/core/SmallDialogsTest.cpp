/*
 * Tests two small dialogs through the scripted UI of the prefix fixture, whose Ui() records every
 * message text shown. The configuration name dialog is driven directly through OnOK, with the
 * recorded texts cleared before each case, and then through DoModal with a loaded script. The
 * warning status dialog is checked for its caption, its single column, its rows and the answer to
 * its closing question.
 */
#include <gtest/gtest.h>

#include "dlgConfigName.h"
#include "dlgWarningStatus.h"
#include "TestPrefix.h"

using SmallDialogsTest = PrefixTest;

TEST_F(SmallDialogsTest, ConfigNameRulesInOrder)
{
    // A null message means the case must show no message at all, whether the name is accepted or
    // refused.
    struct Case {
        std::string name;
        bool accepted;
        const char* message; // null: none
    } cases[] = {
        {"App1", true, nullptr},
        {std::string(32, 'a'), true, nullptr},
        {std::string(33, 'a'), false, "Please enter no more than 32 characters."},
        {"", false, nullptr},
        {"1App", false, "Please enter valid Configuration Name starting with an alphabet"},
        {" App", false, "Please enter valid Configuration Name starting with an alphabet"},
        {"_x", false, "Please enter valid Configuration Name starting with an alphabet"},
        {"zeta", true, nullptr},
    };
    for (const auto& c : cases) {
        Ui().Clear();
        CdlgConfigName dlg("Save As", "Old");
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.GetWindowCaption(), "Save As");
        dlg.m_strConfigName = c.name.c_str();
        EXPECT_EQ(dlg.OnOK(), c.accepted) << c.name;
        // A refusal puts the focus on the name field, and an accepted name leaves no focus
        // control, read as 0.
        EXPECT_EQ(dlg.GetFocusControl(), c.accepted ? 0u : UINT(CdlgConfigName::IDC_CONFIG_NAME)) << c.name;
        const auto texts = Ui().Texts();
        if (c.message) {
            ASSERT_EQ(texts.size(), 1u) << c.name;
            EXPECT_EQ(texts[0], c.message);
        } else {
            EXPECT_TRUE(texts.empty()) << c.name;
        }
    }
}

TEST_F(SmallDialogsTest, ConfigNameThroughThePort)
{
    // The script gives the first dialog two passes: 9lives, which is refused with a message so the
    // dialog is shown again, and then Lives, which is accepted. No line is left for the second
    // dialog.
    ASSERT_TRUE(Ui().LoadScript("dialog ConfigName name=9lives\ndialog ConfigName name=Lives\n"));
    CdlgConfigName dlg("Save As", "Start");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strConfigName, "Lives");
    EXPECT_TRUE(Ui().Shown("Please enter valid Configuration Name starting with an alphabet"));

    CdlgConfigName cancelled("Save As", "Start");
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // A cancelled dialog keeps the name it was opened with.
    EXPECT_EQ(cancelled.m_strConfigName, "Start");
}

TEST_F(SmallDialogsTest, WarningStatusShowsEveryWarning)
{
    CStringArray warnings;
    warnings.Add("Resource 'PIN' has no device");
    warnings.Add("Resource 'KEY' has no device");
    CdlgWarningStatus dlg(warnings, "AppX", TRUE);
    Ui().QueueDialog([](CUiDialog&) { return IDOK; }, "WarningStatus");
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The caption ends with the application name passed to the constructor.
    EXPECT_EQ(dlg.GetWindowCaption(), "Zarn Application Configuration Utility - AppX");
    EXPECT_EQ(dlg.m_columnTitle, "Warning messages ");
    EXPECT_EQ(dlg.m_columnWidth, 473);
    ASSERT_EQ(dlg.m_rows.GetSize(), 2);
    EXPECT_EQ(dlg.m_rows[1], "Resource 'KEY' has no device");
    EXPECT_EQ(dlg.m_question, "Close with unconfigured resources?");
    // No handler is queued for this second showing, and it returns IDCANCEL, which is the "No"
    // answer to m_question.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL); // "No"
}
