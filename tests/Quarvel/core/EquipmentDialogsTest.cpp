// The Add Equipment dialogs: the names from Kestrin, the serial ports, the
// Add rules in order, and what the caller reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "EquipmentDialogs.h"
#include "QUARVELDoc.h"
#include "QuarvelTestSeam.h"
#include "SerialPortList.h"
#include "TestRegistry.h"
#include "dlgResourceProp.h"

namespace {

// Flattens the combo's items into std::string for comparison.
std::vector<std::string> Entries(const CComboBox& list)
{
    std::vector<std::string> out;
    for (const CString& item : list.Items())
        out.push_back(item.GetString());
    return out;
}

class EquipmentDialogsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Ports are given out of order so the tests can show that the dialog sorts them.
        SetPorts({"COM3", "COM1"});
        // As the expected names show, 020301 yields tamblet_1 and tamblet_3, and 0102 yields
        // Alpha_2.
        SetPersoDevices({{"tamblet", "020301"}, {"Alpha", "0102"}});
    }
    void TearDown() override
    {
        QuarvelTesting::ForgetSerialPortList();
        AppTest::TearDown();
    }
    // The device map's values, in creation order; the list is read afresh.
    void SetPorts(const std::vector<std::string>& ports)
    {
        // Deletes the map first so that only the given ports exist, as Serial0, Serial1 and so on
        // in the given order. Forgetting the cached list makes the next dialog rebuild it.
        ztest::reg::DeleteKeyTree("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM");
        HKEY key = ztest::reg::Create(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
        ASSERT_NE(key, nullptr);
        int n = 0;
        for (const std::string& port : ports)
            ztest::reg::SetSz(key, ("\\Device\\Serial" + std::to_string(n++)).c_str(), port);
        RegCloseKey(key);
        QuarvelTesting::ForgetSerialPortList();
    }
    // Kestrin's personalization devices: name and position text.
    void SetPersoDevices(std::vector<std::pair<std::string, std::string>> devices, MorlApiStatus status = MORL_SUCCESS)
    {
        // Replaces the application's device fetch. Each name's characters go into KEYBLOB byte by
        // byte and the position text into KEYHOLD, and the given status is returned after the list
        // is filled.
        app->GetServices().persoDevices = [devices, status](const CClientInfo&, const CGeneralObj&, bool,
                                                            CComPackageArray<CGeneralObj, 7, 0>& out) {
            for (const auto& [name, positions] : devices) {
                CGeneralObj o;
                for (char c : name)
                    o.KEYBLOB.Add(static_cast<BYTE>(c));
                o.KEYHOLD = positions.c_str();
                out.Add(o);
            }
            return status;
        };
    }
};

} // namespace

