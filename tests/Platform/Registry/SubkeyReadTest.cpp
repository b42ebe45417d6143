// The read of a key's subkeys with all their values at once, against the walk
// of the enumeration calls it stands for.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "RegSubkeyRead.h"
#include "RegTransaction.h"
#include "TestPrefix.h"
#include "WinReg.h"

namespace {

// Parent key under HKEY_LOCAL_MACHINE that all three tests build on; Save deletes it and makes it
// again on every call.
const char* const kParent = "SOFTWARE\\SubkeyRead";

// One row of a flattened listing (subkey name, value name, type, raw data), so that two listings
// can be compared as vectors, in order, field by field.
struct Item {
    std::string key, name;
    DWORD type;
    std::string data;
    bool operator==(const Item& o) const { return key == o.key && name == o.name && type == o.type && data == o.data; }
};

std::ostream& operator<<(std::ostream& os, const Item& i)
{
    // Prints only the data length, which keeps a failure message short even for the 66000-byte
    // value.
    return os << i.key << "|" << i.name << "|" << i.type << "|" << i.data.size();
}

// Subkeys without values appear as an item with an empty name and type ~0.
std::vector<Item> Walked(HKEY parent)
{
    std::vector<Item> items;
    // Walks subkeys by index until RegEnumKeyEx returns anything but success, so any error ends
    // the walk just as running out of items does.
    for (DWORD i = 0;; ++i) {
        char name[1024];
        // cch is in and out: it goes in as the buffer size and comes back as the name length,
        // which is used to build the name string.
        DWORD cch = sizeof name;
        if (RegEnumKeyEx(parent, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(parent, name, 0, KEY_READ, &key), ERROR_SUCCESS);
        bool any = false;
        for (DWORD v = 0;; ++v) {
            // Both buffers are made again for each value and are larger than the 66000-byte value
            // the test writes, so one call always fits a whole value.
            std::vector<char> value(65536);
            std::string data(70000, '\0');
            DWORD vcch = static_cast<DWORD>(value.size()), type = 0, size = static_cast<DWORD>(data.size());
            if (RegEnumValue(key, v, value.data(), &vcch, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size)
                != ERROR_SUCCESS)
                break;
            // Cuts the buffer down to the byte count RegEnumValue reported; embedded and trailing
            // NULs stay in the data.
            data.resize(size);
            items.push_back({std::string(name, cch), std::string(value.data(), vcch), type, data});
            any = true;
        }
        // A key with no values still gets one placeholder row, so its place in the subkey order is
        // compared too.
        if (!any)
            items.push_back({std::string(name, cch), "", ~DWORD(0), ""});
        RegCloseKey(key);
    }
    return items;
}

// Turns the one-call read into the same rows, placeholder included, that Walked gives, so the two
// can be compared with ==. The error code is passed out only when result is given.
std::vector<Item> ReadAtOnce(HKEY parent, LONG* result = nullptr)
{
    CRegSubkeyValues read;
    const LONG e = RegReadSubkeysWithValues(parent, &read);
    if (result)
        *result = e;
    std::vector<Item> items;
    for (size_t k = 0; k < read.size(); ++k) {
        for (size_t v = 0; v < read.ValueCount(k); ++v) {
            const RegStore::ValueView value = read.Value(k, v);
            items.push_back({std::string(read.Name(k)), std::string(value.name), value.type, std::string(value.data)});
        }
        if (read.ValueCount(k) == 0)
            items.push_back({std::string(read.Name(k)), "", ~DWORD(0), ""});
    }
    return items;
}

HKEY Create(HKEY parent, const std::string& path)
{
    // A failed create is reported through EXPECT and the key handle returned stays null.
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
}

void Set(HKEY key, const std::string& name, DWORD type, const std::string& data)
{
    // The length comes from data.size(), so embedded NULs and empty data are written exactly as
    // given.
    EXPECT_EQ(RegSetValueEx(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << name;
}

} // namespace

using SubkeyReadTest = PrefixTest;

// Order of subkeys (upper-cased bytes, not as written) and of values
// (creation; an overwrite keeps its place, a value made again goes last),
// names the store compares by Unicode case, keys without values, values of
// every kind and size, and more values than a key keeps listed.
TEST_F(SubkeyReadTest, GivesWhatTheEnumerationWalkGives)
{
    HKEY parent = Create(HKEY_LOCAL_MACHINE, kParent);
    const std::vector<std::string> names = {"b",
                                            "A",
                                            "a2",
                                            "_under",
                                            "[x]",
                                            "Ärger",
                                            "ärger 2",
                                            "日本",
                                            "\xF0\x9D\x84\x9E clef",
                                            std::string(255, 'z'),
                                            "No values",
                                            "many"};
    for (const std::string& n : names) {
        HKEY k = Create(parent, n);
        if (n == "No values") {
            RegCloseKey(k);
            continue;
        }
        if (n == "many") {
            // Values are made from v300 down to v1, so their creation order is the reverse of
            // their name order. Each value holds the four bytes of i as they lie in memory.
            for (int i = 300; i > 0; --i)
                Set(k, "v" + std::to_string(i), REG_DWORD, std::string(reinterpret_cast<const char*>(&i), 4));
        } else {
            Set(k, "port", REG_DWORD, std::string("\x0A\x0B\x0C\x0D", 4));
            Set(k, "ip", REG_SZ, std::string("10.0.0.1\0", 9));
            Set(k, "", REG_BINARY, std::string("\x00\x01", 2)); // the default value
            Set(k, "Leer", REG_SZ, "");
            Set(k, "big", REG_BINARY, std::string(66000, 'x'));
            // Overwriting port must keep it first. ip is then deleted, and IP is made anew, so it
            // must come after the values still present.
            Set(k, "port", REG_DWORD, std::string("\x01\x00\x00\x00", 4)); // keeps its place
            RegDeleteValue(k, "ip");
            Set(k, "IP", REG_EXPAND_SZ, std::string("%x%\0", 4)); // goes last
            Set(k, "Ü名", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
        }
        RegCloseKey(k);
    }
    const std::vector<Item> walked = Walked(parent);
    // Ten ordinary keys end with six values each (port, default, Leer, big, IP, Ü名), giving 60.
    // Add one placeholder for "No values" and 300 values for "many": 361, which is what 11 * 6 + 1
    // + 300 - 6 also gives.
    ASSERT_EQ(walked.size(), 11 * 6 + 1 + 300u - 6);
    LONG e = ERROR_SUCCESS;
    EXPECT_EQ(ReadAtOnce(parent, &e), walked);
    EXPECT_EQ(e, ERROR_SUCCESS);
    // The same inside a read transaction and inside a registry transaction.
    {
        // The read must give the same rows while a read transaction is open in this scope.
        CRegReadTransaction snapshot;
        EXPECT_EQ(ReadAtOnce(parent), walked);
    }
    {
        CRegTransaction transaction;
        HKEY k = Create(parent, "new");
        Set(k, "x", REG_SZ, "y");
        RegCloseKey(k);
        // The key made inside the open transaction must show up in both the one-call read and the
        // walk; it adds one row because it has one value.
        const std::vector<Item> inside = ReadAtOnce(parent);
        EXPECT_EQ(inside, Walked(parent));
        EXPECT_EQ(inside.size(), walked.size() + 1);
    }
    // The transaction is left without Commit. This check expects the listing from before it was
    // opened.
    EXPECT_EQ(ReadAtOnce(parent), walked); // rolled back

    // A key without subkeys, and a root.
    HKEY empty = Create(parent, "No values");
    // "No values" has no subkeys, so the read succeeds and gives no rows at all.
    EXPECT_TRUE(ReadAtOnce(empty, &e).empty());
    EXPECT_EQ(e, ERROR_SUCCESS);
    RegCloseKey(empty);
    // The root has subkeys of its own (at least SOFTWARE, made above), so its listing is not
    // empty.
    EXPECT_EQ(ReadAtOnce(HKEY_LOCAL_MACHINE, &e).empty(), false);
    EXPECT_EQ(e, ERROR_SUCCESS);
    RegCloseKey(parent);
}

TEST_F(SubkeyReadTest, RefusesWhatTheEnumerationRefuses)
{
    HKEY parent = Create(HKEY_LOCAL_MACHINE, kParent);
    RegCloseKey(Create(parent, "a"));
    CRegSubkeyValues read;
    HKEY valuesOnly = nullptr;
    // KEY_QUERY_VALUE alone does not grant the right to enumerate subkeys, so the read must be
    // refused as the enumeration would be.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kParent, 0, KEY_QUERY_VALUE, &valuesOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegReadSubkeysWithValues(valuesOnly, &read), ERROR_ACCESS_DENIED);
    EXPECT_EQ(read.size(), 0u);
    RegCloseKey(valuesOnly);

    ASSERT_EQ(RegReadSubkeysWithValues(parent, &read), ERROR_SUCCESS);
    ASSERT_EQ(read.size(), 1u);
    // The whole tree is deleted while parent is still open, so the next read goes through a handle
    // to a deleted key.
    ASSERT_EQ(SHDeleteKey(HKEY_LOCAL_MACHINE, kParent), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(RegReadSubkeysWithValues(parent, &read), ERROR_KEY_DELETED);
    EXPECT_EQ(read.size(), 0u); // cleared, not left as it was
    RegCloseKey(parent);
    // The handle is now closed; after that, a null output pointer is checked as a separate error.
    EXPECT_EQ(RegReadSubkeysWithValues(parent, &read), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegReadSubkeysWithValues(parent, nullptr), ERROR_INVALID_PARAMETER);
}

namespace {

// Every subkey's value n set to the same number, in one transaction, after
// the subkeys were made again.
bool Save(DWORD n)
{
    // The delete, the 50 creates and their values only become visible together through Commit. Any
    // failure returns false, and that ends the saving child.
    CRegTransaction transaction;
    if (transaction.Status() != ERROR_SUCCESS)
        return false;
    // The result is ignored because the key may already be gone.
    SHDeleteKey(HKEY_LOCAL_MACHINE, kParent);
    HKEY parent = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kParent, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent, nullptr)
        != ERROR_SUCCESS)
        return false;
    for (int i = 0; i < 50; ++i) {
        HKEY k = nullptr;
        const std::string name = "k" + std::to_string(i);
        if (RegCreateKeyEx(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
            return false;
        RegSetValueEx(k, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
        RegCloseKey(k);
    }
    RegCloseKey(parent);
    return transaction.Commit() == ERROR_SUCCESS;
}

} // namespace

// The subkeys and their values are read as one state while another process
// saves them again and again.
TEST_F(SubkeyReadTest, SeesOneSaveWholeWhileAnotherProcessSaves)
{
    ASSERT_TRUE(Save(1));
    // The child saves n = 2, 3, … without end. It calls _exit to leave without running gtest's
    // exit handlers or the parent's destructors.
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        for (DWORD n = 2;; ++n)
            if (!Save(n))
                _exit(1);
    }
    // Its destructor runs on every way out of the test body, including a failed ASSERT that
    // returns early. It kills the saver and waits for it, so no child is left running or unreaped.
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    } reaper{saver};
    DWORD last = 0;
    // Runs at least 200 rounds, then keeps going, up to 200000, until a read has seen a save newer
    // than the first (last > 1).
    for (int round = 0; round < 200 || (last <= 1 && round < 200000); ++round) {
        CRegSubkeyValues read;
        HKEY parent = nullptr;
        // The saver deletes the key; a read through a handle of a deleted key is refused.
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kParent, 0, KEY_READ, &parent) != ERROR_SUCCESS)
            continue;
        const LONG e = RegReadSubkeysWithValues(parent, &read);
        RegCloseKey(parent);
        if (e == ERROR_KEY_DELETED)
            continue;
        ASSERT_EQ(e, ERROR_SUCCESS);
        // All 50 subkeys must be present, so a read never sees a save that is only partly done.
        ASSERT_EQ(read.size(), 50u) << "round " << round;
        DWORD first = 0;
        for (size_t k = 0; k < read.size(); ++k) {
            ASSERT_EQ(read.ValueCount(k), 1u);
            DWORD n = 0;
            std::memcpy(&n, read.Value(k, 0).data.data(), sizeof n);
            if (k == 0)
                first = n;
            // Every subkey having the first subkey's n shows that the values all came from one
            // save.
            ASSERT_EQ(n, first) << "round " << round << " mixed saves";
        }
        // Each save writes a larger n, so a later read must never see an older save than an
        // earlier read did.
        EXPECT_GE(first, last);
        last = first;
    }
    EXPECT_GT(last, 1u) << "the saver never saved while the reads ran";
}
