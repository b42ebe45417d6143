// Conformance of the registry stand-in with the Windows registry's rules.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AfxString.h"
#include "RegStore.h"
#include "RegTransaction.h"
#include "TestRegistry.h"
#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

using namespace ztest::reg;

namespace {

// Each test runs in a fresh prefix from PrefixTest and holds a full-access handle to
// SOFTWARE\Vantrell\Test. The ASSERT in SetUp stops the test if that key cannot be made.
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
        // Closed before the base TearDown, while the prefix is still in place.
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
    // Each row pairs the spelling a key is created with and a different-case spelling used to
    // reach it.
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
        // REG_OPENED_EXISTING_KEY shows that the other spelling found the existing key instead of
        // making a second one.
        ASSERT_EQ(RegCreateKeyEx(m_key, c.opened, 0, nullptr, 0, KEY_READ, nullptr, &k, &disposition), ERROR_SUCCESS);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY)) << c.opened;
        RegCloseKey(k);
        ASSERT_EQ(RegOpenKeyEx(m_key, c.opened, 0, KEY_READ, &k), ERROR_SUCCESS) << c.opened;
        RegCloseKey(k);
    }
    // The listing shows each key under its creation spelling, not the spelling it was last opened
    // with.
    const auto names = Subkeys(m_key);
    for (const Case& c : cases)
        EXPECT_NE(std::find(names.begin(), names.end(), c.created), names.end()) << c.created;

    ASSERT_EQ(SetSz(m_key, "BinDir", "one"), ERROR_SUCCESS);
    // Writing "BINDIR" overwrites the value "BinDir", and the read gives "two" plus its
    // terminator, 4 bytes.
    ASSERT_EQ(SetSz(m_key, "BINDIR", "two"), ERROR_SUCCESS);
    EXPECT_EQ(Get(m_key, "bindir"), std::string("two", 4));
    EXPECT_EQ(ValueNames(m_key), std::vector<std::string>{"BinDir"}); // the first spelling stays

    HKEY k;
    // Case is ignored at every level of a multi-level path.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\VANTRELL\\test", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, "BinDir"), std::string("two", 4));
    RegCloseKey(k);
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrderAndAnOverwriteKeepsThePosition)
{
    // Written in an order that is neither alphabetical nor case order, and including the unnamed
    // value "".
    for (const char* n : {"Zeta", "alpha", "Mid", "", "beta"})
        ASSERT_EQ(SetSz(m_key, n, n), ERROR_SUCCESS);
    // An overwrite with another type and another spelling replaces the type and data but keeps the
    // first spelling and the position.
    ASSERT_EQ(SetDword(m_key, "ALPHA", 7), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(m_key, "zeta", "changed"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(m_key), (std::vector<std::string>{"Zeta", "alpha", "Mid", "", "beta"}));
    DWORD type = 0;
    EXPECT_EQ(Get(m_key, "alpha", &type), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

    // A value deleted and written again goes to the end.
    ASSERT_EQ(RegDeleteValue(m_key, "Mid"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(m_key, "Mid", "again"), ERROR_SUCCESS);
    // Trace: Mid was third; after delete and rewrite it comes fifth, behind beta.
    EXPECT_EQ(ValueNames(m_key), (std::vector<std::string>{"Zeta", "alpha", "", "beta", "Mid"}));
}

// Values written far apart (other keys' values between them), against their
// name order: still listed in creation order.
TEST_F(RegistryTest, ValuesWrittenFarApartEnumerateInCreationOrder)
{
    // Ten values on a sibling key go between any two of m_key's writes, so m_key's values are
    // neither stored next to each other nor in name order.
    HKEY other = Create(m_key, "Other");
    ASSERT_NE(other, nullptr);
    std::vector<std::string> expected;
    // V20 first and V1 last, the reverse of name order.
    for (int v = 20; v > 0; --v) {
        expected.push_back("V" + std::to_string(v));
        ASSERT_EQ(SetSz(m_key, expected.back().c_str(), "x"), ERROR_SUCCESS);
        for (int o = 0; o < 10; ++o)
            ASSERT_EQ(SetSz(other, ("O" + std::to_string(v) + "." + std::to_string(o)).c_str(), "y"), ERROR_SUCCESS);
    }
    RegCloseKey(other);
    EXPECT_EQ(ValueNames(m_key), expected);
}

// Upper-casing decides the order: '0' 0x30, 'A' 0x41, 'Z' 0x5A, '[' 0x5B, '_' 0x5F. Sorting by
// lower case would instead put '[' and '_' before 'a'.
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
    // 255 characters pass and 256 fail. An empty part ("a\\\\b") or a leading backslash is a bad
    // path. One trailing backslash is accepted. A too-long second level fails the whole path.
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
    // The path "x\\yyy..." was refused, and its first level "x" does not exist either, so the
    // whole path is checked before any level is made.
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
    // Null data with size 0 stores a value of zero length.
    ASSERT_EQ(RegSetValueEx(m_key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    struct Case {
        const char* name;
        DWORD type;
        DWORD size;
    };
    // Sizes include terminators: "hello" 5+1=6, %TEMP%\x 8+1=9, and the binary values are stored
    // without one, 4 and 0.
    const Case cases[] = {
        {"Text", REG_SZ, 6}, {"Path", REG_EXPAND_SZ, 9}, {"Bin", REG_BINARY, 4}, {"Empty", REG_BINARY, 0}};
    for (const Case& c : cases) {
        // The type is preset to 99 so the check shows the call wrote it.
        DWORD type = 99, size = 0;
        ASSERT_EQ(RegQueryValueEx(m_key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
        // A buffer that is too small gives ERROR_MORE_DATA and sets cb to the full size. The empty
        // value is skipped because 1 byte would already be enough for it.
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
    // A buffer without a size pointer is refused.
    EXPECT_EQ(RegQueryValueEx(m_key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Get(m_key, "Bin"), std::string("\0\1\2\0", 4));
}

TEST_F(RegistryTest, MultipleValuesComeInOneBufferOrSayWhatTheyNeed)
{
    ASSERT_EQ(SetSz(m_key, "Text", "hello"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(m_key, "Count", 7), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(m_key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    // Builds VALENT entries with only the names set; the vector value-initialises the other fields
    // to zero.
    const auto entries = [](std::vector<const char*> names) {
        std::vector<VALENT> list(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            list[i].ve_valuename = const_cast<LPSTR>(names[i]);
        return list;
    };
    const auto check = [&](HKEY key, const char* where) {
        // Needed size 10 = 4 (Count) + 0 (Empty) + 6 ("hello" and its terminator): the data sizes
        // added up.
        auto list = entries({"count", "Empty", "TEXT"}); // names compare without case
        DWORD size = 0;
        EXPECT_EQ(RegQueryMultipleValues(key, list.data(), 3, nullptr, &size), ERROR_MORE_DATA) << where;
        EXPECT_EQ(size, 10u) << where;
        // One byte short still gives ERROR_MORE_DATA and reports the full 10.
        char small[9];
        size = sizeof small;
        EXPECT_EQ(RegQueryMultipleValues(key, list.data(), 3, small, &size), ERROR_MORE_DATA) << where;
        EXPECT_EQ(size, 10u) << where;
        char buf[32];
        size = sizeof buf;
        ASSERT_EQ(RegQueryMultipleValues(key, list.data(), 3, buf, &size), ERROR_SUCCESS) << where;
        EXPECT_EQ(size, 10u) << where;
        EXPECT_EQ(list[0].ve_type, static_cast<DWORD>(REG_DWORD)) << where;
        ASSERT_EQ(list[0].ve_valuelen, 4u) << where;
        DWORD count = 0;
        std::memcpy(&count, reinterpret_cast<const void*>(list[0].ve_valueptr), 4);
        EXPECT_EQ(count, 7u) << where;
        EXPECT_EQ(list[1].ve_type, static_cast<DWORD>(REG_BINARY)) << where;
        EXPECT_EQ(list[1].ve_valuelen, 0u) << where;
        EXPECT_EQ(list[2].ve_type, static_cast<DWORD>(REG_SZ)) << where;
        ASSERT_EQ(list[2].ve_valuelen, 6u) << where;
        EXPECT_STREQ(reinterpret_cast<const char*>(list[2].ve_valueptr), "hello") << where;
        // Each returned pointer and length lie inside the caller's buffer, within the reported
        // size.
        for (const VALENT& e : list)
            EXPECT_TRUE(e.ve_valueptr >= reinterpret_cast<DWORD_PTR>(buf)
                        && e.ve_valueptr + e.ve_valuelen <= reinterpret_cast<DWORD_PTR>(buf + size))
                << where;

        // One missing name fails the whole call.
        auto missing = entries({"Text", "Absent"});
        size = sizeof buf;
        EXPECT_EQ(RegQueryMultipleValues(key, missing.data(), 2, buf, &size), ERROR_FILE_NOT_FOUND) << where;
    };
    // The same checks run outside any snapshot, inside a read snapshot and inside a write
    // transaction, since each of these reads its values another way.
    check(m_key, "outside a snapshot");
    {
        CRegReadTransaction snapshot; // the values come from the key's listing
        check(m_key, "in a read snapshot");
    }
    {
        CRegTransaction tx; // they come from the store, as the transaction's writes do
        check(m_key, "in a transaction");
    }

    HKEY writeOnly = nullptr;
    // A handle opened with KEY_SET_VALUE alone may not read, so the multi-value query is denied.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Test", 0, KEY_SET_VALUE, &writeOnly),
              ERROR_SUCCESS);
    auto list = entries({"Text"});
    char buf[16];
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryMultipleValues(writeOnly, list.data(), 1, buf, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(writeOnly);
    // A null entry list is refused.
    EXPECT_EQ(RegQueryMultipleValues(m_key, nullptr, 0, buf, &size), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ErrorCodesAreWindowsOnes)
{
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyEx(m_key, "Missing", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // 2 is ERROR_FILE_NOT_FOUND, as formatted by the Get helper.
    EXPECT_EQ(Get(m_key, "Missing"), "<error 2>");
    EXPECT_EQ(RegDeleteValue(m_key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(m_key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHDeleteKey(m_key, "Missing"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Bad and closed handles.
    EXPECT_EQ(RegQueryValueEx(reinterpret_cast<HKEY>(0x1234), "x", nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    HKEY sub = Create(m_key, "Sub");
    ASSERT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    // A second close of the same handle fails, and the closed handle cannot be used for a write.
    EXPECT_EQ(RegCloseKey(sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetSz(sub, "v", "x"), ERROR_INVALID_HANDLE);

    // Access the handle was not opened for.
    ASSERT_EQ(RegOpenKeyEx(m_key, "Sub", 0, KEY_READ, &k), ERROR_SUCCESS);
    // A KEY_READ handle can neither write nor delete values.
    EXPECT_EQ(SetSz(k, "v", "x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(k, "v"), ERROR_ACCESS_DENIED);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyEx(m_key, "Sub", 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
    EXPECT_EQ(SetSz(k, "v", "x"), ERROR_SUCCESS);
    // A KEY_SET_VALUE handle can write but cannot read back; 5 is ERROR_ACCESS_DENIED.
    EXPECT_EQ(Get(k, "v"), "<error 5>");
    RegCloseKey(k);

    // Enumeration past the end, short name buffers.
    char name[4];
    DWORD cch = 3; // "Sub" needs 4 with its terminator
    // "Sub" does not fit with its terminator, so the call reports ERROR_MORE_DATA.
    EXPECT_EQ(RegEnumKeyEx(m_key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = sizeof name;
    // Sub is the only subkey, so index 1 is past the end.
    EXPECT_EQ(RegEnumKeyEx(m_key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    cch = sizeof name;
    // m_key has no values at this point.
    EXPECT_EQ(RegEnumValue(m_key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // A key with subkeys is not deleted by RegDeleteKey; SHDeleteKey takes the tree.
    RegCloseKey(Create(m_key, "Sub\\Deeper"));
    // RegDeleteKey refuses a key that has subkeys with ERROR_ACCESS_DENIED.
    EXPECT_EQ(RegDeleteKey(m_key, "Sub"), ERROR_ACCESS_DENIED);
    // This handle is opened before the tree goes. Afterwards writes through it get
    // ERROR_KEY_DELETED and do not bring the key back.
    ASSERT_EQ(RegOpenKeyEx(m_key, "Sub\\Deeper", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_EQ(SHDeleteKey(m_key, "Sub"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(SetSz(k, "v", "x"), ERROR_KEY_DELETED);
    RegCloseKey(k);
    EXPECT_EQ(RegOpenKeyEx(m_key, "Sub", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);

    // Hive roots are never deleted.
    EXPECT_EQ(SHDeleteKey(HKEY_LOCAL_MACHINE, ""), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A null subkey path names the root just as "" does.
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
    // Name lengths do not count the terminator: 10 for "LongerName" and 9 for "ValueName". Data
    // sizes do: "12345678" plus its terminator is 9.
    EXPECT_EQ(maxSub, 10u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 9u);
    EXPECT_EQ(maxData, 9u);
    // Only checks that a security descriptor size above 20 bytes is reported.
    EXPECT_GT(cbSd, 20u);
}

TEST_F(RegistryTest, PredefinedHivesAndClassesRoot)
{
    HKEY k = Create(HKEY_CLASSES_ROOT, "Zarn.Thing");
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(SetSz(k, "", "A thing"), ERROR_SUCCESS);
    RegCloseKey(k);
    // What is written under HKEY_CLASSES_ROOT lands under HKLM\SOFTWARE\Classes and is found there
    // with any case.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\zarn.thing", 0, KEY_READ, &k), ERROR_SUCCESS);
    // A null value name reads the unnamed value written as "".
    EXPECT_EQ(Get(k, nullptr), std::string("A thing", 8));
    RegCloseKey(k);

    // The other hives take keys and values like HKLM does.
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
    // Changing the prefix root in this process changes which registry the calls reach; the new one
    // has no test key.
    ZarnPrefix::SetRoot(other.path());
    HKEY k;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Test", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // A handle of the former prefix does not reach into the new one.
    EXPECT_EQ(Get(m_key, "Where"), "<error 1018>");
    // PrefixDir()+"/prefix" is the root the fixture started with, so the value written first can
    // be found again.
    ZarnPrefix::SetRoot(PrefixDir() + "/prefix");
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Test", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, "Where"), std::string("first", 6));
    RegCloseKey(k);
}

TEST_F(RegistryTest, DriveMapComesFromTheRegistry)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\DOS Devices");
    ASSERT_NE(k, nullptr);
    // The name "d:" is read as drive D and any case is accepted. A name that is not a drive letter
    // with a colon is ignored, and so is a relative target.
    ASSERT_EQ(SetSz(k, "d:", PrefixDir()), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(k, "NotADrive", "/tmp"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(k, "E:", "relative/folder"), ERROR_SUCCESS);
    RegCloseKey(k);
    const auto map = ZarnPrefix::DriveMap();
    EXPECT_EQ(map.at('D'), PrefixDir());
    EXPECT_EQ(map.count('E'), 0u);
    // C: maps to drive_c under the root even though no entry for it was written.
    EXPECT_EQ(map.at('C'), ZarnPrefix::Root() + "/drive_c");
    // ToNative goes through the same map: "D:\\prefix" becomes PrefixDir()+"/prefix".
    EXPECT_EQ(ZarnPrefix::ToNative("D:\\prefix"), PrefixDir() + "/prefix");
}

// Unicode names: equal when their simple upper-case forms are ("ß" has none,
// so "Größe" and "GRÖSSE" are two names), listed in upper-case order.
TEST_F(RegistryTest, UnicodeNamesCompareByTheirUpperCase)
{
    struct Case {
        const char* created;
        const char* other;
        bool same;
    };
    const Case cases[] = {
        {"Ключ", "КЛЮЧ", true},   {"café", "CAFÉ", true}, {"Größe", "GRÖSSE", false},
        {"Größe", "GRÖßE", true}, {"鍵", "鍵", true},     {"\xF0\x9F\x94\x91 key", "\xF0\x9F\x94\x91 KEY", true},
        {"Ключ", "Клоп", false},
    };
    for (const Case& c : cases) {
        HKEY k = Create(m_key, c.created);
        ASSERT_NE(k, nullptr) << c.created;
        RegCloseKey(k);
        // A value with the same name is written too, so both key lookups and value lookups are
        // checked for each row.
        ASSERT_EQ(SetSz(m_key, c.created, c.created), ERROR_SUCCESS) << c.created;
        HKEY o = nullptr;
        EXPECT_EQ(RegOpenKeyEx(m_key, c.other, 0, KEY_READ, &o), c.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND)
            << c.created << " / " << c.other;
        if (o)
            RegCloseKey(o);
        // A match reads back the created name plus its terminator; a miss gives error 2.
        EXPECT_EQ(Get(m_key, c.other), c.same ? std::string(c.created) + '\0' : "<error 2>") << c.other;
        // Both the key and the value are removed, because "Größe" comes up in two rows and each
        // row must start clean.
        ASSERT_EQ(SHDeleteKey(m_key, c.created), static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_EQ(RegDeleteValue(m_key, c.created), ERROR_SUCCESS);
    }
    for (const char* n : {"é", "Ключ", "b", "ä", "A"})
        RegCloseKey(Create(m_key, n));
    // Ordered by upper-case code point: A, B, then Ä U+00C4, É U+00C9, then К U+041A.
    EXPECT_EQ(Subkeys(m_key), (std::vector<std::string>{"A", "b", "ä", "é", "Ключ"}));
}

TEST_F(RegistryTest, NamesThatAreNotUtf8AreRefusedAndLengthsCountCharacters)
{
    HKEY k = nullptr;
    // Bytes that do not form UTF-8 in a key name give ERROR_NO_UNICODE_TRANSLATION and leave the
    // handle null.
    EXPECT_EQ(RegCreateKeyEx(m_key,
                             "Gr\xF6\xDF"
                             "e",
                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(SetSz(m_key, "Wert\xE9", "x"), ERROR_NO_UNICODE_TRANSLATION);
    // The refused value name left nothing behind.
    EXPECT_EQ(ValueNames(m_key), std::vector<std::string>{});
    // Data is kept byte for byte, whatever it holds.
    EXPECT_EQ(SetSz(m_key, "Data", "caf\xE9"), ERROR_SUCCESS);
    EXPECT_EQ(Get(m_key, "Data"), std::string("caf\xE9", 5));

    struct Case {
        std::string name;
        LONG create;
    };
    // Lengths are counted in UTF-16 units. 255 "é" (510 bytes) pass and 256 fail. 128 four-byte
    // characters are 256 units, so they fail even though they are only 128 characters.
    std::string emoji128;
    for (int i = 0; i < 128; ++i)
        emoji128 += "\xF0\x9F\x94\x91"; // two UTF-16 units each
    std::string e255, e256;
    for (int i = 0; i < 255; ++i)
        e255 += "é";
    e256 = e255 + "é";
    const Case cases[] = {{e255, ERROR_SUCCESS}, {e256, ERROR_INVALID_PARAMETER}, {emoji128, ERROR_INVALID_PARAMETER}};
    for (const Case& c : cases) {
        k = nullptr;
        EXPECT_EQ(RegCreateKeyEx(m_key, c.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), c.create)
            << c.name.size();
        if (k)
            RegCloseKey(k);
    }
}

// A zero byte inside a path must not cut it short: "AppConfig\<0>x" would
// otherwise name AppConfig itself.
TEST_F(RegistryTest, AZeroByteInsideAPathIsRefused)
{
    HKEY k = Create(m_key, "AppConfig\\Inner");
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(SetSz(k, "v", "kept"), ERROR_SUCCESS);
    RegCloseKey(k);
    // Built with an explicit length, the CString keeps its zero byte, so the path is
    // "AppConfig\\", a zero byte, then "x".
    const CString zero("\0x", 2);
    const CString path = CString("AppConfig\\") + zero;
    EXPECT_EQ(SHDeleteKey(m_key, path), static_cast<DWORD>(ERROR_BAD_PATHNAME));
    EXPECT_EQ(RegDeleteTree(m_key, path), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegDeleteKey(m_key, CString("AppConfig\\Inner") + zero), ERROR_BAD_PATHNAME);
    // Set to a non-null value so the test shows a failed open clears it.
    k = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyEx(m_key, path, 0, KEY_READ, &k), ERROR_BAD_PATHNAME);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(RegCreateKeyEx(m_key, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_BAD_PATHNAME);

    ASSERT_EQ(RegOpenKeyEx(m_key, CString("AppConfig\\Inner"), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    const CString value = CString("v") + zero;
    const BYTE one = 1;
    // A zero byte in a value name is refused with ERROR_INVALID_PARAMETER, not ERROR_BAD_PATHNAME.
    EXPECT_EQ(RegSetValueEx(k, value, 0, REG_BINARY, &one, 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(k, value, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteValue(k, value), ERROR_INVALID_PARAMETER);
    // The value "v" is untouched: "kept" plus its terminator, 5 bytes.
    EXPECT_EQ(Get(k, "v"), std::string("kept", 5));
    RegCloseKey(k);
}

TEST_F(RegistryTest, ValueTypesAreKeptAsAnyDword)
{
    // Type numbers with no defined meaning, up to 0xFFFFFFFF, are stored and returned unchanged.
    const DWORD types[] = {REG_NONE, REG_QWORD, 12, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (DWORD t : types)
        ASSERT_EQ(SetSz(m_key, ("t" + std::to_string(t)).c_str(), "x", t), ERROR_SUCCESS) << t;
    DWORD i = 0;
    for (DWORD t : types) {
        DWORD type = 0;
        Get(m_key, ("t" + std::to_string(t)).c_str(), &type);
        EXPECT_EQ(type, t);
        char name[32];
        DWORD cch = sizeof name;
        type = 0;
        // Enumeration index i matches the write order, since values are listed in creation order.
        ASSERT_EQ(RegEnumValue(m_key, i++, name, &cch, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(type, t);
    }
}

TEST_F(RegistryTest, TheRootsOfTheHivesCannotBeDeleted)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Zarn"));
    RegCloseKey(Create(HKEY_USERS, ".DEFAULT\\Software"));
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SYSTEM\\Select"));
    struct Case {
        HKEY root;
        const char* path;
    };
    // Second-level keys under HKLM and HKEY_USERS, and the root of HKCU, are all refused, even
    // with another case or a trailing backslash. "S-1-5-21-0-0-0-1000" was never made and is still
    // refused rather than reported missing.
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, "SOFTWARE"},    {HKEY_LOCAL_MACHINE, "software\\"}, {HKEY_LOCAL_MACHINE, "SYSTEM"},
        {HKEY_USERS, "S-1-5-21-0-0-0-1000"}, {HKEY_USERS, ".DEFAULT"},           {HKEY_CURRENT_USER, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SHDeleteKey(c.root, c.path), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.path;
        // RegDeleteTree and RegDeleteKey are checked only for paths that are not empty.
        if (*c.path) {
            EXPECT_EQ(RegDeleteTree(c.root, c.path), ERROR_ACCESS_DENIED) << c.path;
            EXPECT_EQ(RegDeleteKey(c.root, c.path), ERROR_ACCESS_DENIED) << c.path;
        }
    }
    HKEY k;
    // The refused deletes took nothing below those keys.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Test", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Zarn", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    // What lies below a hive's root goes as usual.
    EXPECT_EQ(SHDeleteKey(HKEY_CURRENT_USER, "Software"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(SHDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell"), static_cast<DWORD>(ERROR_SUCCESS));
}

// Returns a key's last-write time in Unix seconds, or -1 if the query fails. FILETIME counts 100
// ns ticks since 1601, so dividing by 10^7 gives seconds and subtracting 11644473600 moves the
// count to 1970: 116444736000000000 ticks give 0.
int64_t InfoTime(HKEY key)
{
    FILETIME ft{};
    if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        &ft)
        != ERROR_SUCCESS)
        return -1;
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
}

// Each key keeps the time of its last change: a value written or deleted, a
// subkey made or removed. Other keys keep theirs.
TEST_F(RegistryTest, EachKeyKeepsItsLastWriteTime)
{
    HKEY child = Create(m_key, "Child");
    HKEY other = Create(m_key, "Other");
    ASSERT_NE(child, nullptr);
    LONG e;
    // Opens the store connection of the current prefix; e receives the error code.
    RegStore::Connection* c = RegStore::Get(&e);
    ASSERT_NE(c, nullptr);
    // Resolves an HKLM-relative path to its row id by starting at the root's id and walking down.
    // A path that cannot be found leaves the id at 0.
    auto idOf = [&](const char* path) {
        int64_t id = 0;
        int64_t base;
        RegStore::RootId(c, HKEY_LOCAL_MACHINE, &base);
        RegStore::Walk(c, base, path, &id);
        return id;
    };
    const int64_t old = 1000000000; // 2001-09-09
    // Sets a key's stored time back so that a later change shows up as a newer time.
    auto age = [&](const char* path) { ASSERT_EQ(RegStore::SetKeyTime(c, idOf(path), old), ERROR_SUCCESS); };
    // Taken before any step, so a change made during the steps has a time at or after it.
    const int64_t now = static_cast<int64_t>(time(nullptr));

    struct Step {
        const char* what;
        std::function<void()> change;
        const char* touched;
    };
    const Step steps[] = {
        {"set value", [&] { SetSz(child, "v", "1"); }, "SOFTWARE\\Vantrell\\Test\\Child"},
        {"overwrite", [&] { SetSz(child, "v", "2"); }, "SOFTWARE\\Vantrell\\Test\\Child"},
        {"delete value", [&] { RegDeleteValue(child, "v"); }, "SOFTWARE\\Vantrell\\Test\\Child"},
        {"create subkey", [&] { RegCloseKey(Create(child, "Grand")); }, "SOFTWARE\\Vantrell\\Test\\Child"},
        {"delete subkey", [&] { RegDeleteKey(child, "Grand"); }, "SOFTWARE\\Vantrell\\Test\\Child"},
    };
    // Before each step all three keys are set back to old, so each step is judged on its own.
    for (const Step& s : steps) {
        age("SOFTWARE\\Vantrell\\Test\\Child");
        age("SOFTWARE\\Vantrell\\Test\\Other");
        age("SOFTWARE\\Vantrell\\Test");
        ASSERT_EQ(InfoTime(child), old) << s.what;
        s.change();
        EXPECT_GE(InfoTime(child), now) << s.what;
        EXPECT_EQ(InfoTime(other), old) << s.what;
        EXPECT_EQ(InfoTime(m_key), old) << s.what; // a grandchild's change is not the parent's
    }
    // The subkey list carries the times too.
    age("SOFTWARE\\Vantrell\\Test\\Other");
    FILETIME ft{};
    char name[16];
    DWORD cch = sizeof name;
    // Child and Other sort with Other second, so index 1 is Other. Its FILETIME converts back to
    // old seconds.
    ASSERT_EQ(RegEnumKeyEx(m_key, 1, name, &cch, nullptr, nullptr, nullptr, &ft), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Other");
    EXPECT_EQ(((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000000u - 11644473600ULL,
              static_cast<uint64_t>(old));
    RegStore::KeyList records;
    // ListedSubkeys gives the stored records in the same order, each with its name and mtime.
    ASSERT_EQ(RegStore::ListedSubkeys(c, idOf("SOFTWARE\\Vantrell\\Test"), &records), ERROR_SUCCESS);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1].name, "Other");
    EXPECT_EQ((*records)[1].mtime, old);
    RegCloseKey(child);
    RegCloseKey(other);
}

// Enumeration indexes into a listing kept by the handle; a change of this
// process or of another one is seen at the next step.
TEST_F(RegistryTest, EnumerationSeesChangesMadeBetweenSteps)
{
    ASSERT_EQ(SetSz(m_key, "a", "1"), ERROR_SUCCESS);
    RegCloseKey(Create(m_key, "K1"));
    char name[16];
    DWORD cch = sizeof name;
    // A first enumeration step of values and of keys makes the handle hold its listings.
    ASSERT_EQ(RegEnumValue(m_key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    cch = sizeof name;
    ASSERT_EQ(RegEnumKeyEx(m_key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(m_key, "b", "2"), ERROR_SUCCESS);
    cch = sizeof name;
    // b was written after the listing was taken, and the next step already sees it at index 1.
    ASSERT_EQ(RegEnumValue(m_key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "b");

    // The forked child uses a handle of its own to add c, delete a and create K0. It leaves with
    // _exit so the test framework's teardown does not run a second time.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY k = nullptr;
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Test", 0, KEY_ALL_ACCESS, &k);
        const bool ok = SetSz(k, "c", "3") == ERROR_SUCCESS && RegDeleteValue(k, "a") == ERROR_SUCCESS
            && Create(k, "K0") != nullptr;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's handle sees the other process's changes: a is gone, c is last, and K0 sorts
    // before K1.
    EXPECT_EQ(ValueNames(m_key), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(Subkeys(m_key), (std::vector<std::string>{"K0", "K1"}));
}

TEST_F(RegistryTest, TheRegistryFilesArePrivate)
{
    ASSERT_EQ(SetSz(m_key, "v", "x"), ERROR_SUCCESS);
    // After a write, the database and its write-ahead-log and shared-memory files exist, each with
    // mode 0600.
    for (const char* f : {"/registry.db", "/registry.db-wal", "/registry.db-shm"}) {
        struct stat st;
        ASSERT_EQ(stat((ZarnPrefix::Root() + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
}

} // namespace

namespace {

// Like Get, but reads through the wide call and returns the value's bytes as that call gives them.
std::string GetW(HKEY key, const wchar_t* name, DWORD* type)
{
    DWORD size = 0;
    const LONG e = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    if (e != ERROR_SUCCESS)
        return "<error " + std::to_string(e) + ">";
    std::string data(size, '\0');
    RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    return data;
}

} // namespace

// The wide calls take and give a value's bytes as Windows keeps them; the
// byte calls give text as UTF-8 and bytes that are no text as they are. A
// byte call's write makes the value text again.
TEST_F(RegistryTest, WideCallsKeepStringBytesAsWindowsKeepsThem)
{
    using namespace std::string_literals;
    HKEY k = ztest::reg::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wide");
    ASSERT_NE(k, nullptr);
    struct Row {
        const wchar_t* name;
        DWORD type;
        std::string wide; // written with the wide call, read back the same
        std::string bytes; // what the byte call reads
    };
    // wide holds the bytes written with the wide call; bytes holds what the byte call reads back.
    // "t\0x\0\0\0" is UTF-16 for "tx" and reads as UTF-8 "tx\0". The ansi row is 23 bytes, an odd
    // count that is not whole UTF-16 units, and it comes back unchanged. "\x00\xDC" is the lone
    // unit 0xDC00, kept as it is.
    const Row rows[] = {
        {L"ansi", REG_SZ, "1;18211394651416631362\0"s, "1;18211394651416631362\0"s},
        {L"text", REG_SZ, "t\0x\0\0\0"s, "tx\0"s},
        {L"Größe", REG_EXPAND_SZ, "\xE4\0%\0\0\0"s, "\xC3\xA4%\0"s},
        {L"surrogate", REG_MULTI_SZ, "\x00\xDC\0\0\0\0"s, "\x00\xDC\0\0\0\0"s},
        {L"binary", REG_BINARY, "\x01\x02\x03"s, "\x01\x02\x03"s},
    };
    for (const Row& r : rows)
        ASSERT_EQ(RegSetValueExW(k, r.name, 0, r.type, reinterpret_cast<const BYTE*>(r.wide.data()),
                                 static_cast<DWORD>(r.wide.size())),
                  ERROR_SUCCESS);
    // UTF-8 names for the byte calls, matching the wide names row by row.
    const std::vector<std::string> names = {"ansi", "text", "Größe", "surrogate", "binary"};
    for (size_t i = 0; i < std::size(rows); ++i) {
        DWORD type = 0;
        EXPECT_EQ(GetW(k, rows[i].name, &type), rows[i].wide) << names[i];
        EXPECT_EQ(type, rows[i].type) << names[i];
        EXPECT_EQ(ztest::reg::Get(k, names[i].c_str(), &type), rows[i].bytes) << names[i];
        EXPECT_EQ(type, rows[i].type) << names[i];
    }
    // Written again with the byte call: text, whose wide form is UTF-16.
    ASSERT_EQ(ztest::reg::SetSz(k, "ansi", "ab"), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(GetW(k, L"ansi", &type), "a\0b\0\0\0"s);
    RegCloseKey(k);
}

namespace {

// A registry file as the store laid it out at schema 1: values in a table of
// their own ids, found by (key, uname). Key "Old" has three values made
// between two of "Other"'s, against their name order, and an old last-write time.
const char* const kSchema1Store = R"(
PRAGMA journal_mode=WAL;
CREATE TABLE reg_keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL, uname BLOB NOT NULL,
  sd BLOB, mtime INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, uname));
CREATE TABLE reg_values(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, name BLOB NOT NULL,
  uname BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, uname));
CREATE TRIGGER reg_values_inserted AFTER INSERT ON reg_values BEGIN
  UPDATE reg_keys SET mtime=CAST(strftime('%s','now') AS INTEGER) WHERE id=NEW.key; END;
INSERT INTO reg_keys(id,parent,name,uname) VALUES(1,0,'HKEY_LOCAL_MACHINE','HKEY_LOCAL_MACHINE'),
  (2,0,'HKEY_USERS','HKEY_USERS'),(3,1,'SOFTWARE','SOFTWARE'),(4,3,'Old','OLD'),(5,3,'Other','OTHER');
INSERT INTO reg_values(id,key,name,uname,type,data) VALUES
  (10,4,'Zeta','ZETA',1,X'7A00'),(11,5,'b','B',1,X'3100'),(12,4,'alpha','ALPHA',4,X'07000000'),
  (13,5,'a','A',1,X'3200'),(15,4,'Mid','MID',1,X'6D00');
-- Names are bytes, as the store binds them.
UPDATE reg_keys SET name=CAST(name AS BLOB), uname=CAST(uname AS BLOB), mtime=1000000000;
UPDATE reg_values SET name=CAST(name AS BLOB), uname=CAST(uname AS BLOB);
PRAGMA user_version=1;
)";

// Opens the file, creating it if it does not exist, and runs the whole script. It is true only
// when both steps succeed, and the database is closed in every case.
bool RunSql(const std::string& file, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok =
        sqlite3_open(file.c_str(), &db) == SQLITE_OK && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Returns the first column of the first row as text, read-only, or an empty string when there is
// no row or any step fails.
std::string SqlText(const std::string& file, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

} // namespace

using StoreSchemaTest = PrefixTest;

// A store of schema 1 is taken up by the first program that opens it, whoever
// opens it at the same time: every value kept with its order, case and data,
// the keys' last-write times kept, and new values still go to the end.
TEST_F(StoreSchemaTest, ASchema1StoreIsTakenUpOnceLosingNothing)
{
    const std::string file = PrefixDir() + "/old/registry.db";
    ZarnPrefix::SetRoot(PrefixDir() + "/old");
    // Confirms the script will write the file the registry opens under the new root.
    ASSERT_EQ(ZarnPrefix::Root() + "/registry.db", file);
    // The file is created at schema 1 before any registry call has opened it.
    ASSERT_TRUE(RunSql(file, kSchema1Store));

    const std::vector<std::string> before{"Zeta", "alpha", "Mid"};
    // Checks everything the old file held. Old's values keep their id order Zeta, alpha, Mid (ids
    // 10, 12, 15) around Other's b and a (ids 11, 13), which is not name order. Data, name case
    // and the time 1000000000 are checked too.
    const auto readsTheStore = [&] {
        HKEY old = nullptr, other = nullptr;
        const bool ok = RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\old", 0, KEY_READ, &old) == ERROR_SUCCESS
            && RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", 0, KEY_READ, &other) == ERROR_SUCCESS
            && ValueNames(old) == before && ValueNames(other) == std::vector<std::string>{"b", "a"}
            && Get(old, "ALPHA") == std::string("\x07\0\0\0", 4) && Get(old, "zeta") == std::string("z", 2)
            && InfoTime(old) == 1000000000;
        RegCloseKey(old);
        RegCloseKey(other);
        return ok;
    };
    std::vector<pid_t> children;
    // Four children and the parent read the old store at the same time. Each must see it whole,
    // whichever of them upgrades it.
    for (int i = 0; i < 4; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(readsTheStore() ? 0 : 1);
        children.push_back(child);
    }
    EXPECT_TRUE(readsTheStore());
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    HKEY old = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Old", 0, KEY_ALL_ACCESS, &old), ERROR_SUCCESS);
    // After the upgrade the usual rules hold: an overwrite keeps its place, and a value deleted
    // and written again under "Alpha" goes to the end with its new spelling, as does a new value.
    ASSERT_EQ(SetSz(old, "zeta", "again"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValue(old, "alpha"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(old, "Alpha", "back"), ERROR_SUCCESS);
    ASSERT_EQ(SetSz(old, "new", "n"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(old), (std::vector<std::string>{"Zeta", "Mid", "Alpha", "new"}));
    EXPECT_GE(InfoTime(old), static_cast<int64_t>(time(nullptr)) - 5); // the triggers are there again
    RegCloseKey(old);
    // Last: a connection of this process closed drops the registry's locks on the file.
    EXPECT_EQ(SqlText(file, "PRAGMA user_version"), "2");
    // At schema 2, reg_values is stored WITHOUT ROWID.
    EXPECT_NE(SqlText(file, "SELECT sql FROM sqlite_master WHERE name='reg_values'").find("WITHOUT ROWID"),
              std::string::npos);
    // 6 = the 5 old values, minus alpha, plus Alpha, plus new.
    EXPECT_EQ(SqlText(file, "SELECT COUNT(*) FROM reg_values"), "6");
    // The table itself plus three more objects whose names begin with reg_values.
    EXPECT_EQ(SqlText(file, "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'reg_values%'"), "4"); // + triggers
}
