// The Device Catalog window's commands through the frame's routing, over a
// real catalog and stored configurations in the test's prefix: add, delete,
// change and test a device, and the closing and reopening of the open
// configurations that a change of the catalog carries with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "Brantock.h"
#include "BrantockTestSeam.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "ConfigLayout.h"
#include "ConfigTypes.h"
#include "FakeHsm.h"
#include "LayoutRegistry.h"
#include "LeftView.h"
#include "MswNet.h"
#include "PcscDaemon.h"
#include "QUARVELDoc.h"
#include "QUARVELView.h"
#include "ViewsTestSupport.h"
#include "dlgCatalogDevice.h"

namespace {

using Texts = std::vector<CString>;

// pcsclite's clients keep the first socket they reach: the test program's
// daemon starts before any test asks for a reader list.
class PcscEnvironment : public ::testing::Environment {
public:
    // Registered at namespace scope through kPcscEnvironment, so gtest runs it once before the
    // first test, whatever the filter or order, and every later reader list reaches this daemon.
    void SetUp() override
    {
        // Not in the child of a death test: it only runs its one statement.
        if (GTEST_FLAG_GET(internal_run_death_test).empty())
            ztest::PcscDaemon::Shared();
    }
};
::testing::Environment* const kPcscEnvironment = ::testing::AddGlobalTestEnvironment(new PcscEnvironment);

// Tests compare these texts verbatim with what the scripted UI records, so a change of wording in
// the application must be made here too.
const char kUnexpected[] = "An unexpected error occurred in the Zarn Application Configuration Utility.";
const char kCorrupt[] = "Pcsc Reader Id - Value corrupt. Internal error occurred";
const char kChangeQuestion[] = "You are about to change the properties of the device.\nDo you want to continue?";
const char kDeleteQuestion[] = "Are you sure you want to delete the device?";

// Builds the question asked before a modified open configuration is closed for a reload;
// SaveQuestion("Old") gives "Application configuration 'Old' has been opened and modified..." with
// the rest unchanged.
CString SaveQuestion(const char* name)
{
    return CString("Application configuration '") + name
        + "' has been opened and modified.\nDo you wish to save it before reloading?";
}

// Reads one string value by its full value path. The text starts empty, so an empty result is what
// the tests compare with where a list lost its only device.
CString Stored(const CString& valuePath)
{
    CString text;
    LayoutRegistry::GetString(text, valuePath);
    return text;
}

// For example, item "Global\\HSM-B" reads the Devices value under Res's Global\HSM-B key, a
// semicolon-separated device list such as "HSM-9;HSM-2".
CString ResDevices(const char* item)
{
    return Stored(ConfigLayout::ConfigurationKey("Res") + "\\" + item + "\\Devices");
}

CString OldDevices(const char* item)
{
    // Unlike ResDevices, this one inserts "\\Local\\", so Old's items are given relative to its
    // Local branch.
    return Stored(ConfigLayout::ConfigurationKey("Old") + "\\Local\\" + item + "\\Devices");
}

CString CatalogKey(const char* category, const char* name)
{
    // Each catalog device is stored at ROOT\Devices\<category>\<name>, so a rename or a delete
    // shows as a key that appears or disappears.
    return CString(ConfigLayout::ROOT) + "\\Devices\\" + category + "\\" + name;
}

class CatalogCommandsTest : public AppTest {
protected:
    // The order matters: the seam is registered and the configurations are stored before
    // InitInstance reads them, and the catalog is filled and saved after InitInstance so the
    // registry checks below find its four devices.
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_EQ(BrantockTestSeam::Register(), S_OK);
        // The lower-case "hsm-1" against the catalog's "HSM-1" makes the later rename, delete and
        // cancel tests show that names in stored lists match without regard to case.
        StoreConfigurations("hsm-1;HSM-2");
        ASSERT_TRUE(app->InitInstance());
        CDeviceList& catalog = *app->GetDeviceCatalog();
        // Only HSM-1 has an LMK check value, which the rename test expects to carry over to the
        // new name; HSM-2 has none.
        catalog.AddTail(new CDevice("HSM-1", CatalogCategory::Crypto, "127.0.0.1", 1500, "0123456789ABCDEF"));
        catalog.AddTail(new CDevice("HSM-2", CatalogCategory::Crypto, "10.0.0.2", 1501, ""));
        catalog.AddTail(new CDevice("PCSC-1", CatalogCategory::PcScKeyReaders, "host:Reader 0", 0, ""));
        catalog.AddTail(new CDevice("IPR-1", CatalogCategory::IpKeyReaders, "10.0.0.9", 9100, ""));
        ASSERT_TRUE(app->SaveDeviceCatalog());
        // The window active after InitInstance is taken to be the Device Catalog window, and the
        // assertion on the next line stops the test if it is not.
        catalogFrame = Frame().MDIGetActive();
        ASSERT_NE(catalogFrame, nullptr);
        ASSERT_TRUE(Catalog()->IsDeviceCatalog());
        Tree().Reselect();
    }

