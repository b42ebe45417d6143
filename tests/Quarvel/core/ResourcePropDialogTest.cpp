// The Resource Properties dialog over a real catalog and a document's
// assignment list: the lists it fills, the mapping radios, the device
// details, and the Virtual Dedicated Reader rules of ">>".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "TestPrefix.h"
#include "dlgResourceProp.h"
#include "dlgTestHSM.h"

namespace {

using Names = std::vector<std::string>;
// kVdr is the resource name that the dialog treats as the Virtual Dedicated Reader. The cases use
// it both as the dialog's own resource and as the resource of elements in the document's
// assignment list.
constexpr const char* kVdr = VIRTUAL_DEDICATED_READER;

// Builds an MFC string array in the order given, so a resource's assigned names keep the order the
// test writes them in. An empty list gives an empty array.
CStringArray Array(const Names& names)
{
    CStringArray a;
    for (const auto& n : names)
        a.Add(n.c_str());
    return a;
}

// Reads the device names of a list's rows from top to bottom, so each comparison checks row order
// as well as content.
Names NamesOf(const CdlgResourceProp::ListState& list)
{
    Names out;
    for (const auto& row : list.rows)
        out.push_back(row.deviceName.str());
    return out;
}

// Gives the names of a string array in index order, for comparison with the same Names vectors as
// the lists.
Names NamesOf(const CStringArray& a)
{
    Names out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        out.push_back(a[i].str());
    return out;
}

// Each test gets a fresh fixture: a new app whose loaded catalog has six devices appended, and an
// empty document. Expected lists such as {"KR1", "PC1", "KR3"} follow the order of the AddTail
// calls in SetUp.
class ResourcePropTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        app = std::make_unique<CQUARVELApp>();
        app->LoadDeviceCatalog();
        CDeviceList& catalog = *app->GetDeviceCatalog();
        // There are three IP key readers, one PC/SC reader and two crypto devices. HSM2's address
        // does not parse, which gives the IP value 0 case. PC1's address "host1:Reader 0" is split
        // at the colon into the host name and the PC/SC ID.
        catalog.AddTail(new CDevice("KR1", CatalogCategory::IpKeyReaders, "10.0.0.1", 2000, ""));
        catalog.AddTail(new CDevice("HSM1", CatalogCategory::Crypto, "10.0.0.9", 1500, "0123456789ABCDEF"));
        catalog.AddTail(new CDevice("PC1", CatalogCategory::PcScKeyReaders, "host1:Reader 0", 0, ""));
        catalog.AddTail(new CDevice("KR2", CatalogCategory::IpKeyReaders, "10.0.0.2", 2001, ""));
        catalog.AddTail(new CDevice("HSM2", CatalogCategory::Crypto, "bad address", 1501, ""));
        catalog.AddTail(new CDevice("KR3", CatalogCategory::IpKeyReaders, "10.0.0.3", 2002, ""));
    }
    void TearDown() override
    {
        // The app and its catalog are released before the prefix fixture tears down, which is the
        // reverse of the order in SetUp.
        app.reset();
        PrefixTest::TearDown();
    }

    // Builds a key reader resource with no connection, an empty address and zero ports. Only the
    // name, the mapping and the assigned names vary between tests.
    CDevice KeyReaderResource(const char* name, int mapping, const Names& assigned = {})
    {
        return CDevice(name, DEVICE_KIND_KEY_READER, CONNECTION_NONE, mapping, "", 0, 0, Array(assigned));
    }

    // Selects the rows of the names in a list and clicks the last of them.
    void Pick(CdlgResourceProp& dlg, UINT listId, const Names& names)
    {
        // Row indexes are collected in the order of the names, and every row whose name matches
        // exactly is taken. Its last entry is therefore the clicked row. If no name matches, hit
        // is -1, which the click handlers take as a click on no row.
        std::vector<int> rows;
        const auto& list = dlg.List(listId);
        for (const auto& n : names)
            for (size_t i = 0; i < list.rows.size(); ++i)
                if (list.rows[i].deviceName == n.c_str())
                    rows.push_back(static_cast<int>(i));
        dlg.SelectRows(listId, rows);
        const int hit = rows.empty() ? -1 : rows.back();
        // Any list id other than IDC_AVAILABLE is routed to the assigned list's click handler.
        if (listId == CdlgResourceProp::IDC_AVAILABLE)
            dlg.OnClickAvailable(hit);
        else
            dlg.OnClickAssigned(hit);
    }

    // The app is held by pointer so that TearDown can release it at a chosen point. The document
    // lives as long as the fixture.
    std::unique_ptr<CQUARVELApp> app;
    CQUARVELDoc doc;
};