TEST_F(EquipmentDialogsTest, AddEquipmentOpensWithSortedNamesAndTheBlankPortSelected)
{
    CdlgAddEquipment dlg(nullptr);
    dlg.OnInitDialog();
    // Names sort ignoring case, so Alpha_2 comes before the tamblet entries, and the first entry
    // is selected.
    EXPECT_EQ(Entries(dlg.m_cbEquipmentName), (std::vector<std::string>{"Alpha_2", "tamblet_1", "tamblet_3"}));
    EXPECT_EQ(dlg.m_cbEquipmentName.GetCurSel(), 0);
    // The registry's order is not kept here: the list sorts, the blank first.
    EXPECT_EQ(Entries(dlg.m_cbComPort), (std::vector<std::string>{" ", "COM1", "COM3"}));
    EXPECT_EQ(dlg.m_cbComPort.GetCurSel(), 0);
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(EquipmentDialogsTest, PortListFromAMissingOrEmptyDeviceMap)
{
    // With no device map at all, the list falls back to COM1 and COM2 after the blank. An existing
    // but empty map gives only the blank.
    ztest::reg::DeleteKeyTree("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM");
    QuarvelTesting::ForgetSerialPortList();
    CdlgAddEquipment missing(nullptr);
    missing.OnInitDialog();
    EXPECT_EQ(Entries(missing.m_cbComPort), (std::vector<std::string>{" ", "COM1", "COM2"}));

    SetPorts({});
    CdlgAddEquipment empty(nullptr);
    empty.OnInitDialog();
    EXPECT_EQ(Entries(empty.m_cbComPort), (std::vector<std::string>{" "}));
}

TEST_F(EquipmentDialogsTest, BothDialogsEndCancelledWithoutNames)
{
    const struct {
        const char* what;
        MorlApiStatus status;
        bool withDevices;
        std::vector<std::string> messages;
    } cases[] = {
        {"fetch fails",
         MORL_DATABASE_ERROR,
         true,
         {std::string("Error in getting Perso Device Informations :  ")
          + GetMorlApiStatusText(MORL_DATABASE_ERROR).GetString()}},
        {"no positions", MORL_SUCCESS, false, {"There are no registered Pers Devices available"}},
    };
    for (const auto& c : cases) {
        // The failing fetch still returns a device with a position, so its error comes from the
        // status alone. The other case succeeds with position text 00, which yields no names.
        if (c.withDevices)
            SetPersoDevices({{"tamblet", "0101"}}, c.status);
        else
            SetPersoDevices({{"tamblet", "00"}}, c.status);
        // Runs each case through both dialogs, which must report the failure the same way.
        for (int pick = 0; pick < 2; ++pick) {
            Ui().Clear();
            CdlgAddEquipment add(nullptr);
            CdlgPickEquipment other;
            const int result = pick ? other.DoModal() : add.DoModal();
            EXPECT_EQ(result, IDCANCEL) << c.what;
            // The dialog itself never showed.
            for (const auto& r : Ui().Records())
                EXPECT_EQ(r.kind, CScriptedUiPort::Record::Message) << c.what;
            std::vector<std::string> texts;
            for (const CString& t : Ui().Texts())
                texts.push_back(t.GetString());
            EXPECT_EQ(texts, c.messages) << c.what;
        }
    }
}

TEST_F(EquipmentDialogsTest, AddRulesInOrder)
{
    const struct {
        const char* name; // the entry chosen; null: none
        const char* port; // null: the initial selection; "-" none
        bool accepted;
        const char* message;
        const char* readName;
        const char* readPort;
    } cases[] = {
        {"tamblet_1", nullptr, true, nullptr, "tamblet_1", ""},
        {"Alpha_2", "COM3", true, nullptr, "Alpha_2", "COM3"},
        {"Alpha_2", "-", true, nullptr, "Alpha_2", ""},
        {"  Beta_1", "COM1", true, nullptr, "Beta_1", "COM1"},
        {nullptr, nullptr, false, "Please enter valid Equipment Name", "", ""},
        {"9lives_1", nullptr, false, "Please enter valid Equipment Name starting with an alphabet", "9lives_1", ""},
        {"_x_1", nullptr, false, "Please enter valid Equipment Name starting with an alphabet", "_x_1", ""},
    };
    // The names include leading spaces, a leading digit and a leading underscore so that each Add
    // rule is reached.
    SetPersoDevices({{"tamblet", "0101"}, {"Alpha", "0102"}, {"  Beta", "0101"}, {"9lives", "0101"}, {"_x", "0101"}});
    for (const auto& c : cases) {
        Ui().Clear();
        CdlgAddEquipment dlg(nullptr);
        dlg.OnInitDialog();
        // A null name clears the name selection. A "-" port clears the port selection, and a null
        // port keeps the blank entry selected at init.
        if (c.name == nullptr) {
            dlg.m_cbEquipmentName.SetCurSel(CB_ERR);
        } else {
            ASSERT_TRUE(dlg.SetField("name", c.name)) << c.name;
        }
        if (c.port && std::string(c.port) == "-") {
            dlg.m_cbComPort.SetCurSel(CB_ERR);
        } else if (c.port) {
            ASSERT_TRUE(dlg.SetField("port", c.port));
        }
        // OnOK returns whether the rules passed. On failure, focus goes back to the name combo; on
        // success, no focus control is set.
        EXPECT_EQ(dlg.OnOK(), c.accepted) << (c.name ? c.name : "(none)");
        EXPECT_EQ(dlg.GetFocusControl(), c.accepted ? 0u : UINT(CdlgAddEquipment::IDC_EQUIPMENT_NAME));
        std::vector<std::string> texts;
        for (const CString& t : Ui().Texts())
            texts.push_back(t.GetString());
        EXPECT_EQ(texts, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        if (c.accepted) {
            // The accepted name has its leading spaces trimmed, and the blank port reads back as
            // an empty string.
            EXPECT_EQ(dlg.m_strEquipmentName, c.readName);
            EXPECT_EQ(dlg.m_strComPort, c.readPort);
        }
    }
}

TEST_F(EquipmentDialogsTest, AddThroughThePortKeepsTheDialogOpenUntilTheRulesPass)
{
    SetPersoDevices({{"9lives", "0101"}, {"Tamblet", "0102"}});
    // The first scripted run offers a name that starts with a digit and is refused, so the dialog
    // stays open until the second run passes.
    ASSERT_TRUE(Ui().LoadScript("dialog AddEquipment name=9lives_1\ndialog AddEquipment name=Tamblet_2 port=COM3\n"));
    CdlgAddEquipment dlg(nullptr);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(Ui().Shown("Please enter valid Equipment Name starting with an alphabet"));
    EXPECT_EQ(dlg.m_strEquipmentName, "Tamblet_2");
    EXPECT_EQ(dlg.m_strComPort, "COM3");
    // Key readers whose button was never used stay default: no name, no devices.
    for (const CKeyReader& keyReader : dlg.m_keyReaders) {
        EXPECT_EQ(keyReader.GetName(), "");
        EXPECT_EQ(keyReader.GetAssignedDevices().GetSize(), 0);
    }
}

TEST_F(EquipmentDialogsTest, PickEquipmentAcceptsAnyListedName)
{
    SetPersoDevices({{"9lives", "0101"}, {"Tamblet", "0102"}});
    // Pick Equipment applies no leading-letter rule, so 9lives_1 is accepted.
    ASSERT_TRUE(Ui().LoadScript("dialog PickEquipment name=9lives_1\n"));
    CdlgPickEquipment dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strEquipmentName, "9lives_1");
    EXPECT_TRUE(Ui().Texts().empty());

    // Opened and cancelled: the member stays as the caller left it.
    ASSERT_TRUE(Ui().LoadScript("dialog PickEquipment cancel\n"));
    CdlgPickEquipment cancelled;
    cancelled.m_strEquipmentName = "before";
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.m_strEquipmentName, "before");
    // The name list was filled even though the dialog was cancelled.
    EXPECT_EQ(Entries(cancelled.m_cbEquipmentName), (std::vector<std::string>{"9lives_1", "Tamblet_2"}));
}