    CQUARVELDoc* Catalog() const { return catalogFrame->GetDocument(); }
    CLeftView& Tree() const { return *dynamic_cast<CLeftView*>(Catalog()->GetTreeView()); }
    CQUARVELView& List() const { return *dynamic_cast<CQUARVELView*>(Catalog()->GetListView()); }
    // The text of the tree's selected item; the tests use it to check that a command left the
    // category node selected.
    CString SelectedNode() const
    {
        CTreeCtrl& tree = Tree().GetTreeCtrl();
        return tree.GetItemText(tree.GetSelectedItem());
    }

    CQUARVELDoc* Open(const char* name)
    {
        // EXPECT rather than ASSERT, so a configuration that fails to open is reported with its
        // name and the test goes on with a null document.
        CQUARVELDoc* doc = OpenStored(*app, Ui(), name);
        EXPECT_NE(doc, nullptr) << name;
        return doc;
    }
    // The catalog window active, the category node selected and, when named, the device's row.
    void Show(const char* node, const char* device = nullptr, int pane = 1)
    {
        // The catalog window is activated first, so the frame's router sends the commands to it
        // and not to a configuration opened since.
        Frame().MDIActivate(catalogFrame);
        TreeItemRef item = TreeItemRef::FromRoot(Tree().GetTreeCtrl()).FindChild(node);
        ASSERT_FALSE(item.IsNull()) << node;
        ASSERT_TRUE(Tree().GetTreeCtrl().SelectItem(item.GetHandle()));
        if (device) {
            CListCtrl& list = List().GetListCtrl();
            int row = 0;
            // A linear search on exact first-column text; a device that is not listed fails the
            // assertion with its name.
            while (row < list.GetItemCount() && list.GetItemText(row, 0) != device)
                ++row;
            ASSERT_LT(row, list.GetItemCount()) << device;
            list.ClickRow(row);
        }
        // The pane is activated last, because which pane is active decides which device commands
        // are enabled (see UpdateRules).
        catalogFrame->ActivatePane(pane);
    }
    // Executes the command through the frame's router, as a menu pick would; the tests assert that
    // it returns true before they check its effects.
    bool Run(UINT id) { return Frame().Router().Execute(id); }
    const CDevice* Find(const char* name) const
    {
        CDeviceList& catalog = *app->GetDeviceCatalog();
        const POSITION at = catalog.FindByDeviceName(name);
        // Null when the catalog has no device of that name, which is how the tests see a deletion
        // or the old name after a rename.
        return at ? catalog.GetDeviceAt(at) : nullptr;
    }
    std::vector<std::string> CatalogNames() const
    {
        // The names in catalog order; comparing the whole vector shows that a command added,
        // removed or reordered nothing.
        std::vector<std::string> names;
        CDeviceList& catalog = *app->GetDeviceCatalog();
        for (POSITION p = catalog.GetHeadPosition(); p;)
            names.push_back(catalog.GetNextDevice(p)->GetDeviceName().str());
        return names;
    }
    // The configurations open, in the template's order, with their modified flags.
    std::vector<std::string> OpenConfigurations() const
    {
        std::vector<std::string> out;
        CDocTemplate* docTemplate = app->GetDocTemplate();
        int count = 0;
        // `count` includes the catalog document, since it counts every document the template has,
        // and is checked against g_nOpenWindows. A modified configuration gets a trailing "*",
        // e.g. {"Old*", "Res"}.
        for (POSITION p = docTemplate->GetFirstDocPosition(); p; ++count) {
            auto* doc = dynamic_cast<CQUARVELDoc*>(docTemplate->GetNextDoc(p));
            if (!doc->IsDeviceCatalog())
                out.push_back(doc->GetConfigName().str() + (doc->IsModified() ? "*" : ""));
        }
        EXPECT_EQ(g_nOpenWindows, count);
        return out;
    }
    // When the shared daemon did not come up, the PC/SC cases print its reason and are skipped,
    // and the other cases still run.
    static bool PcscReady() { return ztest::PcscDaemon::Shared().Ready(); }