TEST_F(ResourcePropTest, ListsColumnsAndCaptionByKindAndVersion)
{
    // Of the three names, only KR2 matches a catalog key reader. "kr1" differs in case, and "Gone"
    // is not in the catalog, so both are dropped from the assigned list.
    CDevice reader = KeyReaderResource("KEYA", MAPPING_LOCAL_FIXED, {"KR2", "kr1", "Gone"});
    // The arguments are the resource, equipment level 1, the layout version, the equipment "EQ1"
    // and the document that holds the assignment list.
    CdlgResourceProp dlg(&reader, 1, CONFIG_VERSION_3_3, "EQ1", &doc);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.GetWindowCaption(), "Key Reader Resource Properties");
    ASSERT_EQ(dlg.m_available.columns.size(), 2u);
    EXPECT_EQ(dlg.m_available.columns[0].heading, "Type");
    EXPECT_EQ(dlg.m_available.columns[0].width, 50);
    EXPECT_EQ(dlg.m_assigned.columns[1].heading, "Device Name");
    EXPECT_EQ(dlg.m_assigned.columns[1].width, 150);
    // Assigned names compare exactly: "kr1" is not KR1.
    EXPECT_EQ(NamesOf(dlg.m_available), (Names{"KR1", "PC1", "KR3"}));
    // KR2 is the only assigned row, so it is left out of the available list. The crypto devices
    // appear in neither list of a key reader resource.
    EXPECT_EQ(NamesOf(dlg.m_assigned), (Names{"KR2"}));
    // Row 0 is KR1, an IP reader, and row 1 is PC1, so each catalog category shows its own type
    // text.
    EXPECT_EQ(dlg.m_available.rows[0].type, "Zarn");
    EXPECT_EQ(dlg.m_available.rows[1].type, "PC/SC");
    EXPECT_TRUE(dlg.m_bMappingVisible);

    // The version-1 layout has no PC/SC key readers and no mapping.
    CdlgResourceProp v1(&reader, 1, CONFIG_VERSION_1_0, "", &doc);
    v1.OnInitDialog();
    EXPECT_EQ(NamesOf(v1.m_available), (Names{"KR1", "KR3"}));
    EXPECT_FALSE(v1.m_bMappingVisible);

    // For a crypto resource, only crypto devices are listed. HSM2 is assigned, which leaves HSM1
    // as the single available row.
    CDevice crypto("HSMS", DEVICE_KIND_CRYPTO, CONNECTION_NONE, MAPPING_GLOBAL_FIXED, "", 0, 0, Array({"HSM2"}));
    CdlgResourceProp c(&crypto, 0, CONFIG_VERSION_3_3, "", &doc);
    c.OnInitDialog();
    EXPECT_EQ(c.GetWindowCaption(), "Cryptographic Resource Properties");
    // A crypto list has one untitled column 185 wide instead of the key reader's Type and Device
    // Name pair, and its rows carry an empty type.
    ASSERT_EQ(c.m_available.columns.size(), 1u);
    EXPECT_EQ(c.m_available.columns[0].heading, "");
    EXPECT_EQ(c.m_available.columns[0].width, 185);
    EXPECT_EQ(NamesOf(c.m_available), (Names{"HSM1"}));
    EXPECT_EQ(NamesOf(c.m_assigned), (Names{"HSM2"}));
    EXPECT_EQ(c.m_available.rows[0].type, "");
}