TEST_F(EquipmentDialogsTest, TheDeviceMapIsReadOncePerRun)
{
    // Counts list builds, so two dialogs must add exactly one build.
    const int before = QuarvelTesting::SerialPortListBuilds();
    CdlgAddEquipment first(nullptr);
    first.OnInitDialog();
    // A port plugged in while the program runs shows only after the next start.
    HKEY key = ztest::reg::Create(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
    ztest::reg::SetSz(key, "\\Device\\Serial9", "COM9");
    RegCloseKey(key);
    CdlgAddEquipment second(nullptr);
    second.OnInitDialog();
    // The second dialog reuses the cached list and so misses COM9.
    EXPECT_EQ(QuarvelTesting::SerialPortListBuilds(), before + 1);
    EXPECT_EQ(Entries(second.m_cbComPort), (std::vector<std::string>{" ", "COM1", "COM3"}));
}

TEST_F(EquipmentDialogsTest, KeyReaderButtonsEditTheDevicesOfTheirSlot)
{
    // Loads the catalog and adds two TCP/IP key readers that the Resource Properties dialog can
    // assign.
    app->LoadDeviceCatalog();
    CDeviceList* catalog = app->GetDeviceCatalog();
    ASSERT_NE(catalog, nullptr);
    catalog->AddTail(new CDevice("KR1", CatalogCategory::IpKeyReaders, "10.0.0.1", 1500, ""));
    catalog->AddTail(new CDevice("KR2", CatalogCategory::IpKeyReaders, "10.0.0.2", 1500, ""));
    CQUARVELDoc doc;
    // A real document is passed so the test can check at the end that no assignment reached it.
    CdlgAddEquipment dlg(&doc);
    dlg.OnInitDialog();

    // What the Resource Properties dialog is opened with, and what it hands back.
    auto answer = [](std::vector<std::string> expectedOnEntry, const char* assign) {
        return [expectedOnEntry, assign](CUiDialog& shown) {
            auto& props = static_cast<CdlgResourceProp&>(shown);
            EXPECT_EQ(props.m_bEquipmentLevel, 1);
            EXPECT_EQ(props.m_nConfigVersion, CONFIG_VERSION_1_0);
            EXPECT_EQ(props.m_strEquipmentName, "");
            EXPECT_EQ(props.m_nKind, DEVICE_KIND_KEY_READER);
            EXPECT_EQ(props.m_nConnection, CONNECTION_TCPIP);
            EXPECT_EQ(props.m_nMapping, MAPPING_LOCAL_FIXED);
            std::vector<std::string> onEntry;
            for (const CString& name : props.m_AssignedDevices.vec())
                onEntry.push_back(name.GetString());
            EXPECT_EQ(onEntry, expectedOnEntry);
            if (!assign)
                return IDCANCEL;
            EXPECT_TRUE(props.SetField("assign", assign));
            // A failed rule maps to the scripted port's own failure code.
            return props.OnOK() ? IDOK : CScriptedUiPort::kRuleFailed;
        };
    };
    // Each button press consumes one queued answer, so a pending count of zero confirms that every
    // press opened the dialog exactly once.
    Ui().QueueDialog(answer({}, "KR2"), "ResourceProp");
    dlg.OnKeyReader(0);
    // Pressed again: it starts from the devices chosen the first time.
    Ui().QueueDialog(answer({"KR2"}, "KR1"), "ResourceProp");
    dlg.OnKeyReader(0);
    // Cancelled: the slot is named, its devices stay as they were.
    Ui().QueueDialog(answer({}, nullptr), "ResourceProp");
    dlg.OnKeyReader(2);
    EXPECT_EQ(Ui().PendingAnswers(), 0u);

    const struct {
        const char* name;
        std::vector<std::string> devices;
    } expected[] = {{"KEYA", {"KR1", "KR2"}}, {"", {}}, {"KEYC", {}}, {"", {}}};
    for (int slot = 0; slot < CdlgAddEquipment::kKeyReaders; ++slot) {
        EXPECT_EQ(dlg.m_keyReaders[slot].GetName(), expected[slot].name) << slot;
        std::vector<std::string> devices;
        for (const CString& name : dlg.m_keyReaders[slot].GetAssignedDevices().vec())
            devices.push_back(name.GetString());
        // Sorted because the order of the assignments is not checked.
        std::sort(devices.begin(), devices.end());
        EXPECT_EQ(devices, expected[slot].devices) << slot;
    }
    // The assignments are the Add Equipment command's to make, under the
    // equipment's real name: nothing went into the document.
    EXPECT_EQ(doc.GetAssignmentList().GetCount(), 0);
}
