// The reg tool on a prefix: add, query, delete, export/import, save/restore.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <map>
#include <vector>

#include "AfxText.h"
#include "HiveFormat.h"
#include "HiveTestSeam.h"
#include "RegKey.h"
#include "TestRegistry.h"
#include "TestPrefix.h"
#include "WinReg.h"
#include "ZarnPrefix.h"
#include "RegToolRun.h"

namespace {

class RegToolTest : public PrefixTest {
protected:
    // Every Run starts a separate reg process on the same prefix that this test process reads
    // through the registry API.
    Result Run(std::vector<std::string> args) { return Reg(ZarnPrefix::Root(), std::move(args)); }
};

TEST_F(RegToolTest, AddQueryDelete)
{
    // A short hive name, the full name and a lowercase one all name the same key.
    EXPECT_EQ(Run({"add", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "BinDir", "/d", "C:\\Zarn\\bin", "/f"}).code, 0);
    EXPECT_EQ(Run({"add", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn", "/v", "Count", "/t", "REG_DWORD", "/d",
                   "0x10", "/f"})
                  .code,
              0);
    EXPECT_EQ(Run({"add", "hklm\\SOFTWARE\\Vantrell\\Zarn\\Sub", "/ve", "/d", "def", "/f"}).code, 0);

    // What the tool wrote is what the registry API reads in this process.
    HKEY k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Zarn", 0, KEY_READ, &k), ERROR_SUCCESS);
    // REG_SZ data as read back keeps its terminating zero: 11 characters plus one give 12 bytes.
    EXPECT_EQ(ztest::reg::Get(k, "BinDir"), std::string("C:\\Zarn\\bin", 12));
    // 0x10 is read as hex and stored as 4 little-endian bytes.
    EXPECT_EQ(ztest::reg::Get(k, "Count"), std::string("\x10\0\0\0", 4));
    RegCloseKey(k);

    Result q = Run({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn"});
    EXPECT_EQ(q.code, 0);
    // Each value line is four spaces, the name, four spaces, the type, four spaces and then the
    // data.
    EXPECT_NE(q.out.find("    BinDir    REG_SZ    C:\\Zarn\\bin\n"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find("    Count    REG_DWORD    0x10\n"), std::string::npos) << q.out;
    // Without /s, the subkey is listed by its full name only.
    EXPECT_NE(q.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn\\Sub\n"), std::string::npos) << q.out;
    q = Run({"query", "HKLM\\SOFTWARE\\Vantrell", "/s"});
    // With /s, the empty-named value of Sub shows as (Default).
    EXPECT_NE(q.out.find("    (Default)    REG_SZ    def\n"), std::string::npos) << q.out;

    struct Bad {
        std::vector<std::string> args;
    };
    // Each of these must exit with 1 and write an ERROR: line to standard error.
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
        Result r = Run(b.args);
        EXPECT_EQ(r.code, 1) << b.args[0] << " " << (b.args.size() > 1 ? b.args[1] : "");
        EXPECT_NE(r.err.find("ERROR:"), std::string::npos) << r.err;
    }
    // Both failed adds named SOFTWARE\X, and the key must not exist afterward, so a rejected add
    // leaves no key behind.
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", 0, KEY_READ, &k), ERROR_SUCCESS);

    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "Count", "/f"}).code, 0);
    // Without /f the tool asks; no answer (end of input) keeps the key.
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Vantrell"}).code, 0);
    // Count is gone, so querying it fails with 1, while BinDir is still there.
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "Count"}).code, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Vantrell\\Zarn", "/v", "BinDir"}).code, 0);
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Vantrell", "/f"}).code, 0);
    // With /f, the whole tree under the key goes.
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Vantrell"}).code, 1);
}