    CChildFrame* catalogFrame = nullptr;
};

} // namespace

TEST_F(CatalogCommandsTest, AddPresetsTheSelectedCategoryAndSavesAtOnce)
{
    ztest::FakeHsm hsm;
    // The dialog offers readers as "host:reader"; the stored "pcsc id" keeps only the part after
    // the colon, as the check further down expects.
    const CString pcscReader = MswNet::GetHostName(false) + ":" + ztest::PcscDaemon::kReader0;
    struct Case {
        const char* node;
        const char* name;
        const char* category;
        const char* address;
        bool pcsc;
    };
    const Case cases[] = {
        {"Crypto Devices", "HSM-9", CatalogCategory::Crypto, "127.0.0.1", false},
        {"Zarn Key Readers", "IPR-9", CatalogCategory::IpKeyReaders, "127.0.0.2", false},
        {"PC/SC Key Readers", "PCSC-9", CatalogCategory::PcScKeyReaders, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        if (c.pcsc && !PcscReady()) {
            std::printf("PC/SC row skipped: %s\n", ztest::PcscDaemon::Shared().Reason().c_str());
            continue;
        }
        Ui().Clear();
        // From the tree pane: the category node stays selected while the dialog is up.
        Show(c.node, nullptr, 0);
        // PC/SC readers have no port; the HSM and IP reader rows both point at the fake HSM's
        // port, so for the crypto row the stored LMK check value comes from it.
        const int port = c.pcsc ? 0 : hsm.Port();
        Ui().QueueDialog(
            [&](CUiDialog& d) {
                auto& dialog = dynamic_cast<CdlgCatalogDevice&>(d);
                dialog.SetField("name", c.name);
                if (c.pcsc) {
                    EXPECT_TRUE(dialog.m_bPcscChecked);
                    EXPECT_TRUE(dialog.SetField("reader", pcscReader));
                } else {
                    EXPECT_TRUE(dialog.m_bTcpipChecked);
                    dialog.SetField("ip", c.address);
                    dialog.SetField("port", std::to_string(port).c_str());
                }
                // The HSM radio is checked only for the Crypto Devices node, which shows the
                // dialog was preset from the selected category.
                EXPECT_EQ(dialog.m_bHsmChecked, c.category == CString(CatalogCategory::Crypto));
                // A rejected OnOK becomes kRuleFailed, so a validation message fails the test
                // instead of passing as a cancel.
                return dialog.OnOK() ? IDOK : CScriptedUiPort::kRuleFailed;
            },
            "CatalogDevice");
        ASSERT_TRUE(Run(ID_DEVICE_ADD));
        const CDevice* added = Find(c.name);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->GetCategory(), c.category);
        EXPECT_EQ(added->GetConnection(), c.pcsc ? CONNECTION_PCSC : CONNECTION_TCPIP);
        // Stored at once, and listed at once: the selection moved away and back.
        const CString key = CatalogKey(c.category, c.name);
        EXPECT_TRUE(LayoutRegistry::KeyExists(key));
        if (c.pcsc) {
            EXPECT_EQ(Stored(key + "\\pcsc id"), ztest::PcscDaemon::kReader0);
        } else {
            DWORD storedPort = 0;
            EXPECT_TRUE(LayoutRegistry::GetDword(storedPort, key + "\\port"));
            EXPECT_EQ(storedPort, static_cast<DWORD>(port));
        }
        if (c.category == CString(CatalogCategory::Crypto)) {
            EXPECT_EQ(Stored(key + "\\LMK Check Value"), ztest::FakeHsm::kCheckValue);
        }
        EXPECT_EQ(SelectedNode(), c.node);
        // Rows are joined with "|", so a row whose first column is the new name starts with
        // "<name>|", which rfind at position 0 checks.
        const std::vector<std::string> rows = Rows(List().GetListCtrl());
        EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                               [&](const std::string& r) { return r.rfind(std::string(c.name) + "|", 0) == 0; }),
                  rows.end());
    }
    // A cancelled dialog adds nothing.
    const std::vector<std::string> before = CatalogNames();
    // The script cancels the dialog; the catalog's names and their order must stay as they were.
    ASSERT_TRUE(Ui().LoadScript("dialog CatalogDevice cancel\n"));
    Show("Crypto Devices", nullptr, 0);
    ASSERT_TRUE(Run(ID_DEVICE_ADD));
    EXPECT_EQ(CatalogNames(), before);
}

