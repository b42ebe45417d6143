#include <gtest/gtest.h>

#include <filesystem>

#include "CommonDialogs.h"
#include "FolderBrowser.h"
#include "TestPrefix.h"
#include "ZarnPrefix.h"

class FolderBrowserTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        std::filesystem::create_directories(ZarnPrefix::Root() + "/drive_c/Export/Out");
    }
    // Answers the next folder dialog with a path and records what it was given.
    void Answer(const char* path)
    {
        Ui().QueueDialog(
            [this, p = CString(path)](CUiDialog& d) {
                auto& f = dynamic_cast<CShellFolderDialog&>(d);
                seenTitle = f.m_title;
                seenInitial = f.m_initialFolder;
                f.m_chosenPath = p;
                // OnOK refuses a path that is not an existing folder, and the handler then reports
                // IDCANCEL as if the user had cancelled.
                return f.OnOK() ? IDOK : IDCANCEL;
            },
            "BrowseForFolder");
    }
    // Overwritten by the handler each time a queued dialog runs, so they reflect the most recent
    // Browse.
    CString seenTitle, seenInitial;
};

TEST_F(FolderBrowserTest, ChosenFolderWithoutTrailingBackslash)
{
    CFolderBrowser browser(nullptr, "\nPlease Select Folder:");
    // The trailing backslash is removed from the stored path, and the display name is the last
    // folder in the path.
    Answer("C:\\Export\\Out\\");
    ASSERT_TRUE(browser.Browse("C:\\Export"));
    EXPECT_EQ(browser.GetPath(), "C:\\Export\\Out");
    EXPECT_EQ(seenTitle, "\nPlease Select Folder:");
    EXPECT_EQ(seenInitial, "C:\\Export");
    EXPECT_EQ(browser.GetDisplayName(), "Out");

    // A bare drive root keeps its backslash, unlike deeper folders.
    Answer("C:\\");
    ASSERT_TRUE(browser.Browse());
    EXPECT_EQ(browser.GetPath(), "C:\\");
}

TEST_F(FolderBrowserTest, NativeFoldersStayNative)
{
    CFolderBrowser browser(nullptr, nullptr);
    const std::string native = ZarnPrefix::Root() + "/drive_c/Export/Out";
    Answer((native + "//").c_str());
    ASSERT_TRUE(browser.Browse());
    EXPECT_EQ(browser.GetPath(), native.c_str());
}

TEST_F(FolderBrowserTest, CancelAndNonFoldersKeepTheEarlierChoice)
{
    CFolderBrowser browser(nullptr, nullptr);
    Answer("C:\\Export");
    ASSERT_TRUE(browser.Browse());
    EXPECT_EQ(seenTitle, ""); // a null title shows an empty instruction text

    // A cancel, a missing folder and a plain file each make Browse return false and keep C:\Export
    // as the path.
    Ui().QueueDialog([](CUiDialog&) { return IDCANCEL; });
    EXPECT_FALSE(browser.Browse());
    Answer("C:\\NoSuchFolder");
    EXPECT_FALSE(browser.Browse());
    ztest::WriteFile(ZarnPrefix::Root() + "/drive_c/afile", "x");
    Answer("C:\\afile");
    EXPECT_FALSE(browser.Browse());
    EXPECT_EQ(browser.GetPath(), "C:\\Export");
}

TEST_F(FolderBrowserTest, CopiesBrowseOnTheirOwn)
{
    CFolderBrowser first(nullptr, "t");
    Answer("C:\\Export");
    ASSERT_TRUE(first.Browse());
    {
        // The copy browses to its own path; afterwards the original still holds its earlier choice
        // and can browse again.
        CFolderBrowser copy(first);
        Answer("C:\\Export\\Out");
        ASSERT_TRUE(copy.Browse());
        EXPECT_EQ(copy.GetPath(), "C:\\Export\\Out");
    }
    EXPECT_EQ(first.GetPath(), "C:\\Export");
    Answer("C:\\Export\\Out");
    EXPECT_TRUE(first.Browse());
}

TEST_F(FolderBrowserTest, BrowseForFolderFunction)
{
    Answer("C:\\Export\\Out");
    // The initial folder is handed to the dialog even though it does not exist.
    EXPECT_EQ(MswFile::BrowseForFolder("C:\\Missing", "Select Database Location", nullptr), "C:\\Export\\Out");
    EXPECT_EQ(seenInitial, "C:\\Missing");
    EXPECT_EQ(seenTitle, "Select Database Location");
    EXPECT_EQ(MswFile::BrowseForFolder("", "x", nullptr), ""); // no answer: cancelled
}