TEST_F(RegToolTest, ExportImportAndSaveRestoreRoundTrip)
{
    // The C++ literal hands the tool %TEMP%\"q", with a backslash and quotes that the export has
    // to escape.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V", "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", "%TEMP%\\\"q\"", "/f"}).code,
              0);
    // Here \0 is the two characters backslash and zero, which separate the two strings.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V", "/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0b", "/f"}).code, 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V\\Sub", "/v", "Bin", "/t", "REG_BINARY", "/d", "00ff10", "/f"}).code, 0);
    // This recursive query is the reference that each round trip must reproduce exactly.
    const std::string before = Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out;

    const std::string regFile = PrefixDir() + "/v.reg";
    ASSERT_EQ(Run({"export", "HKLM\\SOFTWARE\\V", regFile}).code, 0);
    // The export begins with the UTF-16LE byte order mark FF FE.
    EXPECT_EQ(ztest::ReadFile(regFile).substr(0, 2), "\xFF\xFE");
    ASSERT_EQ(Run({"delete", "HKLM\\SOFTWARE\\V", "/f"}).code, 0);
    ASSERT_EQ(Run({"import", regFile}).code, 0);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out, before);

    const std::string hive = PrefixDir() + "/v.hiv";
    ASSERT_EQ(Run({"save", "HKLM\\SOFTWARE\\V", hive}).code, 0);
    // Saving again over the file just written succeeds when /y is given.
    EXPECT_EQ(Run({"save", "HKLM\\SOFTWARE\\V", hive, "/y"}).code, 0);
    ASSERT_EQ(Run({"delete", "HKLM\\SOFTWARE\\V", "/f"}).code, 0);
    // restore is given an existing key, so the deleted key is first created again, empty.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\V", "/f"}).code, 0);
    ASSERT_EQ(Run({"restore", "HKLM\\SOFTWARE\\V", hive}).code, 0);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out, before);

    // A file that is not a registry script writes nothing.
    ztest::WriteFile(PrefixDir() + "/bad.reg", "hello\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad]\n");
    // The text does not begin with a registry script header, so the import fails and the key named
    // in it is never created.
    EXPECT_EQ(Run({"import", PrefixDir() + "/bad.reg"}).code, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Bad"}).code, 1);
    // A .reg script handed to restore as a hive fails and leaves V as it was.
    Result r = Run({"restore", "HKLM\\SOFTWARE\\V", regFile});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\V", "/s"}).out, before);
}

// Names and values in every script users meet, through every path the tool
// has: add, query, save (then the outside readers), restore, export, import.
struct Sample {
    const char* key;
    const char* value;
    const char* data;
};
// The samples cover Latin-1, Cyrillic, Japanese, and a character outside the BMP that UTF-16
// stores as a surrogate pair.
const Sample kSamples[] = {
    {"Plain", "Name", "ascii text"}, {"Größe", "Wert", "Größe café"}, {"Ключ", "Имя", "Привет, мир"},
    {"設定", "名前", "日本語の値"},  {"Key 😀", "Emoji 😀", "smile 😀"},
};

