// MswRegistry: full registry paths over the registry stand-in.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "MswRegistry.h"
#include "SecurityTestSeam.h"
#include "TestPrefix.h"
#include "WinReg.h"

namespace {

// Most tests work under this key. Every MswRegistry call takes a full path that begins with the
// hive's name.
const char* const kBase = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn";

using MswRegistryTest = PrefixTest;

TEST_F(MswRegistryTest, ValuesRoundTripAndHiveNamesIgnoreCase)
{
    ASSERT_TRUE(MswRegistry::SetDword(CString(kBase) + "\\Deep\\Er\\Count", 42)); // creates every level
    EXPECT_TRUE(MswRegistry::KeyExists(CString(kBase) + "\\Deep\\Er"));
    DWORD v = 0;
    // The whole path in lower case still finds the value: hive, key and value names all ignore
    // case.
    EXPECT_TRUE(MswRegistry::GetDword(v, "hkey_local_machine\\software\\vantrell\\zarn\\deep\\er\\count"));
    EXPECT_EQ(v, 42u);

    ASSERT_TRUE(MswRegistry::SetString(CString(kBase) + "\\BinDir", "C:\\Zarn\\bin"));
    EXPECT_EQ(MswRegistry::GetStringValue(CString(kBase) + "\\BINDIR"), "C:\\Zarn\\bin");
    // The final true stores the text as REG_EXPAND_SZ, as the query below confirms, and %TEMP%
    // comes back unexpanded.
    ASSERT_TRUE(MswRegistry::SetString(CString(kBase) + "\\Temp", "%TEMP%\\zarn", true));
    EXPECT_EQ(MswRegistry::GetStringValue(CString(kBase) + "\\Temp"), "%TEMP%\\zarn");
    HKEY k;
    // The key is opened directly, by its path without the hive, to check the stored types and
    // size.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // With a null data pointer only the size comes back: the 11 characters of %TEMP%\zarn plus
    // one.
    ASSERT_EQ(RegQueryValueEx(k, "Temp", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(size, 12u); // with its terminating zero
    ASSERT_EQ(RegQueryValueEx(k, "BinDir", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    RegCloseKey(k);

    // The bytes include a zero and 0xFF, to show binary data is kept whole.
    CByteArray bytes;
    bytes.Add(1);
    bytes.Add(0);
    bytes.Add(0xFF);
    ASSERT_TRUE(MswRegistry::SetBinary(CString(kBase) + "\\Blob", bytes));
    CByteArray back;
    ASSERT_TRUE(MswRegistry::GetBinary(back, CString(kBase) + "\\Blob"));
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(back[2], 0xFF);

    // The unnamed value is the one of a path ending in a backslash.
    ASSERT_TRUE(MswRegistry::SetString(CString(kBase) + "\\", "default"));
    EXPECT_EQ(MswRegistry::GetStringValue(CString(kBase) + "\\"), "default");
    // A value of the hive's root key itself.
    ASSERT_TRUE(MswRegistry::SetDword("HKEY_CURRENT_USER\\AtRoot", 5));
    EXPECT_EQ(MswRegistry::GetDwordValue("HKEY_CURRENT_USER\\AtRoot"), 5u);
}

TEST_F(MswRegistryTest, GetDwordTakesOnlyFourByteDwords)
{
    // A string, a 4-byte and a 5-byte binary value, and a missing name: none of them reads as a
    // dword, even Bin4 with its exactly four bytes, so the type decides.
    ASSERT_TRUE(MswRegistry::SetString(CString(kBase) + "\\Text", "1234"));
    CByteArray four;
    for (BYTE b : {1, 0, 0, 0})
        four.Add(b);
    ASSERT_TRUE(MswRegistry::SetBinary(CString(kBase) + "\\Bin4", four));
    four.Add(0);
    ASSERT_TRUE(MswRegistry::SetBinary(CString(kBase) + "\\Bin5", four));
    for (const char* name : {"Text", "Bin4", "Bin5", "Missing"}) {
        // A failed GetDword leaves v as it was, while GetDwordValue gives 0 for the same failure.
        DWORD v = 77;
        EXPECT_FALSE(MswRegistry::GetDword(v, CString(kBase) + "\\" + name)) << name;
        EXPECT_EQ(v, 77u) << name;
        EXPECT_EQ(MswRegistry::GetDwordValue(CString(kBase) + "\\" + name), 0u) << name;
    }
    CString text = "untouched";
    EXPECT_FALSE(MswRegistry::GetString(text, CString(kBase) + "\\Missing"));
    EXPECT_EQ(text, "untouched");
    // Any type reads as a string: the bytes less the last one.
    EXPECT_TRUE(MswRegistry::GetString(text, CString(kBase) + "\\Bin4"));
    // Bin4 holds 1, 0, 0, 0; dropping the last byte leaves the 3-character text "\1\0\0" with its
    // zeros kept.
    EXPECT_EQ(text, CString("\1\0\0", 3));
    // An empty value reads as "", not as a negative length.
    ASSERT_TRUE(MswRegistry::SetBinary(CString(kBase) + "\\Nothing", CByteArray()));
    EXPECT_TRUE(MswRegistry::GetString(text, CString(kBase) + "\\Nothing"));
    EXPECT_EQ(text, "");
}

TEST_F(MswRegistryTest, PathsThatNameNoHiveOrNoKeyTouchNothing)
{
    struct Case {
        const char* path;
    };
    // Short hive names, unknown names and a path that starts with a backslash do not name a hive.
    const Case badHives[] = {{"HKLM\\SOFTWARE\\Zarn\\V"}, {"HKCU\\Software\\V"}, {"Bogus\\X\\V"}, {"\\SOFTWARE\\V"}};
    for (const Case& c : badHives) {
        EXPECT_FALSE(MswRegistry::SetDword(c.path, 1)) << c.path;
        EXPECT_FALSE(MswRegistry::SetString(c.path, "x")) << c.path;
        EXPECT_FALSE(MswRegistry::CreateKey(c.path)) << c.path;
        EXPECT_FALSE(MswRegistry::KeyExists(c.path)) << c.path;
        EXPECT_EQ(MswRegistry::GetStringValue(c.path), "") << c.path;
    }
    HKEY k;
    // The HKLM path created nothing under the real hive.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zarn", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);

    // Key operations never reach a hive root or a parent by a trailing backslash.
    ASSERT_TRUE(MswRegistry::CreateKey(CString(kBase) + "\\Child"));
    // A bare hive, a hive followed by a backslash, and a parent key followed by a backslash:
    // creating or deleting any of them is refused.
    for (const char* path :
         {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE\\", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\"}) {
        EXPECT_FALSE(MswRegistry::DeleteKeyTree(path)) << path;
        EXPECT_FALSE(MswRegistry::CreateKey(path)) << path;
    }
    // The child key under kBase survives the refused deletions.
    EXPECT_TRUE(MswRegistry::KeyExists(CString(kBase) + "\\Child"));
}

TEST_F(MswRegistryTest, AHiveItselfCanBeReadButNotChanged)
{
    ASSERT_TRUE(MswRegistry::CreateKey(CString(kBase) + "\\X"));
    ASSERT_TRUE(MswRegistry::CreateKey("HKEY_CURRENT_USER\\Software\\Y"));
    // Reading a hive by its name succeeds, in any letter case.
    EXPECT_TRUE(MswRegistry::KeyExists("HKEY_LOCAL_MACHINE"));
    EXPECT_TRUE(MswRegistry::KeyExists("hkey_current_user"));
    CStringArray names;
    ASSERT_TRUE(MswRegistry::ListSubkeys(names, "HKEY_LOCAL_MACHINE"));
    bool software = false;
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        software |= names[i].CompareNoCase("SOFTWARE") == 0;
    EXPECT_TRUE(software);
    ASSERT_TRUE(MswRegistry::ListSubkeys(names, "HKEY_CURRENT_USER"));
    // Under the prefix, HKEY_CURRENT_USER holds only the Software key made above, so the list is
    // exact.
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names[0], "Software");
    ASSERT_TRUE(MswRegistry::SetDword("HKEY_CURRENT_USER\\AtRoot", 1));
    ASSERT_TRUE(MswRegistry::ListValues(names, "HKEY_CURRENT_USER"));
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names[0], "AtRoot");
    // Deleting a hive itself is refused, and the keys under it stay.
    EXPECT_FALSE(MswRegistry::DeleteKeyTree("HKEY_CURRENT_USER"));
    EXPECT_TRUE(MswRegistry::KeyExists("HKEY_CURRENT_USER\\Software\\Y"));

    // A value path needs a name after the hive; one backslash before the name
    // is dropped from the key path as the registry drops it, two are refused.
    ASSERT_TRUE(MswRegistry::SetDword("HKEY_CURRENT_USER\\HKEY_CURRENT_USER", 2));
    // The value named HKEY_CURRENT_USER was written at the hive's root, but the bare hive path
    // still reads nothing because it has no value name.
    DWORD value = 0;
    EXPECT_FALSE(MswRegistry::GetDword(value, "HKEY_CURRENT_USER"));
    // Two backslashes: one is dropped, so V lands in Software\Y and reads back through the
    // single-backslash path.
    EXPECT_TRUE(MswRegistry::SetDword("HKEY_CURRENT_USER\\Software\\Y\\\\V", 3));
    EXPECT_TRUE(MswRegistry::GetDword(value, "HKEY_CURRENT_USER\\Software\\Y\\V"));
    EXPECT_EQ(value, 3u);
    // With three backslashes before the name, both the write and the read are refused.
    EXPECT_FALSE(MswRegistry::SetDword("HKEY_CURRENT_USER\\Software\\Y\\\\\\W", 4));
    EXPECT_FALSE(MswRegistry::GetDword(value, "HKEY_CURRENT_USER\\Software\\Y\\\\\\V"));
}

TEST_F(MswRegistryTest, ListsAndDeletes)
{
    CStringArray names;
    // This leftover entry shows that a successful list clears the array first.
    names.Add("keep");
    ASSERT_TRUE(MswRegistry::CreateKey(CString(kBase) + "\\Empty"));
    EXPECT_TRUE(MswRegistry::ListSubkeys(names, CString(kBase) + "\\Empty"));
    EXPECT_EQ(names.GetSize(), 0);
    names.Add("keep");
    // A failed list leaves the array as it was.
    EXPECT_FALSE(MswRegistry::ListSubkeys(names, CString(kBase) + "\\Missing"));
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names[0], "keep");

    // The empty name goes to the key's unnamed value, because its path ends in a backslash.
    for (const char* v : {"Zeta", "alpha", ""})
        ASSERT_TRUE(MswRegistry::SetString(CString(kBase) + "\\Tree\\" + v, v));
    ASSERT_TRUE(MswRegistry::CreateKey(CString(kBase) + "\\Tree\\b\\deep"));
    ASSERT_TRUE(MswRegistry::CreateKey(CString(kBase) + "\\Tree\\A"));
    EXPECT_TRUE(MswRegistry::ListValues(names, CString(kBase) + "\\Tree"));
    ASSERT_EQ(names.GetSize(), 3);
    // Values come back in the order they were written: Zeta before alpha, then the unnamed value.
    EXPECT_EQ(names[0], "Zeta");
    EXPECT_EQ(names[1], "alpha");
    EXPECT_EQ(names[2], "");
    EXPECT_TRUE(MswRegistry::ListSubkeys(names, CString(kBase) + "\\Tree"));
    ASSERT_EQ(names.GetSize(), 2);
    // Only the direct subkeys come back, A before b even though b was made first, and deep under b
    // is not listed.
    EXPECT_EQ(names[0], "A");
    EXPECT_EQ(names[1], "b");

    EXPECT_TRUE(MswRegistry::DeleteValue(CString(kBase) + "\\Tree\\alpha"));
    // Deleting a value that is already gone returns false.
    EXPECT_FALSE(MswRegistry::DeleteValue(CString(kBase) + "\\Tree\\alpha"));
    // The tree delete also removes b\deep; once the key is gone, a second tree delete fails.
    EXPECT_TRUE(MswRegistry::DeleteKeyTree(CString(kBase) + "\\Tree"));
    EXPECT_FALSE(MswRegistry::KeyExists(CString(kBase) + "\\Tree"));
    EXPECT_FALSE(MswRegistry::DeleteKeyTree(CString(kBase) + "\\Tree"));
}

// Names of every length the registry holds are listed whole, in order, among
// short ones: the longest value name (16,383 characters) and the longest key
// name (255 characters, here three bytes each).
TEST_F(MswRegistryTest, ListsNamesOfEveryLength)
{
    // 255 characters of three bytes each: 765 bytes, but 255 characters.
    std::string euro;
    for (int i = 0; i < 255; ++i)
        euro += "\xE2\x82\xAC";
    // The 256-character name is longer than any key name may be, and 16,383 characters is the
    // longest value name.
    const CString valueNames[] = {"a", CString(std::string(255, 'v').c_str()), CString(std::string(256, 'w').c_str()),
                                  CString(std::string(16383, 'x').c_str()), "z"};
    const CString keyNames[] = {"A", CString(std::string(255, 'K').c_str()), "Z", CString(euro.c_str())};
    const CString key = CString(kBase) + "\\Lengths";
    for (const CString& name : valueNames)
        ASSERT_TRUE(MswRegistry::SetDword(key + "\\" + name, 1)) << name.GetLength();
    for (const CString& name : keyNames)
        ASSERT_TRUE(MswRegistry::CreateKey(key + "\\" + name)) << name.GetLength();
    CStringArray names;
    ASSERT_TRUE(MswRegistry::ListValues(names, key));
    ASSERT_EQ(names.GetSize(), static_cast<INT_PTR>(std::size(valueNames)));
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        EXPECT_EQ(names[i], valueNames[i]) << i;
    // The subkeys must come back in the same order as keyNames, each one whole.
    ASSERT_TRUE(MswRegistry::ListSubkeys(names, key));
    ASSERT_EQ(names.GetSize(), static_cast<INT_PTR>(std::size(keyNames)));
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        EXPECT_EQ(names[i], keyNames[i]) << i;
}

// One entry of an access list as read back: the type and flags from its header, its access mask,
// and its SID as text.
struct Entry {
    BYTE type;
    BYTE flags;
    DWORD mask;
    std::string sid;
};

// Returns the entries of the object's access list in order, or an empty list if the security
// information cannot be read. dacl points into sd, so only sd and each SID string are freed with
// LocalFree.
std::vector<Entry> Entries(const char* objectName)
{
    std::vector<Entry> out;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfo(objectName, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                             &sd)
        != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace;
        GetAce(dacl, i, reinterpret_cast<LPVOID*>(&ace));
        LPSTR text = nullptr;
        ConvertSidToStringSid(&ace->SidStart, &text);
        out.push_back({ace->Header.AceType, ace->Header.AceFlags, ace->Mask, text});
        LocalFree(text);
    }
    LocalFree(sd);
    return out;
}

// Adds one explicit entry to the key's access list, as another tool would.
void AddEntry(const char* objectName, const char* sidText, DWORD mask, DWORD inheritance)
{
    // Reads the current list so the new entry is merged into it instead of replacing it.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetNamedSecurityInfo(objectName, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                   nullptr, &sd),
              ERROR_SUCCESS);
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSid(sidText, &sid));
    // One GRANT_ACCESS entry for the SID; SetEntriesInAcl builds a new list from the old one plus
    // this entry.
    EXPLICIT_ACCESS access{};
    access.grfAccessPermissions = mask;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = inheritance;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.ptstrName = static_cast<LPSTR>(sid);
    PACL updated = nullptr;
    ASSERT_EQ(SetEntriesInAcl(1, &access, dacl, &updated), ERROR_SUCCESS);
    // SetNamedSecurityInfo takes a writable name, so the name goes through a CString buffer.
    CString name = objectName;
    ASSERT_EQ(SetNamedSecurityInfo(name.GetBuffer(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   updated, nullptr),
              ERROR_SUCCESS);
    name.ReleaseBuffer();
    // The new list, the SID and the descriptor were each allocated for this function and are freed
    // with LocalFree.
    LocalFree(updated);
    LocalFree(sid);
    LocalFree(sd);
}

// The values of a key read at once (ReadValues) and the same read with the
// typed reads one by one, nothing written unless all of them are read, read
// alike.
TEST_F(MswRegistryTest, SeveralValuesReadAtOnceAsTheTypedReadsReadThem)
{
    // A reference reader: every value is first read into local storage with ReadDword or
    // ReadString, and the outputs are written only if every read succeeds. ReadValues must give
    // the same results.
    const auto typedReads = [](HKEY key, const MswRegistry::ValueRead* reads, size_t count) {
        std::vector<DWORD> dwords(count);
        std::vector<CString> texts(count);
        for (size_t i = 0; i < count; ++i)
            if (reads[i].dword ? !MswRegistry::ReadDword(key, reads[i].name, dwords[i])
                               : reads[i].text && !MswRegistry::ReadString(key, reads[i].name, texts[i]))
                return false;
        for (size_t i = 0; i < count; ++i) {
            if (reads[i].dword)
                *reads[i].dword = dwords[i];
            else if (reads[i].text)
                *reads[i].text = texts[i];
        }
        return true;
    };
    const CString k = CString(kBase) + "\\Values";
    const std::string longText(1000, 'x'); // more than the room a read starts with
    ASSERT_TRUE(MswRegistry::SetDword(k + "\\Four", 4));
    ASSERT_TRUE(MswRegistry::SetString(k + "\\Text", "abc"));
    ASSERT_TRUE(MswRegistry::SetString(k + "\\Long", longText.c_str()));
    ASSERT_TRUE(MswRegistry::SetString(k + "\\Empty", ""));
    // NotDword holds text, so reading it as a dword fails.
    ASSERT_TRUE(MswRegistry::SetString(k + "\\NotDword", "1"));

    struct Case {
        std::vector<const char*> names; // a name ending in '$' is read as text
        bool read;
        std::vector<std::string> expected;
    };
    // The second case differs from the first only in letter case. The third and fourth fail on a
    // missing value or a wrong type after an earlier read has succeeded, so nothing may be
    // written. In the last case, Four holds 4, 0, 0, 0, which reads as the 3-byte text "\4\0\0".
    const Case cases[] = {
        {{"Four", "Text$", "Long$", "Empty$"}, true, {"4", "abc", longText, ""}},
        {{"four", "TEXT$"}, true, {"4", "abc"}},
        {{"Four", "Missing"}, false, {}},
        {{"Text$", "NotDword"}, false, {}},
        {{"Four$"}, true, {std::string("\4\0\0", 3)}}, // any value reads as text, less its last byte
    };
    // Each case runs twice, once through ReadValues and once through typedReads, and both must
    // give the same outcome.
    for (const bool atOnce : {true, false})
        for (const Case& c : cases) {
            // A fresh key handle is opened for each case; OpenKey fills it, and its Get() is
            // passed to the reads.
            CRegKeyHandle key;
            ASSERT_TRUE(MswRegistry::OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn\\Values", key));
            std::vector<std::string> names(c.names.begin(), c.names.end());
            // 77 and "untouched" mark outputs that were never written.
            std::vector<DWORD> dwords(c.names.size(), 77);
            std::vector<CString> texts(c.names.size(), CString("untouched"));
            std::vector<MswRegistry::ValueRead> reads;
            for (size_t i = 0; i < names.size(); ++i) {
                // A trailing '$' is removed before the name is used. reads keeps pointers into
                // names, dwords and texts, which are not resized after this loop.
                const bool text = names[i].back() == '$';
                if (text)
                    names[i].pop_back();
                reads.push_back({names[i].c_str(), text ? nullptr : &dwords[i], text ? &texts[i] : nullptr});
            }
            const std::string where = std::string(atOnce ? "at once: " : "typed: ") + c.names[0];
            ASSERT_EQ(atOnce ? MswRegistry::ReadValues(key.Get(), reads.data(), reads.size())
                             : typedReads(key.Get(), reads.data(), reads.size()),
                      c.read)
                << where;
            for (size_t i = 0; i < c.names.size(); ++i) {
                // A dword is compared as decimal text and a text by its full length, so any zero
                // bytes inside it count.
                const std::string got = reads[i].dword ? std::to_string(dwords[i])
                                                       : std::string(texts[i].GetString(), texts[i].GetLength());
                // A failed read writes nothing.
                EXPECT_EQ(got, c.read ? c.expected[i] : reads[i].dword ? "77" : "untouched") << where << " " << i;
            }
        }
}

TEST_F(MswRegistryTest, GiveAllUserRightsGrantsReadWriteInheritedAndKeepsTheRest)
{
    ASSERT_TRUE(MswRegistry::CreateKey(CString(kBase) + "\\AppConfig\\Config1"));
    // An entry of the key's own that the grant must keep as it is: the
    // built-in Users group with read access, not inherited.
    AddEntry("MACHINE\\SOFTWARE\\Vantrell\\Zarn", "S-1-5-32-545", KEY_READ, NO_INHERITANCE);
    // A snapshot of the key's entries, the added one included, to compare with after the grant.
    const auto before = Entries("MACHINE\\SOFTWARE\\Vantrell\\Zarn");
    ASSERT_FALSE(before.empty());

    // The path is in the MACHINE\... form that the security calls take, and its letter case
    // differs from the key as it was created.
    EXPECT_TRUE(GiveAllUserRightstToRegistryTree("MACHINE\\Software\\Vantrell\\Zarn", true));
    // true lets failures show messages, and a success shows none.
    EXPECT_TRUE(Ui().Texts().empty());

    // The mask expected for all users: read, write and delete, but not the rights to change
    // permissions or owner.
    const DWORD readWrite = KEY_READ | KEY_WRITE | DELETE;
    EXPECT_NE(readWrite & DELETE, 0u); // a save deletes and rewrites its key
    EXPECT_EQ(readWrite & (WRITE_DAC | WRITE_OWNER), 0u);
    const auto after = Entries("MACHINE\\SOFTWARE\\Vantrell\\Zarn");
    // Every entry but the old one of all users is still there, unchanged.
    for (const Entry& e : before) {
        if (e.sid == "S-1-1-0")
            continue;
        bool kept = false;
        // A kept entry must match in SID, type and flags. Its mask must equal the old one with
        // WRITE_DAC and WRITE_OWNER taken away, except for Administrators and the system, whose
        // masks stay whole.
        for (const Entry& a : after)
            kept |= a.sid == e.sid && a.type == e.type && a.flags == e.flags
                && a.mask
                    == (e.mask & ~((e.sid == "S-1-5-32-544" || e.sid == "S-1-5-18") ? 0u : WRITE_DAC | WRITE_OWNER));
        EXPECT_TRUE(kept) << e.sid << " " << e.mask;
    }
    bool users = false;
    for (const Entry& a : after)
        users |= a.sid == "S-1-5-32-545" && a.mask == static_cast<DWORD>(KEY_READ) && a.flags == 0;
    // The Users entry added above survives exactly: read access only and no flags.
    EXPECT_TRUE(users);
    int everyone = 0;
    for (const Entry& e : after) {
        if (e.sid == "S-1-1-0") {
            ++everyone;
            EXPECT_EQ(e.mask, readWrite);
            // The all-users entry belongs to the key itself and is set to pass down to subkeys.
            EXPECT_EQ(e.flags & INHERITED_ACE, 0);
            EXPECT_NE(e.flags & CONTAINER_INHERIT_ACE, 0);
        } else if (e.sid != "S-1-5-32-544" && e.sid != "S-1-5-18") {
            EXPECT_EQ(e.mask & (WRITE_DAC | WRITE_OWNER), 0u) << e.sid;
        }
    }
    // Any earlier all-users entry was replaced, not joined by a second one.
    EXPECT_EQ(everyone, 1);
    // Administrators and the system keep full control.
    for (const char* sid : {"S-1-5-32-544", "S-1-5-18"}) {
        bool full = false;
        for (const Entry& e : after)
            full |= e.sid == sid && (e.mask & KEY_ALL_ACCESS) == KEY_ALL_ACCESS;
        EXPECT_TRUE(full) << sid;
    }
    // Subkeys, old and new, inherit the entry.
    ASSERT_TRUE(MswRegistry::CreateKey(CString(kBase) + "\\AppConfig\\Config2"));
    for (const char* sub : {"MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig\\Config1",
                            "MACHINE\\SOFTWARE\\Vantrell\\Zarn\\AppConfig\\Config2"}) {
        bool inherited = false;
        for (const Entry& e : Entries(sub))
            inherited |= e.sid == "S-1-1-0" && (e.flags & INHERITED_ACE) && e.mask == readWrite;
        // Config1 existed before the grant and Config2 was made after it; both carry the entry as
        // inherited, with the same mask.
        EXPECT_TRUE(inherited) << sub;
    }
    // Running it again changes nothing.
    EXPECT_TRUE(GiveAllUserRightstToRegistryTree("MACHINE\\Software\\Vantrell\\Zarn", false));
    // Only the count is compared: an equal size shows the second run added no entry.
    EXPECT_EQ(Entries("MACHINE\\SOFTWARE\\Vantrell\\Zarn").size(), after.size());
}

TEST_F(MswRegistryTest, GiveAllUserRightsMessages)
{
    // An empty path fails, and with false no message is recorded.
    EXPECT_FALSE(GiveAllUserRightstToRegistryTree("", false));
    EXPECT_TRUE(Ui().Texts().empty());
    EXPECT_FALSE(GiveAllUserRightstToRegistryTree("", true));
    ASSERT_EQ(Ui().Records().size(), 1u);
    // With true there is one system-modal message, with the MswRegistry caption, saying that no
    // key was given.
    EXPECT_EQ(Ui().Records()[0].text, "No Registry Key to set access for everyone was provided!");
    EXPECT_EQ(Ui().Records()[0].caption, "MswRegistry");
    EXPECT_NE(Ui().Records()[0].type & MB_SYSTEMMODAL, 0u);
    // Clear empties the records, so the next check counts only its own message.
    Ui().Clear();

    EXPECT_FALSE(GiveAllUserRightstToRegistryTree("MACHINE\\Software\\Missing", true));
    ASSERT_EQ(Ui().Texts().size(), 1u);
    // The message names the call that failed and ends with the system text, followed by the code
    // in brackets; 2 here, ERROR_FILE_NOT_FOUND, because the key is missing.
    EXPECT_EQ(Ui().Texts()[0],
              "Error from GiveAllUserRightstToRegistryTree::GetNamedSecurityInfo():\n\n"
              "The system cannot find the file specified (2)");
}

} // namespace
