// The editable list box, its in-place controls and the Application Paths
// dialog: the folder rules and the editing state machine, without a window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CommonDialogs.h"
#include "DllLocationList.h"
#include "QUARVELApp.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "TestRegistry.h"
#include "dlgAppPaths.h"

namespace {

// The message for a folder that is refused and then reopened for editing, as opposed to the
// leading-colon message, which closes the edit.
const char kInvalid[] = "Invalid directory specified";

class AppPathsTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // ListBoxExShared holds static state, such as s_bPendingEdit, that all list boxes share.
        // It is reset for each test, and again for each case below, so that a pending edit left by
        // earlier code cannot change the outcome.
        ListBoxExShared::Reset();
        // Builds a C: drive under the prefix with windows\system32 and Apps folders and a plain
        // file boot.ini. The folder checks then have real folders to accept and a non-folder to
        // refuse.
        drive = PrefixDir() + "/prefix/drive_c";
        ASSERT_EQ(ztest::RunProgram({"mkdir", "-p", drive + "/windows/system32", drive + "/Apps"}).exitCode, 0);
        ztest::WriteFile(drive + "/boot.ini", "x");
    }
    // Types the text into a new entry and presses Enter.
    void TypeNew(CListBoxEx& list, const CString& text)
    {
        // Index GetCount() opens a new entry past the end; the Enter key then runs the folder
        // check on the typed text.
        list.BeginEdit(list.GetCount());
        list.Edit().SetText(text);
        list.Edit().OnKeyDown(VK_RETURN);
    }
    static std::vector<std::string> Items(CListBoxEx& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.GetCount(); ++i)
            out.push_back(list.GetText(i).GetString());
        return out;
    }
    std::string drive;
};

} // namespace

TEST_F(AppPathsTest, FolderRules)
{
    // The doubled and trailing slashes check that a host path is stored with single slashes and no
    // trailing separator.
    const std::string native = PrefixDir() + "/prefix/drive_c//windows/";
    // Accepted text is normalised. Doubled backslashes collapse, and a trailing backslash goes
    // except after a bare drive ("c:" gives "c:\"). A missing backslash after the colon is added,
    // and a character before the drive letter is dropped ("xc:\windows" gives "c:\windows"). A
    // leading colon gets its own message and closes the edit. Wildcards, a second colon or no
    // drive letter give kInvalid and reopen the edit. A file or a missing folder is named in the
    // message without its trailing backslash.
    const struct {
        std::string typed;
        bool accepted;
        std::string stored; // accepted: the entry; refused: the message
        // Whether the refused text is put back into an open edit.
        bool editsAgain;
    } cases[] = {
        {"c:\\windows\\\\system32\\", true, "c:\\windows\\system32", false},
        {"c:", true, "c:\\", false},
        {"xc:\\windows", true, "c:\\windows", false},
        {"c:windows", true, "c:\\windows", false},
        {"C:\\Apps\\", true, "C:\\Apps", false},
        {native, true, PrefixDir() + "/prefix/drive_c/windows", false},
        {":x", false, "Illegal directory specification", false},
        {"a:b:c", false, kInvalid, true},
        {"foo", false, kInvalid, true},
        {"c:\\win*", false, kInvalid, true},
        {"c:\\window?", false, kInvalid, true},
        {"c:\\boot.ini", false, "The specified directory \"c:\\boot.ini\" does not exist.", true},
        {"c:\\missing\\", false, "The specified directory \"c:\\missing\" does not exist.", true},
        {"\\\\server\\share\\", false, "The specified directory \"\\\\server\\share\" does not exist.", true},
    };
    for (const auto& c : cases) {
        CDirectoryListBox list;
        ListBoxExShared::Reset();
        Ui().Clear();
        TypeNew(list, c.typed.c_str());
        if (c.accepted) {
            // The streamed Texts()[0] is only evaluated when the expectation fails, and Texts() is
            // then non-empty, so the index is valid.
            EXPECT_TRUE(Ui().Texts().empty()) << c.typed << ": " << Ui().Texts()[0].str();
            EXPECT_EQ(Items(list), std::vector<std::string>{c.stored}) << c.typed;
            EXPECT_FALSE(list.Edit().IsVisible()) << c.typed;
        } else {
            EXPECT_EQ(Ui().Texts(), std::vector<CString>{c.stored.c_str()}) << c.typed;
            // A refused folder is edited again, with what was typed.
            EXPECT_EQ(list.IsEditOpen(), c.editsAgain) << c.typed;
            if (c.editsAgain) {
                EXPECT_EQ(list.Edit().GetText(), c.typed.c_str());
            }
        }
    }
    CDirectoryListBox list;
    // ValidateDirectory accepts an empty string outright.
    EXPECT_TRUE(list.ValidateDirectory(""));
}

