/*
 * Tests the main frame and its command routing against a running application. MenuForVersion maps
 * a configuration version and a window count to a menu resource id, and the frame applies that
 * menu and the caption for whichever child window is active. Other tests cover the Device Catalog
 * toggle, the close and exit sequence with its save questions, the order in which the router asks
 * handlers, the resource tables and F1 help. The fixture builds configuration windows directly
 * through the document template rather than the Open command, so it sets g_nConfigVersion and
 * calls UpdateMenu itself.
 */
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "HtmlHelp.h"
#include "HtmlHelpTestSeam.h"
#include "OpenDocuments.h"
#include "QUARVELDoc.h"
#include "ResourceTables.h"

namespace {

class MainFrameTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        HtmlHelp::ClearCalls();
        HtmlHelp::SetOpener(nullptr);
        ASSERT_TRUE(app->InitInstance());
        // After start the active child is the Device Catalog window; it is kept for comparisons
        // and reactivation.
        catalog = Frame().MDIGetActive();
    }
    void TearDown() override
    {
        app->ExitInstance();
        AppTest::TearDown();
    }
    // A configuration window as Open makes one.
    CChildFrame* Open(const char* name, int version, bool modified = false)
    {
        // g_nConfigVersion and UpdateMenu are set by hand because nothing else here does the menu
        // update the Open command would.
        g_bNextIsNew = 0;
        auto* doc = dynamic_cast<CQUARVELDoc*>(app->GetDocTemplate()->OpenDocumentFile(nullptr));
        EXPECT_NE(doc, nullptr);
        doc->SetConfigName(name);
        doc->SetTitle(name);
        doc->SetVersion(version);
        doc->SetNew(FALSE);
        doc->SetModifiedFlag(modified);
        g_nConfigVersion = version;
        Frame().UpdateMenu();
        return Frame().MDIGetActive();
    }
    CChildFrame* catalog = nullptr;
};

} // namespace

