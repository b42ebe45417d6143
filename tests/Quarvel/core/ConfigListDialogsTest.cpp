/*
 * Drives the configuration list dialogs over a temporary registry. Configuration names are created
 * as subkeys of the AppConfig key, and each dialog runs modally against a scripted or queued UI.
 * The tests then read back the entries listed, the names chosen, the caption and the messages
 * shown. A registry seam lists subkeys in reverse and counts read snapshots, which proves the
 * dialog does its own sorting and reads the key once.
 */
#include <gtest/gtest.h>

#include "ConfigListDialogs.h"
#include "LayoutRegistry.h"
#include "MswRegistryTestSeam.h"
#include "TestPrefix.h"
#include "TestRegistry.h"
#include "WinReg.h"

class ConfigListDialogsTest : public PrefixTest {
protected:
    // Creates one AppConfig subkey per name. ASSERT_TRUE inside a void helper returns only from
    // the helper, so a failed create does not by itself stop the calling test.
    void AddConfigs(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            ASSERT_TRUE(
                ztest::reg::CreateKey(CString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig\\") + n));
    }
    // Copies the dialog's entries into std::string so EXPECT_EQ can compare them against a brace
    // list and print a readable difference.
    static std::vector<std::string> Entries(const CConfigListDialog& d)
    {
        std::vector<std::string> out;
        for (const CString& e : d.GetEntries().vec())
            out.push_back(e.GetString());
        return out;
    }
};

TEST_F(ConfigListDialogsTest, ListsAreSortedWhateverTheRegistryOrder)
{
    AddConfigs({"zeta", "Alpha", "beta", "Gamma"});
    // Subkeys listed in an order no registry uses (reversed), so that only the
    // list's own sort can put them in order.
    MswRegistryTestSeam unsorted;
    unsorted.reverseSubkeys = true;
    CStringArray listed;
    ASSERT_TRUE(LayoutRegistry::ListSubkeys(listed, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig"));
    ASSERT_EQ(listed[0], "zeta"); // the seam really lists out of order
    CdlgOpenConfig open("Open Configuration");
    // The queued answer presses OK. The result is not checked here, because only the listing and
    // the caption matter.
    Ui().QueueDialog([](CUiDialog& d) { return d.OnOK() ? IDOK : IDCANCEL; });
    open.DoModal();
    EXPECT_EQ(unsorted.readSnapshots, 1); // the key and its list as of one moment
    EXPECT_EQ(Entries(open), (std::vector<std::string>{"Alpha", "beta", "Gamma", "zeta"}));
    EXPECT_EQ(open.GetWindowCaption(), "Open Configuration");
}

TEST_F(ConfigListDialogsTest, OpenNeedsASelection)
{
    AddConfigs({"AppA", "AppB"});
    // Two scripted runs. The first presses OK with nothing selected and draws the warning, so
    // DoModal ends IDOK only after the second run selects AppB.
    ASSERT_TRUE(Ui().LoadScript("dialog OpenConfig\ndialog OpenConfig select=AppB\n"));
    CdlgOpenConfig open("Delete Configuration");
    EXPECT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.m_strConfigName, "AppB");
    EXPECT_TRUE(Ui().Shown("You need to select a configuration"));
}

TEST_F(ConfigListDialogsTest, ExportTakesEverySelectedNameTopToBottom)
{
    AddConfigs({"c", "a", "b"});
    // The names are selected out of list order (c, then a), yet m_configNames comes back a before
    // c because it follows the sorted list from top to bottom.
    ASSERT_TRUE(Ui().LoadScript("dialog ExportConfig\ndialog ExportConfig select=c select=a\n"));
    CdlgExportConfig exp("Export Configuration");
    EXPECT_EQ(exp.DoModal(), IDOK);
    EXPECT_TRUE(Ui().Shown("Please select atleast one configuration to export"));
    ASSERT_EQ(exp.m_configNames.GetCount(), 2);
    EXPECT_EQ(exp.m_configNames.GetHead(), "a");
    EXPECT_EQ(exp.m_configNames.GetTail(), "c");
}

TEST_F(ConfigListDialogsTest, EmptyStoreEndsTheDialog)
{
    // An empty list creates nothing, so the AppConfig key is made by hand below: the key exists
    // but holds no subkeys.
    AddConfigs({});
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn\\AppConfig", 0, nullptr, 0, KEY_WRITE,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    CdlgExportConfig exp("Export Configuration");
    // With no configurations the dialog ends IDCANCEL before it shows, so its caption is never
    // set.
    EXPECT_EQ(exp.DoModal(), IDCANCEL);
    EXPECT_TRUE(Ui().Shown("There are No configurations"));
    EXPECT_EQ(exp.GetWindowCaption(), "");
}

TEST_F(ConfigListDialogsTest, WithoutAppConfigTheListIsEmptyAndOkAsksForASelection)
{
    CdlgOpenConfig open("Open Configuration");
    Ui().QueueDialog([](CUiDialog& d) { return d.OnOK() ? IDOK : IDCANCEL; });
    // A missing AppConfig key is not an error of its own. The list is just empty, and OK then asks
    // for a selection, so the run ends IDCANCEL.
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_TRUE(open.GetEntries().IsEmpty());
    EXPECT_EQ(open.GetWindowCaption(), ""); // the template's caption stays
    EXPECT_EQ(Ui().Texts(), std::vector<CString>{"You need to select a configuration"});
}