TEST_F(AppPathsTest, EscapeKeepsAnEntryAndDropsANewOne)
{
    CDirectoryListBox list;
    list.AddString("C:\\Apps");
    list.SetCurSel(0);
    // Editing an existing item shows both the edit and its "..." button and sets the shared
    // pending-edit flag.
    list.BeginEdit(0);
    EXPECT_TRUE(list.Edit().IsVisible());
    EXPECT_TRUE(list.Button().IsVisible());
    EXPECT_TRUE(ListBoxExShared::s_bPendingEdit);
    list.Edit().SetText("c:\\other");
    // OnKeyDown returns true to say that Escape was handled. The item keeps its old text, and the
    // pending flag clears.
    EXPECT_TRUE(list.Edit().OnKeyDown(VK_ESCAPE));
    EXPECT_FALSE(list.Edit().IsVisible());
    EXPECT_FALSE(ListBoxExShared::s_bPendingEdit);
    EXPECT_EQ(Items(list), std::vector<std::string>{"C:\\Apps"});

    // Opening an edit at GetCount() adds a placeholder item at once, hence the count of 2. Escape
    // removes the placeholder again.
    list.BeginEdit(list.GetCount());
    EXPECT_EQ(list.GetCount(), 2);
    list.Edit().SetText("c:\\windows");
    list.Edit().OnKeyDown(VK_ESCAPE);
    EXPECT_EQ(Items(list), std::vector<std::string>{"C:\\Apps"});

    // A new entry refused once is still new: Escape drops it.
    TypeNew(list, "c:\\nothing");
    ASSERT_TRUE(list.IsEditOpen());
    list.Edit().OnKeyDown(VK_ESCAPE);
    EXPECT_EQ(Items(list), std::vector<std::string>{"C:\\Apps"});
    // An entry emptied and left goes.
    list.BeginEdit(0);
    list.Edit().SetText("");
    // Losing the focus to another control commits the edit, and an empty text removes the entry
    // instead of storing an empty folder.
    list.Edit().OnKillFocus(FocusTarget::Other);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(AppPathsTest, FocusMovesThatKeepTheEditOpen)
{
    CDirectoryListBox list;
    list.AddString("C:\\Apps");
    list.BeginEdit(0);
    list.Edit().SetText("c:\\typed");
    // Another application takes over: nothing is reported.
    list.Edit().OnKillFocus(FocusTarget::Other, false);
    EXPECT_TRUE(list.Edit().IsVisible());
    // The "..." button takes the focus: the edit stays.
    list.Edit().OnKillFocus(FocusTarget::Button);
    EXPECT_TRUE(list.Edit().IsVisible());
    EXPECT_TRUE(list.IsEditOpen());

    // Its click opens the folder chooser, whose answer goes into the edit.
    CQUARVELApp app;
    // The queued answer for the "BrowseForFolder" dialog sets the chosen path and runs OnOK, as a
    // user picking a folder would.
    Ui().QueueDialog(
        [](CUiDialog& d) {
            auto& f = dynamic_cast<CShellFolderDialog&>(d);
            f.m_chosenPath = "C:\\windows";
            return f.OnOK() ? IDOK : IDCANCEL;
        },
        "BrowseForFolder");
    // The click handler returns 0, writes the chosen path into the edit and gives the focus back
    // to the edit, so the Enter key below commits that path.
    EXPECT_EQ(list.Button().OnClicked(), 0);
    EXPECT_EQ(list.Edit().GetText(), "C:\\windows");
    EXPECT_TRUE(list.Edit().HasFocus());
    // The button's focus loss during its own click reports nothing.
    list.Edit().OnKeyDown(VK_RETURN);
    EXPECT_EQ(Items(list), std::vector<std::string>{"C:\\windows"});
    // Committing the edit also hides the "..." button.
    EXPECT_FALSE(list.Button().IsVisible());
}

TEST_F(AppPathsTest, KeysMoveAndDelete)
{
    CDirectoryListBox list;
    for (const char* f : {"a", "b", "c"})
        list.AddString(f);
    list.OnLButtonDown(0);
    // The Alt+arrow keys move the selected entry. Up and left move it one place earlier, down and
    // right one place later, and the selection follows it; at either end nothing moves.
    list.SetCurSel(0);
    list.OnSysKeyDown(VK_UP); // first entry: nothing
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c"}));
    list.OnSysKeyDown(VK_DOWN);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(list.GetCurSel(), 1);
    list.SetCurSel(2);
    list.OnSysKeyDown(VK_RIGHT); // last entry: nothing
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "a", "c"}));
    list.OnSysKeyDown(VK_LEFT);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "c", "a"}));
    // With m_bAllowMoving off, the same keys leave the order unchanged.
    list.m_bAllowMoving = false;
    list.OnSysKeyDown(VK_UP);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "c", "a"}));

    // F2 edits the current entry; Delete drops it without a question.
    list.OnKeyDown(VK_F2);
    // F2 opens the edit on the current item.
    EXPECT_EQ(list.GetEditItem(), list.GetCurrentItem());
    list.Edit().OnKeyDown(VK_ESCAPE);
    const int current = list.GetCurrentItem();
    const std::string gone = list.GetText(current).GetString();
    list.OnKeyDown(VK_DELETE);
    EXPECT_EQ(list.GetCount(), 2);
    for (const std::string& s : Items(list))
        EXPECT_NE(s, gone);
    // No UI text is recorded, so Delete asked no question.
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(AppPathsTest, DraggingRightAfterAnEditIsRefusedOnce)
{
    CDirectoryListBox list;
    for (const char* f : {"a", "b", "c"})
        list.AddString(f);
    // BEGIN_DRAG returns TRUE to allow the drag. DRAGGING over index 3, past the last item, puts
    // the insertion mark there, and the drop moves "a" to the end.
    EXPECT_EQ(list.OnDragNotify(CListBoxEx::BEGIN_DRAG, 0), TRUE);
    list.OnDragNotify(CListBoxEx::DRAGGING, 3);
    EXPECT_EQ(list.GetInsertionMark(), 3);
    list.OnDragNotify(CListBoxEx::DROPPED, 3);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "c", "a"}));

    list.BeginEdit(0);
    // A drag is refused while an edit is open.
    EXPECT_EQ(list.OnDragNotify(CListBoxEx::BEGIN_DRAG, 0), 0); // while editing
    list.Edit().OnKeyDown(VK_ESCAPE);
    // The first drag after the edit closes is still refused, and the next one is allowed. Dropping
    // item 1 ("c" in b,c,a) at index 0 gives c,b,a.
    EXPECT_EQ(list.OnDragNotify(CListBoxEx::BEGIN_DRAG, 1), 0); // the first after the edit
    EXPECT_EQ(list.OnDragNotify(CListBoxEx::BEGIN_DRAG, 1), TRUE);
    list.OnDragNotify(CListBoxEx::DROPPED, 0);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(AppPathsTest, TheBarChecksAPendingEditFirst)
{
    CDirectoryListBox list;
    CListBoxExButtonBar bar;
    bar.SetListBox(&list);
    // ToolTipText numbers the buttons from 1, which is New; 4 is Move Down.
    EXPECT_STREQ(CListBoxExButtonBar::ToolTipText(1), "New");
    EXPECT_STREQ(CListBoxExButtonBar::ToolTipText(4), "Move Down");
    bar.OnButton(CListBoxExButtonBar::NEW);
    ASSERT_TRUE(list.IsEditOpen());
    list.Edit().SetText("c:\\nowhere");
    // Clicking New takes the focus off the edit: the text is kept, but the
    // pending edit must pass before a new entry opens.
    bar.OnButton(CListBoxExButtonBar::NEW);
    // The second NEW runs the check on the pending edit first. The missing folder is refused with
    // its message, and no second entry opens, so the count stays 1.
    EXPECT_EQ(Ui().Texts(), std::vector<CString>{"The specified directory \"c:\\nowhere\" does not exist."});
    EXPECT_EQ(list.GetCount(), 1);
    list.Edit().SetText("c:\\apps");
    list.Edit().OnKeyDown(VK_RETURN);
    // Once the pending edit has passed, NEW opens the second entry.
    bar.OnButton(CListBoxExButtonBar::NEW);
    EXPECT_EQ(list.GetCount(), 2);
    list.Edit().SetText("c:\\windows");
    list.Edit().OnKeyDown(VK_RETURN);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"c:\\apps", "c:\\windows"}));
    // MOVE_UP acts on the last committed item, c:\windows, which moves to the top. DELETE_ITEM
    // then removes that same item, and the pending flag ends up clear.
    bar.OnButton(CListBoxExButtonBar::MOVE_UP);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"c:\\windows", "c:\\apps"}));
    bar.OnButton(CListBoxExButtonBar::DELETE_ITEM);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"c:\\apps"}));
    EXPECT_FALSE(ListBoxExShared::s_bPendingEdit);
}