TEST_F(CatalogCommandsTest, DeleteReachesEveryStoredConfigurationAndReopensTheOpenOnes)
{
    Open("Res");
    CQUARVELDoc* old = Open("Old");
    // Old is marked modified so that the reload asks to save it; Res is not modified and gets no
    // question.
    old->SetModifiedFlag(TRUE);
    Ui().Clear();
    Show("Crypto Devices", "HSM-1");
    ASSERT_TRUE(Ui().LoadScript("IDYES\nIDYES\n")); // the delete, then saving Old
    ASSERT_TRUE(Run(ID_DEVICE_DELETE));
    // One save question, for the modified one.
    EXPECT_EQ(Ui().Texts(), (Texts{kDeleteQuestion, SaveQuestion("Old")}));
    EXPECT_EQ(Find("HSM-1"), nullptr);
    // Only the deleted device's key is removed; its neighbour in the same category keeps its key.
    EXPECT_FALSE(LayoutRegistry::KeyExists(CatalogKey(CatalogCategory::Crypto, "HSM-1")));
    EXPECT_TRUE(LayoutRegistry::KeyExists(CatalogKey(CatalogCategory::Crypto, "HSM-2")));
    // Both stored configurations lost it, whatever its case there.
    EXPECT_EQ(ResDevices("Global\\HSM-B"), "HSM-2");
    // This list held only the deleted device, so after the rewrite it is empty.
    EXPECT_EQ(ResDevices("Local\\Line2\\HSM-B"), "");
    EXPECT_EQ(OldDevices("Alpha\\1"), "HSM-2");
    EXPECT_EQ(OldDevices("Station\\3"), "");
    // A list that never named HSM-1 keeps its text.
    EXPECT_EQ(OldDevices("Alpha\\KEYC"), "IPR-1");
    // Open again as new windows, in their order, not modified; the catalog stays in front.
    EXPECT_EQ(OpenConfigurations(), (std::vector<std::string>{"Res", "Old"}));
    EXPECT_EQ(Frame().MDIGetActive(), catalogFrame);
    CQUARVELDoc* reopened = app->FindOpenDocument("Res");
    ASSERT_NE(reopened, nullptr);
    const CDevice* hsmB = nullptr;
    for (POSITION p = reopened->GetResourceList().GetHeadPosition(); p;) {
        const CDevice* r = reopened->GetResourceList().GetNextDevice(p);
        if (r->GetName() == "HSM-B")
            hsmB = r;
    }
    ASSERT_NE(hsmB, nullptr);
    // The reopened Res was read from the rewritten store: its HSM-B resource has one assigned
    // device, HSM-2.
    EXPECT_EQ(hsmB->GetAssignedDevices().GetSize(), 1);
    // The category stays selected, and the list shows the one crypto device left.
    EXPECT_EQ(SelectedNode(), "Crypto Devices");
    EXPECT_EQ(Rows(List().GetListCtrl()).size(), 1u);
}

