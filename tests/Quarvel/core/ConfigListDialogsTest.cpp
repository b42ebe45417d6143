#include <gtest/gtest.h>

#include "ConfigListDialogs.h"
#include "TestPrefix.h"
#include "TestRegistry.h"
#include "WinReg.h"

class ConfigListDialogsTest : public PrefixTest {
protected:
    void AddConfigs(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            ASSERT_TRUE(
                ztest::reg::CreateKey(CString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig\\") + n));
    }
    static std::vector<std::string> Entries(const CConfigListDialog& d)
    {
        std::vector<std::string> out;
        for (const CString& e : d.GetEntries().vec())
            out.push_back(e.GetString());
        return out;
    }
};

// Lists subkeys in an order no registry uses (reversed), so that only the
// list's own sort can put them in order.
class CUnsortedRegistry : public ILayoutRegistry {
public:
    ILayoutRegistry& inner = SystemLayoutRegistry();
    bool OpenSubkey(HKEY p, const CString& s, CRegKeyHandle& k) override { return inner.OpenSubkey(p, s, k); }
    bool CreateSubkey(HKEY p, const CString& s, CRegKeyHandle& k) override { return inner.CreateSubkey(p, s, k); }
    bool DeleteSubkeyTree(HKEY p, const CString& s) override { return inner.DeleteSubkeyTree(p, s); }
    bool ListSubkeysOf(HKEY k, CStringArray& n) override
    {
        CStringArray sorted;
        if (!inner.ListSubkeysOf(k, sorted))
            return false;
        n.RemoveAll();
        for (INT_PTR i = sorted.GetSize(); i-- > 0;)
            n.Add(sorted[i]);
        return true;
    }
    bool ListValuesOf(HKEY k, CStringArray& n) override { return inner.ListValuesOf(k, n); }
    bool ReadDword(HKEY k, const CString& n, DWORD& v) override { return inner.ReadDword(k, n, v); }
    bool ReadString(HKEY k, const CString& n, CString& t) override { return inner.ReadString(k, n, t); }
    bool WriteDword(HKEY k, const CString& n, DWORD v) override { return inner.WriteDword(k, n, v); }
    bool WriteString(HKEY k, const CString& n, const CString& t) override { return inner.WriteString(k, n, t); }
    bool Begin() override { return inner.Begin(); }
    bool Commit() override { return inner.Commit(); }
    void Rollback() override { inner.Rollback(); }
    bool BeginRead() override
    {
        ++reads;
        return inner.BeginRead();
    }
    void EndRead() override { inner.EndRead(); }
    int reads = 0; // read snapshots begun
};

TEST_F(ConfigListDialogsTest, ListsAreSortedWhateverTheRegistryOrder)
{
    AddConfigs({"zeta", "Alpha", "beta", "Gamma"});
    CUnsortedRegistry unsorted;
    CStringArray listed;
    ASSERT_TRUE(unsorted.ListSubkeys(listed, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig"));
    ASSERT_EQ(listed[0], "zeta"); // the double really lists out of order
    CdlgOpenConfig open("Open Configuration");
    open.SetRegistry(unsorted);
    Ui().QueueDialog([](CUiDialog& d) { return d.OnOK() ? IDOK : IDCANCEL; });
    open.DoModal();
    EXPECT_EQ(unsorted.reads, 1); // the key and its list as of one moment
    EXPECT_EQ(Entries(open), (std::vector<std::string>{"Alpha", "beta", "Gamma", "zeta"}));
    EXPECT_EQ(open.GetWindowCaption(), "Open Configuration");
}

TEST_F(ConfigListDialogsTest, OpenNeedsASelection)
{
    AddConfigs({"AppA", "AppB"});
    ASSERT_TRUE(Ui().LoadScript("dialog OpenConfig\ndialog OpenConfig select=AppB\n"));
    CdlgOpenConfig open("Delete Configuration");
    EXPECT_EQ(open.DoModal(), IDOK);
    EXPECT_EQ(open.m_strConfigName, "AppB");
    EXPECT_TRUE(Ui().Shown("You need to select a configuration"));
}

TEST_F(ConfigListDialogsTest, ExportTakesEverySelectedNameTopToBottom)
{
    AddConfigs({"c", "a", "b"});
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
    AddConfigs({});
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn\\AppConfig", 0, nullptr, 0, KEY_WRITE,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    CdlgExportConfig exp("Export Configuration");
    EXPECT_EQ(exp.DoModal(), IDCANCEL);
    EXPECT_TRUE(Ui().Shown("There are No configurations"));
    EXPECT_EQ(exp.GetWindowCaption(), "");
}

TEST_F(ConfigListDialogsTest, WithoutAppConfigTheListIsEmptyAndOkAsksForASelection)
{
    CdlgOpenConfig open("Open Configuration");
    Ui().QueueDialog([](CUiDialog& d) { return d.OnOK() ? IDOK : IDCANCEL; });
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_TRUE(open.GetEntries().IsEmpty());
    EXPECT_EQ(open.GetWindowCaption(), ""); // the template's caption stays
    EXPECT_EQ(Ui().Texts(), std::vector<CString>{"You need to select a configuration"});
}
