/*
 * Checks CDllLocationList. NormalizeFolder trims whitespace and every trailing separator. The two
 * fixed folders come from the bin directory value. User folders are read from the
 * semicolon-separated "Dll location" value, cleaned, and rid of empty entries and fixed folders.
 * Saving writes the application folder first, followed by the user folders, as an expandable
 * string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DllLocationList.h"
#include "MswRegistry.h"
#include "TestPrefix.h"
#include "WinReg.h"

namespace {

std::vector<std::string> Items(const CStringArray& a)
{
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        out.push_back(a[i].str());
    return out;
}

// Returns the stored type of the "Dll location" value, or REG_NONE when the key or the value is
// missing.
DWORD StoredType()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vantrell\\Zarn", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return REG_NONE;
    DWORD type = REG_NONE;
    DWORD size = 0;
    const LONG rc = RegQueryValueEx(key, "Dll location", nullptr, &type, nullptr, &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? type : REG_NONE;
}

TEST(DllLocationNormalizeTest, NoTrailingSeparatorIsEverLeft)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\Apps", "C:\\Apps"},
        {"C:\\Apps\\", "C:\\Apps"},
        {"C:\\Apps\\\\", "C:\\Apps"},
        {"a\\/", "a"},
        {"a/\\", "a"},
        {"a//", "a"},
        {"  D:\\x\\  ", "D:\\x"},
        {"a\\ /", "a"},
        {"\t/srv/apps/ \t", "/srv/apps"},
        {"C:\\", "C:"},
        {"\\", ""},
        {" \\/ ", ""},
        {"", ""},
        {"a b\\c d", "a b\\c d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CDllLocationList::NormalizeFolder(c.in), c.out);
    }
}

class DllLocationListTest : public PrefixTest {};

TEST_F(DllLocationListTest, WithoutValuesTheListIsEmptyAndNothingIsWritten)
{
    CDllLocationList list;
    // With no bin directory, the fixed folders are "\\Application" and the empty folder itself.
    EXPECT_EQ(Items(list.GetFixedFolders()), (std::vector<std::string>{"\\Application", ""}));
    EXPECT_TRUE(list.GetUserFolders().IsEmpty());
    // Loading alone writes nothing to the registry.
    EXPECT_EQ(StoredType(), static_cast<DWORD>(REG_NONE));
}

TEST_F(DllLocationListTest, ReadsCleansAndFiltersTheUserFolders)
{
    ASSERT_TRUE(MswRegistry::SetString(ZARN_BINDIR_VALUE_PATH, " C:\\Zarn\\ ", false));
    ASSERT_TRUE(MswRegistry::SetString(ZARN_DLL_LOCATION_VALUE_PATH,
                                       "C:\\Zarn\\Application;  D:\\apps\\ ;c:\\zarn;;E:\\x\\/;D:\\apps;"
                                       "d:\\APPS;C:\\ZARN\\APPLICATION\\;%APPS%\\more;",
                                       true));
    CDllLocationList list;
    // The bin directory is normalized to "C:\\Zarn", and the application folder is that path plus
    // "\\Application".
    EXPECT_EQ(Items(list.GetFixedFolders()), (std::vector<std::string>{"C:\\Zarn\\Application", "C:\\Zarn"}));
    // Duplicates and case variants stay; fixed folders in any case go.
    EXPECT_EQ(Items(list.GetUserFolders()),
              (std::vector<std::string>{"D:\\apps", "E:\\x", "D:\\apps", "d:\\APPS", "%APPS%\\more"}));
}

TEST_F(DllLocationListTest, SavedValueStartsWithTheApplicationFolderAndReadsBack)
{
    ASSERT_TRUE(MswRegistry::SetString(ZARN_BINDIR_VALUE_PATH, "C:\\Zarn", false));
    {
        CDllLocationList list;
        CStringArray folders;
        folders.Add("A\\");
        folders.Add(" B ");
        folders.Add("c:\\zarn\\application");
        EXPECT_TRUE(list.SetFolders(folders));
        // SetFolders normalizes each entry and drops the application folder given in lowercase.
        EXPECT_EQ(Items(list.GetUserFolders()), (std::vector<std::string>{"A", "B"}));
    }
    EXPECT_EQ(MswRegistry::GetStringValue(ZARN_DLL_LOCATION_VALUE_PATH), "C:\\Zarn\\Application;A;B");
    EXPECT_EQ(StoredType(), static_cast<DWORD>(REG_EXPAND_SZ));

    // A load followed by a save leaves the value as it was.
    {
        CDllLocationList list;
        EXPECT_EQ(Items(list.GetUserFolders()), (std::vector<std::string>{"A", "B"}));
        EXPECT_TRUE(list.Save());
    }
    EXPECT_EQ(MswRegistry::GetStringValue(ZARN_DLL_LOCATION_VALUE_PATH), "C:\\Zarn\\Application;A;B");

    CDllLocationList list;
    // Empty text clears the user folders but still saves the application folder.
    EXPECT_TRUE(list.SetFolderText(""));
    EXPECT_TRUE(list.GetUserFolders().IsEmpty());
    EXPECT_EQ(MswRegistry::GetStringValue(ZARN_DLL_LOCATION_VALUE_PATH), "C:\\Zarn\\Application");

    // Trailing separators are trimmed and the blank entry is dropped.
    EXPECT_TRUE(list.SetFolderText("X:\\one\\/; ;X:\\two"));
    EXPECT_EQ(MswRegistry::GetStringValue(ZARN_DLL_LOCATION_VALUE_PATH), "C:\\Zarn\\Application;X:\\one;X:\\two");
}

} // namespace