TEST_F(CatalogCommandsTest, ARenameRewritesTheDevicesListsIgnoringCase)
{
    Show("Crypto Devices", "HSM-1");
    // The script renames the device to HSM-9 in the dialog, then answers Yes to the change
    // question.
    ASSERT_TRUE(Ui().LoadScript("dialog CatalogDevice name=HSM-9\nIDYES\n"));
    ASSERT_TRUE(Run(ID_DEVICE_PROPERTIES));
    EXPECT_EQ(Ui().Texts(), Texts{kChangeQuestion});
    ASSERT_NE(Find("HSM-9"), nullptr);
    // The renamed device keeps the LMK check value it had under its old name.
    EXPECT_EQ(Find("HSM-9")->GetLmkCheckValue(), "0123456789ABCDEF");
    // "hsm-1;HSM-2" becomes "HSM-9;HSM-2": the entry is matched without regard to case, replaced
    // where it stood, and written with the new name.
    EXPECT_EQ(ResDevices("Global\\HSM-B"), "HSM-9;HSM-2");
    EXPECT_EQ(ResDevices("Local\\Line2\\HSM-B"), "HSM-9");
    EXPECT_EQ(OldDevices("Alpha\\1"), "HSM-2;HSM-9");
    EXPECT_EQ(OldDevices("Station\\3"), "HSM-9");
    const CString key = CatalogKey(CatalogCategory::Crypto, "HSM-9");
    // The stored entry moves to a key with the new name, and its address and check value go with
    // it.
    EXPECT_FALSE(LayoutRegistry::KeyExists(CatalogKey(CatalogCategory::Crypto, "HSM-1")));
    EXPECT_EQ(Stored(key + "\\ip"), "127.0.0.1");
    EXPECT_EQ(Stored(key + "\\LMK Check Value"), "0123456789ABCDEF");
    // The list shows the new name where the old one was.
    const std::vector<std::string> rows = Rows(List().GetListCtrl());
    // Still two crypto rows, with the renamed device first, where HSM-1 was.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 6), "HSM-9|");
    EXPECT_EQ(rows[1].substr(0, 6), "HSM-2|");
}

TEST_F(CatalogCommandsTest, APortOnlyChangeLeavesTheConfigurationsAlone)
{
    CQUARVELDoc* old = Open("Old");
    const CString before = OldDevices("Alpha\\KEYC");
    Show("Zarn Key Readers", "IPR-1");
    ASSERT_TRUE(Ui().LoadScript("dialog CatalogDevice port=9200\nIDYES\n"));
    ASSERT_TRUE(Run(ID_DEVICE_PROPERTIES));
    // The new port is set in memory and in the stored catalog.
    EXPECT_EQ(Find("IPR-1")->GetPort(), 9200);
    DWORD port = 0;
    EXPECT_TRUE(LayoutRegistry::GetDword(port, CatalogKey(CatalogCategory::IpKeyReaders, "IPR-1") + "\\port"));
    EXPECT_EQ(port, 9200u);
    // The name did not change, so Old's device list keeps its text.
    EXPECT_EQ(OldDevices("Alpha\\KEYC"), before);
    EXPECT_EQ(OldDevices("Alpha\\KEYC"), "IPR-1");
    // The window was still closed and opened again.
    EXPECT_NE(app->FindOpenDocument("Old"), nullptr);
    EXPECT_EQ(OpenConfigurations(), std::vector<std::string>{"Old"});
    (void)old;
    // Answering No to the question changes nothing.
    Show("Zarn Key Readers", "IPR-1");
    // No to the change question leaves the port in memory as the first change set it.
    ASSERT_TRUE(Ui().LoadScript("dialog CatalogDevice port=9300\nIDNO\n"));
    ASSERT_TRUE(Run(ID_DEVICE_PROPERTIES));
    EXPECT_EQ(Find("IPR-1")->GetPort(), 9200);
}

