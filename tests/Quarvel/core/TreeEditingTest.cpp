// The tree pane's editing commands run through the frame's routing, as the
// menus, toolbars and context menus send them, over configurations stored in
// the test's own prefix; every box and dialog answered by the scripted port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "CommonDialogs.h"
#include "ConfigLayout.h"
#include "LayoutRegistry.h"
#include "LeftView.h"
#include "QUARVELDoc.h"
#include "QUARVELView.h"
#include "ViewsTestSupport.h"
#include "DocPropSheet.h"
#include "dlgWarningStatus.h"

using ztest::Module;

namespace {

// Converts the recorded box texts to std::string, keeping their order, so gtest can compare them
// with string literals and print them on failure.
std::vector<std::string> Strings(const std::vector<CString>& texts)
{
    std::vector<std::string> out;
    for (const CString& t : texts)
        out.push_back(t.GetString());
    return out;
}

// Joins names with ";" and puts no separator before the first, so {"HSM-1","HSM-2"} gives
// "HSM-1;HSM-2" and an empty array gives "".
std::string Joined(const CStringArray& names)
{
    std::string out;
    for (const CString& n : names.vec())
        out += (out.empty() ? "" : ";") + std::string(n.GetString());
    return out;
}

// Fixture for the editing tests: each test starts from the same stored configurations, the real
// tree pane and a catalog of four devices that the scripted dialogs assign by name.
class TreeEditingTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The tree pane is the real CLeftView here, so the editing commands run its own code.
        app->GetServices().treeViewClass = [] { return new CLeftView; };
        // Hook the equipment picker reads: it offers two entries, "Gamma" then "Alpha", each name
        // copied byte by byte into KEYBLOB without a terminator; the resource-layout test picks
        // "Gamma_1" from it.
        app->GetServices().persoDevices = [](const CClientInfo&, const CGeneralObj&, bool,
                                             CComPackageArray<CGeneralObj, 7, 0>& out) {
            for (const char* name : {"Gamma", "Alpha"}) {
                CGeneralObj o;
                for (const char* c = name; *c; ++c)
                    o.KEYBLOB.Add(static_cast<BYTE>(*c));
                o.KEYHOLD = "0101"; // one position: "<name>_1"
                out.Add(o);
            }
            return MORL_SUCCESS;
        };
        StoreConfigurations("");
        // Keys 1 and 3 leave device position 2 free, so Add Device on "Gap" is expected to make
        // Crypto2; "Full" holds all seven and has no room left.
        StoreVersionOne("Gap", {"1", "3"});
        StoreVersionOne("Full", {"1", "2", "3", "4", "5", "6", "7"});
        // The catalog can only be filled once InitInstance has created it; a failed init stops
        // SetUp here, since ASSERT returns from the method.
        ASSERT_TRUE(app->InitInstance());
        CDeviceList& catalog = *app->GetDeviceCatalog();
        // These are the names that "assign=" in the scripts and the expected list rows refer to;
        // HSM-2 and IPR-1 are used below.
        catalog.AddTail(new CDevice("HSM-1", CatalogCategory::Crypto, "127.0.0.1", 1500, ""));
        catalog.AddTail(new CDevice("HSM-2", CatalogCategory::Crypto, "10.0.0.2", 1501, ""));
        catalog.AddTail(new CDevice("PCSC-1", CatalogCategory::PcScKeyReaders, "host:Reader 0", 0, ""));
        catalog.AddTail(new CDevice("IPR-1", CatalogCategory::IpKeyReaders, "10.0.0.9", 9100, ""));
    }
    // A version-1 configuration with one equipment "Line" holding these device keys.
    static void StoreVersionOne(const char* name, std::vector<const char*> deviceKeys)
    {
        // Writes version "1.0", then KEYA as a key reader and one crypto entry per given key, all
        // under the equipment "Line".
        const CString key = ConfigLayout::ConfigurationKey(name);
        ASSERT_TRUE(LayoutRegistry::SetString(key + "\\version", "1.0"));
        Item(key + "\\Local\\Line\\KEYA", 0, false, DEVICE_KIND_KEY_READER, "");
        for (const char* d : deviceKeys)
            Item(key + "\\Local\\Line\\" + d, 0, false, DEVICE_KIND_CRYPTO, "");
    }
    CQUARVELDoc* Open(const char* name)
    {
        // Clearing the recorder after the open leaves only the texts and answers of the test's own
        // commands for its checks; a failed open is reported with the name and still returned as
        // null.
        CQUARVELDoc* doc = OpenStored(*app, Ui(), name);
        EXPECT_NE(doc, nullptr) << name;
        Ui().Clear();
        return doc;
    }
    // Return the document's panes as their concrete classes so tests can call the view methods
    // directly.
    static CLeftView& Tree(CQUARVELDoc* doc) { return *dynamic_cast<CLeftView*>(doc->GetTreeView()); }
    static CQUARVELView& List(CQUARVELDoc* doc) { return *dynamic_cast<CQUARVELView*>(doc->GetListView()); }
    // Walks down from the root by child text, one level per entry; an empty path gives the root
    // itself, and callers check IsNull for a missing node.
    static TreeItemRef Node(CQUARVELDoc* doc, std::vector<const char*> path)
    {
        TreeItemRef node = TreeItemRef::FromRoot(Tree(doc).GetTreeCtrl());
        for (const char* text : path)
            node = node.FindChild(text);
        return node;
    }
    // Selecting through the tree control is what makes the list pane follow; a missing node or a
    // refused selection stops the test.
    static void Select(CQUARVELDoc* doc, std::vector<const char*> path)
    {
        const TreeItemRef node = Node(doc, path);
        ASSERT_FALSE(node.IsNull());
        ASSERT_TRUE(Tree(doc).GetTreeCtrl().SelectItem(node.GetHandle()));
    }
    // The pane the command comes from, as a click in it makes it active.
    void UsePane(int column) { Frame().MDIGetActive()->ActivatePane(column); }
    // Sends the command through the frame's router, as a menu or toolbar would, so it reaches
    // whichever pane UsePane made active; tests expect true.
    bool Run(UINT id) { return Frame().Router().Execute(id); }
    // Null when no equipment has that name, which is how the tests see a removal, or the old name
    // gone after a rename.
    static CEquipment* Equipment(CQUARVELDoc* doc, const char* name)
    {
        const POSITION at = doc->GetEquipmentList().FindByName(name);
        return at ? doc->GetEquipmentList().GetEquipmentAt(at) : nullptr;
    }
    // Device names in list order, comma-separated, so the position an add appends at is checked
    // too, as in "Crypto1,Crypto3,Crypto2".
    static std::string DeviceNames(CEquipment* equipment)
    {
        std::string out;
        CDeviceList& devices = equipment->GetDeviceList();
        for (POSITION p = devices.GetHeadPosition(); p;)
            out += (out.empty() ? "" : ",") + std::string(devices.GetNextDevice(p)->GetName().GetString());
        return out;
    }
    // One line per assignment as "equipment/resource=devices\n" with the devices ";"-joined, so
    // tests can search for a whole entry such as "Line/Crypto2=HSM-2\n" or for a name's absence.
    static std::string Assignments(CQUARVELDoc* doc)
    {
        std::string out;
        CCDeviceAssignmentList& list = doc->GetAssignmentList();
        for (POSITION p = list.GetHeadPosition(); p;) {
            const CDeviceAssignment* a = list.GetNextAssignment(p);
            out += std::string(a->GetEquipmentName().GetString()) + "/" + a->GetResourceName().GetString() + "="
                + Joined(a->GetDevices()) + "\n";
        }
        return out;
    }
};

} // namespace

