// Hive files: RegSaveKey / RegRestoreKey round trips, outside readers, and
// damaged files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "HiveFormat.h"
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
    const ztest::ProgramResult r = ztest::RunProgram(argv);
    if (exitCode)
        *exitCode = r.exitCode;
    return r.out;
}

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
        const BYTE bin[] = {0xDE, 0xAD, 0x00, 0xBE, 0xEF};
        ASSERT_EQ(RegSetValueEx(m_src, "Blob", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
        const char multi[] = "one\0two\0";
        ASSERT_EQ(RegSetValueEx(m_src, "List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetSz(m_src, "", "default"), ERROR_SUCCESS);
        HKEY dev = Create(m_src, "Devices\\HSM 1");
        ASSERT_EQ(SetSz(dev, "Address", "127.0.0.1"), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(dev, "Port", 1500), ERROR_SUCCESS);
        RegCloseKey(dev);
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
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD cch = sizeof name, type = 0, cb = 0;
        if (RegEnumValue(key, i, name, &cch, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS)
            break;
        out += path + "|" + std::string(name, cch) + "|" + std::to_string(type) + "|" + Get(key, name) + "\n";
    }
    for (const std::string& sub : Subkeys(key)) {
        HKEY k;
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
    ASSERT_EQ(SetSz(dst, "Old", "replaced"), ERROR_SUCCESS);
    RegCloseKey(Create(dst, "OldKey"));
    ASSERT_EQ(RegRestoreKey(dst, file.c_str(), 0), ERROR_SUCCESS);
    EXPECT_EQ(Dump(dst), Dump(m_src));
    EXPECT_NE(Dump(dst).find("HSM 1"), std::string::npos);
    EXPECT_EQ(Dump(dst).find("Old"), std::string::npos);
    // Value order survives too.
    EXPECT_EQ(ValueNames(dst), (std::vector<std::string>{"Description", "Path", "Version", "Blob", "List", ""}));
    RegCloseKey(dst);

    // Windows form of the file name goes through the drive map.
    EXPECT_EQ(RegSaveKey(m_src, "C:\\config.cfg", nullptr), ERROR_SUCCESS);
    EXPECT_EQ(access((ZarnPrefix::Root() + "/drive_c/config.cfg").c_str(), R_OK), 0);
}

TEST_F(HiveTest, SaveRefusesAnExistingFileAndNeedsThePrivileges)
{
    const std::string file = Saved();
    const std::string before = ztest::ReadFile(file);
    EXPECT_EQ(RegSaveKey(m_src, file.c_str(), nullptr), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ztest::ReadFile(file), before);

    EnablePrivilege(SE_BACKUP_NAME, false);
    EXPECT_EQ(RegSaveKey(m_src, HivePath("other.cfg").c_str(), nullptr), ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_NE(access(HivePath("other.cfg").c_str(), F_OK), 0);
    EnablePrivilege(SE_RESTORE_NAME, false);
    EXPECT_EQ(RegRestoreKey(m_src, file.c_str(), 0), ERROR_PRIVILEGE_NOT_HELD);
}

TEST_F(HiveTest, OutsideReadersSeeTheSameKeysAndValues)
{
    const std::string file = Saved();

    const std::string xml = RunTool({"hivexml", file});
    for (const char* s : {"HSM 1", "Devices", "Resources", "Empty", "Description", "First configuration", "127.0.0.1",
                          "%SystemRoot%\\zarn"}) {
        EXPECT_NE(xml.find(s), std::string::npos) << s << "\n" << xml;
    }
    EXPECT_NE(xml.find("type=\"int32\""), std::string::npos);

    const std::string lookup = RunTool({"reglookup", file});
    for (const char* s :
         {"/Devices/HSM 1,KEY", "/Devices/HSM 1/Address,SZ,127.0.0.1,", "/Devices/HSM 1/Port,DWORD,0x000005DC,",
          "/Description,SZ,First configuration,", "/Path,EXPAND_SZ,%25SystemRoot%25\\zarn,",
          "/Blob,BINARY,%DE%AD%00%BE%EF,", "/List,MULTI_SZ,one|two,", "/Version,DWORD,0x00000007,"})
        EXPECT_NE(lookup.find(s), std::string::npos) << s << "\n" << lookup;

    int code = -1;
    const std::string exported = RunTool({"regfexport", file}, &code);
    EXPECT_EQ(code, 0);
    for (const char* s : {"HSM 1", "Address", "127.0.0.1", "First configuration", "Port"})
        EXPECT_NE(exported.find(s), std::string::npos) << s << "\n" << exported;
}

TEST_F(HiveTest, RestoreRefusesBadFilesAndChangesNothing)
{
    const std::string good = ztest::ReadFile(Saved());
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Target");
    ASSERT_EQ(SetSz(dst, "Keep", "me"), ERROR_SUCCESS);
    const std::string before = Dump(dst);

    struct Case {
        const char* what;
        std::string content;
        LONG error;
    };
    std::string badMagic = good;
    badMagic[0] = 'X';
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
    const Case cases[] = {{"backslash", "a\\b"}, {"long", std::string(256, 'n')}};
    for (const Case& c : cases) {
        const std::string file = HivePath(c.what);
        ztest::WriteFile(file, ZarnHive::EmptyHive("ROOT", ""));
        const std::string script = PrefixDir() + "/script.txt";
        ztest::WriteFile(script, "add " + c.name + "\ncommit\n");
        int code = -1;
        RunTool({"hivexsh", "-w", "-f", script, file}, &code);
        ASSERT_EQ(code, 0) << c.what;
        HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Target");
        ASSERT_EQ(SetSz(dst, "Keep", "me"), ERROR_SUCCESS);
        EXPECT_EQ(RegRestoreKey(dst, file.c_str(), 0), ERROR_REGISTRY_CORRUPT) << c.what;
        EXPECT_EQ(Get(dst, "Keep"), std::string("me", 3));
        RegCloseKey(dst);
    }
}

TEST_F(HiveTest, DamagedHivesGiveAnErrorNeverACrash)
{
    const std::string good = ztest::ReadFile(Saved());
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fuzz");
    std::mt19937 rng(12345);
    const std::string file = HivePath("damaged.cfg");
    int refused = 0;
    for (int round = 0; round < 150; ++round) {
        std::string bad = good;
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
        const LONG e = RegRestoreKey(dst, file.c_str(), 0);
        if (e != ERROR_SUCCESS) {
            ++refused;
            EXPECT_TRUE(e == ERROR_NOT_REGISTRY_FILE || e == ERROR_REGISTRY_CORRUPT) << e;
        }
    }
    EXPECT_GT(refused, 50);
    RegCloseKey(dst);
}

TEST(EmptyHive, ReadsInEveryReader)
{
    ztest::TempDir dir;
    const std::string file = dir.path() + "/empty.hiv";
    ztest::WriteFile(file, ZarnHive::EmptyHive("ROOT", ""));
    int code = -1;
    EXPECT_NE(RunTool({"hivexml", file}, &code).find("<node name=\"ROOT\""), std::string::npos);
    EXPECT_EQ(code, 0);
    RunTool({"regfinfo", file}, &code);
    EXPECT_EQ(code, 0);
    RunTool({"reglookup", file}, &code);
    EXPECT_EQ(code, 0);
}

} // namespace
