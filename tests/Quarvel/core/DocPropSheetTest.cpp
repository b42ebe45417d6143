// The one-page property sheets of a configuration and of a version-1 equipment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocPropSheet.h"
#include "QuarvelTestSeam.h"
#include "SerialPortList.h"
#include "TestPrefix.h"
#include "TestRegistry.h"

namespace {

// Seeds the serial device map with COM3 and then COM1, and drops the cached port list so the page
// builds it from this map.
class DocPropSheetTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        HKEY key = ztest::reg::Create(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
        ASSERT_NE(key, nullptr);
        ztest::reg::SetSz(key, "\\Device\\Serial0", "COM3");
        ztest::reg::SetSz(key, "\\Device\\Serial1", "COM1");
        RegCloseKey(key);
        QuarvelTesting::ForgetSerialPortList();
    }
    void TearDown() override
    {
        // Dropped again so that no later test reuses this map's ports.
        QuarvelTesting::ForgetSerialPortList();
        PrefixTest::TearDown();
    }
};

// Flattens the combo's items into std::string for comparison.
std::vector<std::string> Entries(const CComboBox& list)
{
    std::vector<std::string> out;
    for (const CString& item : list.Items())
        out.push_back(item.GetString());
    return out;
}

} // namespace

TEST_F(DocPropSheetTest, TheSheetShowsItsOnePageWithoutHelp)
{
    CDocProp page;
    // The page starts with the help flag set; constructing the sheet around it clears the flag.
    EXPECT_TRUE(page.m_psp.dwFlags & PSP_HASHELP);
    page.m_nEquipmentCount = 3;
    page.m_strFileName = "Issuing";
    page.m_strVersion = "1.0";
    CDocPropSheet sheet("Document Properties", &page);
    EXPECT_EQ(sheet.GetCaption(), "Document Properties");
    EXPECT_EQ(sheet.GetPageCount(), 1);
    EXPECT_EQ(sheet.GetPage(0), &page);
    EXPECT_EQ(sheet.GetActivePage(), &page);
    EXPECT_FALSE(page.m_psp.dwFlags & PSP_HASHELP);
    EXPECT_EQ(page.GetCaption(), "General");
    EXPECT_EQ(page.GetTemplateId(), 151u);

    // The document page takes no input: OK hands back what it was given.
    ASSERT_TRUE(Ui().LoadScript("dialog DocPropSheet\n"));
    // The document page only displays its values, so OK returns them unchanged and setting a field
    // on the sheet fails.
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(page.m_nEquipmentCount, 3);
    EXPECT_EQ(page.m_strFileName, "Issuing");
    EXPECT_EQ(page.m_strVersion, "1.0");
    EXPECT_FALSE(sheet.SetField("name", "other"));

    ASSERT_TRUE(Ui().LoadScript("dialog DocPropSheet cancel\n"));
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST_F(DocPropSheetTest, EquipmentPageSelectsTheStoredPortOrTheBlank)
{
    const struct {
        const char* stored;
        int selected;
        const char* text; // the entry selected
    } cases[] = {
        {"COM3", 2, "COM3"}, {"COM1", 1, "COM1"}, {"", 0, " "}, {"COM7", 0, " "}, // not a port of this machine
        {"com3", 0, " "}, // the port text must match exactly
    };
    for (const auto& c : cases) {
        Ui().Clear();
        CTambletPropPage page;
        page.m_strEquipmentName = "Tamblet_1";
        page.m_nDeviceCount = 2;
        page.m_strComPort = c.stored;
        CDocPropSheet sheet("Equipment Properties", &page);
        // Called directly to fill both combos without running the dialog.
        page.OnInitDialog();
        EXPECT_EQ(Entries(page.m_cbComPort), (std::vector<std::string>{" ", "COM1", "COM3"}));
        EXPECT_EQ(page.m_cbComPort.GetCurSel(), c.selected) << c.stored;
        EXPECT_EQ(page.m_cbComPort.GetWindowText(), c.text) << c.stored;
        // Only a selection change sets the port text.
        EXPECT_EQ(page.m_strComPort, c.stored);
        // The name combo holds only the page's own name, and that name is selected.
        EXPECT_EQ(Entries(page.m_cbEquipmentName), (std::vector<std::string>{"Tamblet_1"}));
        EXPECT_EQ(page.m_cbEquipmentName.GetCurSel(), 0);
        EXPECT_TRUE(Ui().Texts().empty());
    }
}

TEST_F(DocPropSheetTest, EquipmentPageHandsBackTheChosenPortAndName)
{
    CTambletPropPage page;
    page.m_strEquipmentName = "Tamblet_1";
    page.m_nDeviceCount = 4;
    page.m_strComPort = "COM1";
    CDocPropSheet sheet("Equipment Properties", &page);
    // The script picks COM3, so OK writes it back, while the name and the device count pass
    // through unchanged.
    ASSERT_TRUE(Ui().LoadScript("dialog DocPropSheet port=COM3\n"));
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(page.m_strComPort, "COM3");
    EXPECT_EQ(page.m_strEquipmentName, "Tamblet_1");
    EXPECT_EQ(page.m_nDeviceCount, 4);

    // The blank entry is handed back as it stands; the caller trims.
    page.OnInitDialog();
    page.m_cbComPort.SetCurSel(0);
    page.OnSelChangePort();
    EXPECT_EQ(page.m_strComPort, " ");
    // Nothing selected: the first entry's text.
    page.m_cbComPort.SetCurSel(CB_ERR);
    page.OnSelChangePort();
    EXPECT_EQ(page.m_strComPort, " ");

    ASSERT_TRUE(Ui().LoadScript("dialog DocPropSheet cancel\n"));
    // Cancel leaves the member as the caller set it, and the sheet accepts no port field of its
    // own.
    page.m_strComPort = "COM1";
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(page.m_strComPort, "COM1");
    EXPECT_FALSE(sheet.SetField("port", "COM9"));
}

TEST(ComboBoxModel, SortsIgnoringCaseAndKeepsTheSelection)
{
    // A sorted combo orders items ignoring case and keeps items that differ only in case in
    // insertion order. Because characters are compared one by one, COM10 sorts before com2 and the
    // blank sorts first.
    CComboBox list;
    for (const char* item : {"beta", "Alpha", " ", "COM10", "com2", "alpha"})
        list.AddString(item);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{" ", "Alpha", "alpha", "beta", "COM10", "com2"}));
    list.SetCurSel(3);
    // Inserting Aaron moves beta from index 3 to 4, and the selection follows the item rather than
    // the index.
    list.AddString("Aaron");
    EXPECT_EQ(list.GetWindowText(), "beta");
    // With Aaron inserted, Alpha is at 2 and alpha at 3. A start of -1 finds 2, a start of 2
    // searches past it and finds 3, and partial text never matches.
    EXPECT_EQ(list.FindStringExact(-1, "ALPHA"), 2);
    EXPECT_EQ(list.FindStringExact(2, "ALPHA"), 3);
    EXPECT_EQ(list.FindStringExact(-1, "alph"), CB_ERR);
    // An out-of-range index returns CB_ERR and clears the selection, leaving the text empty.
    EXPECT_EQ(list.SetCurSel(99), CB_ERR);
    EXPECT_EQ(list.GetWindowText(), "");

    // Passing false builds an unsorted combo that keeps insertion order.
    CComboBox unsorted(false);
    unsorted.AddString("b");
    unsorted.AddString("a");
    EXPECT_EQ(Entries(unsorted), (std::vector<std::string>{"b", "a"}));
}