// reglookup's form of a name: printable ASCII bytes as they are, every other
// byte of the name as stored (Latin-1, or UTF-16LE beyond it) as %XX.
std::string ReglookupForm(const std::string& utf8)
{
    std::u16string wide;
    EXPECT_TRUE(AfxText::Utf8ToUtf16(utf8, &wide));
    // The name is stored as one byte a character when every code unit fits in Latin-1, and
    // otherwise as UTF-16LE, two bytes a unit.
    const bool latin1 = std::all_of(wide.begin(), wide.end(), [](char16_t u) { return u <= 0xFF; });
    std::string bytes;
    for (char16_t u : wide) {
        // For "Ключ", К is U+041A, which gives the bytes 1A then 04 and the text %1A%04.
        bytes += static_cast<char>(u & 0xFF);
        if (!latin1)
            bytes += static_cast<char>(u >> 8);
    }
    std::string out;
    // Room for %, two hex digits and the terminating zero.
    char buf[4];
    for (unsigned char c : bytes) {
        // '%', ',' and '/' are escaped as well, since reglookup puts / between path parts and ,
        // between fields. For example, "Größe" becomes Gr%F6%DFe.
        if (c >= 0x20 && c < 0x7F && c != '%' && c != ',' && c != '/') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

TEST_F(RegToolTest, UnicodeNamesAndValuesComeBackAsTheyWentIn)
{
    // Each sample gets its own key under U, holding one string value.
    for (const Sample& s : kSamples)
        ASSERT_EQ(Run({"add", std::string("HKLM\\SOFTWARE\\U\\") + s.key, "/v", s.value, "/d", s.data, "/f"}).code, 0)
            << s.key;
    // A line break inside a string, and a name differing only in case.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\U\\Plain", "/v", "Lines", "/d", "one\ntwo\r\nthree", "/f"}).code, 0);
    // КЛЮЧ is Ключ in upper case, so this value goes into the key that already exists.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\U\\КЛЮЧ", "/v", "Второе", "/d", "same key", "/f"}).code, 0);

    const std::string before = Run({"query", "HKLM\\SOFTWARE\\U", "/s"}).out;
    for (const Sample& s : kSamples) {
        EXPECT_NE(before.find(std::string("HKEY_LOCAL_MACHINE\\SOFTWARE\\U\\") + s.key + "\n"), std::string::npos)
            << before;
        // Names and data come back in the query output as the same UTF-8 they were given as.
        EXPECT_NE(before.find(std::string("    ") + s.value + "    REG_SZ    " + s.data + "\n"), std::string::npos)
            << before;
    }
    EXPECT_NE(before.find("    Второе    REG_SZ    same key\n"), std::string::npos) << before;
    EXPECT_EQ(before.find("КЛЮЧ"), std::string::npos) << "one key, under the name it was created with";

    const std::string hive = PrefixDir() + "/u.hiv";
    ASSERT_EQ(Run({"save", "HKLM\\SOFTWARE\\U", hive}).code, 0);
    // The saved hive is then read by outside readers: hivexml, reglookup and hivexget.
    const Result xml = RunProgram({"hivexml", hive});
    const Result lookup = RunProgram({"reglookup", hive});
    for (const Sample& s : kSamples) {
        // hivexget takes the key path from the hive root and prints the value's data followed by a
        // newline.
        const Result got = RunProgram({"hivexget", hive, std::string("\\") + s.key, s.value});
        EXPECT_EQ(got.out, std::string(s.data) + "\n") << s.key << got.err;
        EXPECT_NE(xml.out.find(std::string("<node name=\"") + s.key + "\""), std::string::npos) << s.key;
        EXPECT_NE(xml.out.find(std::string("key=\"") + s.value + "\""), std::string::npos) << s.value;
        // The test looks for each key as its path followed by ,KEY, and for each string value as
        // path/name followed by ,SZ,.
        EXPECT_NE(lookup.out.find("/" + ReglookupForm(s.key) + ",KEY"), std::string::npos) << s.key << lookup.out;
        EXPECT_NE(lookup.out.find("/" + ReglookupForm(s.key) + "/" + ReglookupForm(s.value) + ",SZ,"),
                  std::string::npos)
            << s.key << lookup.out;
    }

    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Back", "/f"}).code, 0);
    // Restoring the hive under another key must give the same tree. restore needs the target key
    // to exist already.
    ASSERT_EQ(Run({"restore", "HKLM\\SOFTWARE\\Back", hive}).code, 0);
    std::string restored = Run({"query", "HKLM\\SOFTWARE\\Back", "/s"}).out;
    // 13 is the length of SOFTWARE\Back. Each occurrence is renamed so that the output can be
    // compared with before.
    for (size_t at; (at = restored.find("SOFTWARE\\Back")) != std::string::npos;)
        restored.replace(at, 13, "SOFTWARE\\U");
    EXPECT_EQ(restored, before);

    const std::string script = PrefixDir() + "/u.reg";
    ASSERT_EQ(Run({"export", "HKLM\\SOFTWARE\\U", script}).code, 0);
    ASSERT_EQ(Run({"delete", "HKLM\\SOFTWARE\\U", "/f"}).code, 0);
    const Result imported = Run({"import", script});
    ASSERT_EQ(imported.code, 0) << imported.err;
    // The import prints no warnings at all, including for the value with line breaks.
    EXPECT_EQ(imported.err, "");
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\U", "/s"}).out, before);
    CRegKeyHandle key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\U\\Plain", KEY_READ), ERROR_SUCCESS);
    // 15 bytes: the 14 characters with their breaks, plus the terminating zero, just as they were
    // set.
    EXPECT_EQ(ztest::reg::Get(key.Get(), "Lines"), std::string("one\ntwo\r\nthree", 15));
}

TEST_F(RegToolTest, RestoresHivesBuiltByHivexregedit)
{
    // hivexregedit needs a hive to merge into: one of our own, empty.
    const std::string hive = PrefixDir() + "/built.hiv";
    // Key paths in the script below begin with a backslash and are relative to this hive's root.
    ztest::WriteFile(hive, ZarnHive::EmptyHive("ROOT", ""));
    std::string text = "Windows Registry Editor Version 5.00\n\n[\\Top]\n\n";
    for (const Sample& s : kSamples)
        text += std::string("[\\Top\\") + s.key + "]\n\"" + s.value + "\"=\"" + s.data + "\"\n\n";
    // hex(12345) gives value type 0x12345 with the bytes 01 02, and dword:0000002a is 42.
    text += "[\\Top\\Plain\\Typed]\n\"Odd\"=hex(12345):01,02\n\"Count\"=dword:0000002a\n\n";
    ztest::WriteFile(PrefixDir() + "/built.reg", text);
    const Result merged =
        RunProgram({"hivexregedit", "--merge", hive, PrefixDir() + "/built.reg"}, {{"PERL_UNICODE", "SD"}});
    ASSERT_EQ(merged.code, 0) << merged.err;

    // restore needs the target key to exist.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Built", "/f"}).code, 0);
    const Result r = Run({"restore", "HKLM\\SOFTWARE\\Built", hive});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string q = Run({"query", "HKLM\\SOFTWARE\\Built", "/s"}).out;
    for (const Sample& s : kSamples) {
        EXPECT_NE(q.find(std::string("HKEY_LOCAL_MACHINE\\SOFTWARE\\Built\\Top\\") + s.key + "\n"), std::string::npos)
            << q;
        EXPECT_NE(q.find(std::string("    ") + s.value + "    REG_SZ    " + s.data + "\n"), std::string::npos) << q;
    }
    // The DWORD 42 shows as 0x2a.
    EXPECT_NE(q.find("    Count    REG_DWORD    0x2a\n"), std::string::npos) << q;
    CRegKeyHandle key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Built\\Top\\Plain\\Typed", KEY_READ), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(ztest::reg::Get(key.Get(), "Odd", &type), "\x01\x02");
    // A type with no name is kept as its number.
    EXPECT_EQ(type, 0x12345u);
}

TEST_F(RegToolTest, MalformedLinesAreSkippedWithAWarningNamingThem)
{
    struct Bad {
        const char* line;
        const char* reason;
    };
    // Each bad line, with the reason its warning must give. dword: takes at most 8 hex digits,
    // hex: takes bytes of exactly 2 digits, and 100000000 is 2^32, one past the 32-bit range.
    const Bad bad[] = {
        {"\"n1\"=dword:xyz", "a bad number"},
        {"\"n2\"=dword:123456789", "a bad number"},
        {"\"n3\"=hex:0g,01", "a bad hex byte"},
        {"\"n4\"=hex:001,02", "a bad hex byte"},
        {"\"n5\"=hex(fffffffffffffffffffff):00", "a value type wider than 32 bits"},
        {"\"n6\"=hex(100000000):00", "a value type wider than 32 bits"},
        {"\"n7=\"x\"", "no = after the value name"},
        {"\"n7b\"=\"x", "a stray quote"},
        {"\"n8\"=\"x\" y", "a stray quote"},
        {"\"n9\"", "no = after the value name"},
        {"\"n10\"=str:x", "an unknown kind of data"},
        {"garbage", "not a key or value line"},
    };
    std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\M]\r\n\"first\"=\"1\"\r\n";
    int line = 5;
    std::vector<int> lines;
    for (const Bad& b : bad) {
        text += std::string(b.line) + "\r\n";
        lines.push_back(line++);
    }
    text += "\"last\"=dword:00000002\r\n[HKEY_NOWHERE\\SOFTWARE\\M]\r\n\"lost\"=\"x\"\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\M\\Sub]\r\n@=\"default\"\r\n";
    ztest::WriteFile(PrefixDir() + "/bad.reg", text);
    const Result r = Run({"import", PrefixDir() + "/bad.reg"});
    // Skipped lines do not make the import fail.
    EXPECT_EQ(r.code, 0) << r.err;
    for (size_t i = 0; i < std::size(bad); ++i) {
        const std::string warning =
            "WARNING: Line " + std::to_string(lines[i]) + " skipped (" + bad[i].reason + "): " + bad[i].line + "\n";
        EXPECT_NE(r.err.find(warning), std::string::npos) << warning << r.err;
    }
    EXPECT_NE(r.err.find("WARNING: Line " + std::to_string(line + 1) + " skipped (an unknown registry hive)"),
              std::string::npos)
        << r.err;
    CRegKeyHandle key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\M", KEY_READ), ERROR_SUCCESS);
    // Only first and last landed in M, so none of the bad lines wrote a value there.
    EXPECT_EQ(ztest::reg::ValueNames(key.Get()), (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(ztest::reg::Get(key.Get(), "last"), std::string("\2\0\0\0", 4));
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\M\\Sub", KEY_READ), ERROR_SUCCESS);
    // Sub's default value is "default" plus its terminating zero, 8 bytes.
    EXPECT_EQ(ztest::reg::Get(key.Get(), ""), std::string("default", 8));
}

TEST_F(RegToolTest, ReadsTheGrammarWindowsWrites)
{
    // Comments, blanks around = and after dword:, continued hex lines, [-KEY],
    // "name"=-, and a Windows-1252 REGEDIT4 file.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\G\\Old", "/v", "x", "/d", "y", "/f"}).code, 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\G", "/v", "Gone", "/d", "y", "/f"}).code, 0);
    // The REGEDIT4 header means the bytes E9 and EF are read as Windows-1252 é and ï.
    const std::string text = "REGEDIT4\r\n; a comment\r\n# another\r\n\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\G\\Old]\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\G]\r\n"
                             "\"Spaced\" \t= \tdword: \t0000000a\r\n"
                             "\"Gone\"=-\r\n"
                             "\"Caf\xE9\"=\"na\xEFve\"\r\n"
                             "\"Bin\"=hex:01,02,\\\r\n    03,04\r\n"
                             "\"Exp\"=hex(2):25,54,45,4d,50,25,00\r\n";
    ztest::WriteFile(PrefixDir() + "/g.reg", text);
    const Result r = Run({"import", PrefixDir() + "/g.reg"});
    ASSERT_EQ(r.code, 0) << r.err;
    // A file made only of accepted forms gives no warnings.
    EXPECT_EQ(r.err, "");
    CRegKeyHandle key;
    // The [-...Old] line removed the key.
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\G\\Old", KEY_READ), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\G", KEY_READ), ERROR_SUCCESS);
    // Gone was removed by its =- line, and the spaced name was kept without its blanks.
    EXPECT_EQ(ztest::reg::ValueNames(key.Get()), (std::vector<std::string>{"Spaced", "Café", "Bin", "Exp"}));
    EXPECT_EQ(ztest::reg::Get(key.Get(), "Spaced"), std::string("\x0a\0\0\0", 4));
    // Converted to UTF-8, naïve is 6 bytes plus its terminating zero.
    EXPECT_EQ(ztest::reg::Get(key.Get(), "Café"), std::string("naïve", 7));
    // The hex line continued after the backslash joins into four bytes.
    EXPECT_EQ(ztest::reg::Get(key.Get(), "Bin"), "\x01\x02\x03\x04");
    // The hex(2) bytes are kept as they are: %TEMP% and its zero, 7 bytes.
    EXPECT_EQ(ztest::reg::Get(key.Get(), "Exp"), std::string("%TEMP%", 7));
}

TEST_F(RegToolTest, AnImportLandsWholeOrNotAtAll)
{
    // Keep holds "old" before the import tries to change it to "new".
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\T", "/v", "Keep", "/d", "old", "/f"}).code, 0);
    // The second section fails in the registry (a value name too long), after
    // the first one was written.
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\r\n"
                             "\"Keep\"=\"new\"\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T\\Second]\r\n\""
        + std::string(16384, 'n') + "\"=\"x\"\r\n";
    std::string wide;
    // The script is written the way Windows writes one: the byte order mark FF FE, then UTF-16LE.
    ASSERT_TRUE(AfxText::Utf8ToUtf16Le(text, &wide));
    ztest::WriteFile(PrefixDir() + "/t.reg", "\xFF\xFE" + wide);
    const Result r = Run({"import", PrefixDir() + "/t.reg"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ERROR:"), std::string::npos) << r.err;
    CRegKeyHandle key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", KEY_READ), ERROR_SUCCESS);
    // Keep is still "old" with its zero, 4 bytes, so the first section's write did not stay.
    EXPECT_EQ(ztest::reg::Get(key.Get(), "Keep"), std::string("old", 4));
    // Second was not created either.
    EXPECT_EQ(ztest::reg::Subkeys(key.Get()), std::vector<std::string>{});

    // A device is not read to its end.
    // A hive's root is never deleted, and the rest of the file goes with it.
    ztest::WriteFile(
        PrefixDir() + "/root.reg",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\T]\n\"Keep\"=\"new\"\n[-HKEY_LOCAL_MACHINE\\SOFTWARE]\n");
    // This script's first section again sets Keep, and then it deletes SOFTWARE, a hive's root.
    const Result root = Run({"import", PrefixDir() + "/root.reg"});
    EXPECT_EQ(root.code, 1);
    EXPECT_NE(root.err.find("Access is denied."), std::string::npos) << root.err;
    // Keep is still "old", so the earlier section of this script did not land either.
    EXPECT_EQ(ztest::reg::Get(key.Get(), "Keep"), std::string("old", 4));

    // The tool is expected to give up on the zero bytes with a "not a registry script" error.
    const Result zero = Run({"import", "/dev/zero"});
    EXPECT_EQ(zero.code, 1);
    EXPECT_NE(zero.err.find("not a registry script"), std::string::npos) << zero.err;
}

TEST_F(RegToolTest, FollowsWindowsRegRules)
{
    // reg add KEY alone writes the empty default value.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\W"}).code, 0);
    // The exact output is a blank line, the key, the default value with nothing after its type,
    // and a closing blank line.
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\W"}).out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\W\n    (Default)    REG_SZ    \n\n");
    // /ve on a key without one: not set, and no error.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\W\\Sub", "/v", "n", "/t", "REG_DWORD", "/d", "010", "/f"}).code, 0);
    // /ve asks for the default value, which Sub never got, since it was created by an add with /v.
    const Result ve = Run({"query", "HKLM\\SOFTWARE\\W\\Sub", "/ve"});
    EXPECT_EQ(ve.code, 0);
    EXPECT_EQ(ve.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\W\\Sub\n    (Default)    REG_SZ    (value not set)\n\n");
    // A DWORD is decimal unless it starts with 0x.
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\W\\Sub", "/v", "n"}).out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\W\\Sub\n    n    REG_DWORD    0xa\n\n");
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\W\\Sub", "/v", "h", "/t", "REG_DWORD", "/d", "0x10", "/f"}).code, 0);
    // With 0x the digits are hex, so 0x10 is sixteen and shows as 0x10.
    EXPECT_NE(Run({"query", "HKLM\\SOFTWARE\\W\\Sub"}).out.find("    h    REG_DWORD    0x10\n"), std::string::npos);
    // Query output ends with its blank line.
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\W"}).out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\W\n    (Default)    REG_SZ    \n\n"
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\W\\Sub\n\n");

    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    // The cases are repeated switches, a hive alone or followed only by a backslash, an empty
    // string inside a REG_MULTI_SZ (\0\0), 4294967296 (2^32, one past the largest DWORD), a
    // negative DWORD and a hive root. Each must fail with the given message.
    const Bad bad[] = {
        {{"add", "HKLM\\SOFTWARE\\W", "/v", "a", "/v", "b", "/f"}, "Invalid syntax."},
        {{"add", "HKLM\\SOFTWARE\\W", "/f", "/f"}, "Invalid syntax."},
        {{"query", "HKLM\\SOFTWARE\\W", "/s", "/s"}, "Invalid syntax."},
        {{"add", "HKCU\\", "/v", "x", "/d", "y", "/f"}, "Invalid key name."},
        {{"add", "HKLM", "/v", "x", "/d", "y", "/f"}, "Invalid key name."},
        {{"add", "HKLM\\SOFTWARE\\W", "/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b", "/f"}, "REG_MULTI_SZ"},
        {{"add", "HKLM\\SOFTWARE\\W", "/v", "d", "/t", "REG_DWORD", "/d", "4294967296", "/f"}, "REG_DWORD"},
        {{"add", "HKLM\\SOFTWARE\\W", "/v", "d", "/t", "REG_DWORD", "/d", "-1", "/f"}, "REG_DWORD"},
        {{"delete", "HKLM\\SOFTWARE", "/f"}, "Access is denied."},
    };
    // Each run must exit with 1.
    for (const Bad& b : bad) {
        const Result r = Run(b.args);
        EXPECT_EQ(r.code, 1) << b.args[1];
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    }
    CRegKeyHandle key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\W", KEY_READ), ERROR_SUCCESS);
    // W holds only its default value, named by the empty string, so none of the rejected adds
    // wrote a, b, m or d.
    EXPECT_EQ(ztest::reg::ValueNames(key.Get()), std::vector<std::string>{""});

    // Each help switch, alone or after add, prints the usage and exits with 0.
    for (const char* help : {"/?", "-?", "/h", "-H", "/H"}) {
        const Result r = Run({help});
        EXPECT_EQ(r.code, 0) << help;
        EXPECT_NE(r.out.find("REG QUERY"), std::string::npos) << help;
        EXPECT_EQ(Run({"add", help}).code, 0) << help;
    }
}

TEST_F(RegToolTest, AnUnusablePrefixIsReportedClearly)
{
    // A regular file sits where the prefix directory should be.
    const std::string file = PrefixDir() + "/a-file";
    ztest::WriteFile(file, "x");
    const Result r = Reg(file, {"query", "HKLM\\SOFTWARE"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("ERROR: The prefix cannot be used"), std::string::npos) << r.err;
}

TEST_F(RegToolTest, ExportAndSaveReplaceOnlyWholeFilesAndNeverFollowLinks)
{
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\E", "/v", "v", "/d", "new", "/f"}).code, 0);
    const std::string victim = PrefixDir() + "/victim.txt";
    ztest::WriteFile(victim, "precious");
    // Both commands write to a symbolic link that points at victim.
    for (const char* command : {"export", "save"}) {
        const std::string link = PrefixDir() + "/" + command + ".out";
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        // /y allows replacing the existing path.
        const Result r = Run({command, "HKLM\\SOFTWARE\\E", link, "/y"});
        EXPECT_EQ(r.code, 0) << r.err;
        // The file behind the link is unchanged.
        EXPECT_EQ(ztest::ReadFile(victim), "precious") << command;
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        // lstat looks at the link path itself, which must now be a regular file: the link was
        // replaced, not written through.
        EXPECT_TRUE(S_ISREG(st.st_mode)) << command;
        // Nothing is left beside it.
        int entries = 0;
        // Counts names containing .tmp, so a temporary file left beside the output would show up
        // here.
        for (const auto& e : std::filesystem::directory_iterator(PrefixDir()))
            entries += e.path().filename().string().find(".tmp") != std::string::npos;
        EXPECT_EQ(entries, 0);
    }
    const std::string reg = ztest::ReadFile(PrefixDir() + "/export.out");
    // export.out holds the export, starting with the UTF-16LE mark.
    EXPECT_EQ(reg.substr(0, 2), "\xFF\xFE");
}

// A key whose export and save take long enough to be killed half way.
void FillLargeKey(const std::string& prefix, const std::string& key, const std::string& data)
{
    // Builds one REGEDIT4 script with 40 subkeys of 50 string values each, 2000 values in all.
    // Each value's data is the given text followed by the value's number, so V49 gets data + "49".
    std::string text = "REGEDIT4\r\n";
    for (int k = 0; k < 40; ++k) {
        text += "[HKEY_LOCAL_MACHINE\\" + key + "\\K" + std::to_string(k) + "]\r\n";
        for (int v = 0; v < 50; ++v)
            text += "\"V" + std::to_string(v) + "\"=\"" + data + std::to_string(v) + "\"\r\n";
    }
    const std::string file = prefix + "/fill.reg";
    ztest::WriteFile(file, text);
    // The script is imported by the tool itself, on the given prefix.
    ASSERT_EQ(Reg(prefix, {"import", file}).code, 0);
}

// Starts the tool and kills it after a random time; true when it was killed
// before it ended.
bool KillAtRandom(const std::string& prefix, std::vector<std::string> args, std::mt19937& rng, int maxMicros)
{
    args.insert(args.begin(), {ztest::BinaryDir() + "/bin/reg", "--prefix", prefix});
    const pid_t pid = fork();
    if (pid == 0) {
        // All three standard streams go to /dev/null, so the child uses no pipe that the parent
        // would have to drain.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // execv takes the absolute path, so PATH is not searched.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Waits a uniform random time between 0 and maxMicros microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxMicros)(rng)));
    // The child stays unreaped until waitpid, so this pid cannot belong to another process yet,
    // even if the tool has already ended.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit means the tool finished before the kill.
    return WIFSIGNALED(status);
}

TEST_F(RegToolTest, KilledAtAnyMomentImportAndExportLeaveWholeStates)
{
    const std::string prefix = ZarnPrefix::Root();
    // Src gets the old state.
    FillLargeKey(prefix, "SOFTWARE\\Src", "old value ");
    const std::string script = PrefixDir() + "/new.reg";
    {
        // The new state: the same keys with other data.
        FillLargeKey(prefix, "SOFTWARE\\Next", "new value ");
        // The new state is built under Next and exported. Every SOFTWARE\Next in the script is
        // then renamed to SOFTWARE\Src, so importing it overwrites each Src value with new data.
        ASSERT_EQ(Run({"export", "HKLM\\SOFTWARE\\Next", script}).code, 0);
        std::string text = ztest::ReadFile(script);
        std::string utf8;
        // Bytes 0 and 1 are the byte order mark.
        ASSERT_TRUE(AfxText::Utf16LeToUtf8(text.substr(2), &utf8));
        // 13 is the length of SOFTWARE\Next.
        for (size_t at; (at = utf8.find("SOFTWARE\\Next")) != std::string::npos;)
            utf8.replace(at, 13, "SOFTWARE\\Src");
        ASSERT_TRUE(AfxText::Utf8ToUtf16Le(utf8, &text));
        // The mark is put back in front.
        ztest::WriteFile(script, "\xFF\xFE" + text);
    }
    const std::string oldQuery = Run({"query", "HKLM\\SOFTWARE\\Src", "/s"}).out;
    const std::string oldExport = PrefixDir() + "/old.reg";
    // An export of the old state, used to go back after any round that ends in the new one.
    ASSERT_EQ(Run({"export", "HKLM\\SOFTWARE\\Src", oldExport}).code, 0);
    const std::string oldBytes = ztest::ReadFile(oldExport);

    std::mt19937 rng(4242);
    int killed = 0;
    for (int round = 0; round < 24; ++round) {
        // 24 rounds, each killing the import at some point within 60 ms.
        killed += KillAtRandom(prefix, {"import", script}, rng, 60000);
        const std::string now = Run({"query", "HKLM\\SOFTWARE\\Src", "/s"}).out;
        const bool isOld = now == oldQuery;
        // New means no old data is left and the last value, V49, has new data. Anything other than
        // this or the exact old query is a partly applied import.
        const bool isNew = now.find("old value") == std::string::npos && now.find("new value 49") != std::string::npos;
        EXPECT_TRUE(isOld || isNew) << "round " << round;
        if (isNew) {
            // Back to the old state for the next round.
            ASSERT_EQ(Run({"import", oldExport}).code, 0);
        }
    }
    // At least one kill must have hit a running import, or the rounds proved nothing.
    EXPECT_GT(killed, 0);

    killed = 0;
    // Src now holds the new state, so each export writes bytes that differ from oldBytes.
    ASSERT_EQ(Run({"import", script}).code, 0);
    for (int round = 0; round < 24; ++round) {
        // Each round kills an export that is replacing oldExport.
        killed += KillAtRandom(prefix, {"export", "HKLM\\SOFTWARE\\Src", oldExport, "/y"}, rng, 60000);
        const std::string bytes = ztest::ReadFile(oldExport);
        std::string utf8;
        // Whatever file is left must still decode after its two-byte mark.
        ASSERT_TRUE(AfxText::Utf16LeToUtf8(bytes.substr(2), &utf8)) << "round " << round;
        const bool isOld = bytes == oldBytes;
        // A new file must hold new data, be more than 1000 bytes with its mark, and end in the
        // CRLF pair that closes an export. A cut-off file fails this check.
        const bool isNew = utf8.find("new value ") != std::string::npos && utf8.size() + 2 > 1000
            && utf8.substr(utf8.size() - 4) == "\r\n\r\n";
        EXPECT_TRUE(isOld || isNew) << "round " << round << ": " << bytes.size() << " bytes";
    }
    EXPECT_GT(killed, 0);
}

TEST_F(RegToolTest, AFullDiskSaysSo)
{
    // A 64 KB file system of its own, in a user and mount namespace.
    const std::string small = PrefixDir() + "/small";
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    // 2000 values of over 200 characters each, far more than 64 KB.
    FillLargeKey(ZarnPrefix::Root(), "SOFTWARE\\Big", std::string(200, 'x'));
    const std::string reg = ztest::BinaryDir() + "/bin/reg";
    // Inside the namespace, the shell mounts the tmpfs (exiting with 99 if it cannot), runs save
    // and then export into it, and lists what is left.
    const std::string script = "mount -t tmpfs -o size=64k tmpfs '" + small + "' || exit 99; '" + reg + "' --prefix '"
        + ZarnPrefix::Root() + "' save 'HKLM\\SOFTWARE\\Big' '" + small + "/big.hiv'; '" + reg + "' --prefix '"
        + ZarnPrefix::Root() + "' export 'HKLM\\SOFTWARE\\Big' '" + small + "/big.reg'; ls -A '" + small + "'";
    // unshare -r maps the user to root in a new user namespace and -m adds a mount namespace, so
    // the mount needs no privileges.
    const Result r = RunProgram({"unshare", "-rm", "sh", "-c", script});
    // 99 means the mount failed and 127 means unshare could not be run. Either one skips the test.
    if (r.code == 99 || r.code == 127 || r.err.find("unshare") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    // Save and export must each report the full disk, in that order.
    EXPECT_NE(
        r.err.find("ERROR: There is not enough space on the disk.\nERROR: There is not enough space on the disk."),
        std::string::npos)
        << r.err;
    // ls -A prints nothing, so no full, partial or temporary output file stays on the tmpfs.
    EXPECT_EQ(r.out, "") << "no file, whole or partial, is left";
}
} // namespace