TEST_F(CatalogCommandsTest, ACancelInTheReloadChangesNothingAnywhere)
{
    struct Case {
        const char* what;
        UINT command;
        const char* script; // up to the save question of Old, answered Cancel
    };
    const Case cases[] = {
        {"rename", ID_DEVICE_PROPERTIES, "dialog CatalogDevice name=HSM-9\nIDYES\nIDCANCEL\n"},
        {"delete", ID_DEVICE_DELETE, "IDYES\nIDCANCEL\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open("Res");
        // Old is modified so the reload reaches its save question, which the script answers
        // Cancel.
        Open("Old")->SetModifiedFlag(TRUE);
        const std::vector<std::string> names = CatalogNames();
        Show("Crypto Devices", "HSM-1");
        Ui().Clear();
        ASSERT_TRUE(Ui().LoadScript(c.script));
        ASSERT_TRUE(Run(c.command));
        // The cancel ends the command with the unexpected-error message, and no scripted answers
        // are left, so the command used every answer up to that question.
        EXPECT_EQ(Ui().Texts().back(), kUnexpected);
        EXPECT_EQ(Ui().PendingAnswers(), 0u);
        // The catalog in memory and stored, and the configurations, as they were.
        EXPECT_EQ(CatalogNames(), names);
        EXPECT_EQ(Find("HSM-1")->GetAddress(), "127.0.0.1");
        EXPECT_TRUE(LayoutRegistry::KeyExists(CatalogKey(CatalogCategory::Crypto, "HSM-1")));
        EXPECT_FALSE(LayoutRegistry::KeyExists(CatalogKey(CatalogCategory::Crypto, "HSM-9")));
        // The stored lists keep their text, including the lower-case "hsm-1".
        EXPECT_EQ(ResDevices("Global\\HSM-B"), "hsm-1;HSM-2");
        EXPECT_EQ(OldDevices("Alpha\\1"), "HSM-2;HSM-1");
        // Res, closed before the question, is open again; Old was never closed and keeps its change.
        EXPECT_EQ(OpenConfigurations(), (std::vector<std::string>{"Old*", "Res"}));
        // The next command still finds the device.
        Show("Crypto Devices", "HSM-1");
        // The list row still reads HSM-1, so the catalog window still finds the device after the
        // cancel.
        EXPECT_EQ(List().GetSelectedText(), "HSM-1");
        // Both configurations are closed directly and the counter is lowered by two by hand, so
        // the next case starts with none open and with the count that OpenConfigurations checks
        // still right.
        for (const char* name : {"Old", "Res"})
            app->FindOpenDocument(name)->OnCloseDocument();
        g_nOpenWindows -= 2;
    }
}

TEST_F(CatalogCommandsTest, TestDeviceByCategoryAndAddress)
{
    // Nothing listens on this port, so the IP reader's test fails with its address and port in the
    // message.
    ztest::ClosedPort closed;
    CDeviceList& catalog = *app->GetDeviceCatalog();
    catalog.AddTail(new CDevice("IPR-2", CatalogCategory::IpKeyReaders, "127.0.0.1", closed.Port(), ""));
    // The PC/SC addresses cover an empty host (":R"), no colon at all ("nocolon") and a second
    // colon ("elsewhere:R:1").
    catalog.AddTail(new CDevice("PCSC-R", CatalogCategory::PcScKeyReaders, ":R", 0, ""));
    catalog.AddTail(new CDevice("PCSC-N", CatalogCategory::PcScKeyReaders, "nocolon", 0, ""));
    catalog.AddTail(new CDevice("PCSC-E", CatalogCategory::PcScKeyReaders, "elsewhere:R:1", 0, ""));
    struct Case {
        const char* node;
        const char* device;
        const char* dialog; // the dialog shown, or none
        std::string message; // the start of the one message, or none
    };
    // The HSM row opens the TestHSM dialog, which the script cancels, and shows no message; each
    // other row shows exactly one message and no dialog.
    const Case cases[] = {
        {"Crypto Devices", "HSM-1", "TestHSM", ""},
        {"Zarn Key Readers", "IPR-2", nullptr,
         "Connection test failed for key reader at 127.0.0.1 & " + std::to_string(closed.Port())},
        {"PC/SC Key Readers", "PCSC-R", nullptr, kCorrupt},
        {"PC/SC Key Readers", "PCSC-N", nullptr, kCorrupt},
        // Split at the first colon: the reader id keeps the rest.
        {"PC/SC Key Readers", "PCSC-E", nullptr, "Connection test failed for key reader at elsewhere : R:1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Ui().Clear();
        if (c.dialog) {
            ASSERT_TRUE(Ui().LoadScript(std::string("dialog ") + c.dialog + " cancel\n"));
        }
        Show(c.node, c.device);
        ASSERT_TRUE(Run(ID_DEVICE_TEST));
        std::vector<std::string> dialogs;
        Texts messages;
        // Dialogs and messages are split by record kind; only the start of the message is
        // compared, so only its beginning is fixed.
        for (const auto& r : Ui().Records()) {
            if (r.kind == CScriptedUiPort::Record::Dialog)
                dialogs.push_back(r.caption.str());
            else if (r.kind == CScriptedUiPort::Record::Message)
                messages.push_back(r.text);
        }
        EXPECT_EQ(dialogs, c.dialog ? std::vector<std::string>{c.dialog} : std::vector<std::string>{});
        if (c.message.empty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].str().substr(0, c.message.size()), c.message);
        }
    }
}

