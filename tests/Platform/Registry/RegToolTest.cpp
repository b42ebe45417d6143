// The reg tool on a prefix: add, query, delete, export/import, save/restore.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestProgram.h"
#include "TestRegistry.h"
#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

// Runs the built reg binary with --prefix ahead of the caller's arguments. args is taken by value,
// so the insert changes only this copy.
ztest::ProgramResult Reg(const std::string& prefix, std::vector<std::string> args)
{
    args.insert(args.begin(), {ztest::BinaryDir() + "/bin/reg", "--prefix", prefix});
    return ztest::RunProgram(args);
}

class RegToolTest : public PrefixTest {
protected:
    // Points the tool at the prefix this test process uses, so the tool's writes can be read back
    // through the in-process registry API.
    ztest::ProgramResult Run(std::vector<std::string> args) { return Reg(ZarnPrefix::Root(), std::move(args)); }
};

TEST_F(RegToolTest, AddQueryDelete)
{
    // Three spellings of the same root (short, full, lower-case short) must all reach the same
    // key.
    EXPECT_EQ(Run({"add", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "BinDir", "/d", "C:\\Zarn\\bin", "/f"}).exitCode, 0);
    EXPECT_EQ(Run({"add", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn", "/v", "Count", "/t", "REG_DWORD", "/d",
                   "0x10", "/f"})
                  .exitCode,
              0);
    // /ve sets the unnamed default value of a new subkey.
    EXPECT_EQ(Run({"add", "hklm\\SOFTWARE\\Vantrell\\Zarn\\Sub", "/ve", "/d", "def", "/f"}).exitCode, 0);

    // What the tool wrote is what the registry API reads in this process.
    HKEY k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn", 0, KEY_READ, &k), ERROR_SUCCESS);
    // 12 bytes: the 11 characters of C:\Zarn\bin plus the terminator.
    EXPECT_EQ(ztest::reg::Get(k, "BinDir"), std::string("C:\\Zarn\\bin", 12));
    // "0x10" is read as hex and stored as the four-byte DWORD 16.
    EXPECT_EQ(ztest::reg::Get(k, "Count"), std::string("\x10\0\0\0", 4));
    RegCloseKey(k);

    ztest::ProgramResult q = Run({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn"});
    EXPECT_EQ(q.exitCode, 0);
    // Value lines are four spaces, name, four spaces, type, four spaces and data, with a DWORD
    // shown in hex. Subkeys are listed by full path with the root name written out.
    EXPECT_NE(q.out.find("    BinDir    REG_SZ    C:\\Zarn\\bin\n"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find("    Count    REG_DWORD    0x10\n"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\Sub\n"), std::string::npos) << q.out;
    q = Run({"query", "HKLM\\SOFTWARE\\Vantrell", "/s"});
    // With /s the query recurses, so the unnamed value of Sub is printed as (Default).
    EXPECT_NE(q.out.find("    (Default)    REG_SZ    def\n"), std::string::npos) << q.out;

    struct Bad {
        std::vector<std::string> args;
    };
    // Each command must fail with exit code 1 and an "ERROR:" message: a missing key or value, an
    // unknown root, data that is not a number, an unknown type, an unknown verb, deleting a
    // missing value, and deleting a hive root.
    const Bad bad[] = {
        {{"query", "HKLM\\SOFTWARE\\Missing"}},
        {{"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "Missing"}},
        {{"query", "HKXX\\SOFTWARE"}},
        {{"add", "HKLM\\SOFTWARE\\X", "/v", "n", "/t", "REG_DWORD", "/d", "notanumber", "/f"}},
        {{"add", "HKLM\\SOFTWARE\\X", "/v", "n", "/t", "REG_WHAT", "/f"}},
        {{"frobnicate"}},
        {{"delete", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "Missing", "/f"}},
        {{"delete", "HKLM", "/f"}},
    };
    for (const Bad& b : bad) {
        ztest::ProgramResult r = Run(b.args);
        // The failure message names the verb and its first argument.
        EXPECT_EQ(r.exitCode, 1) << b.args[0] << " " << (b.args.size() > 1 ? b.args[1] : "");
        EXPECT_NE(r.err.find("ERROR:"), std::string::npos) << r.err;
    }
    // The add whose DWORD data failed to parse must not have created its key.
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", 0, KEY_READ, &k), ERROR_SUCCESS);

    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "Count", "/f"}).exitCode, 0);
    // Without /f the tool asks; no answer (end of input) keeps the key.
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Vantrell"}).exitCode, 0);
    // Count was deleted with /f. BinDir is still there, so the delete without /f removed nothing.
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "Count"}).exitCode, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "BinDir"}).exitCode, 0);
    // With /f the whole tree goes, and querying it then exits with 1.
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Vantrell", "/f"}).exitCode, 0);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Vantrell"}).exitCode, 1);
}

TEST_F(RegToolTest, ExportImportAndSaveRestoreRoundTrip)
{
    // Data with %, quotes and backslashes, a REG_MULTI_SZ given with \0 between its strings, and
    // hex binary exercise the escaping of export and import.
    ASSERT_EQ(
        Run({"add", "HKLM\\SOFTWARE\\V", "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%TEMP%\\\"q\"", "/f"}).exitCode,
        0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V", "/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0b", "/f"}).exitCode, 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V\\Sub", "/v", "Bin", "/t", "REG_BINARY", "/d", "00ff10", "/f"}).exitCode,
              0);
    // Recursive query output taken as the reference for both round trips below.
    const std::string before = Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out;

    const std::string regFile = PrefixDir() + "/v.reg";
    ASSERT_EQ(Run({"export", "HKLM\\SOFTWARE\\V", regFile}).exitCode, 0);
    // An exported file starts with the bytes FF FE, the UTF-16 little-endian byte order mark.
    EXPECT_EQ(ztest::ReadFile(regFile).substr(0, 2), "\xFF\xFE");
    ASSERT_EQ(Run({"delete", "HKLM\\SOFTWARE\\V", "/f"}).exitCode, 0);
    ASSERT_EQ(Run({"import", regFile}).exitCode, 0);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out, before);

    const std::string hive = PrefixDir() + "/v.hiv";
    ASSERT_EQ(Run({"save", "HKLM\\SOFTWARE\\V", hive}).exitCode, 0);
    // The file now exists; saving to it again with /y must still succeed.
    EXPECT_EQ(Run({"save", "HKLM\\SOFTWARE\\V", hive, "/y"}).exitCode, 0);
    ASSERT_EQ(Run({"delete", "HKLM\\SOFTWARE\\V", "/f"}).exitCode, 0);
    // The key is recreated empty, so the comparison that follows shows that restore brought back
    // the values and the subkey.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V", "/f"}).exitCode, 0);
    ASSERT_EQ(Run({"restore", "HKLM\\SOFTWARE\\V", hive}).exitCode, 0);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out, before);

    // A file that is not a registry script writes nothing.
    ztest::WriteFile(PrefixDir() + "/bad.reg", "hello\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad]\n");
    // A file whose first line is not a script header is refused, and its key line is not applied.
    EXPECT_EQ(Run({"import", PrefixDir() + "/bad.reg"}).exitCode, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Bad"}).exitCode, 1);
    // A .reg script given to restore is not a hive; it fails and leaves V as it was.
    ztest::ProgramResult r = Run({"restore", "HKLM\\SOFTWARE\\V", regFile});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out, before);
}

} // namespace