TEST(VersionRule, ChoosesTheMenuByVersionAndOpenWindows)
{
    const struct {
        int version, open;
        UINT menu;
    } cases[] = {{0, 0, 128}, {0, 3, 128}, {1, 0, 128}, {1, 1, 129},  {1, 4, 129},
                 {2, 1, 194}, {7, 2, 194}, {7, 0, 128}, {-1, 1, 128}, {2, -1, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(CMainFrame::MenuForVersion(c.version, c.open), c.menu) << c.version << "," << c.open;
}

TEST_F(MainFrameTest, MenusFollowTheActiveWindow)
{
    CChildFrame* v1 = Open("Old", 1);
    CChildFrame* v7 = Open("New", 7);
    const struct {
        CChildFrame* child;
        UINT menu;
    } steps[] = {{catalog, 128}, {v1, 129}, {v7, 194}, {catalog, 128}, {v7, 194}};
    for (const auto& s : steps) {
        Frame().MDIActivate(s.child);
        EXPECT_EQ(Frame().GetMenuId(), s.menu);
        EXPECT_EQ(host.menus.back(), s.menu);
        // Every menu has Window > Device Catalog, and the catalog is open.
        EXPECT_TRUE(Frame().IsMenuChecked(ID_WINDOW_DEVICE_CATALOG));
    }
    // v7 is active after the last step, so the active document is "New".
    EXPECT_EQ(Frame().GetActiveDocumentName(), "New");
}

TEST_F(MainFrameTest, DeviceCatalogTwiceClosesItAndClearsTheCheck)
{
    ASSERT_NE(app->FindOpenDocument("Device Catalog"), nullptr);
    // The first toggle closes the only window. The name becomes a single space and the menu falls
    // back to 128.
    ASSERT_TRUE(Frame().Router().Execute(ID_WINDOW_DEVICE_CATALOG));
    EXPECT_EQ(app->FindOpenDocument("Device Catalog"), nullptr);
    EXPECT_FALSE(Frame().IsMenuChecked(ID_WINDOW_DEVICE_CATALOG));
    EXPECT_EQ(g_nOpenWindows, 0);
    EXPECT_EQ(Frame().MDIGetActive(), nullptr);
    EXPECT_EQ(Frame().GetActiveDocumentName(), " ");
    EXPECT_EQ(Frame().GetMenuId(), 128u);

    ASSERT_TRUE(Frame().Router().Execute(ID_WINDOW_DEVICE_CATALOG));
    CQUARVELDoc* doc = app->FindOpenDocument("Device Catalog");
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsDeviceCatalog());
    EXPECT_TRUE(Frame().IsMenuChecked(ID_WINDOW_DEVICE_CATALOG));
    // After reopening, both in-progress flags of the toggle are cleared again.
    EXPECT_FALSE(app->IsCreatingDeviceCatalog());
    EXPECT_FALSE(Frame().IsTogglingDeviceCatalog());
    EXPECT_EQ(g_nOpenWindows, 1);
}

TEST_F(MainFrameTest, ExitClosesEachModifiedWindowInTurnAndStopsAtACancel)
{
    Open("First", 1, true);
    Open("Second", 1, true);
    // The active window (Second) is asked first.
    Ui().QueueAnswer(IDNO);
    Ui().QueueAnswer(IDCANCEL);
    ASSERT_TRUE(Frame().Router().Execute(ID_APP_EXIT));
    EXPECT_EQ(Ui().Texts(),
              (std::vector<CString>{"Do you want to save the changes to Second?",
                                    "Do you want to save the changes to First?"}));
    EXPECT_EQ(app->FindOpenDocument("Second"), nullptr);
    EXPECT_NE(app->FindOpenDocument("First"), nullptr);
    EXPECT_NE(app->FindOpenDocument("Device Catalog"), nullptr);
    EXPECT_EQ(host.destroyed, 0);
    EXPECT_EQ(g_bCloseAccepted, 0);
    EXPECT_EQ(g_nOpenWindows, 2);

    // Next time every window closes and the program ends.
    Ui().QueueAnswer(IDNO);
    ASSERT_TRUE(Frame().Router().Execute(ID_APP_EXIT));
    EXPECT_EQ(ztest::OpenDocumentCount(app->GetDocManager()), 0);
    EXPECT_EQ(g_nOpenWindows, 0);
    EXPECT_EQ(host.destroyed, 1);
}

TEST_F(MainFrameTest, ARefusedResourceCheckKeepsEveryWindowOpen)
{
    Open("Plain", 1);
    Open("Resources", 7);
    // The resource check refuses. It runs exactly once, and all three windows (catalog, Plain,
    // Resources) stay open with no message.
    CheckingLeftView::s_answer = false;
    Frame().OnClose();
    EXPECT_EQ(CheckingLeftView::s_checks, 1);
    EXPECT_EQ(ztest::OpenDocumentCount(app->GetDocManager()), 3);
    EXPECT_EQ(g_nOpenWindows, 3);
    EXPECT_EQ(host.destroyed, 0);
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(MainFrameTest, AnEarlierFailedSaveDoesNotRefuseALaterExit)
{
    Open("Plain", 1);
    // A stale failed-save flag from earlier must not block this close, which ends normally.
    g_bSaveSucceeded = 0; // say a Save As was cancelled a while ago
    Frame().OnClose();
    EXPECT_EQ(ztest::OpenDocumentCount(app->GetDocManager()), 0);
    EXPECT_EQ(host.destroyed, 1);
}

TEST_F(MainFrameTest, AWrongWindowCountStillAsksAboutEveryModifiedDocument)
{
    Open("Kept", 1, true);
    Open("Other", 1);
    // With the count forced to 0, the close still asks about the modified Kept window, and Cancel
    // keeps it.
    g_nOpenWindows = 0; // one pass of the loop only
    Ui().QueueAnswer(IDCANCEL);
    Frame().OnClose();
    EXPECT_EQ(Ui().Texts(), std::vector<CString>{"Do you want to save the changes to Kept?"});
    EXPECT_NE(app->FindOpenDocument("Kept"), nullptr);
    EXPECT_EQ(host.destroyed, 0);
}

TEST_F(MainFrameTest, TheRouterNeverRunsADisabledCommand)
{
    int ran = 0;
    const UINT id = 40001;
    app->Commands().On(
        id, [&] { ++ran; }, [](CCmdUI& ui) { ui.Enable(FALSE); });
    EXPECT_FALSE(Frame().Router().IsEnabled(id));
    EXPECT_FALSE(Frame().Router().Execute(id));
    EXPECT_EQ(ran, 0);
    // Commands nobody handles are disabled, whatever the rule says.
    for (UINT unhandled : {ID_TOOLBAR_UNUSED_32839, ID_TOOLBAR_UNUSED_1, ID_TOOLBAR_UNUSED_32852, ID_EDIT_PASTE})
        EXPECT_FALSE(Frame().Router().Execute(unhandled)) << unhandled;
    // Save is a configuration's: not in the Device Catalog window.
    EXPECT_FALSE(Frame().Router().IsEnabled(ID_FILE_SAVE_CONFIGURATION));
    // Save needs an active configuration window; the Device Catalog alone leaves it disabled.
    Open("Plain", 1);
    EXPECT_TRUE(Frame().Router().IsEnabled(ID_FILE_SAVE_CONFIGURATION));
}

TEST_F(MainFrameTest, TheActiveViewIsAskedBeforeTheDocumentAndTheApplication)
{
    std::vector<std::string> ran;
    const UINT id = 40002;
    app->Commands().On(id, [&] { ran.push_back("app"); });
    CChildFrame* child = Frame().MDIGetActive();
    child->GetDocument()->Commands().On(id, [&] { ran.push_back("document"); });
    // With only document and application handlers, the document wins. After a view handler is
    // added, the view wins, so the application handler never runs.
    ASSERT_TRUE(Frame().Router().Execute(id));
    child->GetActiveView()->Commands().On(id, [&] { ran.push_back("view"); });
    ASSERT_TRUE(Frame().Router().Execute(id));
    EXPECT_EQ(ran, (std::vector<std::string>{"document", "view"}));
}

TEST_F(MainFrameTest, TheCaptionNamesTheActiveConfiguration)
{
    const CString app = AfxGetAppName();
    // FWS_ADDTOTITLE makes the caption the app name, " - " and the active document's title.
    EXPECT_TRUE(Frame().GetStyle() & FWS_ADDTOTITLE);
    CChildFrame* v1 = Open("Old", 1);
    CChildFrame* v7 = Open("New", 7);
    const struct {
        CChildFrame* child;
        CString caption;
    } steps[] = {{v1, app + " - Old"}, {v7, app + " - New"}, {catalog, app + " - Device Catalog"}};
    for (const auto& s : steps) {
        Frame().MDIActivate(s.child);
        EXPECT_EQ(Frame().GetTitle(), s.caption);
    }
}

TEST_F(MainFrameTest, OpenUpdatesTheMenusButCtrlOOpenDoesNot)
{
    // Without Open itself, neither way is enabled.
    app->Commands().Remove(ID_FILE_OPEN_DIRECT);
    // Both commands depend on the direct Open handler, so removing it disables both.
    EXPECT_FALSE(Frame().Router().IsEnabled(ID_FILE_OPEN_CONFIGURATION));
    EXPECT_FALSE(Frame().Router().IsEnabled(ID_FILE_OPEN_DIRECT));
    int opened = 0;
    app->Commands().On(ID_FILE_OPEN_DIRECT, [&] {
        ++opened;
        g_nConfigVersion = 7;
    });
    host.menus.clear();
    host.toolbars.clear();
    // The direct way runs the handler but sends no menu to the host.
    ASSERT_TRUE(Frame().Router().Execute(ID_FILE_OPEN_DIRECT));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(host.menus.empty());
    // Open Configuration runs the same handler (opened becomes 2). It then applies menu 194 for
    // version 7 with the catalog open, plus toolbar 128.
    ASSERT_TRUE(Frame().Router().Execute(ID_FILE_OPEN_CONFIGURATION));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(Frame().GetMenuId(), 194u);
    EXPECT_EQ(host.toolbars, std::vector<UINT>{128});
}

TEST_F(MainFrameTest, ACancelledNewChangesNoMenu)
{
    // The file dialog of the registration is cancelled.
    Ui().QueueDialog([](CUiDialog&) { return IDCANCEL; }, "FileDialog");
    host.menus.clear();
    ASSERT_TRUE(Frame().Router().Execute(ID_FILE_NEW_CONFIGURATION));
    EXPECT_EQ(g_bNewCreated, 0);
    EXPECT_TRUE(host.menus.empty());
    EXPECT_EQ(Frame().GetMenuId(), 128u);
    EXPECT_EQ(ztest::OpenDocumentCount(app->GetDocManager()), 1);
}

TEST_F(MainFrameTest, F1OpensHelpTopicsThenTheHelpCommand)
{
    app->SetInstallDir("C:\\Zarn");
    Frame().OnHelpInfo();
    const auto calls = HtmlHelp::Calls();
    ASSERT_EQ(calls.size(), 2u);
    // With no opener set, both help opens fail and each failure is reported. Only the first call
    // is owned.
    EXPECT_EQ(calls[0].file, "C:\\Zarn\\Zarn2_help.chm");
    EXPECT_EQ(calls[0].topic, "Zarn_App_Config/About_App_Config.htm");
    EXPECT_TRUE(calls[0].owned);
    EXPECT_EQ(calls[1].file, "Zarn.chm");
    EXPECT_EQ(calls[1].topic, "AppConfig.htm");
    EXPECT_FALSE(calls[1].owned);
    // No reader: each is reported.
    EXPECT_EQ(Ui().Texts(),
              (std::vector<CString>{"Unable to open help file C:\\Zarn\\Zarn2_help.chm.",
                                    "Unable to open help file Zarn.chm."}));
    // With a modifier down only Help Topics runs; an opener that works shows nothing.
    HtmlHelp::ClearCalls();
    Ui().Clear();
    HtmlHelp::SetOpener([](const CString&, const CString&) { return true; });
    // With a modifier down only the first call runs, and a working opener shows no message.
    Frame().OnHelpInfo(true);
    EXPECT_EQ(HtmlHelp::Calls().size(), 1u);
    EXPECT_TRUE(Ui().Texts().empty());
    HtmlHelp::SetOpener(nullptr);
}

TEST_F(MainFrameTest, CloseOfTheActiveWindowAndThePaneKeys)
{
    CChildFrame* child = Open("Plain", 1);
    EXPECT_EQ(child->GetActivePane(), 0);
    ASSERT_TRUE(Frame().Router().Execute(ID_NEXT_PANE));
    EXPECT_EQ(child->GetActivePane(), 1);
    // The document counts the tree pane as 1 and the list pane as 2.
    EXPECT_EQ(child->GetDocument()->GetActivePane(), 2);
    ASSERT_TRUE(Frame().Router().Execute(ID_PREV_PANE));
    EXPECT_EQ(child->GetActivePane(), 0);
    EXPECT_EQ(child->GetDocument()->GetActivePane(), 1);
    // Closing reactivates the catalog, so the menu returns to 128 and one window remains.
    ASSERT_TRUE(Frame().Router().Execute(ID_FILE_CLOSE_CONFIGURATION));
    EXPECT_EQ(app->FindOpenDocument("Plain"), nullptr);
    EXPECT_EQ(Frame().MDIGetActive(), catalog);
    EXPECT_EQ(Frame().GetMenuId(), 128u);
    EXPECT_EQ(g_nOpenWindows, 1);
}

TEST(ResourceTables, MenusToolbarsAcceleratorsAndPrompts)
{
    std::vector<std::string> titles;
    // Menu 128's popup titles are compared through PlainText, while menu 194's "&Operation" is
    // compared raw.
    for (const MenuPopup& p : ResourceTables::FindMenu(128)->popups)
        titles.push_back(ResourceTables::PlainText(p.title).GetString());
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Device", "View", "Window", "Help"}));
    EXPECT_EQ(ResourceTables::FindMenu(194)->popups[1].title, std::string("&Operation"));
    EXPECT_EQ(ResourceTables::FindMenu(194)->popups[0].items[4].id, ID_FILE_SAVE_RESOURCES);
    EXPECT_EQ(ResourceTables::FindMenu(129)->popups[0].items[4].id, ID_FILE_SAVE_CONFIGURATION);
    EXPECT_EQ(ResourceTables::FindToolbar(128)->buttons.size(), 12u);
    EXPECT_EQ(ResourceTables::FindToolbar(192)->buttons.size(), 15u);
    // An unknown id gives null, and each listed context-menu id must exist.
    EXPECT_EQ(ResourceTables::FindMenu(999), nullptr);
    for (UINT context : {144u, 145u, 148u, 167u, 168u, 170u, 177u, 179u, 187u})
        EXPECT_NE(ResourceTables::FindMenu(context), nullptr) << context;
    std::map<std::string, UINT> keys;
    for (const Accelerator& a : ResourceTables::Accelerators())
        keys[a.keys] = a.id;
    EXPECT_EQ(keys["Ctrl+O"], ID_FILE_OPEN_DIRECT);
    EXPECT_EQ(keys["Ctrl+S"], ID_FILE_SAVE_CONFIGURATION);
    EXPECT_EQ(keys["Ctrl+N"], ID_FILE_NEW_CONFIGURATION);
    EXPECT_EQ(ResourceTables::StatusText(ID_FILE_OPEN_DIRECT), "Open an existing Configuration");
    EXPECT_EQ(ResourceTables::ToolTip(ID_FILE_OPEN_DIRECT), "Open");
    EXPECT_EQ(ResourceTables::ToolTip(ID_FILE_COPY_SC_APP), " Copy SC Application");
    EXPECT_EQ(ResourceTables::StatusText(ID_HELP), "Displays the help for Quarvel");
    // Help has status text but no tooltip, and Save Resources has no prompt at all.
    EXPECT_EQ(ResourceTables::ToolTip(ID_HELP), "");
    EXPECT_EQ(ResourceTables::Prompt(ID_FILE_SAVE_RESOURCES), nullptr);
}

TEST_F(MainFrameTest, AWindowWhoseSaveFailsDuringExitStaysOpenAndCounted)
{
    // A new configuration whose name is taken, and the Save As is cancelled.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn\\AppConfig\\Dup", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    CChildFrame* child = Open("Dup", 1, true);
    child->GetDocument()->SetNew(TRUE);
    // Yes to saving, OK to the next message box, then the queued dialog returns Cancel as the Save
    // As. The failed save keeps Dup open and counted with the catalog, and menu 129 for its
    // version 1.
    Ui().QueueAnswer(IDYES);
    Ui().QueueAnswer(IDOK);
    Ui().QueueDialog([](CUiDialog&) { return IDCANCEL; });
    Frame().OnClose();
    EXPECT_NE(app->FindOpenDocument("Dup"), nullptr);
    EXPECT_EQ(host.destroyed, 0);
    EXPECT_EQ(g_nOpenWindows, 2);
    EXPECT_EQ(Frame().GetMenuId(), 129u);
}