TEST_F(CatalogCommandsTest, AStaleRowDoesNothing)
{
    Show("Crypto Devices", "HSM-2");
    // The device went from the catalog after the list was filled.
    CDeviceList& catalog = *app->GetDeviceCatalog();
    const POSITION at = catalog.FindByDeviceName("HSM-2");
    // The device is freed and removed while its list row remains, so the commands act on a row
    // that no longer has a device behind it.
    delete catalog.GetDeviceAt(at);
    catalog.RemoveAt(at);
    const std::vector<std::string> names = CatalogNames();
    struct Case {
        UINT command;
        const char* script;
        Texts texts;
    };
    // Delete still asks its question but removes nothing, Properties shows nothing, and Test
    // reports the reader id as corrupt; no case opens a dialog.
    const Case cases[] = {
        {ID_DEVICE_DELETE, "IDYES\n", {kDeleteQuestion}},
        {ID_DEVICE_PROPERTIES, "", {}},
        {ID_DEVICE_TEST, "", {kCorrupt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Ui().Clear();
        ASSERT_TRUE(Ui().LoadScript(c.script));
        ASSERT_TRUE(Run(c.command));
        EXPECT_EQ(Ui().Texts(), c.texts);
        for (const auto& r : Ui().Records())
            EXPECT_NE(r.kind, CScriptedUiPort::Record::Dialog);
        EXPECT_EQ(CatalogNames(), names);
    }
    // Nothing was saved, so the device's stored key is still there.
    EXPECT_TRUE(LayoutRegistry::KeyExists(CatalogKey(CatalogCategory::Crypto, "HSM-2")));
}

TEST_F(CatalogCommandsTest, UpdateRules)
{
    CCommandRouter& router = Frame().Router();
    struct Case {
        const char* what;
        int pane; // 0 tree, 1 list
        const char* row;
        bool add, others;
    };
    // In the tree pane, and in the list pane without a selected row, only Add is enabled; with a
    // selected row all four commands are enabled.
    const Case cases[] = {
        {"tree pane", 0, "HSM-1", true, false},
        {"list pane with a row", 1, "HSM-1", true, true},
        {"list pane without a row", 1, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show("Crypto Devices", c.row ? c.row : nullptr, c.pane);
        if (!c.row)
            List().GetListCtrl().ClickRow(-1);
        EXPECT_EQ(router.IsEnabled(ID_DEVICE_ADD), c.add);
        for (UINT id : {ID_DEVICE_DELETE, ID_DEVICE_PROPERTIES, ID_DEVICE_TEST})
            EXPECT_EQ(router.IsEnabled(id), c.others) << id;
    }
    // The tree's context menu: Add Device only.
    const std::optional<ContextMenu> menu =
        Tree().OnRightClick(TreeItemRef::FromRoot(Tree().GetTreeCtrl()).FindChild("Crypto Devices").GetHandle());
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->menuId, static_cast<UINT>(IDR_CONTEXT_DEVICE_CATALOG));
    EXPECT_TRUE(Enabled(*menu, ID_DEVICE_ADD));
    for (UINT id : {ID_DEVICE_DELETE, ID_DEVICE_PROPERTIES, ID_DEVICE_TEST})
        EXPECT_FALSE(Enabled(*menu, id)) << id;
    // A configuration window has none of them.
    Open("Old");
    for (UINT id : {ID_DEVICE_ADD, ID_DEVICE_DELETE, ID_DEVICE_PROPERTIES, ID_DEVICE_TEST})
        EXPECT_FALSE(router.IsEnabled(id)) << id;
}

TEST_F(CatalogCommandsTest, AConfigurationNoLongerStoredIsNotOpenedAgain)
{
    Open("Res");
    Open("Old");
    // Res is gone from the registry behind its window's back.
    ASSERT_TRUE(LayoutRegistry::DeleteKeyTree(ConfigLayout::ConfigurationKey("Res")));
    Ui().Clear();
    Show("Crypto Devices", "HSM-1");
    ASSERT_TRUE(Ui().LoadScript("dialog CatalogDevice name=HSM-9\nIDYES\n"));
    ASSERT_TRUE(Run(ID_DEVICE_PROPERTIES));
    EXPECT_EQ(Ui().Texts(), Texts{kChangeQuestion});
    EXPECT_NE(Find("HSM-9"), nullptr);
    // The rename still rewrites Old's stored list.
    EXPECT_EQ(OldDevices("Alpha\\1"), "HSM-2;HSM-9");
    // Res's window was closed for the reload and not opened again, since its key is gone; only Old
    // is open.
    EXPECT_EQ(OpenConfigurations(), std::vector<std::string>{"Old"});
}