TEST_F(ResourcePropTest, MappingRadiosAndListsOnOpening)
{
    // radiosEnabled covers both radios and listsEnabled covers both lists. The Local radio is
    // expected to be the negation of globalChecked. mappingAfter is m_nMapping after OnInitDialog.
    struct Case {
        int equipmentLevel;
        int mapping;
        const char* name;
        bool radiosEnabled, globalChecked, listsEnabled;
        int mappingAfter;
    };
    // At level 1 the radios are disabled, and the lists are enabled unless the mapping is Global.
    // At level 0 the radios are enabled, and Local disables the lists. The unknown mapping 7 acts
    // like Local and is kept as 7. The virtual reader is rewritten to Local and its lists follow
    // the opposite rule to a plain Local resource: enabled at level 0, disabled at level 1.
    const Case cases[] = {
        {1, MAPPING_GLOBAL_FIXED, "KEYA", false, true, false, MAPPING_GLOBAL_FIXED},
        {1, MAPPING_LOCAL_FIXED, "KEYA", false, false, true, MAPPING_LOCAL_FIXED},
        {1, 7, "KEYA", false, false, true, 7},
        {0, MAPPING_GLOBAL_FIXED, "KEYA", true, true, true, MAPPING_GLOBAL_FIXED},
        {0, MAPPING_LOCAL_FIXED, "KEYA", true, false, false, MAPPING_LOCAL_FIXED},
        // The virtual reader always opens on Local, both radios disabled.
        {0, MAPPING_GLOBAL_FIXED, kVdr, false, false, true, MAPPING_LOCAL_FIXED},
        {1, MAPPING_GLOBAL_FIXED, kVdr, false, false, false, MAPPING_LOCAL_FIXED},
    };
    for (const Case& c : cases) {
        // The trace names the case, so a failing EXPECT shows which row of the table broke.
        SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(c.equipmentLevel) + " mapping "
                     + std::to_string(c.mapping));
        CDevice r = KeyReaderResource(c.name, c.mapping);
        CdlgResourceProp dlg(&r, c.equipmentLevel, CONFIG_VERSION_3_3, "EQ1", &doc);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.m_bGlobalEnabled, c.radiosEnabled);
        EXPECT_EQ(dlg.m_bLocalEnabled, c.radiosEnabled);
        EXPECT_EQ(dlg.m_bGlobalChecked, c.globalChecked);
        EXPECT_EQ(dlg.m_bLocalChecked, !c.globalChecked);
        EXPECT_EQ(dlg.m_available.enabled, c.listsEnabled);
        EXPECT_EQ(dlg.m_assigned.enabled, c.listsEnabled);
        EXPECT_EQ(dlg.m_nMapping, c.mappingAfter);
        // Nothing is selected when the dialog opens, so Assign, Unassign and Test all start
        // disabled in every case.
        EXPECT_FALSE(dlg.m_bAssignEnabled);
        EXPECT_FALSE(dlg.m_bUnassignEnabled);
        EXPECT_FALSE(dlg.m_bTestEnabled);
    }
}