TEST_F(AppPathsTest, DialogLoadsChecksAndSaves)
{
    ztest::reg::SetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\BinDir", "C:\\Zarn\\bin");
    CDllLocationList start;
    CStringArray folders;
    folders.Add("C:\\Apps");
    folders.Add("c:\\windows");
    ASSERT_TRUE(start.SetFolders(folders));
    // The stored value is kept so that the unchanged run can be checked to write back exactly the
    // same text.
    const CString stored = ztest::reg::GetStringValue(ZARN_DLL_LOCATION_VALUE_PATH);

    // Unchanged: the same value is written back.
    Ui().QueueDialog([](CUiDialog& d) {
        auto& dlg = dynamic_cast<CdlgAppPaths&>(d);
        EXPECT_EQ(dlg.GetList().GetCount(), 2);
        EXPECT_EQ(dlg.GetWindowCaption(), "Application Paths");
        return dlg.OnOK() ? IDOK : IDCANCEL;
    });
    CdlgAppPaths first;
    EXPECT_EQ(first.DoModal(), IDOK);
    EXPECT_EQ(ztest::reg::GetStringValue(ZARN_DLL_LOCATION_VALUE_PATH), stored);

    // A pending edit that fails keeps the dialog open; the dialog's own check
    // words a leading ':' as an invalid folder.
    Ui().QueueDialog([](CUiDialog& d) {
        auto& dlg = dynamic_cast<CdlgAppPaths&>(d);
        CListBoxEx& list = dlg.GetList();
        list.BeginEdit(list.GetCount());
        list.Edit().SetText(":x");
        // Commits ":x" by a focus loss. OnOK then refuses it and returns false, which keeps the
        // dialog open.
        list.Edit().OnKillFocus(FocusTarget::Other);
        EXPECT_FALSE(dlg.OnOK());
        // Index 2 is the refused new entry. Removing it and committing a changed first entry lets
        // OnOK pass. The first folder is stored without its trailing backslash.
        list.DeleteString(2);
        list.BeginEdit(0);
        list.Edit().SetText("c:\\windows\\system32\\");
        list.Edit().OnKillFocus(FocusTarget::Other);
        return dlg.OnOK() ? IDOK : IDCANCEL;
    });
    CdlgAppPaths second;
    EXPECT_EQ(second.DoModal(), IDOK);
    // Across the second run only the one kInvalid text is recorded.
    EXPECT_EQ(Ui().Texts(), std::vector<CString>{kInvalid});
    CDllLocationList after;
    ASSERT_EQ(after.GetUserFolders().GetSize(), 2);
    EXPECT_EQ(after.GetUserFolders()[0], "c:\\windows\\system32");

    // Cancel saves nothing; an empty list passes.
    Ui().QueueDialog([](CUiDialog& d) {
        // The list is emptied but Cancel is returned, so the two stored folders stay.
        dynamic_cast<CdlgAppPaths&>(d).GetList().ResetContent();
        return IDCANCEL;
    });
    CdlgAppPaths third;
    third.DoModal();
    EXPECT_EQ(CDllLocationList().GetUserFolders().GetSize(), 2);
    CdlgAppPaths fourth;
    // OnInitDialog and OnOK are called directly, with no modal loop. Even with the shared pending
    // flag set, an empty list passes OnOK, and the stored user folders become empty.
    fourth.OnInitDialog();
    fourth.GetList().ResetContent();
    ListBoxExShared::s_bPendingEdit = true;
    EXPECT_TRUE(fourth.OnOK());
    EXPECT_EQ(CDllLocationList().GetUserFolders().GetSize(), 0);
}