// Each case opens the stored configuration afresh, adds a device from the tree pane with the
// equipment selected, and checks the box shown, the resulting device list and the modified flag.
TEST_F(TreeEditingTest, AddDeviceTakesTheFirstFreeCryptoNameUpToSevenDevices)
{
    const struct {
        const char* config;
        const char* script; // the Resource Properties answer
        const char* message; // the box shown, if any
        const char* devices; // the equipment's devices afterwards
        bool modified;
    } cases[] = {
        {"Gap", "dialog ResourceProp cancel\n", nullptr, "Crypto1,Crypto3", false},
        {"Gap", "dialog ResourceProp assign=HSM-2\n", nullptr, "Crypto1,Crypto3,Crypto2", true},
        {"Full", "", "Cannot add any more devices", "Crypto1,Crypto2,Crypto3,Crypto4,Crypto5,Crypto6,Crypto7", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " " + c.script);
        CQUARVELDoc* doc = Open(c.config);
        Select(doc, {"Line"});
        UsePane(0);
        // For "Full" the script is empty: no dialog is expected, only the box.
        ASSERT_TRUE(Ui().LoadScript(c.script));
        ASSERT_TRUE(Run(ID_OPERATIONS_ADD_DEVICE));
        // Exactly one box text for the refused add, none in the other cases.
        EXPECT_EQ(Strings(Ui().Texts()), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        CEquipment* line = Equipment(doc, "Line");
        EXPECT_EQ(DeviceNames(line), c.devices);
        // IsModified returns a BOOL; comparing it with FALSE turns any nonzero value into true for
        // the bool column.
        EXPECT_EQ(doc->IsModified() != FALSE, c.modified);
        // Every scripted answer must have been used; one left over means the dialog never opened.
        EXPECT_EQ(Ui().PendingAnswers(), 0u);
        if (c.modified) {
            // The new device: its node under the equipment, its devices, its assignment.
            const TreeItemRef node = Node(doc, {"Line", "Crypto2"});
            ASSERT_FALSE(node.IsNull());
            EXPECT_EQ(node.GetImage(), NODE_EQUIPMENT_CRYPTO);
            auto* device = dynamic_cast<CDevice*>(node.GetData());
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(Joined(device->GetAssignedDevices()), "HSM-2");
            // Sequence 3 and count 3: the new device comes third in the equipment, after Crypto1
            // and Crypto3, although its name is Crypto2.
            EXPECT_EQ(device->GetSequence(), 3);
            EXPECT_EQ(line->GetDeviceCount(), 3);
            EXPECT_NE(Assignments(doc).find("Line/Crypto2=HSM-2\n"), std::string::npos);
            // What a save writes holds the new key.
            doc->OnSave();
            // The key written is the free number "2", matching the name, not the sequence 3.
            EXPECT_TRUE(LayoutRegistry::KeyExists(ConfigLayout::ConfigurationKey(c.config) + "\\Local\\Line\\2"));
        }
        // The next case reopens from storage; only the assigning case saved its change, and the
        // others left the document unmodified, so the close asks nothing.
        Frame().CloseActiveChildNow();
    }
}

TEST_F(TreeEditingTest, AddDeviceFromTheListPaneTakesTheEquipmentOfTheSelectedRow)
{
    // In "Old", Station holds only Crypto3, so its first free name is Crypto1; Alpha, whose row is
    // not selected, keeps its two devices.
    CQUARVELDoc* doc = Open("Old");
    UsePane(1);
    CListCtrl& rows = List(doc).GetListCtrl();
    ASSERT_EQ(List(doc).GetListMode(), LIST_EQUIPMENT);
    rows.ClickRow(1); // Station
    ASSERT_TRUE(Ui().LoadScript("dialog ResourceProp\n"));
    ASSERT_TRUE(Run(ID_LIST_ADD_DEVICE));
    EXPECT_EQ(DeviceNames(Equipment(doc, "Station")), "Crypto3,Crypto1");
    EXPECT_EQ(DeviceNames(Equipment(doc, "Alpha")), "Crypto1,Crypto2");
    // No selected row: nothing happens.
    rows.ClickRow(-1);
    ASSERT_TRUE(Run(ID_LIST_ADD_DEVICE));
    EXPECT_EQ(DeviceNames(Equipment(doc, "Station")), "Crypto3,Crypto1");
    EXPECT_EQ(Ui().PendingAnswers(), 0u);
}

// Each case opens "Old", starts a tree label edit on Alpha through Rename, ends it with the case's
// text and checks the box shown, the label and the record's name.
TEST_F(TreeEditingTest, RenamingAnEquipmentChecksTheNameInOrder)
{
    const struct {
        const char* name;
        const char* message; // nullptr: accepted or silently ignored
        const char* after; // the equipment's name afterwards
    } cases[] = {
        {"alpha", nullptr, "alpha"}, // its own name in another case
        {"Station", "The Equipment name Station Already Exists", "Alpha"},
        {"STATION", "The Equipment name STATION Already Exists", "Alpha"},
        // The duplicate test comes before the letter test.
        {"9Lives", "Please enter valid Equipment Name starting with an alphabet", "Alpha"},
        {"A/B", "Error: The configuration contains an invalid equipment name: \"A/B\"", "Alpha"},
        {"", nullptr, "Alpha"},
        {"Beta", nullptr, "Beta"}, // saved: the last case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQUARVELDoc* doc = Open("Old");
        Select(doc, {"Alpha"});
        UsePane(0);
        ASSERT_TRUE(Run(ID_OPERATIONS_RENAME));
        CTreeCtrl& tree = Tree(doc).GetTreeCtrl();
        const HTREEITEM node = Node(doc, {"Alpha"}).GetHandle();
        // Rename must leave the Alpha node in edit mode; the end-edit call below is what the
        // control sends when the user finishes.
        ASSERT_EQ(tree.GetEditItem(), node);
        const CString text = c.name;
        // Expected to return false in every case, accepted or not; the label checked afterwards
        // carries the result.
        EXPECT_FALSE(Tree(doc).OnEndLabelEdit(node, &text));
        const std::vector<std::string> texts = Strings(Ui().Texts());
        if (c.message) {
            ASSERT_EQ(texts.size(), 1u);
            // rfind at position 0 is a prefix match, so the box may add text after the expected
            // start.
            EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << texts[0];
        } else {
            EXPECT_TRUE(texts.empty());
        }
        EXPECT_EQ(tree.GetItemText(node), c.after);
        ASSERT_NE(Equipment(doc, c.after), nullptr);
        EXPECT_EQ(Equipment(doc, c.after)->GetName(), c.after);
        // Case-sensitive, so "alpha" counts as a rename that must mark the document and carry the
        // assignments, while refused and empty names leave "Alpha".
        const bool renamed = std::string(c.after) != "Alpha";
        EXPECT_EQ(doc->IsModified() != FALSE, renamed);
        if (renamed) {
            // The assignments follow the equipment, and a save writes its new key.
            EXPECT_EQ(Assignments(doc).find("Alpha/"), std::string::npos);
            // The stored "Old" has IPR-1 on Alpha's KEYC, so that entry must now appear under the
            // new name.
            EXPECT_NE(Assignments(doc).find(std::string(c.after) + "/KEYC=IPR-1"), std::string::npos);
            if (std::string(c.after) == "Beta") {
                doc->OnSave();
                const CString key = ConfigLayout::ConfigurationKey("Old") + "\\Local\\";
                EXPECT_TRUE(LayoutRegistry::KeyExists(key + "Beta\\1"));
                // The save writes the new key and also removes the old one.
                EXPECT_FALSE(LayoutRegistry::KeyExists(key + "Alpha"));
            }
        }
        doc->SetModifiedFlag(FALSE); // closes without the save question
        Frame().CloseActiveChildNow();
        Ui().Clear();
    }
}

TEST_F(TreeEditingTest, LabelEditsStartOnlyWhereTheyMayAndACancelChangesNothing)
{
    CQUARVELDoc* doc = Open("Old");
    CLeftView& view = Tree(doc);
    CTreeCtrl& tree = view.GetTreeCtrl();
    // Begin returns true to let an edit start: the equipment node may, the root and a key reader
    // may not.
    EXPECT_TRUE(view.OnBeginLabelEdit(Node(doc, {"Alpha"}).GetHandle()));
    EXPECT_FALSE(view.OnBeginLabelEdit(Node(doc, {}).GetHandle()));
    EXPECT_FALSE(view.OnBeginLabelEdit(Node(doc, {"Alpha", "KEYA"}).GetHandle()));
    // A label edit that ends on a device node or without text renames nothing.
    const CString text = "Zeta";
    EXPECT_FALSE(view.OnEndLabelEdit(Node(doc, {"Alpha", "Crypto1"}).GetHandle(), &text));
    EXPECT_FALSE(view.OnEndLabelEdit(Node(doc, {"Alpha"}).GetHandle(), nullptr));
    EXPECT_FALSE(doc->IsModified());
    // Rename is refused on a key reader, so no edit starts there.
    Select(doc, {"Alpha", "KEYA"});
    UsePane(0);
    EXPECT_FALSE(Frame().Router().IsEnabled(ID_OPERATIONS_RENAME));
    // From the list pane the selected row's label is edited; reserved names never.
    Select(doc, {});
    UsePane(1);
    List(doc).GetListCtrl().ClickRow(1);
    ASSERT_TRUE(Run(ID_OPERATIONS_RENAME));
    // The list starts the edit on row 1, Station, and the tree has no edit item.
    EXPECT_EQ(List(doc).GetListCtrl().GetEditRow(), 1);
    EXPECT_EQ(tree.GetEditItem(), HTREEITEM(0));
}

TEST_F(TreeEditingTest, DeleteEquipmentAsksFirstAndFindsTheNodeBeforeRemoving)
{
    // The first run answers No: one Yes/No box and no change; the second answers Yes, and the
    // equipment, its node and its assignments go.
    CQUARVELDoc* doc = Open("Old");
    Select(doc, {"Alpha"});
    UsePane(0);
    Ui().QueueAnswer(IDNO);
    ASSERT_TRUE(Run(ID_OPERATIONS_REMOVE));
    ASSERT_EQ(Ui().Records().size(), 1u);
    EXPECT_EQ(Ui().Records()[0].text, "Are you sure you want to delete \nthe EquipmentAlpha?");
    // MB_TYPEMASK keeps only the button set, so icon flags in the type do not affect the check.
    EXPECT_EQ(Ui().Records()[0].type & MB_TYPEMASK, MB_YESNO);
    EXPECT_NE(Equipment(doc, "Alpha"), nullptr);
    EXPECT_FALSE(doc->IsModified());

    Ui().QueueAnswer(IDYES);
    ASSERT_TRUE(Run(ID_OPERATIONS_REMOVE));
    EXPECT_EQ(Equipment(doc, "Alpha"), nullptr);
    EXPECT_TRUE(Node(doc, {"Alpha"}).IsNull());
    EXPECT_EQ(Assignments(doc).find("Alpha/"), std::string::npos);
    EXPECT_TRUE(doc->IsModified());
    // The selection went to the root: the list shows the equipment left.
    EXPECT_EQ(Tree(doc).GetTreeCtrl().GetSelectedItem(), Node(doc, {}).GetHandle());
    // After Alpha's removal only Station is left in the equipment list.
    ASSERT_EQ(List(doc).GetListCtrl().GetItemCount(), 1);
    EXPECT_EQ(List(doc).GetListCtrl().GetItemText(0, 0), "Station");

    // An equipment without its node stays where it is.
    auto* ghost = new CEquipment("Ghost", "", "0");
    doc->GetEquipmentList().AddTail(ghost);
    Ui().Clear();
    Tree(doc).DeleteEquipment("Ghost");
    EXPECT_EQ(Strings(Ui().Texts()),
              (std::vector<std::string>{"Equipment Not found \nThis is usually an internal Error"}));
    EXPECT_EQ(Equipment(doc, "Ghost"), ghost);
}

TEST_F(TreeEditingTest, DeleteDeviceFromTheListTakesTheRowByItsText)
{
    // The list shows all five key readers, the tree only Alpha's stored
    // ones: row 5 is Crypto1 while the sixth child of the node is none.
    CQUARVELDoc* doc = Open("Old");
    Select(doc, {"Alpha"});
    UsePane(1);
    CListCtrl& rows = List(doc).GetListCtrl();
    // Row 5 comes after the five key reader rows 0 to 4, so it is the first crypto device.
    ASSERT_EQ(rows.GetItemText(5, 0), "Crypto1");
    rows.ClickRow(5);
    Ui().QueueAnswer(IDYES);
    // The remove finds the device by the row's text, "Crypto1", not by the row index among the
    // node's children.
    ASSERT_TRUE(Run(ID_ASSIGNED_DEVICE_REMOVE));
    EXPECT_EQ(
        Strings(Ui().Texts()),
        (std::vector<std::string>{"You are about to delete the Resource \n\r\"Crypto1\"\nDo you want to continue?"}));
    EXPECT_EQ(DeviceNames(Equipment(doc, "Alpha")), "Crypto2");
    EXPECT_EQ(Equipment(doc, "Alpha")->GetDeviceCount(), 1);
    EXPECT_TRUE(Node(doc, {"Alpha", "Crypto1"}).IsNull());
    EXPECT_FALSE(Node(doc, {"Alpha", "Crypto2"}).IsNull());
    EXPECT_EQ(Assignments(doc).find("Alpha/Crypto1="), std::string::npos);
    EXPECT_TRUE(doc->IsModified());
    // The next device takes the freed name.
    Select(doc, {"Alpha"});
    UsePane(0);
    ASSERT_TRUE(Ui().LoadScript("dialog ResourceProp\n"));
    // ID_EQUIPMENT_ADD_DEVICE is the equipment context menu's command; the freed name Crypto1 is
    // reused and appended after Crypto2.
    ASSERT_TRUE(Run(ID_EQUIPMENT_ADD_DEVICE));
    EXPECT_EQ(DeviceNames(Equipment(doc, "Alpha")), "Crypto2,Crypto1");
}

TEST_F(TreeEditingTest, ResourceLayoutEquipmentIsAddedWithCopiesAndRemovedWhole)
{
    // In the resource layout the added equipment gets its own copies of the three global resources
    // in their list order, and ID_RESOURCE_REMOVE deletes it with its node and assignments.
    CQUARVELDoc* doc = Open("Res");
    UsePane(0);
    // Gamma_1 is the single position the fixture's equipment hook offers for "Gamma".
    ASSERT_TRUE(Ui().LoadScript("dialog PickEquipment name=Gamma_1\n"));
    ASSERT_TRUE(Run(ID_OPERATION_ADD_EQUIPMENT));
    CEquipment* gamma = Equipment(doc, "Gamma_1");
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->GetPort(), "COM1");
    EXPECT_EQ(gamma->GetDeviceCount(), 3);
    EXPECT_EQ(DeviceNames(gamma), "Virtual Dedicated Reader,HSM-B,Reader");
    EXPECT_FALSE(Node(doc, {"Gamma_1", "HSM-B"}).IsNull());
    EXPECT_TRUE(doc->IsModified());
    // The same name again is refused.
    ASSERT_TRUE(Ui().LoadScript("dialog PickEquipment name=Gamma_1\n"));
    ASSERT_TRUE(Run(ID_OPERATION_ADD_EQUIPMENT));
    EXPECT_EQ(Strings(Ui().Texts()), (std::vector<std::string>{"Equipment Gamma_1 Already Exists"}));
    // Line1, Line2 and Gamma_1: the refused duplicate added nothing.
    EXPECT_EQ(doc->GetEquipmentList().GetCount(), 3);

    Ui().Clear();
    Select(doc, {"Gamma_1"});
    // The Yes answer is queued before the command and read when the box opens.
    Ui().QueueAnswer(IDYES);
    ASSERT_TRUE(Run(ID_RESOURCE_REMOVE));
    EXPECT_EQ(Strings(Ui().Texts()),
              (std::vector<std::string>{"Are you sure you want to delete \nthe Equipment  Gamma_1?"}));
    EXPECT_EQ(Equipment(doc, "Gamma_1"), nullptr);
    EXPECT_TRUE(Node(doc, {"Gamma_1"}).IsNull());
    EXPECT_EQ(Assignments(doc).find("Gamma_1/"), std::string::npos);
}