TEST_F(ResourcePropTest, DetailsOfTheDeviceClicked)
{
    CDevice r = KeyReaderResource("KEYA", MAPPING_LOCAL_FIXED, {"PC1"});
    CdlgResourceProp dlg(&r, 1, CONFIG_VERSION_3_3, "EQ1", &doc);
    dlg.OnInitDialog();

    // A single available row enables Assign and Test. Its IP address and port come from the
    // catalog entry.
    Pick(dlg, CdlgResourceProp::IDC_AVAILABLE, {"KR2"});
    EXPECT_TRUE(dlg.m_bAssignEnabled);
    EXPECT_FALSE(dlg.m_bUnassignEnabled);
    EXPECT_TRUE(dlg.m_bTestEnabled);
    EXPECT_EQ(dlg.m_strIpLabel, "IP Number");
    EXPECT_EQ(dlg.m_strPortLabel, "Port Number");
    EXPECT_EQ(dlg.m_strIpDetails, "10.0.0.2");
    EXPECT_EQ(dlg.m_strPortDetails, "2001");
    EXPECT_EQ(dlg.m_dwIpValue, 0x0A000002u);
    EXPECT_EQ(dlg.m_nConnection, CONNECTION_TCPIP);

    // PC1's address is split at the colon into the host name and the PC/SC ID. The connection
    // becomes PCSC, and m_dwIpValue is not recomputed, so it still holds KR2's value.
    Pick(dlg, CdlgResourceProp::IDC_ASSIGNED, {"PC1"});
    EXPECT_FALSE(dlg.m_bAssignEnabled);
    EXPECT_TRUE(dlg.m_bUnassignEnabled);
    EXPECT_EQ(dlg.m_strIpLabel, "Host Name");
    EXPECT_EQ(dlg.m_strPortLabel, "PC/SC ID");
    EXPECT_EQ(dlg.m_strIpDetails, "host1");
    EXPECT_EQ(dlg.m_strPortDetails, "Reader 0");
    EXPECT_EQ(dlg.m_nConnection, CONNECTION_PCSC);
    EXPECT_EQ(dlg.m_dwIpValue, 0x0A000002u);

    // A click on no row: cleared, but a PC/SC key reader keeps its IP value.
    dlg.SelectRows(CdlgResourceProp::IDC_ASSIGNED, {});
    dlg.OnClickAssigned(-1);
    EXPECT_FALSE(dlg.m_bUnassignEnabled);
    EXPECT_FALSE(dlg.m_bTestEnabled);
    EXPECT_TRUE(dlg.m_strIpLabel.IsEmpty());
    EXPECT_TRUE(dlg.m_strIpDetails.IsEmpty());
    EXPECT_TRUE(dlg.m_strPortDetails.IsEmpty());
    EXPECT_EQ(dlg.m_dwIpValue, 0x0A000002u);

    // Two rows: cleared, and a TCP/IP reader's value goes to 0.
    Pick(dlg, CdlgResourceProp::IDC_AVAILABLE, {"KR1"});
    Pick(dlg, CdlgResourceProp::IDC_AVAILABLE, {"KR1", "KR3"});
    // With two rows selected, Assign still works, but Test and the details need exactly one row.
    EXPECT_TRUE(dlg.m_bAssignEnabled);
    EXPECT_FALSE(dlg.m_bTestEnabled);
    EXPECT_TRUE(dlg.m_strIpDetails.IsEmpty());
    EXPECT_EQ(dlg.m_dwIpValue, 0u);

    // A crypto device whose address does not parse has IP value 0.
    CDevice crypto("HSMS", DEVICE_KIND_CRYPTO, CONNECTION_NONE, MAPPING_GLOBAL_FIXED, "", 0, 0);
    CdlgResourceProp c(&crypto, 0, CONFIG_VERSION_3_3, "", &doc);
    c.OnInitDialog();
    // HSM2's address text is shown as written, while the value parsed from it is 0.
    Pick(c, CdlgResourceProp::IDC_AVAILABLE, {"HSM2"});
    EXPECT_EQ(c.m_strIpDetails, "bad address");
    EXPECT_EQ(c.m_dwIpValue, 0u);
}

