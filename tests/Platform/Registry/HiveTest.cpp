// Hive files: RegSaveKey / RegRestoreKey round trips, outside readers, and
// damaged files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <hivex.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "HiveFormat.h"
#include "HiveTestSeam.h"
#include "RegStore.h"
#include "RegTransaction.h"
#include "TestProgram.h"
#include "TestRegistry.h"
#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

using namespace ztest::reg;
using ztest::EnablePrivilege;

namespace {

// Runs a program with its arguments; its standard output.
std::string RunTool(const std::vector<std::string>& argv, int* exitCode = nullptr)
{
    // Only the program's standard output comes back; a caller that must know whether the tool
    // succeeded passes exitCode, because a tool that fails may still print something.
    const ztest::ProgramResult r = ztest::RunProgram(argv);
    if (exitCode)
        *exitCode = r.exitCode;
    return r.out;
}

// Each test starts with the backup and restore privileges both on and a source key, Config1, that
// holds a value of each common type, the default value, and the subkeys Devices\HSM 1 (two
// values), Devices\Empty and Resources. TearDown turns both privileges off whatever the test did
// to them, then closes nothing but m_src, which stays open for the whole test.
class HiveTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        EnablePrivilege(SE_BACKUP_NAME, true);
        EnablePrivilege(SE_RESTORE_NAME, true);
        m_src = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn\\AppConfig\\Config1");
        ASSERT_NE(m_src, nullptr);
        ASSERT_EQ(SetSz(m_src, "Description", "First configuration"), ERROR_SUCCESS);
        ASSERT_EQ(SetSz(m_src, "Path", "%SystemRoot%\\zarn", REG_EXPAND_SZ), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(m_src, "Version", 7), ERROR_SUCCESS);
        // The zero byte in the middle checks that binary data is never cut at a zero.
        const BYTE bin[] = {0xDE, 0xAD, 0x00, 0xBE, 0xEF};
        ASSERT_EQ(RegSetValueEx(m_src, "Blob", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
        // The literal plus its own terminator gives 9 bytes (one, zero, two, zero, zero), so the
        // data ends in the double zero a REG_MULTI_SZ needs.
        const char multi[] = "one\0two\0";
        ASSERT_EQ(RegSetValueEx(m_src, "List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
                  ERROR_SUCCESS);
        // The empty name is the key's default value; it was set last, so it comes last in the
        // value order checked after the round trip.
        ASSERT_EQ(SetSz(m_src, "", "default"), ERROR_SUCCESS);
        HKEY dev = Create(m_src, "Devices\\HSM 1");
        ASSERT_EQ(SetSz(dev, "Address", "127.0.0.1"), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(dev, "Port", 1500), ERROR_SUCCESS);
        RegCloseKey(dev);
        // The handle from Create is closed at once: only the keys' existence matters here.
        RegCloseKey(Create(m_src, "Devices\\Empty"));
        RegCloseKey(Create(m_src, "Resources"));
    }
    void TearDown() override
    {
        RegCloseKey(m_src);
        EnablePrivilege(SE_BACKUP_NAME, false);
        EnablePrivilege(SE_RESTORE_NAME, false);
        PrefixTest::TearDown();
    }
    std::string HivePath(const char* name) { return PrefixDir() + "/" + name; }
    // Saves m_src to the same file on every call, so a second call in one test meets
    // ERROR_ALREADY_EXISTS. EXPECT_EQ rather than ASSERT_EQ is used because gtest's ASSERT macros
    // only work in functions that return void.
    std::string Saved()
    {
        const std::string file = HivePath("saved.cfg");
        EXPECT_EQ(RegSaveKey(m_src, file.c_str(), nullptr), ERROR_SUCCESS);
        return file;
    }
    HKEY m_src = nullptr;
};

// The whole tree below key as text: paths, value names, types and bytes.
std::string Dump(HKEY key, const std::string& path = "")
{
    std::string out;
    // Values come in enumeration order, one line each as path|name|type|data. Only the data size
    // is asked for here and the bytes are read through Get. Paths are relative to the key passed
    // in, so two keys holding equal trees dump equally wherever they sit.
    for (DWORD i = 0;; ++i) {
        // Large enough for the longest value name the registry API allows plus its terminator.
        char name[16384];
        DWORD cch = sizeof name, type = 0, cb = 0;
        if (RegEnumValue(key, i, name, &cch, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS)
            break;
        // cch, not the terminator, sets the name's length in the line.
        out += path + "|" + std::string(name, cch) + "|" + std::to_string(type) + "|" + Get(key, name) + "\n";
    }
    for (const std::string& sub : Subkeys(key)) {
        HKEY k;
        // A subkey that fails to open, for example one deleted between the listing and the open,
        // is skipped without a line.
        if (RegOpenKeyEx(key, sub.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
            out += path + "\\" + sub + "\n" + Dump(k, path + "\\" + sub);
            RegCloseKey(k);
        }
    }
    return out;
}

TEST_F(HiveTest, SaveAndRestoreRoundTrip)
{
    const std::string file = Saved();
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Restored");
    // The target's own value and subkey must vanish: a restore replaces the whole tree, which the
    // search for "Old" below checks.
    ASSERT_EQ(SetSz(dst, "Old", "replaced"), ERROR_SUCCESS);
    RegCloseKey(Create(dst, "OldKey"));
    ASSERT_EQ(RegRestoreKey(dst, file.c_str(), 0), ERROR_SUCCESS);
    // Equal dumps mean equal names, types, bytes and nesting, because Dump's paths start at each
    // key.
    EXPECT_EQ(Dump(dst), Dump(m_src));
    EXPECT_NE(Dump(dst).find("HSM 1"), std::string::npos);
    EXPECT_EQ(Dump(dst).find("Old"), std::string::npos);
    // Value order survives too.
    EXPECT_EQ(ValueNames(dst), (std::vector<std::string>{"Description", "Path", "Version", "Blob", "List", ""}));
    RegCloseKey(dst);

    // Windows form of the file name goes through the drive map.
    EXPECT_EQ(RegSaveKey(m_src, "C:\\config.cfg", nullptr), ERROR_SUCCESS);
    // The drive letter maps to drive_c below the prefix root.
    EXPECT_EQ(access((ZarnPrefix::Root() + "/drive_c/config.cfg").c_str(), R_OK), 0);
}

TEST_F(HiveTest, SaveRefusesAnExistingFileAndNeedsThePrivileges)
{
    const std::string file = Saved();
    // A refused save must leave the existing file byte for byte as it was.
    const std::string before = ztest::ReadFile(file);
    EXPECT_EQ(RegSaveKey(m_src, file.c_str(), nullptr), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ztest::ReadFile(file), before);

    // With backup off the save is refused and no file is made. Restore is then checked with both
    // privileges off.
    EnablePrivilege(SE_BACKUP_NAME, false);
    EXPECT_EQ(RegSaveKey(m_src, HivePath("other.cfg").c_str(), nullptr), ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_NE(access(HivePath("other.cfg").c_str(), F_OK), 0);
    EnablePrivilege(SE_RESTORE_NAME, false);
    EXPECT_EQ(RegRestoreKey(m_src, file.c_str(), 0), ERROR_PRIVILEGE_NOT_HELD);
}

TEST_F(HiveTest, OutsideReadersSeeTheSameKeysAndValues)
{
    const std::string file = Saved();

    // hivexml is only searched for text; the DWORD values show as int32 nodes.
    const std::string xml = RunTool({"hivexml", file});
    for (const char* s : {"HSM 1", "Devices", "Resources", "Empty", "Description", "First configuration", "127.0.0.1",
                          "%SystemRoot%\\zarn"}) {
        EXPECT_NE(xml.find(s), std::string::npos) << s << "\n" << xml;
    }
    EXPECT_NE(xml.find("type=\"int32\""), std::string::npos);

    // In reglookup's output each line is path,type,data; a '%' in data shows as %25 and raw bytes
    // as %XX, Port 1500 shows as 0x000005DC, and multi-string parts are joined by '|'.
    const std::string lookup = RunTool({"reglookup", file});
    for (const char* s :
         {"/Devices/HSM 1,KEY", "/Devices/HSM 1/Address,SZ,127.0.0.1,", "/Devices/HSM 1/Port,DWORD,0x000005DC,",
          "/Description,SZ,First configuration,", "/Path,EXPAND_SZ,%25SystemRoot%25\\zarn,",
          "/Blob,BINARY,%DE%AD%00%BE%EF,", "/List,MULTI_SZ,one|two,", "/Version,DWORD,0x00000007,"})
        EXPECT_NE(lookup.find(s), std::string::npos) << s << "\n" << lookup;

    int code = -1;
    // regfexport must also exit with 0, not merely print the names.
    const std::string exported = RunTool({"regfexport", file}, &code);
    EXPECT_EQ(code, 0);
    for (const char* s : {"HSM 1", "Address", "127.0.0.1", "First configuration", "Port"})
        EXPECT_NE(exported.find(s), std::string::npos) << s << "\n" << exported;
}

TEST_F(HiveTest, RestoreRefusesBadFilesAndChangesNothing)
{
    // Large enough for several bins, so that a cut can fall inside one.
    ASSERT_EQ(SetSz(m_src, "Large", std::string(6000, 'x')), ERROR_SUCCESS);
    const std::string good = ztest::ReadFile(Saved());
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Target");
    ASSERT_EQ(SetSz(dst, "Keep", "me"), ERROR_SUCCESS);
    const std::string before = Dump(dst);

    struct Case {
        const char* what;
        std::string content;
        LONG error;
    };
    // The first byte of the hive's "regf" signature is changed, so the file is no longer
    // recognized at all.
    std::string badMagic = good;
    badMagic[0] = 'X';
    // Damage to the 4096-byte base block, or no bins after it, gives ERROR_NOT_REGISTRY_FILE; a
    // file whose header is whole but whose bins are cut short gives ERROR_REGISTRY_CORRUPT.
    const Case cases[] = {
        {"empty", "", ERROR_NOT_REGISTRY_FILE},
        {"text", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\x]\r\n", ERROR_NOT_REGISTRY_FILE},
        {"magic", badMagic, ERROR_NOT_REGISTRY_FILE},
        {"base block only", good.substr(0, 4096), ERROR_NOT_REGISTRY_FILE},
        {"truncated in a bin", good.substr(0, good.size() - 100), ERROR_REGISTRY_CORRUPT},
    };
    for (const Case& c : cases) {
        const std::string file = HivePath(c.what);
        ztest::WriteFile(file, c.content);
        EXPECT_EQ(RegRestoreKey(dst, file.c_str(), 0), c.error) << c.what;
        // Every refused restore must leave the target's tree as dumped before the cases ran.
        EXPECT_EQ(Dump(dst), before) << c.what;
    }
    EXPECT_EQ(RegRestoreKey(dst, HivePath("missing").c_str(), 0), ERROR_FILE_NOT_FOUND);
    RegCloseKey(dst);
}

TEST_F(HiveTest, RestoreRefusesNamesTheStoreRefuses)
{
    // Hives written by other tools may hold names our store does not take.
    struct Case {
        const char* what;
        std::string name;
    };
    // A name holding the path separator and one of 256 characters, each written into the hive by
    // hivexsh rather than by this registry.
    const Case cases[] = {{"backslash", "a\\b"}, {"long", std::string(256, 'n')}};
    for (const Case& c : cases) {
        const std::string file = HivePath(c.what);
        // Starts from an empty hive and lets hivexsh add one key with the name, so the hive itself
        // is valid and only the name is at fault.
        ztest::WriteFile(file, ZarnHive::EmptyHive("ROOT", ""));
        const std::string script = PrefixDir() + "/script.txt";
        ztest::WriteFile(script, "add " + c.name + "\ncommit\n");
        int code = -1;
        RunTool({"hivexsh", "-w", "-f", script, file}, &code);
        ASSERT_EQ(code, 0) << c.what;
        // From the second case on this reopens the Target key the first case made.
        HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Target");
        ASSERT_EQ(SetSz(dst, "Keep", "me"), ERROR_SUCCESS);
        EXPECT_EQ(RegRestoreKey(dst, file.c_str(), 0), ERROR_REGISTRY_CORRUPT) << c.what;
        // Three bytes: SetSz stored the terminating zero, and Get returns the raw bytes.
        EXPECT_EQ(Get(dst, "Keep"), std::string("me", 3));
        RegCloseKey(dst);
    }
}

TEST_F(HiveTest, DamagedHivesGiveAnErrorNeverACrash)
{
    const std::string good = ztest::ReadFile(Saved());
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fuzz");
    // A fixed seed makes every round repeat the same damage, so a failure can be reproduced.
    std::mt19937 rng(12345);
    const std::string file = HivePath("damaged.cfg");
    int refused = 0;
    for (int round = 0; round < 150; ++round) {
        std::string bad = good;
        // Every third round cuts the file to a random length from 0 to one byte short of whole;
        // the other rounds flip between 1 and 8 bits (1 + round % 8).
        if (round % 3 == 0) {
            bad.resize(std::uniform_int_distribution<size_t>(0, good.size() - 1)(rng));
        } else {
            const int flips = 1 + round % 8;
            for (int i = 0; i < flips; ++i) {
                // Aim at the cells most of the time, where flips do the most harm.
                const size_t at = std::uniform_int_distribution<size_t>(round % 2 ? 0x1000 : 0, bad.size() - 1)(rng);
                bad[at] = static_cast<char>(bad[at] ^ (1u << (rng() % 8)));
            }
        }
        ztest::WriteFile(file, bad);
        // A restore may succeed when the flipped bits landed in harmless bytes; a refusal must use
        // one of the two error codes, and a crash would end the test process.
        const LONG e = RegRestoreKey(dst, file.c_str(), 0);
        if (e != ERROR_SUCCESS) {
            ++refused;
            EXPECT_TRUE(e == ERROR_NOT_REGISTRY_FILE || e == ERROR_REGISTRY_CORRUPT) << e;
        }
    }
    // Rounds 0, 3, ..., 147 are the 50 truncations, so at least one refusal must come from a
    // flipped file.
    EXPECT_GT(refused, 50);
    RegCloseKey(dst);
}

TEST(EmptyHive, ReadsInEveryReader)
{
    // Needs no fixture: the hive is built in memory and only outside readers look at it.
    ztest::TempDir dir;
    const std::string file = dir.path() + "/empty.hiv";
    ztest::WriteFile(file, ZarnHive::EmptyHive("ROOT", ""));
    int code = -1;
    // Each reader must exit with 0; hivexml must also show the root node under the name it was
    // given.
    EXPECT_NE(RunTool({"hivexml", file}, &code).find("<node name=\"ROOT\""), std::string::npos);
    EXPECT_EQ(code, 0);
    RunTool({"regfinfo", file}, &code);
    EXPECT_EQ(code, 0);
    RunTool({"reglookup", file}, &code);
    EXPECT_EQ(code, 0);
}

TEST_F(HiveTest, ValuesOfAnyTypeAndSizeRoundTrip)
{
    HKEY k = Create(m_src, "Typed");
    ASSERT_NE(k, nullptr);
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    };
    // Byte i holds i * 7 mod 256; 7 is odd, so every byte value appears, zeros included.
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    // The cases cover a type number above the defined ones, type 12 with no data, a 100000-byte
    // value, a long string with its terminator, an empty string, a string of odd length without a
    // terminator, a four-byte DWORD, and a multi-string of non-ASCII text.
    const Case cases[] = {
        {"Above eleven", 0x12345678u, "\x01\x02\x03"},
        {"Twelve", 12, ""},
        {"Big", REG_BINARY, big},
        {"Big text", REG_SZ, std::string(20000, 'z') + '\0'},
        {"Empty text", REG_SZ, ""},
        {"Odd text", REG_SZ, std::string("abc", 3)},
        {"Inline", REG_DWORD, std::string("\x01\0\0\x80", 4)},
        {"Unicode", REG_MULTI_SZ, std::string("Ключ\0設定\0😀\0\0", 19)},
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueEx(k, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS)
            << c.name;
    RegCloseKey(k);
    const std::string file = Saved();
    int code = -1;
    RunTool({"hivexml", file}, &code);
    EXPECT_EQ(code, 0);
    const std::string lookup = RunTool({"reglookup", file}, &code);
    EXPECT_EQ(code, 0);
    // reglookup shows a type it does not know as its number in hex.
    EXPECT_NE(lookup.find("/Typed/Above eleven,0x12345678,%01%02%03,"), std::string::npos) << lookup;
    // hivexget prints the string without its terminating zero, followed by a newline.
    EXPECT_TRUE(RunTool({"hivexget", file, "\\Typed", "Big text"}) == std::string(20000, 'z') + "\n");

    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Restored");
    ASSERT_EQ(RegRestoreKey(dst, file.c_str(), 0), ERROR_SUCCESS);
    // EXPECT_TRUE with == keeps a failure from printing both dumps, which hold the 100000-byte
    // value.
    EXPECT_TRUE(Dump(dst) == Dump(m_src));
    HKEY typed;
    ASSERT_EQ(RegOpenKeyEx(dst, "Typed", 0, KEY_READ, &typed), ERROR_SUCCESS);
    for (const Case& c : cases) {
        DWORD type = 0;
        const std::string got = Get(typed, c.name, &type);
        // Sizes are compared on their own first, so a failure shows the two lengths rather than
        // the bytes.
        EXPECT_EQ(got.size(), c.data.size()) << c.name;
        EXPECT_TRUE(got == c.data) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    RegCloseKey(typed);
    RegCloseKey(dst);
}

TEST_F(HiveTest, AKeyOfTenThousandSubkeys)
{
    HKEY many = Create(m_src, "Many");
    {
        // The 10000 creates go into one transaction and are committed together.
        CRegTransaction tx;
        for (int i = 0; i < 10000; ++i)
            RegCloseKey(Create(many, ("Key " + std::to_string(i)).c_str()));
        ASSERT_EQ(tx.Commit(), ERROR_SUCCESS);
    }
    RegCloseKey(many);
    const std::string file = Saved();
    int code = -1;
    const std::string lookup = RunTool({"reglookup", "-t", "KEY", file}, &code);
    EXPECT_EQ(code, 0);
    // One header line, one for the root, five for Devices, HSM 1, Empty, Resources and Many, then
    // 10000 for the new keys.
    EXPECT_EQ(std::count(lookup.begin(), lookup.end(), '\n'), 1 + 1 + 5 + 10000) << "header, root, keys";
    EXPECT_NE(lookup.find("/Many/Key 9999,KEY"), std::string::npos);
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Restored");
    ASSERT_EQ(RegRestoreKey(dst, file.c_str(), 0), ERROR_SUCCESS);
    HKEY back;
    ASSERT_EQ(RegOpenKeyEx(dst, "Many", 0, KEY_READ, &back), ERROR_SUCCESS);
    EXPECT_EQ(Subkeys(back).size(), 10000u);
    RegCloseKey(back);
    RegCloseKey(dst);
}

TEST_F(HiveTest, NamesWithAZeroCharacterAreRefusedWhole)
{
    struct Case {
        const char* what;
        std::string key, value;
    };
    const Case cases[] = {
        {"key", std::string("a\0b", 3), "v"},
        {"value", "a", std::string("v\0w", 3)},
    };
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Target");
    ASSERT_EQ(SetSz(dst, "Keep", "me"), ERROR_SUCCESS);
    const std::string before = Dump(dst);
    for (const Case& c : cases) {
        ZarnHive::Key root;
        root.name = "ROOT";
        // The "fine" key comes before the bad one, so a restore that applied part of the hive
        // would leave it behind; the unchanged dump proves the hive was refused whole.
        root.subkeys.push_back(ZarnHive::Key{"fine", 0, {{"x", REG_SZ, std::string("y\0", 2)}}, {}});
        root.subkeys.push_back(ZarnHive::Key{c.key, 0, {{c.value, REG_SZ, std::string("y\0", 2)}}, {}});
        std::string hive;
        ASSERT_EQ(ZarnHive::WriteHive(root, "", &hive), ERROR_SUCCESS);
        const std::string file = HivePath(c.what);
        ztest::WriteFile(file, hive);
        // WriteHive takes the zero in the name, so only the restore can refuse it.
        EXPECT_EQ(RegRestoreKey(dst, file.c_str(), 0), ERROR_REGISTRY_CORRUPT) << c.what;
        EXPECT_NE(ZarnHive::LastRestoreProblem().find("zero character"), std::string::npos)
            << ZarnHive::LastRestoreProblem();
        EXPECT_EQ(Dump(dst), before) << c.what;
    }
    RegCloseKey(dst);
}

TEST_F(HiveTest, RestoreReadsOnlyRegularFiles)
{
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Target");
    const std::string fifo = HivePath("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO, whose open for reading waits for a writer, a directory and a device are each refused
    // before reading starts.
    EXPECT_EQ(RegRestoreKey(dst, fifo.c_str(), 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegRestoreKey(dst, PrefixDir().c_str(), 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegRestoreKey(dst, "/dev/zero", 0), ERROR_ACCESS_DENIED);
    RegCloseKey(dst);
}

TEST_F(HiveTest, SavedKeysKeepTheirLastWriteTimes)
{
    HKEY early = Create(m_src, "Early");
    // The two keys are made more than a second apart, so their times differ even at a one-second
    // resolution.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    HKEY late = Create(m_src, "Late");
    ASSERT_EQ(SetSz(late, "v", "x"), ERROR_SUCCESS);
    auto lastWrite = [](HKEY k) {
        FILETIME ft{};
        EXPECT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &ft),
                  ERROR_SUCCESS);
        // The FILETIME halves joined into one 64-bit count, the form hivex_node_timestamp returns.
        return (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    };
    const int64_t earlyTime = lastWrite(early), lateTime = lastWrite(late);
    EXPECT_LT(earlyTime, lateTime);
    RegCloseKey(early);
    RegCloseKey(late);
    const std::string file = Saved();
    hive_h* h = hivex_open(file.c_str(), 0);
    ASSERT_NE(h, nullptr);
    const hive_node_h root = hivex_root(h);
    // The saved hive holds each key's exact last-write time, not the time of the save.
    EXPECT_EQ(hivex_node_timestamp(h, hivex_node_get_child(h, root, "Early")), earlyTime);
    EXPECT_EQ(hivex_node_timestamp(h, hivex_node_get_child(h, root, "Late")), lateTime);
    hivex_close(h);

    // A restore gives the keys the times the hive holds.
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Restored");
    ASSERT_EQ(RegRestoreKey(dst, file.c_str(), 0), ERROR_SUCCESS);
    HKEY back;
    ASSERT_EQ(RegOpenKeyEx(dst, "Early", 0, KEY_READ, &back), ERROR_SUCCESS);
    EXPECT_EQ(lastWrite(back), earlyTime);
    RegCloseKey(back);
    ASSERT_EQ(RegOpenKeyEx(dst, "Late", 0, KEY_READ, &back), ERROR_SUCCESS);
    EXPECT_EQ(lastWrite(back), lateTime);
    RegCloseKey(back);
    RegCloseKey(dst);
}

// A restore writes the keys' times itself: afterwards every write below a
// restored key moves its time again, in this process as in another one.
TEST_F(HiveTest, AfterARestoreWritesMoveTheKeysTimesAgain)
{
    HKEY old = Create(m_src, "Old");
    RegCloseKey(old);
    // The sleeps put the key's creation, the save and the restore in different seconds, so a
    // restore that stamped the current time would be told apart from one that kept the hive's
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string file = Saved();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Restored");
    ASSERT_EQ(RegRestoreKey(dst, file.c_str(), 0), ERROR_SUCCESS);
    auto lastWrite = [](HKEY parent, const char* path) {
        HKEY k;
        EXPECT_EQ(RegOpenKeyEx(parent, path, 0, KEY_READ, &k), ERROR_SUCCESS);
        FILETIME ft{};
        RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        &ft);
        RegCloseKey(k);
        return (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    };
    // The time Old got from the hive; the final check requires a later write to move past it.
    const int64_t restored = lastWrite(dst, "Old");
    auto setValue = [&](const char* path) {
        HKEY k = Create(dst, path);
        const LONG e = SetSz(k, "v", "1");
        RegCloseKey(k);
        return e;
    };
    struct Case {
        const char* what;
        const char* key; // whose time must move
        std::function<void()> write;
    };
    const std::vector<Case> cases = {
        {"a value written here", "Old", [&] { EXPECT_EQ(setValue("Old"), ERROR_SUCCESS); }},
        {"a subkey created here", "Devices", [&] { RegCloseKey(Create(dst, "Devices\\New")); }},
        {"a value written by another process", "Resources",
         [&] {
             // The child writes through its own connection, and the parent must see that key's
             // time move.
             const pid_t child = fork();
             if (child == 0)
                 _exit(setValue("Resources") == ERROR_SUCCESS ? 0 : 1);
             int status = -1;
             waitpid(child, &status, 0);
             EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t before = lastWrite(dst, c.key);
        // Waits over a second before each write, so the new time can be strictly later than
        // before.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        c.write();
        EXPECT_GT(lastWrite(dst, c.key), before);
    }
    EXPECT_GT(lastWrite(dst, "Old"), restored);

    // A restore rolled back with its transaction leaves the tree it replaced.
    const std::string kept = Dump(dst);
    {
        // The transaction is never committed, so its end rolls back the new Empty key, the save's
        // effect on the store and the restore.
        CRegTransaction tx;
        HKEY empty = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Empty");
        const std::string emptyFile = HivePath("empty.cfg");
        ASSERT_EQ(RegSaveKey(empty, emptyFile.c_str(), nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegRestoreKey(dst, emptyFile.c_str(), 0), ERROR_SUCCESS);
        // A hive saved from a key with no values or subkeys leaves the target empty, which dumps
        // as "".
        EXPECT_EQ(Dump(dst), "");
        RegCloseKey(empty);
    }
    EXPECT_EQ(Dump(dst), kept);
    RegCloseKey(dst);
}

// Values keep their creation order and subkeys come in the order Windows
// looks them up, as outside readers list them.
TEST_F(HiveTest, SavedHivesListValuesInCreationOrderAndSubkeysByName)
{
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Order");
    // The values are created in this order, and the hive must list them in the same order.
    for (const char* v : {"zeta", "Alpha", "mid", "beta"})
        ASSERT_EQ(SetSz(k, v, v), ERROR_SUCCESS);
    // Subkeys are compared by their uppercased names: '_' (0x5F) sorts after 'Z', so "_x" comes
    // last, while "a", "b" and "C" keep alphabetical order regardless of case.
    for (const char* sub : {"b", "C", "a", "_x"})
        RegCloseKey(Create(k, sub));
    const std::string file = HivePath("order.cfg");
    ASSERT_EQ(RegSaveKey(k, file.c_str(), nullptr), ERROR_SUCCESS);
    hive_h* h = hivex_open(file.c_str(), 0);
    ASSERT_NE(h, nullptr);
    // The names of a zero-ended list hivex gives, in its order.
    auto names = [h](auto* list, char* (*nameOf)(hive_h*, size_t)) {
        std::vector<std::string> out;
        for (size_t i = 0; list[i]; ++i) {
            char* name = nameOf(h, list[i]);
            out.emplace_back(name);
            free(name);
        }
        free(list);
        return out;
    };
    const std::vector<std::string> values = names(hivex_node_values(h, hivex_root(h)), hivex_value_key);
    const std::vector<std::string> subkeys = names(hivex_node_children(h, hivex_root(h)), hivex_node_name);
    hivex_close(h);
    EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Alpha", "mid", "beta"}));
    EXPECT_EQ(subkeys, (std::vector<std::string>{"a", "b", "C", "_x"}));
    RegCloseKey(k);
}

TEST_F(HiveTest, KilledAtAnyMomentASaveLeavesNoFileOrAWholeHive)
{
    HKEY big = Create(m_src, "Big");
    {
        // 200 keys of 20 values of 100 characters each, committed as one transaction, so a save
        // takes long enough to be killed midway.
        CRegTransaction tx;
        for (int k = 0; k < 200; ++k) {
            HKEY sub = Create(big, ("K" + std::to_string(k)).c_str());
            for (int v = 0; v < 20; ++v)
                SetSz(sub, ("V" + std::to_string(v)).c_str(), std::string(100, 'a' + v % 26));
            RegCloseKey(sub);
        }
        ASSERT_EQ(tx.Commit(), ERROR_SUCCESS);
    }
    const std::string file = HivePath("killed.hiv");
    // Kills land anywhere from before the start to after the end of a save
    // (a forked one, which opens its own connection first).
    const auto start = std::chrono::steady_clock::now();
    {
        // Times one whole save in a forked child, including the opening of its connection, as the
        // rounds below do.
        const pid_t pid = fork();
        if (pid == 0)
            _exit(static_cast<int>(RegSaveKey(big, file.c_str(), nullptr)) & 0xFF);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The kill delay ranges over 1.3 times the timed save, so some kills land after the save has
    // ended.
    int span = static_cast<int>(
        1.3 * std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    std::mt19937 rng(777);
    int killed = 0, whole = 0;
    // On a loaded machine a save takes longer than the one timed above: past
    // 30 rounds, the window widens until some save ended whole, and narrows
    // until one was killed.
    for (int round = 0; round < 30 || ((killed == 0 || whole == 0) && round < 300); ++round) {
        // Past round 30, while no save has ended whole the span doubles, up to 10 s (10000000 us);
        // otherwise it halves, down to 1 us. For example, a 20000 us span becomes 40000 us after a
        // round with no whole file.
        if (round >= 30)
            span = whole == 0 ? std::min(span * 2, 10000000) : std::max(1, span / 2);
        // The file from the previous round is removed first: otherwise the save is refused as
        // already existing, and an old file would be counted again.
        unlink(file.c_str());
        const pid_t pid = fork();
        if (pid == 0)
            _exit(static_cast<int>(RegSaveKey(big, file.c_str(), nullptr)) & 0xFF);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, span)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that finished before the kill exits normally, and then it must have reported
        // success.
        killed += WIFSIGNALED(status);
        if (!WIFSIGNALED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
        }
        // No file means the save was killed before it finished, which is allowed.
        if (access(file.c_str(), F_OK) != 0)
            continue;
        // A file there is the whole hive.
        ++whole;
        hive_h* h = hivex_open(file.c_str(), 0);
        ASSERT_NE(h, nullptr) << "round " << round;
        // A file present must open and hold all 200 subkeys.
        EXPECT_EQ(hivex_node_nr_children(h, hivex_root(h)), 200u) << "round " << round;
        hivex_close(h);
    }
    RegCloseKey(big);
    EXPECT_GT(killed, 0);
    EXPECT_GT(whole, 0);
}
// Keys named name as another connection to the store sees them: only what
// is committed.
int CommittedKeys(const char* name)
{
    // A read-only connection of its own sees only committed rows, not what this process's registry
    // connection still holds in a transaction. It returns -1 when the open or the query fails.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((ZarnPrefix::Root() + "/registry.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        // The handle is closed even when the open fails, since SQLite may still hand one back.
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    int n = -1;
    // name is compared as text because the store keeps names as blobs.
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM reg_keys WHERE CAST(name AS TEXT)=?1", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// A save leaves no read snapshot open: the writes after it are committed at
// once, as other processes see them (Export then Delete of a configuration).
TEST_F(HiveTest, WritesAfterASaveAreCommittedAtOnce)
{
    struct Case {
        const char* what;
        bool inSnapshot; // the save runs inside a read snapshot of its own (a list dialog's)
        bool snapshotBefore; // a read snapshot came and went before the save
    };
    const Case cases[] = {
        {"plain save", false, false},
        {"save after a snapshot", false, true},
        {"save inside a snapshot", true, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn\\AppConfig\\Exported");
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(SetSz(k, "Description", "to export"), ERROR_SUCCESS);
        // The key and its value are committed before any snapshot or save.
        ASSERT_EQ(CommittedKeys("Exported"), 1);
        const std::string file = HivePath("exported.cfg");
        ::unlink(file.c_str());
        if (t.snapshotBefore) {
            // This snapshot ends with its block, before the save runs.
            CRegReadTransaction snapshot;
            ASSERT_EQ(snapshot.Status(), ERROR_SUCCESS);
            EXPECT_FALSE(Get(k, "Description").empty());
        }
        {
            // The pointer lets one block run the save with or without a snapshot around it; the
            // snapshot ends with the block, after the save.
            std::unique_ptr<CRegReadTransaction> snapshot;
            if (t.inSnapshot)
                snapshot = std::make_unique<CRegReadTransaction>();
            ASSERT_EQ(RegSaveKey(k, file.c_str(), nullptr), ERROR_SUCCESS);
        }
        RegCloseKey(k);
        LONG e;
        RegStore::Connection* c = RegStore::Get(&e);
        ASSERT_NE(c, nullptr);
        // Both depths must be back at zero, so neither a read snapshot nor a write transaction
        // outlives the save.
        EXPECT_EQ(RegStore::ReadDepth(c), 0);
        EXPECT_EQ(RegStore::TransactionDepth(c), 0);

        HKEY parent = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn\\AppConfig");
        ASSERT_NE(parent, nullptr);
        // The key is made again at the start of each case, after the delete of the case before.
        ASSERT_EQ(RegDeleteTree(parent, "Exported"), ERROR_SUCCESS);
        RegCloseKey(parent);
        // The outside connection must already count no Exported key, with no further call needed
        // to commit the delete.
        EXPECT_EQ(CommittedKeys("Exported"), 0) << "the delete is not committed";
    }
}

} // namespace