TEST_F(TreeEditingTest, DeleteResourceRemovesItEverywhere)
{
    // Removing a global resource takes it out of the resource list, out of every equipment's
    // copies and their nodes, and out of the assignments; Line2 keeps only its virtual reader.
    CQUARVELDoc* doc = Open("Res");
    Select(doc, {"HSM-B"});
    Ui().QueueAnswer(IDYES);
    // RemoveItem acts on the tree's selection, here HSM-B, and asks first; the queued Yes lets it
    // go on.
    Tree(doc).RemoveItem();
    EXPECT_EQ(doc->GetResourceList().FindByName("HSM-B"), nullptr);
    EXPECT_EQ(DeviceNames(Equipment(doc, "Line2")), "Virtual Dedicated Reader");
    EXPECT_EQ(Dump(Tree(doc).GetTreeCtrl()),
              "Res:0\n"
              "  Virtual Dedicated Reader:3\n"
              "  Reader:3\n"
              "  Line1:1\n"
              "    Reader:4\n"
              "    Virtual Dedicated Reader:4\n"
              "  Line2:1\n"
              "    Virtual Dedicated Reader:4\n");
    EXPECT_EQ(Assignments(doc).find("HSM-B"), std::string::npos);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TreeEditingTest, GlobalResourcePropertiesAreCopiedToTheLocalCopies)
{
    // Setting a global resource's properties also sets each local copy's assigned devices, mapping
    // and connection, and updates its assignment.
    CQUARVELDoc* doc = Open("Res");
    Select(doc, {"HSM-B"});
    UsePane(0);
    ASSERT_TRUE(Ui().LoadScript("dialog ResourceProp assign=HSM-2\n"));
    ASSERT_TRUE(Run(ID_OPERATIONS_PROPERTIES));
    const CDevice* global = doc->GetResourceList().GetDeviceAt(doc->GetResourceList().FindByName("HSM-B"));
    // The node data under Line2 is the local copy, a different record from the global one found by
    // name.
    const CDevice* local = dynamic_cast<CDevice*>(Node(doc, {"Line2", "HSM-B"}).GetData());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(Joined(global->GetAssignedDevices()), "HSM-2");
    EXPECT_EQ(Joined(local->GetAssignedDevices()), "HSM-2");
    EXPECT_EQ(local->GetMapping(), global->GetMapping());
    EXPECT_EQ(local->GetConnection(), global->GetConnection());
    EXPECT_NE(Assignments(doc).find("Line2/HSM-B=HSM-2\n"), std::string::npos);
    EXPECT_TRUE(doc->IsModified());
    // A cancelled dialog changes nothing more.
    doc->SetModifiedFlag(FALSE);
    ASSERT_TRUE(Ui().LoadScript("dialog ResourceProp cancel\n"));
    ASSERT_TRUE(Run(ID_RESOURCE_PROPERTIES));
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(TreeEditingTest, VersionOnePropertiesOfTheDocumentEquipmentAndKeyReader)
{
    // Properties on the root, on an equipment and on a key reader of a version-1 configuration
    // each open their own dialog.
    CQUARVELDoc* doc = Open("Old");
    UsePane(0);
    // The document: read-only, nothing taken back.
    Ui().QueueDialog(
        [](CUiDialog& d) {
            auto& sheet = dynamic_cast<CDocPropSheet&>(d);
            EXPECT_EQ(sheet.GetCaption(), "Document Properties");
            auto& page = dynamic_cast<CDocProp&>(*sheet.m_pPage);
            // "Old" holds two equipment, Alpha and Station.
            EXPECT_EQ(page.m_nEquipmentCount, 2);
            EXPECT_EQ(page.m_strFileName, "Old");
            EXPECT_EQ(page.m_strVersion, "1.0");
            return IDOK;
        },
        "DocPropSheet");
    ASSERT_TRUE(Run(ID_OPERATIONS_PROPERTIES));
    EXPECT_FALSE(doc->IsModified());
    // The equipment: its port changes.
    Select(doc, {"Alpha"});
    // The equipment's sheet is answered through the same dialog name, with a port field.
    ASSERT_TRUE(Ui().LoadScript("dialog DocPropSheet port=COM2\n"));
    ASSERT_TRUE(Run(ID_EQUIPMENT_PROPERTIES));
    EXPECT_EQ(Equipment(doc, "Alpha")->GetPort(), "COM2");
    EXPECT_TRUE(doc->IsModified());
    // A key reader: its devices, shown in the list.
    Select(doc, {"Alpha", "KEYA"});
    ASSERT_TRUE(Ui().LoadScript("dialog ResourceProp assign=IPR-1\n"));
    ASSERT_TRUE(Run(ID_OPERATIONS_PROPERTIES));
    // Key reader slot 0 of Alpha is KEYA.
    EXPECT_EQ(Joined(Equipment(doc, "Alpha")->GetKeyReader(0)->GetAssignedDevices()), "IPR-1");
    EXPECT_EQ(List(doc).GetListMode(), LIST_KEY_READER);
    EXPECT_EQ(Rows(List(doc).GetListCtrl()), (std::vector<std::string>{"KEYA|IPR-1|10.0.0.9"}));
    EXPECT_EQ(Ui().PendingAnswers(), 0u);
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(TreeEditingTest, VersionOneAddEquipmentBuildsTheEquipmentWithItsKeyReaders)
{
    // In version 1 a new equipment gets the four key reader slots KEYA to KEYD and the virtual
    // reader, each as a node; a duplicate name and a cancel add nothing.
    CQUARVELDoc* doc = Open("Old");
    UsePane(0);
    ASSERT_TRUE(Ui().LoadScript("dialog AddEquipment name=Gamma_1 port=COM1\n"));
    ASSERT_TRUE(Run(ID_OPERATIONS_ADD_EQUIPMENT));
    CEquipment* gamma = Equipment(doc, "Gamma_1");
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->GetPort(), "COM1");
    // find, not equality: the new equipment's nodes must appear together and in this order
    // somewhere in the dump.
    EXPECT_EQ(Dump(Tree(doc).GetTreeCtrl())
                      .find("  Gamma_1:1\n"
                            "    KEYA:3\n"
                            "    KEYB:3\n"
                            "    KEYC:3\n"
                            "    KEYD:3\n"
                            "    Virtual Dedicated Reader:3\n")
                  != std::string::npos,
              true);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(Ui().LoadScript("dialog AddEquipment name=Gamma_1\n"));
    ASSERT_TRUE(Run(ID_OPERATIONS_ADD_EQUIPMENT));
    EXPECT_EQ(Strings(Ui().Texts()), (std::vector<std::string>{"Equipment Gamma_1 Already Exists"}));
    // Cancel adds nothing.
    ASSERT_TRUE(Ui().LoadScript("dialog AddEquipment cancel\n"));
    ASSERT_TRUE(Run(ID_OPERATIONS_ADD_EQUIPMENT));
    // Alpha, Station and Gamma_1.
    EXPECT_EQ(doc->GetEquipmentList().GetCount(), 3);
}

TEST_F(TreeEditingTest, ClosingWithUnconfiguredResourcesAsksFirst)
{
    // Closing a document runs a check of its resources; given a warning, the user may cancel and
    // keep the frame open, or go on and close it.
    CQUARVELDoc* doc = Open("Res");
    CChildFrame* child = Frame().MDIGetActive();
    std::vector<std::string> warnings;
    Ui().QueueDialog(
        [&](CUiDialog& d) {
            for (const CString& w : dynamic_cast<CdlgWarningStatus&>(d).m_warnings.vec())
                warnings.push_back(w.GetString());
            return IDCANCEL;
        },
        "WarningStatus");
    child->OnClose();
    // HSM-B is Global Fixed without devices; the virtual readers never count.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Resource \"HSM-B\" is not configured"}));
    // Cancel keeps the frame: g_bCloseAccepted stays 0 and the same child remains active.
    EXPECT_EQ(g_bCloseAccepted, 0);
    EXPECT_EQ(Frame().MDIGetActive(), child);
    // A local resource without devices is listed with its equipment.
    CDevice* local = dynamic_cast<CDevice*>(Node(doc, {"Line1", "Reader"}).GetData());
    ASSERT_NE(local, nullptr);
    // An empty device array and a Local Fixed mapping make Line1's Reader count as unconfigured.
    local->SetAssignedDevices(CStringArray());
    local->SetMapping(MAPPING_LOCAL_FIXED);
    warnings.clear();
    Ui().QueueDialog(
        [&](CUiDialog& d) {
            for (const CString& w : dynamic_cast<CdlgWarningStatus&>(d).m_warnings.vec())
                warnings.push_back(w.GetString());
            return IDOK;
        },
        "WarningStatus");
    child->OnClose();
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"Resource \"HSM-B\" is not configured",
                                        "Resource \"Reader\" for equipment \"Line1\" is not configured"}));
    // OK this time, so the document closes and is no longer found as open.
    EXPECT_EQ(app->FindOpenDocument("Res"), nullptr);
}

