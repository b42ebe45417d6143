// The tree editing commands in the real windows: Rename sent through the
// frame's routing opens the Qt tree's editor, the typed name renames the
// equipment; and the unconfigured-resources warning window. A PNG of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QTreeWidget>

#include "../core/ViewsTestSupport.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "QUARVELDoc.h"
#include "QtAppTestSupport.h"
#include "QtMainWindow.h"
#include "QtViews.h"
#include "QtWarningStatusDialog.h"
#include "dlgWarningStatus.h"

namespace {

// Runs the real application window with Qt panes, so commands go through the frame's router
// exactly as a menu choice would send them.
class TreeEditingQtTest : public QtAppTest {
protected:
    // Qt views and stored configurations are in place before the application starts. The window is
    // then sized and waited on until exposed, so item rectangles are valid for mouse clicks.
    void SetUp() override
    {
        PrefixTest::SetUp();
        QtViews::Install();
        StoreConfigurations();
        ASSERT_TRUE(StartApp());
        window->resize(900, 600);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }
    void TearDown() override
    {
        QtAppTest::TearDown();
        // The pane factory and text metrics are process-wide hooks; clearing them after the
        // application closes keeps later tests from inheriting them.
        CQtChildWindow::SetPaneFactory(nullptr);
        TextMetrics::Install(nullptr);
    }
    // Writes the widget's picture as a PNG into the screenshot folder; a failed save fails the
    // test and reports the path.
    static void Save(QWidget& widget, const char* file)
    {
        const QString path = QString(ZARN_QT_SHOT_DIR) + "/" + file;
        EXPECT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
    }
};

} // namespace

TEST_F(TreeEditingQtTest, RenameFromTheMenuEditsTheLabelInTheTree)
{
    ASSERT_NE(OpenStored(*app, Ui(), "Old"), nullptr);
    CMainFrame& frame = *app->GetMainFrame();
    frame.UpdateMenu();
    CChildFrame* child = frame.MDIGetActive();
    CQUARVELDoc* doc = child->GetDocument();
    CQtChildWindow* sub = window->WindowOf(child);
    window->MdiArea()->setActiveSubWindow(sub);
    // Activating and maximising the child window gives its tree pane room, so the Alpha node is
    // visible to click.
    sub->showMaximized();
    QApplication::processEvents();
    auto* pane = dynamic_cast<CQtTreePane*>(sub->Pane(0));
    ASSERT_NE(pane, nullptr);

    CTreeCtrl& tree = child->GetTreeView()->GetTreeCtrl();
    const HTREEITEM alpha = TreeItemRef::FromRoot(tree).FindChild("Alpha").GetHandle();
    ASSERT_NE(alpha, HTREEITEM(0));
    // A click on the node selects it and makes the tree the active pane.
    const QRect r = pane->visualRect(pane->IndexOf(alpha));
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(tree.GetSelectedItem(), alpha);
    ASSERT_TRUE(frame.Router().IsEnabled(ID_OPERATIONS_RENAME));
    // Rename is sent through the router, not the tree, and must open the in-place line editor
    // prefilled with the current label.
    ASSERT_TRUE(frame.Router().Execute(ID_OPERATIONS_RENAME));
    QApplication::processEvents();

    auto* editor = pane->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Alpha");
    editor->selectAll();
    QTest::keyClicks(editor, "Beta");
    Save(*window, "quarvel-tree-rename-editing.png");
    // Return commits the edit. The rename then shows in three places: the tree item, the Qt model
    // index and the document's equipment list, which is marked modified without any message box.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();

    EXPECT_EQ(tree.GetItemText(alpha), "Beta");
    EXPECT_EQ(pane->IndexOf(alpha).data().toString(), "Beta");
    EXPECT_NE(doc->GetEquipmentList().FindByName("Beta"), nullptr);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(Ui().Texts().empty());
    // The list pane shows its rows once the refill is drawn.
    QTest::qWait(50);
    EXPECT_EQ(dynamic_cast<CQtListPane*>(sub->Pane(1))->model()->rowCount(), 7);
    Save(*window, "quarvel-tree-renamed.png");
    // Clears the modified flag the rename set, so the document is unmodified when TearDown closes
    // the application.
    doc->SetModifiedFlag(FALSE);
}

TEST_F(TreeEditingQtTest, TheWarningWindowListsTheUnconfiguredResources)
{
    CStringArray warnings;
    warnings.Add("Resource \"HSM-B\" is not configured");
    warnings.Add("Resource \"Reader\" for equipment \"Line1\" is not configured");
    // The warning window shows each warning as one row in order, and puts "Res" after the product
    // name in its title.
    CdlgWarningStatus model(warnings, "Res", TRUE);
    model.OnInitDialog();
    CQtWarningStatusDialog dialog(model);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Zarn Application Configuration Utility - Res");
    ASSERT_EQ(dialog.WarningList()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.WarningList()->topLevelItem(1)->text(0),
              "Resource \"Reader\" for equipment \"Line1\" is not configured");
    Save(dialog, "quarvel-warning-status-dialog.png");
    dialog.ClickNo();
    EXPECT_EQ(dialog.Result(), IDCANCEL);
    // A second window built from the same model, without being shown, still maps Yes to IDOK, just
    // as No mapped to IDCANCEL on the first.
    CQtWarningStatusDialog again(model);
    again.ClickYes();
    EXPECT_EQ(again.Result(), IDOK);
}
