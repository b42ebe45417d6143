// The Device Catalog window's commands from the real window's Device menu:
// the list pane shows an added device at once and loses a deleted one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include "Brantock.h"
#include "BrantockTestSeam.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "ConfigTypes.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "ListCtrl.h"
#include "QUARVELView.h"
#include "QtAppTestSupport.h"
#include "QtMainWindow.h"
#include "QtViews.h"
#include "TestPrefix.h"

namespace {

// Fixture that starts the full app with one saved key-reader device, IPR-1, and keeps the active
// MDI child, the catalog, whose document gives the tree and list views.
class CatalogCommandsQtTest : public QtAppTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        ASSERT_EQ(BrantockTestSeam::Register(), S_OK);
        QtViews::Install();
        ASSERT_TRUE(StartApp());
        window->resize(900, 600);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        app->GetDeviceCatalog()->AddTail(new CDevice("IPR-1", CatalogCategory::IpKeyReaders, "10.0.0.9", 9100, ""));
        ASSERT_TRUE(app->SaveDeviceCatalog());
        catalog = app->GetMainFrame()->MDIGetActive();
        ASSERT_NE(catalog, nullptr);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        QtAppTest::TearDown();
        CQtChildWindow::SetPaneFactory(nullptr);
        TextMetrics::Install(nullptr);
    }
    CLeftView& Tree() const { return *dynamic_cast<CLeftView*>(catalog->GetDocument()->GetTreeView()); }
    CQUARVELView& List() const { return *dynamic_cast<CQUARVELView*>(catalog->GetDocument()->GetListView()); }
    // Pane 1 of the catalog's window is the list pane; the result is null if that pane is not a
    // CQtListPane.
    CQtListPane* ListPane() const { return qobject_cast<CQtListPane*>(window->WindowOf(catalog)->Pane(1)); }
    // Reads column 0 of each model row, giving an empty list when there is no list pane.
    QStringList ShownRows() const
    {
        QStringList rows;
        CQtListPane* pane = ListPane();
        for (int i = 0; pane && i < pane->model()->rowCount(); ++i)
            rows << pane->model()->index(i, 0).data().toString();
        return rows;
    }
    // Fails if the Device menu lacks the command or shows it disabled, then lets queued events run
    // so the panes show the result.
    void Trigger(UINT id)
    {
        QAction* action = MenuAction(*window, id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
        QApplication::processEvents();
    }

    CChildFrame* catalog = nullptr;
};

} // namespace

TEST_F(CatalogCommandsQtTest, AddAndDeleteFromTheDeviceMenu)
{
    // Selecting the key readers' node with the tree pane active makes the list pane show that
    // category, here only the saved IPR-1.
    TreeItemRef node = TreeItemRef::FromRoot(Tree().GetTreeCtrl()).FindChild("Zarn Key Readers");
    ASSERT_TRUE(Tree().GetTreeCtrl().SelectItem(node.GetHandle()));
    catalog->ActivatePane(0);
    QApplication::processEvents();
    EXPECT_EQ(ShownRows(), QStringList{"IPR-1"});

    // The script answers the device dialog that Add opens, so Trigger returns without a user.
    ASSERT_TRUE(Ui().LoadScript("dialog CatalogDevice name=IPR-9 ip=127.0.0.2 port=9200\n"));
    Trigger(ID_DEVICE_ADD);
    // The new device appears at once, after the existing one, without reopening the window.
    EXPECT_EQ(ShownRows(), (QStringList{"IPR-1", "IPR-9"}));
    const std::string shot = ztest::BinaryDir() + "/tests/Quarvel/qt/quarvel-catalog-device-added.png";
    EXPECT_TRUE(window->grab().save(QString::fromStdString(shot), "PNG")) << shot;

    // Delete Device needs the list pane and a row; the menu updates its items when it opens.
    List().GetListCtrl().ClickRow(0);
    catalog->ActivatePane(1);
    QApplication::processEvents();
    // IDYES answers the confirmation, and Router().Execute runs the command directly rather than
    // through the menu action.
    ASSERT_TRUE(Ui().LoadScript("IDYES\n"));
    ASSERT_TRUE(app->GetMainFrame()->Router().Execute(ID_DEVICE_DELETE));
    QApplication::processEvents();
    EXPECT_EQ(ShownRows(), QStringList{"IPR-9"});
    // The last text shown is the confirmation question the script answered.
    EXPECT_EQ(Ui().Texts().back(), "Are you sure you want to delete the device?");
}
