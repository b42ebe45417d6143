// Conformance of the registry stand-in with the Windows registry's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestRegistry.h"
#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

using namespace ztest::reg;

namespace {

class RegistryTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        m_key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Test");
        ASSERT_NE(m_key, nullptr);
    }
    void TearDown() override
    {
        RegCloseKey(m_key);
        PrefixTest::TearDown();
    }
    HKEY m_key = nullptr;
};

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase)
{
    struct Case {
        const char* created;
        const char* opened;
    };
    const Case cases[] = {
        {"MixedCase", "mixedcase"},
        {"lower", "LOWER"},
        {"With Blank", "wITH bLANK"},
        {"x_1.2", "X_1.2"},
    };
    for (const Case& c : cases) {
        HKEY k = Create(m_key, c.created);
        ASSERT_NE(k, nullptr) << c.created;
        RegCloseKey(k);
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyEx(m_key, c.opened, 0, nullptr, 0, KEY_READ, nullptr, &k, &disposition), ERROR_SUCCESS);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY)) << c.opened;
        RegCloseKey(k);
        ASSERT_EQ(RegOpenKeyEx(m_key, c.opened, 0, KEY_READ, &k), ERROR_SUCCESS) << c.opened;
        RegCloseKey(k);
    }
    const auto names = Subkeys(m_key);
    for (const Case& c : cases)
        EXPECT_NE(std::find(names.begin(), names.end(), c.created), names.end()) << c.created;

    ASSERT_EQ(SetSz(m_key, "BinDir", "one"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(m_key, "BINDIR", "two"), ERROR_SUCCESS);
    EXPECT_EQ(Get(m_key, "bindir"), std::string("two", 4));
    EXPECT_EQ(ValueNames(m_key), std::vector<std::string>{"BinDir"}); // the first spelling stays

    HKEY k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\VANTRELL\\test", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, "BinDir"), std::string("two", 4));
    RegCloseKey(k);
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrderAndAnOverwriteKeepsThePosition)
{
    for (const char* n : {"Zeta", "alpha", "Mid", "", "beta"})
        ASSERT_EQ(SetSz(m_key, n, n), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(m_key, "ALPHA", 7), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(m_key, "zeta", "changed"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(m_key), (std::vector<std::string>{"Zeta", "alpha", "Mid", "", "beta"}));
    DWORD type = 0;
    EXPECT_EQ(Get(m_key, "alpha", &type), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

    // A value deleted and written again goes to the end.
    ASSERT_EQ(RegDeleteValue(m_key, "Mid"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(m_key, "Mid", "again"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(m_key), (std::vector<std::string>{"Zeta", "alpha", "", "beta", "Mid"}));
}

TEST_F(RegistryTest, SubkeysEnumerateSortedByUpperCasedName)
{
    for (const char* n : {"b", "_under", "A", "Z", "a1", "[x", "0"})
        RegCloseKey(Create(m_key, n));
    // Upper-cased: '0' < 'A' < 'A1' < 'B' < 'Z' < '[' < '_'
    EXPECT_EQ(Subkeys(m_key), (std::vector<std::string>{"0", "A", "a1", "b", "Z", "[x", "_under"}));
}

TEST_F(RegistryTest, KeyNamesAreOneTo255CharactersWithoutBackslash)
{
    struct Case {
        std::string name;
        LONG create;
    };
    const Case cases[] = {
        {std::string(255, 'k'), ERROR_SUCCESS},
        {std::string(256, 'k'), ERROR_INVALID_PARAMETER},
        {"a\\\\b", ERROR_BAD_PATHNAME},
        {"\\lead", ERROR_BAD_PATHNAME},
        {"trail\\", ERROR_SUCCESS},
        {"x\\" + std::string(256, 'y'), ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyEx(m_key, c.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), c.create)
            << c.name.size();
        if (k)
            RegCloseKey(k);
    }
    // A refused path creates none of its levels.
    HKEY k;
    EXPECT_EQ(RegOpenKeyEx(m_key, "x", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // A long value name is fine.
    EXPECT_EQ(SetSz(m_key, std::string(300, 'v').c_str(), "long"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueryGivesSizesAndMoreDataForAShortBuffer)
{
    ASSERT_EQ(SetSz(m_key, "Text", "hello"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(m_key, "Path", "%TEMP%\\x", REG_EXPAND_SZ), ERROR_SUCCESS);
    const BYTE bin[] = {0, 1, 2, 0};
    ASSERT_EQ(RegSetValueEx(m_key, "Bin", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(m_key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    struct Case {
        const char* name;
        DWORD type;
        DWORD size;
    };
    const Case cases[] = {
        {"Text", REG_SZ, 6}, {"Path", REG_EXPAND_SZ, 9}, {"Bin", REG_BINARY, 4}, {"Empty", REG_BINARY, 0}};
    for (const Case& c : cases) {
        DWORD type = 99, size = 0;
        ASSERT_EQ(RegQueryValueEx(m_key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        if (c.size) {
            BYTE small[2];
            DWORD cb = 1;
            EXPECT_EQ(RegQueryValueEx(m_key, c.name, nullptr, &type, small, &cb), ERROR_MORE_DATA) << c.name;
            EXPECT_EQ(cb, c.size) << c.name;
        }
    }
    char buf[16] = {};
    DWORD cb = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(m_key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(RegQueryValueEx(m_key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Get(m_key, "Bin"), std::string("\0\1\2\0", 4));
}

TEST_F(RegistryTest, ErrorCodesAreWindowsOnes)
{
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyEx(m_key, "Missing", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(m_key, "Missing"), "<error 2>");
    EXPECT_EQ(RegDeleteValue(m_key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(m_key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHDeleteKey(m_key, "Missing"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Bad and closed handles.
    EXPECT_EQ(RegQueryValueEx(reinterpret_cast<HKEY>(0x1234), "x", nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    HKEY sub = Create(m_key, "Sub");
    ASSERT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetSz(sub, "v", "x"), ERROR_INVALID_HANDLE);

    // Access the handle was not opened for.
    ASSERT_EQ(RegOpenKeyEx(m_key, "Sub", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(SetSz(k, "v", "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(k, "v"), ERROR_ACCESS_DENIED);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyEx(m_key, "Sub", 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
    EXPECT_EQ(SetSz(k, "v", "x"), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, "v"), "<error 5>");
    RegCloseKey(k);

    // Enumeration past the end, short name buffers.
    char name[4];
    DWORD cch = 3; // "Sub" needs 4 with its terminator
    EXPECT_EQ(RegEnumKeyEx(m_key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(m_key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    cch = sizeof name;
    EXPECT_EQ(RegEnumValue(m_key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // A key with subkeys is not deleted by RegDeleteKey; SHDeleteKey takes the tree.
    RegCloseKey(Create(m_key, "Sub\\Deeper"));
    EXPECT_EQ(RegDeleteKey(m_key, "Sub"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyEx(m_key, "Sub\\Deeper", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_EQ(SHDeleteKey(m_key, "Sub"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(SetSz(k, "v", "x"), ERROR_KEY_DELETED);
    RegCloseKey(k);
    EXPECT_EQ(RegOpenKeyEx(m_key, "Sub", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);

    // Hive roots are never deleted.
    EXPECT_EQ(SHDeleteKey(HKEY_LOCAL_MACHINE, ""), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(SHDeleteKey(HKEY_LOCAL_MACHINE, nullptr), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKey(HKEY_USERS, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, QueryInfoCountsAndLongestNames)
{
    RegCloseKey(Create(m_key, "Short"));
    RegCloseKey(Create(m_key, "LongerName"));
    ASSERT_EQ(SetSz(m_key, "v", "12345678"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(m_key, "ValueName", 1), ERROR_SUCCESS);
    DWORD subKeys, maxSub, values, maxName, maxData, cbSd;
    ASSERT_EQ(RegQueryInfoKey(m_key, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                              &cbSd, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSub, 10u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 9u);
    EXPECT_EQ(maxData, 9u);
    EXPECT_GT(cbSd, 20u);
}

TEST_F(RegistryTest, PredefinedHivesAndClassesRoot)
{
    HKEY k = Create(HKEY_CLASSES_ROOT, "Zarn.Thing");
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(SetSz(k, "", "A thing"), ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\zarn.thing", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, nullptr), std::string("A thing", 8));
    RegCloseKey(k);

    for (HKEY root : {HKEY_CURRENT_USER, HKEY_USERS, HKEY_CURRENT_CONFIG}) {
        HKEY c = Create(root, "Software\\Zarn");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(SetDword(c, "x", 1), ERROR_SUCCESS);
        RegCloseKey(c);
    }
    // Values of a hive's root key itself.
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "RootValue", 3), ERROR_SUCCESS);
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "ROOTVALUE"), std::string("\3\0\0\0", 4));
}

TEST_F(RegistryTest, EachPrefixHasItsOwnRegistry)
{
    ASSERT_EQ(SetSz(m_key, "Where", "first"), ERROR_SUCCESS);
    ztest::TempDir other;
    ZarnPrefix::SetRoot(other.path());
    HKEY k;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Test", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // A handle of the former prefix does not reach into the new one.
    EXPECT_EQ(Get(m_key, "Where"), "<error 1018>");
    ZarnPrefix::SetRoot(PrefixDir() + "/prefix");
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Test", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, "Where"), std::string("first", 6));
    RegCloseKey(k);
}

TEST_F(RegistryTest, DriveMapComesFromTheRegistry)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\DOS Devices");
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(SetSz(k, "d:", PrefixDir()), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(k, "NotADrive", "/tmp"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(k, "E:", "relative/folder"), ERROR_SUCCESS);
    RegCloseKey(k);
    const auto map = ZarnPrefix::DriveMap();
    EXPECT_EQ(map.at('D'), PrefixDir());
    EXPECT_EQ(map.count('E'), 0u);
    EXPECT_EQ(map.at('C'), ZarnPrefix::Root() + "/drive_c");
    EXPECT_EQ(ZarnPrefix::ToNative("D:\\prefix"), PrefixDir() + "/prefix");
}

} // namespace