TEST_F(TreeEditingTest, ANewConfigurationGetsTheApplicationsResources)
{
    // A new configuration made from an application module gets that module's resources, numbered 1
    // to 4 in list order, and starts modified.
    Ui().QueueDialog(
        [](CUiDialog& d) {
            auto& f = dynamic_cast<CFileDialog&>(d);
            f.m_pathName = Module("AppPlain33.dll").c_str();
            // Whether the dialog counts as accepted depends on OnOK with the chosen path.
            return f.OnOK() ? IDOK : IDCANCEL;
        },
        "FileDialog");
    Frame().OnNewConfiguration();
    CQUARVELDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetConfigName(), "AppPlain33");
    EXPECT_EQ(Dump(Tree(doc).GetTreeCtrl()),
              "AppPlain33:0\n"
              "  Reader 1:3\n"
              "  Reader 2:3\n"
              "  Virtual Dedicated Reader:3\n"
              "  HSM-A:2\n");
    std::vector<int> sequences;
    for (POSITION p = doc->GetResourceList().GetHeadPosition(); p;)
        sequences.push_back(doc->GetResourceList().GetNextDevice(p)->GetSequence());
    EXPECT_EQ(sequences, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TreeEditingTest, ANewVersionOneConfigurationIsMarkedModified)
{
    Ui().QueueDialog(
        [](CUiDialog& d) {
            auto& f = dynamic_cast<CFileDialog&>(d);
            f.m_pathName = Module("AppVersion10.dll").c_str();
            return f.OnOK() ? IDOK : IDCANCEL;
        },
        "FileDialog");
    Frame().OnNewConfiguration();
    CQUARVELDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetConfigName(), "AppVersion10");
    // The module's configuration is read as version 1 and is still marked modified, like any new
    // one.
    EXPECT_EQ(doc->GetVersion(), 1);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(TreeEditingTest, TheTreeRulesEnableTheEditCommandsByNodeKind)
{
    // On and Off keep the table readable; only comparisons with On are made.
    enum { Off = 0, On = 1 };
    const struct {
        const char* config; // nullptr: the Device Catalog window
        std::vector<const char*> node;
        int remove, rename, addDevice;
    } cases[] = {
        {"Old", {}, Off, Off, Off},
        {"Old", {"Alpha"}, On, On, On},
        {"Old", {"Alpha", "KEYA"}, Off, Off, Off},
        {"Old", {"Alpha", "Crypto1"}, On, Off, Off},
        {"Res", {}, Off, Off, Off},
        {"Res", {"Line1"}, On, On, Off},
        {"Res", {"HSM-B"}, Off, Off, Off},
        {"Res", {"Line1", "Reader"}, Off, Off, Off},
        {nullptr, {"Crypto Devices"}, Off, Off, On},
    };
    for (const auto& c : cases) {
        // Checks the router's enabled state for Remove, Rename and Add Device by the kind of
        // selected node, with the tree pane active.
        SCOPED_TRACE(std::string(c.config ? c.config : "catalog") + " " + (c.node.empty() ? "root" : c.node.back()));
        CChildFrame* child = nullptr;
        if (c.config) {
            Open(c.config);
            child = Frame().MDIGetActive();
            Select(child->GetDocument(), c.node);
        } else {
            // The catalog document is told apart from the configurations by IsDeviceCatalog; the
            // last matching frame is used.
            for (CChildFrame* f : Frame().GetChildren())
                if (f->GetDocument()->IsDeviceCatalog())
                    child = f;
            ASSERT_NE(child, nullptr);
            Frame().MDIActivate(child);
            TreeItemRef root = Node(child->GetDocument(), {});
            // For the catalog only the first path entry is used: one category directly below the
            // root.
            ASSERT_TRUE(child->GetTreeView()->GetTreeCtrl().SelectItem(root.FindChild(c.node[0]).GetHandle()));
        }
        child->ActivatePane(0);
        CCommandRouter& router = Frame().Router();
        EXPECT_EQ(router.IsEnabled(ID_OPERATIONS_REMOVE), c.remove == On);
        EXPECT_EQ(router.IsEnabled(ID_OPERATIONS_RENAME), c.rename == On);
        EXPECT_EQ(router.IsEnabled(ID_OPERATIONS_ADD_DEVICE), c.addDevice == On);
        // Properties: in the catalog only from the list pane.
        EXPECT_EQ(router.IsEnabled(ID_OPERATIONS_PROPERTIES), c.config != nullptr);
        // Each configuration is closed so the next case starts from a fresh open; the catalog
        // window stays.
        if (c.config)
            Frame().CloseActiveChildNow();
    }
}
