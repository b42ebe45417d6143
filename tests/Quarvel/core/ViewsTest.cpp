/*
 * Checks what the tree and list panes show and offer for stored configurations and for the device
 * catalog: the tree's contents and order, the list's columns and rows for each selected node, each
 * pane's context menus, which edit commands are enabled, label edits and column widths. The
 * fixture installs RenamingLeftView as the tree class so the list's label edits can be seen
 * reaching RenameEquipment, and resets its static record and answer in SetUp because static state
 * lasts from one test to the next. Documents opened by a test stay open, so table-driven tests
 * look an open one up by name before opening it again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ViewsTestSupport.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "ConfigLayout.h"
#include "ConfigTypes.h"
#include "LayoutRegistry.h"
#include "LeftView.h"
#include "QUARVELDoc.h"
#include "QUARVELView.h"

namespace {

// A tree pane that records the renames handed to it.
class RenamingLeftView : public CLeftView {
public:
    // Records every call as "old->new", then accepts only when s_accept is set and the new name is
    // not empty; it changes no record itself.
    bool RenameEquipment(const CString& oldName, const CString& newName) override
    {
        s_renames.push_back(std::string(oldName.GetString()) + "->" + newName.GetString());
        return s_accept && !newName.IsEmpty();
    }
    // Static, so the test sees the calls made on whichever instance the application creates.
    static inline std::vector<std::string> s_renames;
    static inline bool s_accept = false;
};

class ViewsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        RenamingLeftView::s_renames.clear();
        RenamingLeftView::s_accept = false;
        // The factory makes each document's tree pane a RenamingLeftView.
        app->GetServices().treeViewClass = [] { return new RenamingLeftView; };
        StoreConfigurations();
        ASSERT_TRUE(app->InitInstance());
        CDeviceList& catalog = *app->GetDeviceCatalog();
        catalog.AddTail(new CDevice("HSM-1", CatalogCategory::Crypto, "127.0.0.1", 1500, ""));
        catalog.AddTail(new CDevice("HSM-2", CatalogCategory::Crypto, "10.0.0.2", 1501, ""));
        catalog.AddTail(new CDevice("PCSC-1", CatalogCategory::PcScKeyReaders, "host:Reader 0", 0, ""));
        // "nocolon" has no colon, so the catalog list shows both its hostname and its reader ID
        // empty.
        catalog.AddTail(new CDevice("PCSC-2", CatalogCategory::PcScKeyReaders, "nocolon", 0, ""));
        catalog.AddTail(new CDevice("IPR-1", CatalogCategory::IpKeyReaders, "10.0.0.9", 9100, ""));
        // Right after InitInstance the active child is the device catalog's window; tests reach
        // the catalog document through it.
        catalogFrame = Frame().MDIGetActive();
    }

    CQUARVELDoc* Open(const char* name)
    {
        // Unlike the editing tests, the recorder is not cleared, so a check that no box appeared
        // covers the open as well.
        CQUARVELDoc* doc = OpenStored(*app, Ui(), name);
        EXPECT_NE(doc, nullptr) << name;
        return doc;
    }
    static CLeftView& Tree(CQUARVELDoc* doc) { return *dynamic_cast<CLeftView*>(doc->GetTreeView()); }
    static CQUARVELView& List(CQUARVELDoc* doc) { return *dynamic_cast<CQUARVELView*>(doc->GetListView()); }
    // The node at the path of texts below the root (the root for none).
    static HTREEITEM Node(CQUARVELDoc* doc, std::vector<const char*> path)
    {
        TreeItemRef node = TreeItemRef::FromRoot(Tree(doc).GetTreeCtrl());
        for (const char* text : path)
            node = node.FindChild(text);
        // A missing node is reported without stopping the test, and the null handle is returned.
        EXPECT_FALSE(node.IsNull()) << (path.empty() ? "root" : path.back());
        return node.GetHandle();
    }
    static void Select(CQUARVELDoc* doc, std::vector<const char*> path)
    {
        // A selection made through the control is what moves the list to that node's details.
        ASSERT_TRUE(Tree(doc).GetTreeCtrl().SelectItem(Node(doc, path)));
    }
    CQUARVELDoc* Catalog() const { return catalogFrame->GetDocument(); }

    CChildFrame* catalogFrame = nullptr;
};

} // namespace

TEST_F(ViewsTest, AnOpenedConfigurationFillsTheTreeInTheOrderItWasRead)
{
    const struct {
        const char* name;
        const char* tree;
    } cases[] = {
        {"Res",
         "Res:0\n"
         "  Virtual Dedicated Reader:3\n"
         "  HSM-B:2\n"
         "  Reader:3\n"
         "  Line1:1\n"
         "    Reader:4\n"
         "    Virtual Dedicated Reader:4\n"
         "  Line2:1\n"
         "    HSM-B:5\n"
         "    Virtual Dedicated Reader:4\n"},
        // Version 1: the slots that were stored, the virtual reader, then the devices.
        {"Old",
         "Old:0\n"
         "  Alpha:1\n"
         "    KEYA:3\n"
         "    KEYC:3\n"
         "    Virtual Dedicated Reader:3\n"
         "    Crypto1:5\n"
         "    Crypto2:5\n"
         "  Station:1\n"
         "    KEYB:3\n"
         "    Virtual Dedicated Reader:3\n"
         "    Crypto3:5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQUARVELDoc* doc = Open(c.name);
        CTreeCtrl& tree = Tree(doc).GetTreeCtrl();
        EXPECT_EQ(Dump(tree), c.tree);
        // The items point at the records.
        EXPECT_EQ(tree.GetItemData(Node(doc, {doc->GetVersion() == 1 ? "Station" : "Line2"})),
                  doc->GetEquipmentList().GetEquipmentAt(
                      doc->GetEquipmentList().FindByName(doc->GetVersion() == 1 ? "Station" : "Line2")));
        // The root is selected and the list shows the equipment.
        EXPECT_EQ(tree.GetSelectedItem(), tree.GetRootItem());
        EXPECT_TRUE(tree.HasImageList());
        EXPECT_EQ(List(doc).GetListMode(), LIST_EQUIPMENT);
        // No box may appear while opening or filling.
        EXPECT_TRUE(Ui().Texts().empty());
    }
}

TEST_F(ViewsTest, TheTreeShowsWhatASaveWrites)
{
    // After a save, each non-root node of the tree must have a stored key, and reopening shows the
    // order in which the storage returns them.
    CQUARVELDoc* doc = Open("Res");
    CTreeCtrl& tree = Tree(doc).GetTreeCtrl();
    // Deleting the stored configuration first means every key checked below was written by this
    // save.
    ASSERT_TRUE(LayoutRegistry::DeleteKeyTree(ConfigLayout::ConfigurationKey("Res")));
    doc->OnSaveConfiguration();
    ASSERT_EQ(g_bSaveSucceeded, 1);
    // Every node but the root is a key of the saved configuration.
    const CString key = ConfigLayout::ConfigurationKey("Res");
    int nodes = 0;
    for (TreeItemRef top = TreeItemRef::FromRoot(tree).GetChild(); !top.IsNull(); top = top.GetNextSibling()) {
        // Top-level nodes that are not equipment are global resources, stored under "\Global\"; an
        // equipment's children are stored under "\Local\<equipment>\".
        if (top.GetImage() != NODE_EQUIPMENT) {
            ++nodes;
            // StorageName maps a node's text to its key name; the test does not assume the two are
            // equal.
            EXPECT_TRUE(LayoutRegistry::KeyExists(key + "\\Global\\" + ConfigLayout::StorageName(top.GetText())))
                << top.GetText().GetString();
            continue;
        }
        for (TreeItemRef item = top.GetChild(); !item.IsNull(); item = item.GetNextSibling(), ++nodes)
            EXPECT_TRUE(LayoutRegistry::KeyExists(key + "\\Local\\" + top.GetText() + "\\"
                                                  + ConfigLayout::StorageName(item.GetText())))
                << item.GetText().GetString();
    }
    // Three global resources plus two under each of Line1 and Line2.
    EXPECT_EQ(nodes, 7);
    // Closed so the reopen below reads what the save wrote.
    doc->OnCloseDocument();
    // Read back in the registry's order: the virtual readers now come first.
    EXPECT_EQ(Dump(Tree(Open("Res")).GetTreeCtrl()),
              "Res:0\n"
              "  Virtual Dedicated Reader:3\n"
              "  HSM-B:2\n"
              "  Reader:3\n"
              "  Line1:1\n"
              "    Virtual Dedicated Reader:4\n"
              "    Reader:4\n"
              "  Line2:1\n"
              "    Virtual Dedicated Reader:4\n"
              "    HSM-B:5\n");
}

TEST_F(ViewsTest, SelectingANodeFillsTheListWithItsDetails)
{
    // For each selected node the list's mode, its columns and its "|"-joined rows are checked as
    // the helpers print them.
    const struct {
        const char* config;
        std::vector<const char*> path;
        int mode;
        std::vector<std::string> columns;
        std::vector<std::string> rows;
    } cases[] = {
        {"Res", {}, LIST_EQUIPMENT, {"Equipment Name/190", "No of Resources/100"}, {"Line1| 3", "Line2| 3"}},
        {"Res", {"Line1"}, LIST_EQUIPMENT_RESOURCES, {"Resources/150"}, {"Reader", "Virtual Dedicated Reader"}},
        {"Res",
         {"HSM-B"},
         LIST_RESOURCE,
         {Fit("Crypto Name"), Fit("Device Name"), Fit("Resource Address"), "Resource Mapping/200"},
         {"HSM-B|HSM-1|127.0.0.1|Global Fixed", "HSM-B|HSM-2|10.0.0.2|Global Fixed"}},
        // A global resource that is not Global Fixed shows its mapping only.
        {"Res", {"Reader"}, LIST_RESOURCE, {Fit("Key Reader Name"), "Resource Mapping/200"}, {"Reader|Local Fixed"}},
        {"Res",
         {"Line1", "Reader"},
         LIST_RESOURCE,
         {Fit("Key Reader Name"), Fit("Device Name"), Fit("Resource Address"), "Resource Mapping/200"},
         {"Reader|PCSC-1|host:Reader 0|Local Fixed"}},
        {"Res",
         {"Line2", "Virtual Dedicated Reader"},
         LIST_RESOURCE,
         {Fit("Key Reader Name"), Fit("Device Name"), Fit("Resource Address"), "Resource Mapping/200"},
         {"Virtual Dedicated Reader|Not Assigned|Not Assigned|Local Fixed"}},
        // Version 1: the device count shows 5 more than the devices.
        {"Old",
         {},
         LIST_EQUIPMENT,
         {"Equipment Name/190", "No of Devices/100", "Controller/100"},
         {"Alpha| 7|COM1", "Station| 6|COM1"}},
        {"Old",
         {"Alpha"},
         LIST_EQUIPMENT_RESOURCES,
         {"Resources/150"},
         {"KEYA", "KEYB", "KEYC", "KEYD", "Virtual Dedicated Reader", "Crypto1", "Crypto2"}},
        {"Old",
         {"Station", "KEYB"},
         LIST_KEY_READER,
         {"Key Reader Name/100", "Device Name/100", "Resource Address/200"},
         {"KEYB|PCSC-1|host:Reader 0"}},
        {"Old",
         {"Alpha", "KEYA"},
         LIST_KEY_READER,
         {"Key Reader Name/100", "Device Name/100", "Resource Address/200"},
         {"KEYA|Not Assigned|Not Assigned"}},
        {"Old",
         {"Alpha", "Crypto1"},
         LIST_DEVICE,
         {"Crypto Name/100", "Device Name/100", "Resource Address/200"},
         {"Crypto1|HSM-2|10.0.0.2", "Crypto1|HSM-1|127.0.0.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + (c.path.empty() ? "root" : c.path.back()));
        // Documents stay open between cases, so a configuration opened once is reused.
        CQUARVELDoc* doc = app->FindOpenDocument(c.config);
        if (!doc)
            doc = Open(c.config);
        // From another node, so that the selection really changes.
        Select(doc, {doc->GetVersion() == 1 ? "Station" : "Line2"});
        Select(doc, c.path);
        CQUARVELView& list = List(doc);
        EXPECT_EQ(list.GetListMode(), c.mode);
        EXPECT_EQ(Columns(list.GetListCtrl()), c.columns);
        EXPECT_EQ(Rows(list.GetListCtrl()), c.rows);
        // Row 0 is selected and focused.
        EXPECT_EQ(list.GetListCtrl().GetNextItem(-1, LVNI_SELECTED), 0);
        EXPECT_EQ(list.GetListCtrl().GetNextItem(-1, LVIS_FOCUSED), 0);
        EXPECT_EQ(list.GetSelectedText(), list.GetListCtrl().GetItemText(0, 0));
    }
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(ViewsTest, AnEquipmentWithoutPortShowsNotAssignedAsController)
{
    CQUARVELDoc* doc = Open("Old");
    CTambletList& equipment = doc->GetEquipmentList();
    // A port of blanks counts as none and shows "Not assigned"; the blanks around a real port are
    // trimmed.
    equipment.GetEquipmentAt(equipment.FindByName("Alpha"))->SetPort("  ");
    equipment.GetEquipmentAt(equipment.FindByName("Station"))->SetPort(" COM2 ");
    // Reselect refills the list from the changed records without the user selecting anything.
    Tree(doc).Reselect();
    EXPECT_EQ(Rows(List(doc).GetListCtrl()), (std::vector<std::string>{"Alpha| 7|Not assigned", "Station| 6|COM2"}));
}

TEST_F(ViewsTest, TheCatalogTreeShowsTheCategories)
{
    // The catalog tree has one node per category under an empty root, with no images and no lines;
    // selecting a category fills the list with that category's devices.
    CQUARVELDoc* doc = Catalog();
    CTreeCtrl& tree = Tree(doc).GetTreeCtrl();
    EXPECT_EQ(Dump(tree), ":-1\n  Crypto Devices:-1\n  PC/SC Key Readers:-1\n  Zarn Key Readers:-1\n");
    EXPECT_FALSE(tree.HasImageList());
    EXPECT_EQ(tree.GetStyle() & TVS_HASLINES, 0u);
    const struct {
        std::vector<const char*> path;
        const char* category;
        std::vector<std::string> columns;
        std::vector<std::string> rows;
    } cases[] = {
        {{"PC/SC Key Readers"},
         "PcScKeyReaders",
         {"PC/SC Reader Name/120", "Hostname/100", "PC/SC Reader ID/100"},
         {"PCSC-1|host|Reader 0", "PCSC-2||"}},
        {{"Zarn Key Readers"},
         "IpKeyReaders",
         {"Key Reader Name/100", "IP Address/100", "Port Number/100"},
         {"IPR-1|10.0.0.9|9100"}},
        {{"Crypto Devices"},
         "Crypto",
         {"Crypto Name/100", "IP Address/100", "Port Number/100"},
         {"HSM-1|127.0.0.1|1500", "HSM-2|10.0.0.2|1501"}},
        // The empty root stands for the PC/SC readers.
        {{},
         "PcScKeyReaders",
         {"PC/SC Reader Name/120", "Hostname/100", "PC/SC Reader ID/100"},
         {"PCSC-1|host|Reader 0", "PCSC-2||"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        Select(doc, c.path);
        // GetCatalogCategory reports the selected category, the PC/SC one when the root is
        // selected.
        EXPECT_EQ(Tree(doc).GetCatalogCategory(), c.category);
        EXPECT_EQ(Columns(List(doc).GetListCtrl()), c.columns);
        EXPECT_EQ(Rows(List(doc).GetListCtrl()), c.rows);
        // The catalog list fills without setting a list mode.
        EXPECT_EQ(List(doc).GetListMode(), LIST_NONE);
    }
}

TEST_F(ViewsTest, ADeviceMissingFromTheCatalogStopsTheFilling)
{
    // Overwrites the stored HSM-B and Alpha's device 1 with device lists that name "Gone", which
    // the catalog does not hold.
    Item(ConfigLayout::ConfigurationKey("Res") + "\\Global\\HSM-B", MAPPING_GLOBAL_FIXED, true, DEVICE_KIND_CRYPTO,
         "HSM-1;Gone;HSM-2");
    Item(ConfigLayout::ConfigurationKey("Old") + "\\Local\\Alpha\\1", 0, false, DEVICE_KIND_CRYPTO, "Gone;HSM-1");
    const struct {
        const char* config;
        std::vector<const char*> path;
        std::vector<std::string> rows;
    } cases[] = {
        {"Res", {"HSM-B"}, {"HSM-B|HSM-1|127.0.0.1|Global Fixed"}},
        {"Old", {"Alpha", "Crypto1"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        CQUARVELDoc* doc = Open(c.config);
        // Cleared after the open so only the box raised by filling the list is counted.
        Ui().Clear();
        Select(doc, c.path);
        // Res lists HSM-1 and stops before HSM-2; Old names "Gone" first, so no row appears; each
        // case shows one box.
        EXPECT_EQ(Rows(List(doc).GetListCtrl()), c.rows);
        EXPECT_EQ(Ui().Texts(), std::vector<CString>{"Unable to find device 'Gone' in device catalog."});
    }
}

TEST_F(ViewsTest, AnEquipmentNodeWithoutItsRecordKeepsTheList)
{
    // If an equipment node's text matches no record, selecting it shows a box and leaves the
    // previous list in place.
    CQUARVELDoc* doc = Open("Res");
    Select(doc, {"Line1"});
    const std::vector<std::string> before = Rows(List(doc).GetListCtrl());
    // Only the tree text changes; the record is still "Line2".
    Tree(doc).GetTreeCtrl().SetItemText(Node(doc, {"Line2"}), "Nowhere");
    Select(doc, {"Nowhere"});
    EXPECT_EQ(Ui().Texts(), std::vector<CString>{"Equipment Not found \n This is usually an internal error"});
    EXPECT_EQ(Rows(List(doc).GetListCtrl()), before);
}

TEST_F(ViewsTest, ARightClickInTheTreeOpensTheMenuOfTheNodeKind)
{
    // For each node kind the right-click must return the expected menu id and items, select the
    // node and make it the current item; menu numbers are compared as given.
    const struct {
        const char* config;
        std::vector<const char*> path;
        UINT menu; // 0: none
        std::vector<UINT> items;
    } cases[] = {
        {"Old", {}, 144, {ID_OPERATIONS_ADD_EQUIPMENT, ID_CONFIGURATION_PROPERTIES}},
        {"Old",
         {"Alpha"},
         145,
         {ID_EQUIPMENT_ADD_DEVICE, ID_EQUIPMENT_REMOVE, ID_EQUIPMENT_RENAME, ID_EQUIPMENT_PROPERTIES}},
        {"Old", {"Alpha", "KEYA"}, 170, {ID_OPERATIONS_PROPERTIES}},
        {"Old", {"Alpha", "Crypto1"}, 148, {ID_ASSIGNED_DEVICE_REMOVE, ID_ASSIGNED_DEVICE_PROPERTIES}},
        {"Res", {}, 179, {ID_RESOURCE_PROPERTIES}},
        {"Res", {"Line1"}, 177, {ID_RESOURCE_REMOVE, ID_RESOURCE_RENAME}},
        {"Res", {"HSM-B"}, 179, {ID_RESOURCE_PROPERTIES}},
        {"Res", {"Reader"}, 179, {ID_RESOURCE_PROPERTIES}},
        {"Res", {"Line2", "HSM-B"}, 179, {ID_RESOURCE_PROPERTIES}},
        {"Res", {"Line1", "Reader"}, 179, {ID_RESOURCE_PROPERTIES}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + (c.path.empty() ? "root" : c.path.back()));
        CQUARVELDoc* doc = app->FindOpenDocument(c.config);
        if (!doc)
            doc = Open(c.config);
        const HTREEITEM node = Node(doc, c.path);
        // OnRightClick returns the menu to show instead of showing it, so the test can read its id
        // and items.
        const std::optional<ContextMenu> menu = Tree(doc).OnRightClick(node);
        ASSERT_TRUE(menu.has_value());
        EXPECT_EQ(menu->menuId, c.menu);
        EXPECT_EQ(Ids(menu), c.items);
        // The node is selected (the list follows) and becomes the current item.
        EXPECT_EQ(Tree(doc).GetTreeCtrl().GetSelectedItem(), node);
        EXPECT_EQ(Tree(doc).GetCurrentItem().GetHandle(), node);
    }
    // A kind 2 node of a version-1 configuration has no menu.
    CQUARVELDoc* old = app->FindOpenDocument("Old");
    CTreeCtrl& tree = Tree(old).GetTreeCtrl();
    // A node with the global crypto image, added by hand under the root of the version-1 tree.
    const HTREEITEM odd = tree.InsertItem("Odd", NODE_GLOBAL_CRYPTO, NODE_GLOBAL_CRYPTO, tree.GetRootItem());
    EXPECT_FALSE(Tree(old).OnRightClick(odd).has_value());
    // Empty space: no menu, and the selection stays.
    const HTREEITEM selected = tree.GetSelectedItem();
    // Handle 0 stands for a click on empty space.
    EXPECT_FALSE(Tree(old).OnRightClick(0).has_value());
    EXPECT_EQ(tree.GetSelectedItem(), selected);
}

TEST_F(ViewsTest, TheCatalogMenuGraysTheDeviceCommandsInTheTree)
{
    // The menu goes by the commands' own rules too: Add Device is there once handled.
    Catalog()->Commands().On(ID_DEVICE_ADD, [] {});
    // Handlers for the other three, so their gray state comes from the tree pane and not from a
    // missing handler.
    for (UINT id : {ID_DEVICE_DELETE, ID_DEVICE_PROPERTIES, ID_DEVICE_TEST})
        Catalog()->Commands().On(id, [] {});
    for (std::vector<const char*> path : {std::vector<const char*>{}, {"Crypto Devices"}, {"Zarn Key Readers"}}) {
        const std::optional<ContextMenu> menu = Tree(Catalog()).OnRightClick(Node(Catalog(), path));
        ASSERT_TRUE(menu.has_value());
        EXPECT_EQ(menu->menuId, 187u);
        EXPECT_EQ(Ids(menu),
                  (std::vector<UINT>{ID_DEVICE_ADD, ID_DEVICE_DELETE, ID_DEVICE_PROPERTIES, ID_DEVICE_TEST}));
        EXPECT_TRUE(Enabled(*menu, ID_DEVICE_ADD));
        EXPECT_FALSE(Enabled(*menu, ID_DEVICE_DELETE));
        EXPECT_FALSE(Enabled(*menu, ID_DEVICE_PROPERTIES));
        EXPECT_FALSE(Enabled(*menu, ID_DEVICE_TEST));
    }
    // Without a handler the item is grayed as the class library grays it.
    Catalog()->Commands().Remove(ID_DEVICE_ADD);
    // With its handler removed, Add is grayed too.
    EXPECT_FALSE(Enabled(Tree(Catalog()).OnRightClick(Node(Catalog(), {})).value(), ID_DEVICE_ADD));
}

TEST_F(ViewsTest, ARightClickInTheListOpensTheMenuOfTheListMode)
{
    // The list's menu depends on the list mode, on the row clicked and on whether that row's name
    // is reserved; 0 means no menu.
    const struct {
        const char* config;
        std::vector<const char*> path;
        int row; // -1: empty space
        UINT menu; // 0: none
    } cases[] = {
        {"Old", {}, 0, 145},
        {"Old", {}, -1, 167},
        {"Old", {"Alpha"}, 0, 170}, // KEYA is reserved
        {"Old", {"Alpha"}, 4, 170}, // the virtual reader too
        {"Old", {"Alpha"}, 5, 148}, // Crypto1
        {"Old", {"Alpha"}, -1, 168},
        {"Old", {"Alpha", "Crypto1"}, 0, 148},
        {"Old", {"Alpha", "Crypto1"}, -1, 168},
        {"Old", {"Alpha", "KEYC"}, 0, 170},
        {"Old", {"Alpha", "KEYC"}, -1, 168},
        {"Res", {}, 0, 177},
        {"Res", {}, -1, 177},
        {"Res", {"HSM-B"}, 1, 179},
        {"Res", {"HSM-B"}, -1, 179},
        {"Res", {"Line1"}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + (c.path.empty() ? "root" : c.path.back()) + " row "
                     + std::to_string(c.row));
        CQUARVELDoc* doc = app->FindOpenDocument(c.config);
        if (!doc)
            doc = Open(c.config);
        // Another node is selected first so the selection really changes and the list is refilled.
        Select(doc, {doc->GetVersion() == 1 ? "Station" : "Line2"});
        Select(doc, c.path);
        const std::optional<ContextMenu> menu = List(doc).OnRightClick(c.row);
        // No menu compares as 0.
        EXPECT_EQ(menu ? menu->menuId : 0u, c.menu);
    }
    // Menu 168 shows Add Station grayed.
    CQUARVELDoc* old = app->FindOpenDocument("Old");
    Select(old, {"Alpha"});
    const std::optional<ContextMenu> menu = List(old).OnRightClick(-1);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(Ids(menu), (std::vector<UINT>{ID_OPERATIONS_ADD_EQUIPMENT, ID_LIST_ADD_STATION, ID_LIST_ADD_DEVICE}));
    EXPECT_FALSE(Enabled(*menu, ID_LIST_ADD_STATION));
}

TEST_F(ViewsTest, TheCatalogListMenuGraysTheDeviceCommandsWithoutASelectedRow)
{
    // In the catalog list, Delete and Test are enabled while a row is selected; with none
    // selected, only Add stays enabled.
    for (UINT id : {ID_DEVICE_ADD, ID_DEVICE_DELETE, ID_DEVICE_PROPERTIES, ID_DEVICE_TEST})
        Catalog()->Commands().On(id, [] {});
    // The catalog was filled after its window showed.
    Tree(Catalog()).Reselect();
    catalogFrame->ActivatePane(1);
    CQUARVELView& list = List(Catalog());
    // After the refill row 0 is selected, as filling any list does.
    ASSERT_EQ(list.GetListCtrl().GetSelectedCount(), 1);
    std::optional<ContextMenu> menu = list.OnRightClick(0);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->menuId, 187u);
    EXPECT_TRUE(Enabled(*menu, ID_DEVICE_DELETE));
    EXPECT_TRUE(Enabled(*menu, ID_DEVICE_TEST));
    // The click on empty space clears the selection before the right-click.
    list.GetListCtrl().ClickRow(-1);
    menu = list.OnRightClick(-1);
    ASSERT_TRUE(menu.has_value());
    EXPECT_TRUE(Enabled(*menu, ID_DEVICE_ADD));
    for (UINT id : {ID_DEVICE_DELETE, ID_DEVICE_PROPERTIES, ID_DEVICE_TEST})
        EXPECT_FALSE(Enabled(*menu, id)) << id;
}

TEST_F(ViewsTest, ReselectWithTheRootSelectedGoesThroughItsFirstChild)
{
    // Reselect refreshes the list by going through another node and back: from the root it passes
    // through the first child, from any other node through the root.
    CQUARVELDoc* doc = Open("Res");
    CTreeCtrl& tree = Tree(doc).GetTreeCtrl();
    ASSERT_EQ(tree.GetSelectedItem(), tree.GetRootItem());
    struct Recorder : ITreeCtrlListener {
        // Records each selection change in order.
        void SelectionChanged(HTREEITEM item) override { seen.push_back(item); }
        std::vector<HTREEITEM> seen;
    } recorder;
    tree.AddListener(&recorder);
    // An equipment added to the records shows after the reselect.
    doc->GetEquipmentList().AddTail(new CEquipment("Line3", "COM1", "0"));
    Tree(doc).Reselect();
    EXPECT_EQ(recorder.seen, (std::vector<HTREEITEM>{tree.GetChildItem(tree.GetRootItem()), tree.GetRootItem()}));
    EXPECT_EQ(Rows(List(doc).GetListCtrl()), (std::vector<std::string>{"Line1| 3", "Line2| 3", "Line3| 3"}));
    // Another node: the root, then that node again.
    recorder.seen.clear();
    const HTREEITEM line1 = Node(doc, {"Line1"});
    // Selected before the record is cleared, so only the reselect's changes are seen.
    tree.SelectItem(line1);
    recorder.seen.clear();
    Tree(doc).Reselect();
    EXPECT_EQ(recorder.seen, (std::vector<HTREEITEM>{tree.GetRootItem(), line1}));
    EXPECT_EQ(List(doc).GetListMode(), LIST_EQUIPMENT_RESOURCES);
    // Removed so the tree keeps no pointer to a listener that ends with the test.
    tree.RemoveListener(&recorder);
}

TEST_F(ViewsTest, TheSelectedTextIsTheRowLastReported)
{
    // The list's selected text comes from item-change notices: it is the last row reported as
    // selected, and it is kept when a click selects nothing.
    CQUARVELDoc* doc = Open("Res");
    CListCtrl& list = List(doc).GetListCtrl();
    std::vector<std::string> changes;
    // Wraps the list's handler, keeping a copy of the old one to call after recording, so the view
    // still gets every notice.
    list.m_onItemChanged = [&, inner = list.m_onItemChanged](const CListCtrl::ItemChange& c) {
        changes.push_back(std::to_string(c.row) + ((c.newState & LVIS_SELECTED) ? "+" : "-"));
        inner(c);
    };
    list.ClickRow(1);
    // The old row goes first, then the new one comes.
    EXPECT_EQ(changes, (std::vector<std::string>{"0-", "1+"}));
    EXPECT_EQ(List(doc).GetSelectedText(), "Line2");
    // A click on empty space: nothing is selected, the text stays.
    list.ClickRow(-1);
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_EQ(List(doc).GetSelectedText(), "Line2");
    EXPECT_EQ(List(doc).GetLastChangedRow(), 1);
}

TEST_F(ViewsTest, ColumnsAreAsWideAsTheirTextAndFifteenPixels)
{
    // A column is as wide as its text plus 15 pixels: with the fixed metrics, 11 characters give
    // 11 * kFixedCharWidth + 15; at 10 pixels per character, "Device Name" gives 110 + 15 = 125.
    CListCtrl list;
    EXPECT_EQ(InsertListColumn(list, "Crypto Name", 0), 0);
    EXPECT_EQ(list.GetColumn(0).width, 11 * TextMetrics::kFixedCharWidth + 15);
    struct Wide : ITextMetrics {
        int TextWidth(const CString& text) const override { return 10 * text.GetLength(); }
    };
    // Install returns the metrics in place; they are restored below so other tests keep the fixed
    // widths.
    const auto old = TextMetrics::Install(std::make_shared<Wide>());
    EXPECT_EQ(InsertListColumn(list, "Device Name", 1), 1);
    EXPECT_EQ(list.GetColumn(1).width, 125);
    EXPECT_EQ(list.GetColumn(1).format, LVCFMT_LEFT);
    TextMetrics::Install(old);
    // A cell of column 0 makes the row, the others fill it.
    SetListCell(list, 0, 0, "a");
    SetListCell(list, 0, 1, "b");
    SetListCell(list, 1, 0, "c");
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"a|b", "c|"}));
}

TEST_F(ViewsTest, AResourceAddedLaterGoesBeforeTheEquipment)
{
    // With POSITION_BEFORE_EQUIPMENT a resource goes after the global resources and before the
    // first equipment, or first when there are none; InsertEquipmentWithResources gives a new
    // equipment copies of every global resource.
    CQUARVELDoc* doc = Open("Res");
    CLeftView& view = Tree(doc);
    const TreeItemRef root = TreeItemRef::FromRoot(view.GetTreeCtrl());
    // After the three global resources, before Line1.
    CDevice added("Added", DEVICE_KIND_CRYPTO, 9);
    view.InsertResourceItem(&added, root, false, CLeftView::POSITION_BEFORE_EQUIPMENT);
    // Fourth child: after Virtual Dedicated Reader, HSM-B and Reader.
    EXPECT_EQ(root.GetChild().GetNextSibling().GetNextSibling().GetNextSibling().GetText(), "Added");
    EXPECT_EQ(root.FindChild("Added").GetImage(), NODE_GLOBAL_CRYPTO);
    EXPECT_EQ(root.FindChild("Added").GetData(), &added);
    // Without global resources the new one is the first child.
    Item(ConfigLayout::ConfigurationKey("Bare") + "\\Local\\Only\\X", 0, false, 0, "");
    LayoutRegistry::SetString(ConfigLayout::ConfigurationKey("Bare") + "\\version", "3.3");
    CQUARVELDoc* bare = Open("Bare");
    CLeftView& bareView = Tree(bare);
    const TreeItemRef bareRoot = TreeItemRef::FromRoot(bareView.GetTreeCtrl());
    // The load gave it a virtual reader: remove it from the tree and the records.
    bareView.GetTreeCtrl().DeleteItem(bareRoot.FindChild(VIRTUAL_DEDICATED_READER).GetHandle());
    // With the reader's node and record gone, the root holds only the equipment.
    bare->GetResourceList().DeleteAll();
    CDevice reader("New Reader", DEVICE_KIND_KEY_READER, 10);
    bareView.InsertResourceItem(&reader, bareRoot, false, CLeftView::POSITION_BEFORE_EQUIPMENT);
    EXPECT_EQ(bareRoot.GetChild().GetText(), "New Reader");
    EXPECT_EQ(bareRoot.GetChild().GetImage(), NODE_KEY_READER);
    // The resources a new equipment gets are copies, in the records and the tree.
    auto* third = new CEquipment("Line3", "COM1", "0");
    doc->GetEquipmentList().AddTail(third);
    const TreeItemRef item = view.InsertEquipmentWithResources(third, root);
    // One copy per global resource, three in "Res".
    EXPECT_EQ(third->GetDeviceList().GetCount(), doc->GetResourceList().GetCount());
    int children = 0;
    for (TreeItemRef child = item.GetChild(); !child.IsNull(); child = child.GetNextSibling(), ++children) {
        const auto* copy = static_cast<CDevice*>(child.GetData());
        EXPECT_EQ(child.GetImage(),
                  copy->GetKind() == DEVICE_KIND_KEY_READER ? NODE_EQUIPMENT_KEY_READER : NODE_EQUIPMENT_CRYPTO);
        const POSITION global = doc->GetResourceList().FindByName(copy->GetName());
        ASSERT_NE(global, nullptr);
        // A different pointer from the global record: a copy, not the shared record.
        EXPECT_NE(doc->GetResourceList().GetDeviceAt(global), copy);
    }
    EXPECT_EQ(children, 3);
    // Remove the tree items that point at the stack records before they go.
    view.GetTreeCtrl().DeleteItem(root.FindChild("Added").GetHandle());
    bareView.GetTreeCtrl().DeleteItem(bareRoot.FindChild("New Reader").GetHandle());
}

TEST_F(ViewsTest, TheRootShowsTheNameAfterTheFirstSave)
{
    // A new configuration's root shows its current name after the first save, and the document is
    // no longer new.
    CQUARVELDoc* doc = Open("Res");
    // A new configuration saved under another name than the one it was made with.
    doc->SetNew(TRUE);
    doc->SetConfigName("Renamed");
    doc->OnSave();
    ASSERT_EQ(g_bSaveSucceeded, 1);
    EXPECT_EQ(Tree(doc).GetTreeCtrl().GetItemText(Tree(doc).GetTreeCtrl().GetRootItem()), "Renamed");
    EXPECT_FALSE(doc->IsNew());
}

TEST_F(ViewsTest, LabelsOfTheEquipmentListGoToTheRename)
{
    // Ending a label edit in the equipment list hands the old and new names to the tree's
    // RenameEquipment; the list is refilled only when the rename is accepted.
    CQUARVELDoc* doc = Open("Old");
    CQUARVELView& list = List(doc);
    ASSERT_EQ(list.GetListMode(), LIST_EQUIPMENT);
    EXPECT_TRUE(list.OnBeginLabelEdit(0));
    const CString text = "Beta";
    // Refused: the label stays, the list is not refilled.
    EXPECT_FALSE(list.OnEndLabelEdit(0, &text));
    // A null text becomes an empty new name, recorded as "Station->" and refused.
    EXPECT_FALSE(list.OnEndLabelEdit(1, nullptr));
    EXPECT_EQ(RenamingLeftView::s_renames, (std::vector<std::string>{"Alpha->Beta", "Station->"}));
    EXPECT_EQ(list.GetListCtrl().GetItemText(0, 0), "Alpha");
    // An accepted rename refills the list from the records.
    RenamingLeftView::s_accept = true;
    // The stub renames nothing, so the test renames the record itself; the refill then reads
    // "Beta" from it.
    doc->GetEquipmentList().GetEquipmentAt(doc->GetEquipmentList().FindByName("Alpha"))->SetName("Beta");
    EXPECT_FALSE(list.OnEndLabelEdit(0, &text));
    EXPECT_EQ(list.GetListCtrl().GetItemText(0, 0), "Beta");
    // Only the equipment list, and never a reserved name.
    Select(doc, {"Station"});
    EXPECT_FALSE(list.OnBeginLabelEdit(0));
    EXPECT_FALSE(list.OnBeginLabelEdit(5));
    // Not with another node than the root selected.
    RenamingLeftView::s_renames.clear();
    // With Station selected the list is not the equipment list, so ending the edit calls no
    // rename.
    EXPECT_FALSE(list.OnEndLabelEdit(5, &text));
    EXPECT_TRUE(RenamingLeftView::s_renames.empty());
}

TEST_F(ViewsTest, TheListDecidesTheEditCommandsWhileItIsActive)
{
    // While the list pane is active it decides which edit commands are enabled, by list mode and
    // selected row; handlers are registered first so a missing handler grays nothing.
    CQUARVELDoc* old = Open("Old");
    CChildFrame* child = Frame().MDIGetActive();
    CCommandRouter& router = Frame().Router();
    // The handlers the editing commands give the documents.
    for (CQUARVELDoc* doc : {old, Catalog()})
        for (UINT id : {ID_OPERATIONS_ADD_DEVICE, ID_OPERATIONS_RENAME, ID_OPERATIONS_REMOVE, ID_DEVICE_PROPERTIES})
            doc->Commands().On(id, [] {});
    Tree(Catalog()).Reselect();
    child->ActivatePane(1);
    // Activating column 1 makes the document report pane 2 as active.
    ASSERT_EQ(old->GetActivePane(), 2);
    // Version 1, equipment list: Add Device and Rename on.
    EXPECT_TRUE(router.IsEnabled(ID_OPERATIONS_ADD_DEVICE));
    EXPECT_TRUE(router.IsEnabled(ID_OPERATIONS_RENAME));
    // Remove with the root selected and a plain row.
    EXPECT_TRUE(router.IsEnabled(ID_OPERATIONS_REMOVE));
    Select(old, {"Alpha"});
    EXPECT_FALSE(router.IsEnabled(ID_OPERATIONS_ADD_DEVICE));
    EXPECT_FALSE(router.IsEnabled(ID_OPERATIONS_REMOVE)); // an equipment is selected
    // Rename outside the equipment list: as handled.
    EXPECT_TRUE(router.IsEnabled(ID_OPERATIONS_RENAME));
    // The current item follows the selection.
    EXPECT_EQ(Tree(old).GetCurrentItem().GetText(), "Alpha");
    // The catalog: Add Device on, Rename off, the device commands by the row.
    Frame().MDIActivate(catalogFrame);
    catalogFrame->ActivatePane(1);
    EXPECT_TRUE(router.IsEnabled(ID_OPERATIONS_ADD_DEVICE));
    EXPECT_FALSE(router.IsEnabled(ID_OPERATIONS_RENAME));
    // The refill selected a catalog row, so device properties is on until the click on empty
    // space.
    EXPECT_TRUE(router.IsEnabled(ID_DEVICE_PROPERTIES));
    List(Catalog()).GetListCtrl().ClickRow(-1);
    EXPECT_FALSE(router.IsEnabled(ID_DEVICE_PROPERTIES));
    // The list's Add Device is there once the tree's is.
    Frame().MDIActivate(child);
    child->ActivatePane(1);
    EXPECT_TRUE(router.IsEnabled(ID_LIST_ADD_DEVICE));
    // Removing the tree's Add Device handler turns the list's Add Device off too.
    old->Commands().Remove(ID_OPERATIONS_ADD_DEVICE);
    EXPECT_FALSE(router.IsEnabled(ID_LIST_ADD_DEVICE));
}
