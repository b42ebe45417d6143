/*
 * Checks that the Qt tree and list panes of each child window mirror their frame's tree and list
 * controls, and that input in the panes goes back to those controls. SetUp installs the QtViews
 * panes and calls StoreConfigurations before starting the application. It then adds four catalog
 * devices and calls Reselect on the catalog's tree view. The helpers turn both sides into
 * comparable text: tree lines indented by two blanks per level, list columns as "header/width",
 * and rows joined by "|". ExpectMirrored compares these, and the selection too, for one frame.
 * CMenuWatcher records each context menu, grabs the first, and closes each one unchosen. The tests
 * cover clicks, a label edit, a list of 10002 rows moved through by keys, and tree changes checked
 * by QAbstractItemModelTester.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMdiArea>
#include <QSplitter>
#include <QAbstractItemModelTester>
#include <QTest>

#include "../core/ViewsTestSupport.h"
#include "AppState.h"
#include "ChildFrame.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "QUARVELView.h"
#include "QtMainWindow.h"
#include "QtViews.h"
#include "QtAppTestSupport.h"
#include "TestPrefix.h"

namespace {

// The Qt tree as "text" lines, two blanks of indent a level.
std::string DumpQt(QTreeView& tree)
{
    std::string out;
    QAbstractItemModel* model = tree.model();
    // Depth first, each node before its children, reading only column 0. For example, a root "A"
    // with a child "B" gives "A\n  B\n".
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        for (int i = 0; i < model->rowCount(parent); ++i) {
            const QModelIndex item = model->index(i, 0, parent);
            out += std::string(2 * depth, ' ') + item.data().toString().toStdString() + "\n";
            walk(item, depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return out;
}

// The model's tree the same way, without the kinds.
std::string DumpTexts(CTreeCtrl& tree)
{
    std::string out;
    // Goes along the siblings and descends into each first child, in the same order as DumpQt.
    // Equal strings therefore mean the same texts, order and nesting.
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
        for (; item; item = tree.GetNextSiblingItem(item)) {
            out += std::string(2 * depth, ' ') + tree.GetItemText(item).GetString() + "\n";
            walk(tree.GetChildItem(item), depth + 1);
        }
    };
    walk(tree.GetRootItem(), 0);
    return out;
}

// Each column as header and pixel width, e.g. "Name/120", in the same form as Columns() for the
// control, so the two vectors compare directly.
std::vector<std::string> QtColumns(CQtListPane& list)
{
    std::vector<std::string> out;
    QAbstractItemModel* model = list.model();
    for (int c = 0; c < model->columnCount(); ++c)
        out.push_back(model->headerData(c, Qt::Horizontal).toString().toStdString() + "/"
                      + std::to_string(list.columnWidth(c)));
    return out;
}

std::vector<std::string> QtRows(CQtListPane& list)
{
    std::vector<std::string> out;
    for (int r = 0; r < list.model()->rowCount(); ++r) {
        std::string row;
        for (int c = 0; c < list.model()->columnCount(); ++c)
            row += (c ? "|" : "") + list.model()->index(r, c).data().toString().toStdString();
        out.push_back(row);
    }
    return out;
}

// Notes every context menu as it pops up, with its picture, and closes it
// without a choice, as Escape would.
class CMenuWatcher : public QObject {
public:
    // Installed on the application object, so it sees the Show events of every menu, including
    // those created later.
    CMenuWatcher() { QApplication::instance()->installEventFilter(this); }
    ~CMenuWatcher() override { QApplication::instance()->removeEventFilter(this); }

    QStringList popped; // the menus' object names, "ContextMenu<id>"
    QPixmap first;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        // Only menus whose object name starts with "ContextMenu" are noted. Any other menu passes
        // untouched.
        if (event->type() == QEvent::Show && menu && menu->objectName().startsWith("ContextMenu")) {
            popped << menu->objectName();
            // Taken once the menu is laid out and on the screen.
            QMetaObject::invokeMethod(
                menu,
                [this, menu] {
                    // Only the first menu's picture is kept. Later menus are just noted and
                    // closed.
                    if (first.isNull())
                        first = menu->grab();
                    menu->close();
                },
                Qt::QueuedConnection);
        }
        // Returns false, so that the Show event still reaches the menu.
        return false;
    }
};

class QtViewsTest : public QtAppTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // Installed before StartApp, so the child windows created at start get QtViews panes.
        // TearDown clears the pane factory and TextMetrics again.
        QtViews::Install();
        StoreConfigurations();
        ASSERT_TRUE(StartApp());
        // Created after StartApp, because its constructor needs QApplication::instance(), which
        // the offscreen application provides.
        menus = std::make_unique<CMenuWatcher>();
        CDeviceList& catalog = *app->GetDeviceCatalog();
        // Two Crypto devices, one PC/SC reader and one IP reader. The catalog list as first shown
        // has only the two Crypto rows.
        catalog.AddTail(new CDevice("HSM-1", CatalogCategory::Crypto, "127.0.0.1", 1500, ""));
        catalog.AddTail(new CDevice("HSM-2", CatalogCategory::Crypto, "10.0.0.2", 1501, ""));
        catalog.AddTail(new CDevice("PCSC-1", CatalogCategory::PcScKeyReaders, "host:Reader 0", 0, ""));
        catalog.AddTail(new CDevice("IPR-1", CatalogCategory::IpKeyReaders, "10.0.0.9", 9100, ""));
        catalogFrame = app->GetMainFrame()->MDIGetActive();
        // The devices were added after the catalog window was made, so Reselect is called for its
        // views to take them in before anything is compared.
        dynamic_cast<CLeftView*>(catalogFrame->GetDocument()->GetTreeView())->Reselect();
        window->resize(900, 600);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Removed before the application is torn down, so the filter is no longer installed while
        // the windows close.
        menus.reset();
        QtAppTest::TearDown();
        CQtChildWindow::SetPaneFactory(nullptr);
        TextMetrics::Install(nullptr);
    }
    CChildFrame* Open(const char* name)
    {
        // EXPECT rather than ASSERT, so a missing configuration is reported by name and the helper
        // still returns the active frame.
        EXPECT_NE(OpenStored(*app, Ui(), name), nullptr) << name;
        app->GetMainFrame()->UpdateMenu();
        QApplication::processEvents();
        return app->GetMainFrame()->MDIGetActive();
    }
    // Pane 0 of a child window is the tree and pane 1 the list.
    CQtTreePane& TreePane(CChildFrame* child) { return *dynamic_cast<CQtTreePane*>(window->WindowOf(child)->Pane(0)); }
    CQtListPane& ListPane(CChildFrame* child) { return *dynamic_cast<CQtListPane*>(window->WindowOf(child)->Pane(1)); }
    void Keep(CChildFrame* child, const char* name)
    {
        CQtChildWindow* sub = window->WindowOf(child);
        window->MdiArea()->setActiveSubWindow(sub);
        // Maximized, so the picture shows only this child window's panes.
        sub->showMaximized();
        QApplication::processEvents();
        const std::string path = ztest::BinaryDir() + "/tests/Quarvel/qt/" + name + ".png";
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    }
    // The mirrors show what the models hold.
    void ExpectMirrored(CChildFrame* child)
    {
        QApplication::processEvents();
        CLeftView* tree = child->GetTreeView();
        CQUARVELView* list = child->GetTreeView()->GetListView();
        CQtTreePane& treePane = TreePane(child);
        CQtListPane& listPane = ListPane(child);
        EXPECT_EQ(DumpQt(treePane), DumpTexts(tree->GetTreeCtrl()));
        // The Qt current index must map back to the control's selected handle.
        EXPECT_EQ(treePane.HandleOf(treePane.currentIndex()), tree->GetTreeCtrl().GetSelectedItem());
        EXPECT_EQ(QtColumns(listPane), Columns(list->GetListCtrl()));
        EXPECT_EQ(QtRows(listPane), Rows(list->GetListCtrl()));
        // GetNextItem(-1, LVNI_SELECTED) gives the first selected row, or -1 when none is
        // selected. The Qt selection must then be empty, or exactly that one row.
        const int selected = list->GetListCtrl().GetNextItem(-1, LVNI_SELECTED);
        const QModelIndexList rows = listPane.selectionModel()->selectedRows();
        if (selected < 0) {
            EXPECT_TRUE(rows.isEmpty());
        } else {
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows.front().row(), selected);
        }
    }

    CChildFrame* catalogFrame = nullptr;
    std::unique_ptr<CMenuWatcher> menus;
};

} // namespace

TEST_F(QtViewsTest, TheWindowsShowTheTreeAndListOfTheirDocuments)
{
    ExpectMirrored(catalogFrame);
    EXPECT_EQ(QtRows(ListPane(catalogFrame)),
              (std::vector<std::string>{"HSM-1|127.0.0.1|1500", "HSM-2|10.0.0.2|1501"}));
    Keep(catalogFrame, "quarvel-device-catalog-window");
    const struct {
        const char* name;
        const char* png;
        std::vector<std::string> rows;
    } cases[] = {
        {"Res", "quarvel-configuration-resource-layout", {"Line1| 3", "Line2| 3"}},
        {"Old", "quarvel-configuration-version-1", {"Alpha| 7|COM1", "Station| 6|COM1"}},
    };
    // Each case opens a stored configuration by name and checks its rows. SCOPED_TRACE tags any
    // failure with the name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CChildFrame* child = Open(c.name);
        ExpectMirrored(child);
        EXPECT_EQ(QtRows(ListPane(child)), c.rows);
        // The configuration's tree has its pictures, the catalog's none.
        const auto icon = [](const QModelIndex& at) { return at.data(Qt::DecorationRole).value<QIcon>(); };
        QAbstractItemModel* catalog = TreePane(catalogFrame).model();
        EXPECT_FALSE(icon(TreePane(child).model()->index(0, 0)).isNull());
        // The catalog's node at row 0 under the root's first child has no icon.
        EXPECT_TRUE(icon(catalog->index(0, 0, catalog->index(0, 0))).isNull());
        Keep(child, c.png);
    }
    // A node of each kind, as it shows.
    CChildFrame* res = app->GetMainFrame()->MDIGetActive();
    for (CChildFrame* child : app->GetMainFrame()->GetChildren())
        if (child->GetDocument()->GetConfigName() == "Res")
            res = child;
    // HSM-B is selected in the control itself, and the panes must follow with no Qt input at all.
    res->GetTreeView()->GetTreeCtrl().SelectItem(
        TreeItemRef::FromRoot(res->GetTreeView()->GetTreeCtrl()).FindChild("HSM-B").GetHandle());
    ExpectMirrored(res);
    Keep(res, "quarvel-configuration-resource");
}

TEST_F(QtViewsTest, ClicksInThePanesReachTheViews)
{
    CChildFrame* child = Open("Res");
    CQtTreePane& treePane = TreePane(child);
    CQtListPane& listPane = ListPane(child);
    CLeftView* tree = child->GetTreeView();
    CQUARVELView* list = child->GetTreeView()->GetListView();
    // A click on a node selects it in the control, and the list follows.
    const QModelIndex line1 =
        treePane.IndexOf(TreeItemRef::FromRoot(tree->GetTreeCtrl()).FindChild("Line1").GetHandle());
    ASSERT_TRUE(line1.isValid());
    // The click lands at the centre of the node's visual rectangle, as a user would click.
    QTest::mouseClick(treePane.viewport(), Qt::LeftButton, {}, treePane.visualRect(line1).center());
    EXPECT_EQ(tree->GetTreeCtrl().GetSelectedItem(), treePane.HandleOf(line1));
    EXPECT_EQ(list->GetListMode(), LIST_EQUIPMENT_RESOURCES);
    // The tree click switches the list to the equipment's resources and makes pane 1 the active
    // pane.
    EXPECT_EQ(child->GetDocument()->GetActivePane(), 1);
    ExpectMirrored(child);
    // A right click on a node: its menu, as the view answers.
    QTest::mouseClick(treePane.viewport(), Qt::RightButton, {}, treePane.visualRect(line1).center());
    // The watcher has already closed the menu. Its object name carries the menu the view chose.
    EXPECT_EQ(menus->popped, QStringList{"ContextMenu177"});
    ASSERT_TRUE(menus->first.save(
        QString::fromStdString(ztest::BinaryDir() + "/tests/Quarvel/qt/quarvel-context-menu-resource.png"), "PNG"));
    // On empty space: no menu, the selection stays.
    menus->popped.clear();
    // Aimed 3 pixels above the bottom edge of the viewport and 5 from the left, below the last
    // node.
    treePane.RightClickAt(QPoint(5, treePane.viewport()->height() - 3));
    EXPECT_TRUE(menus->popped.isEmpty());
    EXPECT_EQ(tree->GetTreeCtrl().GetSelectedItem(), treePane.HandleOf(line1));

    // The list: back to the equipment, then a click on the second row.
    tree->GetTreeCtrl().SelectItem(tree->GetTreeCtrl().GetRootItem());
    QApplication::processEvents();
    const QModelIndex second = listPane.model()->index(1, 0);
    ASSERT_TRUE(second.isValid());
    QTest::mouseClick(listPane.viewport(), Qt::LeftButton, {}, listPane.visualRect(second).center());
    EXPECT_EQ(list->GetListCtrl().GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(list->GetSelectedText(), "Line2");
    EXPECT_EQ(child->GetDocument()->GetActivePane(), 2);
    ExpectMirrored(child);
    // Empty space: nothing selected, the text stays; the menu of the equipment list.
    menus->popped.clear();
    // The right click on empty space clears the row selection, yet GetSelectedText keeps "Line2",
    // and the same menu as the tree's comes up.
    QTest::mouseClick(listPane.viewport(), Qt::RightButton, {}, QPoint(5, listPane.viewport()->height() - 3));
    EXPECT_EQ(list->GetListCtrl().GetSelectedCount(), 0);
    EXPECT_EQ(list->GetSelectedText(), "Line2");
    EXPECT_EQ(menus->popped, QStringList{"ContextMenu177"});
    ExpectMirrored(child);
}

TEST_F(QtViewsTest, ALabelEditGoesToTheViewAndTheRowKeepsItsText)
{
    CChildFrame* child = Open("Old");
    CQtListPane& listPane = ListPane(child);
    ASSERT_EQ(child->GetTreeView()->GetListView()->GetListMode(), LIST_EQUIPMENT);
    // Editing works here because the list is in LIST_EQUIPMENT mode. The same call returns false
    // once a node's list is shown.
    ASSERT_TRUE(listPane.EditRow(0));
    auto* editor = listPane.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Alpha");
    editor->setText("Beta");
    // The editor over the row, as the user sees it (the window as it stands).
    EXPECT_TRUE(window->grab().save(
        QString::fromStdString(ztest::BinaryDir() + "/tests/Quarvel/qt/quarvel-list-label-editing.png"), "PNG"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Two passes, so that events posted while the first pass handles the commit also run before
    // the checks.
    QApplication::processEvents();
    QApplication::processEvents();
    // The tree renames the equipment; the list is filled again from the records.
    EXPECT_EQ(listPane.model()->index(0, 0).data().toString(), "Beta");
    EXPECT_EQ(child->GetTreeView()->GetListView()->GetListCtrl().GetItemText(0, 0), "Beta");
    // Cleared after the rename, so the document ends the test unmodified. The same is done in the
    // last test.
    child->GetDocument()->SetModifiedFlag(FALSE);
    // A node's list does not edit.
    child->GetTreeView()->GetTreeCtrl().SelectItem(
        TreeItemRef::FromRoot(child->GetTreeView()->GetTreeCtrl()).FindChild("Beta").GetHandle());
    QApplication::processEvents();
    // With a node selected in the tree, EditRow refuses, and no editor opens.
    EXPECT_FALSE(listPane.EditRow(0));
}

TEST_F(QtViewsTest, ALongListScrollsAndSelectsByKeys)
{
    CDeviceList& catalog = *app->GetDeviceCatalog();
    for (int i = 0; i < 10000; ++i)
        catalog.AddTail(new CDevice(FormatString("Bulk %05d", i), CatalogCategory::Crypto,
                                    FormatString("10.1.%d.%d", i / 256, i % 256), 2000 + i % 10, ""));
    dynamic_cast<CLeftView*>(catalogFrame->GetDocument()->GetTreeView())->Reselect();
    QApplication::processEvents();
    CQtListPane& listPane = ListPane(catalogFrame);
    CListCtrl& list = catalogFrame->GetTreeView()->GetListView()->GetListCtrl();
    ASSERT_EQ(listPane.model()->rowCount(), 10002);
    ExpectMirrored(catalogFrame);
    const struct {
        Qt::Key key;
        int row;
        const char* text;
    } cases[] = {
        {Qt::Key_End, 10001, "Bulk 09999|10.1.39.15|2009"},
        {Qt::Key_Up, 10000, "Bulk 09998|10.1.39.14|2008"},
        {Qt::Key_Home, 0, "HSM-1|127.0.0.1|1500"},
        {Qt::Key_PageDown, -1, nullptr},
    };
    listPane.setFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QTest::keyClick(&listPane, c.key);
        QApplication::processEvents();
        const int selected = list.GetNextItem(-1, LVNI_SELECTED);
        if (c.row >= 0) {
            EXPECT_EQ(selected, c.row);
            EXPECT_EQ(QtRows(listPane)[static_cast<size_t>(c.row)], c.text);
        } else {
            EXPECT_GT(selected, 10); // a page further down
        }
        // The row the keys reached is in view.
        EXPECT_TRUE(listPane.viewport()->rect().intersects(listPane.visualRect(listPane.model()->index(selected, 0))));
        ExpectMirrored(catalogFrame);
    }
    QTest::keyClick(&listPane, Qt::Key_End);
    QApplication::processEvents();
    Keep(catalogFrame, "quarvel-device-catalog-long-list");
}

TEST_F(QtViewsTest, TheTreePaneFollowsEveryChangeOfItsControlAsAConsistentModel)
{
    CChildFrame* child = Open("Res");
    CQtTreePane& treePane = TreePane(child);
    // Any inconsistency between what the model says and what it told the view ends the test.
    QAbstractItemModelTester tester(treePane.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    CLeftView* view = child->GetTreeView();
    CTreeCtrl& tree = view->GetTreeCtrl();
    const auto node = [&](const char* name) { return TreeItemRef::FromRoot(tree).FindChild(name).GetHandle(); };
    const auto expectTreeMirrored = [&] {
        QApplication::processEvents();
        EXPECT_EQ(DumpQt(treePane), DumpTexts(tree));
        const QModelIndexList selected = treePane.selectionModel()->selectedIndexes();
        // Qt must have one selected index exactly when the control has a selection, and it must be
        // the same item.
        EXPECT_EQ(selected.size(), tree.GetSelectedItem() ? 1 : 0);
        if (!selected.isEmpty()) {
            EXPECT_EQ(treePane.HandleOf(selected.front()), tree.GetSelectedItem());
        }
    };
    // Inserted in the middle, under a node that is open and one that is not.
    const HTREEITEM first = tree.GetChildItem(tree.GetRootItem());
    const HTREEITEM added = tree.InsertItem("Added", NODE_GLOBAL_CRYPTO, NODE_GLOBAL_CRYPTO, tree.GetRootItem(), first);
    // Deep is added under Line1 and then Line1 is expanded through the control. The pane must
    // expand the same node.
    tree.InsertItem("Deep", NODE_EQUIPMENT_CRYPTO, NODE_EQUIPMENT_CRYPTO, node("Line1"));
    tree.Expand(node("Line1"));
    EXPECT_TRUE(treePane.isExpanded(treePane.IndexOf(node("Line1"))));
    EXPECT_EQ(treePane.IndexOf(added).row(), 1);
    expectTreeMirrored();
    // Renamed, selected, then deleted with its selection.
    tree.SetItemText(added, "Renamed");
    EXPECT_EQ(treePane.IndexOf(added).data().toString(), "Renamed");
    tree.SelectItem(added);
    EXPECT_EQ(treePane.HandleOf(treePane.currentIndex()), added);
    // Deleting the selected item leaves the control with no selection, and the item's Qt index
    // becomes invalid.
    tree.DeleteItem(added);
    EXPECT_FALSE(treePane.IndexOf(added).isValid());
    EXPECT_EQ(tree.GetSelectedItem(), HTREEITEM(0));
    expectTreeMirrored();
    // A node with children goes while one of them is selected.
    tree.SelectItem(TreeItemRef(node("Line1"), &tree).FindChild("Deep").GetHandle());
    tree.DeleteItem(node("Line1"));
    expectTreeMirrored();
    // Built again from the records: every item goes and comes back.
    view->OnInitialUpdate();
    view->BuildConfigurationTree();
    ExpectMirrored(child);
    EXPECT_EQ(treePane.HandleOf(treePane.currentIndex()), tree.GetRootItem());
    Keep(child, "quarvel-configuration-rebuilt");
}

TEST_F(QtViewsTest, KeysMoveTheTreeSelectionInTheControl)
{
    CChildFrame* child = Open("Res");
    CQtTreePane& treePane = TreePane(child);
    CTreeCtrl& tree = child->GetTreeView()->GetTreeCtrl();
    // Opening a configuration leaves its root selected, so Down must move the control's selection
    // to the root's first child.
    ASSERT_EQ(tree.GetSelectedItem(), tree.GetRootItem());
    treePane.setFocus();
    QTest::keyClick(&treePane, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(tree.GetSelectedItem(), tree.GetChildItem(tree.GetRootItem()));
    EXPECT_EQ(treePane.HandleOf(treePane.currentIndex()), tree.GetSelectedItem());
}

TEST_F(QtViewsTest, KeysGoOnFromTheRowLastSelectedWhenNothingIsSelected)
{
    CChildFrame* child = Open("Old");
    CQtTreePane& treePane = TreePane(child);
    CLeftView* view = child->GetTreeView();
    CTreeCtrl& tree = view->GetTreeCtrl();
    const HTREEITEM root = tree.GetRootItem();
    // Deletes the root's children one by one until none is left.
    while (tree.GetChildItem(root))
        tree.DeleteItem(tree.GetChildItem(root));
    // As a new configuration's tree: the root shown, nothing selected yet.
    tree.SelectItem(root);
    tree.SelectItem(0);
    QApplication::processEvents();
    const HTREEITEM added = tree.InsertItem("Added", NODE_EQUIPMENT, NODE_EQUIPMENT, root);
    tree.InsertItem("Slot", NODE_KEY_READER, NODE_KEY_READER, added);
    tree.Expand(root);
    view->Reselect();
    QApplication::processEvents();
    treePane.setFocus();
    QTest::keyClick(&treePane, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(tree.GetSelectedItem(), added);
    // Cleared so this document ends the test unmodified, as in the label-edit test.
    child->GetDocument()->SetModifiedFlag(FALSE);
}