TEST_F(ResourcePropTest, VirtualReaderRules)
{
    // An element is one entry of the document's assignment list. An empty equipment marks a global
    // resource.
    struct Element {
        const char* equipment;
        const char* resource;
        Names devices;
    };
    struct Case {
        const char* what;
        const char* resource;
        const char* equipment; // of the dialog
        int mapping;
        Names picked;
        std::vector<Element> list;
        const char* message; // null: the rows move
    };
    // The virtual reader refuses names held by a global resource or by another resource of its own
    // equipment. The message lists the names in pick order: picking KR1 then KR3 gives "KR1, KR3"
    // even though the list holds KR3 first. A Local equipment resource is refused names held by
    // its own equipment's virtual reader. A Global resource with no equipment is refused names
    // held by any equipment's virtual reader, and the message names the equipments EQ1 and EQ2.
    // KR2, held by a plain resource, does not count.
    const Case cases[] = {
        {"vdr: held by a global resource",
         kVdr,
         "EQ1",
         MAPPING_LOCAL_FIXED,
         {"KR1"},
         {{"", "KEYA", {"KR1"}}},
         "The key reader(s) KR1 are currently assigned to other key reader resources and cannot also be assigned to "
         "the Virtual Dedicated Reader."},
        {"vdr: held by a resource of the same equipment",
         kVdr,
         "EQ1",
         MAPPING_LOCAL_FIXED,
         {"KR1", "KR3"},
         {{"EQ1", "KEYB", {"KR3"}}, {"EQ1", "KEYC", {"KR1"}}},
         "The key reader(s) KR1, KR3 are currently assigned to other key reader resources and cannot also be "
         "assigned to the Virtual Dedicated Reader."},
        {"vdr: other equipments and its own element are out of the rule",
         kVdr,
         "EQ1",
         MAPPING_LOCAL_FIXED,
         {"KR1"},
         {{"EQ2", "KEYA", {"KR1"}}, {"EQ1", kVdr, {"KR1"}}},
         nullptr},
        {"vdr: names compare exactly", kVdr, "EQ1", MAPPING_LOCAL_FIXED, {"KR1"}, {{"", "KEYA", {"kr1"}}}, nullptr},
        {"equipment resource: held by its vdr",
         "KEYA",
         "EQ1",
         MAPPING_LOCAL_FIXED,
         {"KR1"},
         {{"EQ1", kVdr, {"KR1"}}},
         "The key reader(s) KR1are currently assigned to the Virtual Dedicated Reader and cannot also be assigned to "
         "this resource."},
        {"equipment resource: another equipment's vdr",
         "KEYA",
         "EQ1",
         MAPPING_LOCAL_FIXED,
         {"KR1"},
         {{"EQ2", kVdr, {"KR1"}}},
         nullptr},
        {"equipment resource mapped globally: no rule",
         "KEYA",
         "EQ1",
         MAPPING_GLOBAL_FIXED,
         {"KR1"},
         {{"EQ1", kVdr, {"KR1"}}},
         nullptr},
        {"global resource: the vdr of two equipments",
         "KEYA",
         "",
         MAPPING_GLOBAL_FIXED,
         {"KR1", "KR2", "KR3"},
         {{"EQ1", kVdr, {"KR1"}}, {"EQ2", kVdr, {"KR3"}}, {"EQ3", "KEYB", {"KR2"}}},
         "The key reader(s) KR1, KR3are currently assigned to the Virtual Dedicated Reader for equipment EQ1, EQ2 "
         "and cannot also be assigned to this resource."},
        {"global resource mapped locally: no rule",
         "KEYA",
         "",
         MAPPING_LOCAL_FIXED,
         {"KR1"},
         {{"EQ1", kVdr, {"KR1"}}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded message texts and the assignment list are cleared on each case, so that no
        // case sees another's elements or messages.
        Ui().Clear();
        doc.GetAssignmentList().DeleteAll();
        for (const Element& e : c.list)
            doc.GetAssignmentList().Add(e.equipment, e.resource, Array(e.devices));
        CDevice r = KeyReaderResource(c.resource, c.mapping);
        // The dialog opens at equipment level 0 with the case's equipment, or with none for a
        // global resource.
        CdlgResourceProp dlg(&r, 0, CONFIG_VERSION_3_3, c.equipment, &doc);
        dlg.OnInitDialog();
        // m_nMapping is set after OnInitDialog, which can rewrite it, so the rule runs under the
        // case's mapping even where the lists are disabled.
        dlg.m_nMapping = c.mapping; // as if chosen with the radios
        Pick(dlg, CdlgResourceProp::IDC_AVAILABLE, c.picked);
        dlg.OnAssign();
        if (c.message) {
            EXPECT_EQ(Ui().Texts(), std::vector<CString>{c.message});
            // A refusal is all or nothing. In the last refused case KR2 passed the rule, yet it
            // stays in the available list and the whole selection is kept.
            EXPECT_TRUE(dlg.m_assigned.rows.empty()); // not even the devices that passed
            EXPECT_EQ(dlg.m_available.Selected().size(), c.picked.size());
        } else {
            EXPECT_TRUE(Ui().Texts().empty());
            EXPECT_EQ(NamesOf(dlg.m_assigned), c.picked);
            // After a successful move nothing is selected, so Assign and Test turn off.
            EXPECT_FALSE(dlg.m_bAssignEnabled);
            EXPECT_FALSE(dlg.m_bTestEnabled);
        }
    }
}

TEST_F(ResourcePropTest, MovingRowsAndReadingThemBack)
{
    // KR3 starts assigned. "Gone" is not in the catalog, so it never becomes a row.
    CDevice r = KeyReaderResource("KEYA", MAPPING_LOCAL_FIXED, {"KR3", "Gone"});
    CdlgResourceProp dlg(&r, 1, CONFIG_VERSION_3_3, "EQ1", &doc);
    // When DoModal shows the "ResourceProp" dialog, the scripted UI runs this handler and returns
    // its result. kRuleFailed is returned if OnOK refuses to close.
    Ui().QueueDialog(
        [&](CUiDialog& d) {
            // KR1 and KR2 move to the assigned list, then KR3 moves back to the end of the
            // available list, after PC1, giving {"PC1", "KR3"}.
            Pick(dlg, CdlgResourceProp::IDC_AVAILABLE, {"KR1", "KR2"});
            dlg.OnAssign();
            Pick(dlg, CdlgResourceProp::IDC_ASSIGNED, {"KR3"});
            dlg.OnUnassign();
            EXPECT_FALSE(dlg.m_bUnassignEnabled);
            return d.OnOK() ? IDOK : CScriptedUiPort::kRuleFailed;
        },
        "ResourceProp");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(NamesOf(dlg.m_available), (Names{"PC1", "KR3"}));
    // Rows keep their columns; the name no longer in the catalog is dropped.
    EXPECT_EQ(dlg.m_assigned.rows[0].type, "Zarn");
    // OK rebuilds m_AssignedDevices from the assigned rows, but the resource object itself still
    // holds its original names.
    EXPECT_EQ(NamesOf(dlg.m_AssignedDevices), (Names{"KR1", "KR2"}));
    EXPECT_EQ(NamesOf(r.GetAssignedDevices()), (Names{"KR3", "Gone"}));
    // The caller applies the names when it accepts the change.
    EXPECT_TRUE(doc.GetAssignmentList().IsEmpty());
    // An element for EQ1 and KEYA exists here, so ApplyAssignment replaces that element's devices
    // with the dialog's names instead of adding a second element, and the count stays 1.
    doc.GetAssignmentList().Add("EQ1", "KEYA", Array({"KR3"}));
    dlg.ApplyAssignment();
    ASSERT_EQ(doc.GetAssignmentList().GetCount(), 1);
    POSITION pos = doc.GetAssignmentList().GetHeadPosition();
    EXPECT_EQ(NamesOf(doc.GetAssignmentList().GetNextAssignment(pos)->GetDevices()), (Names{"KR1", "KR2"}));

    // Cancel leaves the names as they came.
    CdlgResourceProp cancelled(&r, 1, CONFIG_VERSION_3_3, "EQ1", &doc);
    Ui().QueueDialog(
        [&](CUiDialog&) {
            Pick(cancelled, CdlgResourceProp::IDC_AVAILABLE, {"KR1"});
            cancelled.OnAssign();
            return IDCANCEL;
        },
        "ResourceProp");
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // m_AssignedDevices still holds the resource's names, Gone included, because on Cancel the
    // assigned rows are not read back.
    EXPECT_EQ(NamesOf(cancelled.m_AssignedDevices), (Names{"KR3", "Gone"}));
}

TEST_F(ResourcePropTest, MappingRadios)
{
    // A Global resource with no equipment at level 0 opens with the radios enabled and the lists
    // on.
    CDevice r = KeyReaderResource("KEYA", MAPPING_GLOBAL_FIXED);
    CdlgResourceProp dlg(&r, 0, CONFIG_VERSION_3_3, "", &doc);
    dlg.OnInitDialog();
    Pick(dlg, CdlgResourceProp::IDC_AVAILABLE, {"KR1"});
    // At level 0, Local disables the available list and clears the selected device's details and
    // Test, as the following checks show.
    dlg.OnLocal();
    EXPECT_EQ(dlg.m_nMapping, MAPPING_LOCAL_FIXED);
    EXPECT_TRUE(dlg.m_bLocalChecked);
    EXPECT_FALSE(dlg.m_bGlobalChecked);
    EXPECT_FALSE(dlg.m_available.enabled);
    EXPECT_FALSE(dlg.m_bTestEnabled);
    EXPECT_TRUE(dlg.m_strIpDetails.IsEmpty());
    // Global re-enables both lists.
    dlg.OnGlobal();
    EXPECT_EQ(dlg.m_nMapping, MAPPING_GLOBAL_FIXED);
    EXPECT_TRUE(dlg.m_bGlobalChecked);
    EXPECT_TRUE(dlg.m_available.enabled);
    EXPECT_TRUE(dlg.m_assigned.enabled);

    // An equipment's resource keeps its lists on Local.
    CdlgResourceProp eq(&r, 1, CONFIG_VERSION_3_3, "EQ1", &doc);
    eq.OnInitDialog();
    Pick(eq, CdlgResourceProp::IDC_AVAILABLE, {"KR1"});
    // At level 1, Local keeps the lists enabled. The details text is cleared but the IP label
    // stays, unlike a click on no row, which also empties the label.
    eq.OnLocal();
    EXPECT_TRUE(eq.m_available.enabled);
    EXPECT_TRUE(eq.m_strIpDetails.IsEmpty());
    EXPECT_EQ(eq.m_strIpLabel, "IP Number");
}

TEST_F(ResourcePropTest, TestingACryptoDeviceOpensTestHsm)
{
    CDevice crypto("HSMS", DEVICE_KIND_CRYPTO, CONNECTION_NONE, MAPPING_GLOBAL_FIXED, "", 0, 0);
    CdlgResourceProp dlg(&crypto, 0, CONFIG_VERSION_3_3, "", &doc);
    dlg.OnInitDialog();
    Pick(dlg, CdlgResourceProp::IDC_AVAILABLE, {"HSM1"});
    CString name, ip;
    int port = 0;
    // The handler records what the Test HSM dialog was built with and then cancels it, so no
    // exchange takes place.
    Ui().QueueDialog(
        [&](CUiDialog& d) {
            auto& hsm = static_cast<CdlgTestHSM&>(d);
            name = hsm.m_strDeviceName;
            ip = hsm.m_strIpAddress;
            port = hsm.m_nPort;
            return IDCANCEL;
        },
        "TestHSM");
    // The Test HSM dialog receives the resource's name HSMS, not the device name HSM1, together
    // with HSM1's catalog address and port.
    dlg.OnTestDevice();
    EXPECT_EQ(name, "HSMS"); // the resource's name
    EXPECT_EQ(ip, "10.0.0.9");
    EXPECT_EQ(port, 1500);
}

} // namespace
