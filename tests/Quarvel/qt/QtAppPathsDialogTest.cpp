// The Application Paths window over its model: a PNG of it while an entry is
// edited, and the keys of the list reaching the model's rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "DllLocationList.h"
#include "QtAppPathsDialog.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "QtAppTestSupport.h"
#include "TestRegistry.h"

namespace {

// Every test shares the one offscreen QApplication from OffscreenQt. SetUp calls it before any
// widget is built.
QApplication& App()
{
    return OffscreenQt();
}

class QtAppPathsDialogTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        App();
        // Reset before each test, so each test starts from the same ListBoxExShared state.
        ListBoxExShared::Reset();
        // Creates the folders on disk under the prefix's drive_c. C:\Apps and C:\Tools are the
        // stored entries. Tools\x is the folder whose name KeysReachTheModel types in.
        ASSERT_EQ(ztest::RunProgram(
                      {"mkdir", "-p", PrefixDir() + "/prefix/drive_c/Apps", PrefixDir() + "/prefix/drive_c/Tools/x"})
                      .exitCode,
                  0);
        ztest::reg::SetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\BinDir", "C:\\Zarn\\bin");
        CStringArray folders;
        folders.Add("C:\\Apps");
        folders.Add("C:\\Tools");
        // The list is stored before OnInitDialog runs, so the model starts with these two folders
        // in this order. The tests rely on that: two rows, with C:\Tools at index 1.
        ASSERT_TRUE(CDllLocationList().SetFolders(folders));
        model.OnInitDialog();
    }
    // Waits until the window is active, so that the key clicks in the tests reach it.
    void Show(CQtAppPathsDialog& view)
    {
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    }
    CdlgAppPaths model;
};

} // namespace

TEST_F(QtAppPathsDialogTest, ShowsTheFoldersAndAnEntryBeingEdited)
{
    CQtAppPathsDialog view(model);
    Show(view);
    EXPECT_EQ(view.windowTitle(), "Application Paths");
    ASSERT_EQ(view.List()->count(), 2);
    EXPECT_EQ(view.List()->item(1)->text(), "C:\\Tools");
    EXPECT_EQ(view.BarButton(CListBoxExButtonBar::MOVE_UP)->toolTip(), "Move Up");

    // The edit is begun on the model, not the widget. Sync carries it into the list, and
    // processEvents lets the editor and its button show before they are checked and grabbed.
    model.GetList().SetCurSel(1);
    model.GetList().BeginEdit(1);
    view.List()->Sync();
    App().processEvents();
    EXPECT_TRUE(view.List()->InPlaceEdit()->isVisible());
    EXPECT_TRUE(view.List()->InPlaceButton()->isVisible());
    const std::string path = ztest::BinaryDir() + "/tests/Quarvel/qt/AppPaths.png";
    EXPECT_TRUE(view.grab().save(QString::fromStdString(path), "PNG")) << path;
}

TEST_F(QtAppPathsDialogTest, KeysReachTheModel)
{
    CQtAppPathsDialog view(model);
    Show(view);
    CQtListBoxEx* list = view.List();
    list->setFocus();
    list->setCurrentRow(1);
    // Alt+Up on row 1 moves C:\Tools above C:\Apps. The model's order changes as well as the
    // widget's.
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(list->item(0)->text(), "C:\\Tools");
    EXPECT_EQ(model.GetList().GetText(0), "C:\\Tools");

    // F2, a new text, Enter: the folder is kept in its normal form.
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(list->InPlaceEdit()->isVisible());
    list->InPlaceEdit()->selectAll();
    // The typed text keeps its lower case but has a doubled backslash and a trailing one. Enter
    // stores it as "c:\tools\x": the doubled separator is collapsed to one and the trailing one is
    // dropped.
    QTest::keyClicks(list->InPlaceEdit(), "c:\\tools\\\\x\\");
    QTest::keyClick(list->InPlaceEdit(), Qt::Key_Return);
    EXPECT_FALSE(list->InPlaceEdit()->isVisible());
    EXPECT_EQ(list->item(0)->text(), "c:\\tools\\x");

    // Escape puts the text back.
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(list->InPlaceEdit()->isVisible());
    QTest::keyClicks(list->InPlaceEdit(), "zzz");
    QTest::keyClick(list->InPlaceEdit(), Qt::Key_Escape);
    EXPECT_EQ(list->item(0)->text(), "c:\\tools\\x");

    // Delete takes the entry away at once.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->count(), 1);
    EXPECT_TRUE(Ui().Texts().empty());
}
