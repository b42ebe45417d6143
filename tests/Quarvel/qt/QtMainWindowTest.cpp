/*
 * Drives the Qt main window, which shows the application's frames, through its menu bar, Ctrl
 * shortcuts, toolbar and MDI activation. Each test starts the application through
 * QtAppTest::StartApp, which opens the Device Catalog as the one subwindow. It then waits until
 * the main window is active so that key clicks reach it. Open adds configuration documents of a
 * chosen version, and the tests check that the menu bar's titles follow whichever subwindow is
 * active. Other tests check that shortcuts run commands registered on the application or a
 * document only while they are enabled, and that Exit closes every document. The last test checks
 * the single-instance lock kept in a folder of the prefix.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "AppState.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "OpenDocuments.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "QtMainWindow.h"
#include "QtSingleInstance.h"
#include "QtAppTestSupport.h"
#include "TestPrefix.h"

namespace {

class QtMainWindowTest : public QtAppTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // The window exists only after this succeeds, because the createMainFrame hook in StartApp
        // makes it.
        ASSERT_TRUE(StartApp());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Activation is requested and then awaited, since Press sends its keys to this window and
        // they would be lost on an inactive one.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QApplication::processEvents();
    }
    CChildFrame* Open(const char* name, int version)
    {
        // Cleared before OpenDocumentFile(nullptr). The document is then named and versioned and
        // marked as not new, so it stands for a stored configuration.
        g_bNextIsNew = 0;
        auto* doc = dynamic_cast<CQUARVELDoc*>(app->GetDocTemplate()->OpenDocumentFile(nullptr));
        doc->SetConfigName(name);
        doc->SetTitle(name);
        doc->SetVersion(version);
        doc->SetNew(FALSE);
        // UpdateMenu chooses the bar for the active document's version, and processEvents lets the
        // bar change before the tests read it. The frame returned is the one just opened, now
        // active.
        app->GetMainFrame()->UpdateMenu();
        QApplication::processEvents();
        return app->GetMainFrame()->MDIGetActive();
    }
    QStringList MenuTitles() const
    {
        QStringList titles;
        for (QAction* a : window->menuBar()->actions())
            titles << a->text();
        return titles;
    }
    void Keep(const char* name)
    {
        QApplication::processEvents();
        const std::string path = ztest::BinaryDir() + "/tests/Quarvel/qt/" + name + ".png";
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    }
    void Press(int key)
    {
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key), Qt::ControlModifier);
        QApplication::processEvents();
    }
};

// The expected titles follow how the tests pair them: the catalog gives kMenu128, a version-1
// configuration ("Old") gives kMenu129, and a version-7 one ("Resources") gives kMenu194.
const QStringList kMenu128 = {"&File", "&Device", "&View", "&Window", "&Help"};
const QStringList kMenu129 = {"&File", "&Operations", "&View", "&Window", "&Help"};
const QStringList kMenu194 = {"&File", "&Operation", "&View", "&Window", "&Help"};

} // namespace

TEST_F(QtMainWindowTest, TheMenuBarFollowsTheActivatedWindow)
{
    EXPECT_EQ(MenuTitles(), kMenu128);
    ASSERT_EQ(window->MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(window->MdiArea()->subWindowList()[0]->windowTitle(), "Device Catalog");
    EXPECT_TRUE(window->statusBar()->isVisible());
    EXPECT_EQ(window->ToolBar()->actions().size(), 12);
    Keep("quarvel-main-window-catalog");

    CChildFrame* old = Open("Old", 1);
    CChildFrame* resources = Open("Resources", 7);
    QMdiSubWindow* catalogWindow = window->MdiArea()->subWindowList()[0];
    const struct {
        QMdiSubWindow* subWindow;
        QStringList titles;
    } steps[] = {{window->WindowOf(old), kMenu129}, {catalogWindow, kMenu128}, {window->WindowOf(resources), kMenu194}};
    for (const auto& s : steps) {
        window->MdiArea()->setActiveSubWindow(s.subWindow);
        QApplication::processEvents();
        EXPECT_EQ(MenuTitles(), s.titles);
        // Window > Device Catalog shows the catalog open.
        QAction* check = MenuAction(*window, ID_WINDOW_DEVICE_CATALOG);
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(check->isChecked());
    }
    // Tile lays the three windows side by side.
    MenuAction(*window, ID_WINDOW_TILE_HORZ)->trigger();
    QApplication::processEvents();
    const auto list = window->MdiArea()->subWindowList();
    // Every pair is compared once (j > i). With three windows that is (0,1), (0,2) and (1,2), and
    // no two may overlap.
    for (int i = 0; i < list.size(); ++i)
        for (int j = i + 1; j < list.size(); ++j)
            EXPECT_FALSE(list[i]->geometry().intersects(list[j]->geometry())) << i << "," << j;
    Keep("quarvel-main-window-tiled");
}

TEST_F(QtMainWindowTest, CtrlOSendsTheOpenWithoutMenuUpdate)
{
    int opened = 0;
    // The handler sets g_nConfigVersion to 7, so any menu update after it would pick kMenu194.
    // That is how the test tells whether an update happened.
    app->Commands().On(ID_FILE_OPEN_DIRECT, [&] {
        ++opened;
        g_nConfigVersion = 7;
    });
    // Called after registering, so that the shortcuts and actions take up the new handler.
    window->RefreshCommands();
    Press(Qt::Key_O);
    EXPECT_EQ(opened, 1);
    // Ctrl+O ran the handler once, but the bar is still the catalog's, so the shortcut did not
    // update the menus.
    EXPECT_EQ(MenuTitles(), kMenu128);
    // The menu's Open updates the menus.
    MenuAction(*window, ID_FILE_OPEN_CONFIGURATION)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(MenuTitles(), kMenu194);
}

TEST_F(QtMainWindowTest, CtrlSSendsTheVersionOneSaveEvenUnderTheResourceMenu)
{
    CChildFrame* child = Open("Resources", 7);
    ASSERT_EQ(MenuTitles(), kMenu194);
    std::vector<UINT> saved;
    CQUARVELDoc* doc = child->GetDocument();
    doc->Commands().On(ID_FILE_SAVE_CONFIGURATION, [&] { saved.push_back(ID_FILE_SAVE_CONFIGURATION); });
    doc->Commands().On(ID_FILE_SAVE_RESOURCES, [&] { saved.push_back(ID_FILE_SAVE_RESOURCES); });
    window->RefreshCommands();
    Press(Qt::Key_S);
    // Only the configuration save ran, even though the version-7 bar also offers
    // ID_FILE_SAVE_RESOURCES, so Ctrl+S stays bound to the version-1 command.
    EXPECT_EQ(saved, std::vector<UINT>{ID_FILE_SAVE_CONFIGURATION});
    Keep("quarvel-main-window-resources");
}

TEST_F(QtMainWindowTest, ADisabledCommandsShortcutDoesNothing)
{
    // Save is disabled in the Device Catalog window.
    int saved = 0;
    CQUARVELDoc* doc = app->GetMainFrame()->GetActiveDocument();
    ASSERT_TRUE(doc->IsDeviceCatalog());
    // The third argument is the update handler. It disables the command, and RefreshCommands
    // applies that to the shortcut and the toolbar button.
    doc->Commands().On(
        ID_FILE_SAVE_CONFIGURATION, [&] { ++saved; }, [](CCmdUI& ui) { ui.Enable(FALSE); });
    window->RefreshCommands();
    Press(Qt::Key_S);
    EXPECT_EQ(saved, 0);
    // Nor does Ctrl+O without an Open, or a toolbar button that is disabled.
    Press(Qt::Key_O);
    for (QAction* a : window->ToolBar()->actions())
        if (a->data().toUInt() == ID_FILE_SAVE_CONFIGURATION) {
            EXPECT_FALSE(a->isEnabled());
            a->trigger();
        }
    EXPECT_EQ(saved, 0);
    // Once enabled, the same key runs it.
    doc->Commands().OnUpdate(ID_FILE_SAVE_CONFIGURATION, [](CCmdUI& ui) { ui.Enable(TRUE); });
    window->RefreshCommands();
    Press(Qt::Key_S);
    EXPECT_EQ(saved, 1);
}

TEST_F(QtMainWindowTest, ExitThroughTheMenuClosesTheWindow)
{
    EXPECT_TRUE(window->isVisible());
    MenuAction(*window, ID_APP_EXIT)->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    // The document count is read through the document manager after the window has closed.
    EXPECT_EQ(ztest::OpenDocumentCount(app->GetDocManager()), 0);
}

TEST_F(QtMainWindowTest, OneInstanceHoldsThePrefixUntilItEnds)
{
    // The lock folder lies under this test's prefix, so no other test's locks are seen.
    const QString folder = QString::fromStdString(PrefixDir() + "/instances");
    auto first = std::make_unique<CQtSingleInstance>(folder);
    EXPECT_FALSE(first->AlreadyRunning("Quarvel"));
    // The lock is the file's, not the process's: a second holder in this process is refused too.
    CQtSingleInstance second(folder);
    EXPECT_TRUE(second.AlreadyRunning("Quarvel"));
    // Another program's name is another lock.
    CQtSingleInstance other(folder);
    EXPECT_FALSE(other.AlreadyRunning("Other"));
    // Destroying the first holder releases the lock, so a new holder of the same name gets it.
    first.reset();
    CQtSingleInstance third(folder);
    EXPECT_FALSE(third.AlreadyRunning("Quarvel"));
}
