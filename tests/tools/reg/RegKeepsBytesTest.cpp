// reg keeps what it is given and refuses what it cannot keep: string bytes
// that are not UTF-16 text through restore, save, export and import; values a
// hive cannot give back; writes no key may take, refused whole.
#include <gtest/gtest.h>
#include <hivex.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "AfxText.h"
#include "HiveFormat.h"
#include "HiveTestSeam.h"
#include "RegKey.h"
#include "RegToolRun.h"
#include "TestPrefix.h"
#include "TestProgram.h"
#include "TestRegistry.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

using namespace std::string_literals;

struct HiveValue {
    DWORD type = 0;
    std::string bytes;
    bool operator==(const HiveValue& o) const { return type == o.type && bytes == o.bytes; }
};

std::string Hex(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x,", c);
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

void PrintTo(const HiveValue& v, std::ostream* os)
{
    *os << "{" << v.type << ", " << Hex(v.bytes) << "}";
}

// The values of a hive's root key as its bytes stand in the file.
std::map<std::string, HiveValue> HiveValues(const std::string& file)
{
    std::map<std::string, HiveValue> out;
    hive_h* h = hivex_open(file.c_str(), 0);
    if (!h)
        return {{"<no hive>", {}}};
    hive_value_h* values = hivex_node_values(h, hivex_root(h));
    for (size_t i = 0; values && values[i]; ++i) {
        char* name = hivex_value_key(h, values[i]);
        hive_type type;
        size_t len = 0;
        char* data = hivex_value_value(h, values[i], &type, &len);
        out[name] = HiveValue{static_cast<DWORD>(type), std::string(data, len)};
        std::free(data);
        std::free(name);
    }
    std::free(values);
    hivex_close(h);
    return out;
}

// Wide text of a UTF-8 name, for the wide calls.
std::wstring Wide(const std::string& utf8)
{
    std::u32string u;
    AfxText::Utf8ToUtf32(utf8, &u);
    return std::wstring(u.begin(), u.end());
}

std::string QueryW(HKEY key, const std::string& name, DWORD* type)
{
    DWORD size = 0;
    if (RegQueryValueExW(key, Wide(name).c_str(), nullptr, type, nullptr, &size) != ERROR_SUCCESS)
        return "<none>";
    std::string data(size, '\0');
    RegQueryValueExW(key, Wide(name).c_str(), nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    return data;
}

class RegKeepsBytes : public PrefixTest {
protected:
    Result Run(std::vector<std::string> args) { return Reg(ZarnPrefix::Root(), std::move(args)); }
    std::string File(const std::string& name) { return PrefixDir() + "/" + name; }
};

// Hives from Windows hold string values whose bytes are not UTF-16 text.
TEST_F(RegKeepsBytes, StringBytesThatAreNotTextSurviveRestoreSaveExportAndImport)
{
    const std::map<std::string, HiveValue> written = {
        // 8-bit text under REG_SZ with its zero: 23 bytes, an odd count.
        {"ansi", {REG_SZ, "1;18211394651416631362\0"s}},
        {"odd", {REG_SZ, "a\0b"s}},
        {"multi", {REG_MULTI_SZ, "one\0two\0\0"s}},
        {"expand", {REG_EXPAND_SZ, "%PATH%\0"s}},
        // A lone surrogate, then a zero unit.
        {"surrogate", {REG_SZ, "\x00\xD8\x00\x00"s}},
        // 8-bit text of an even count: UTF-16 text to any reader (CJK).
        {"even", {REG_SZ, "abc\0"s}},
        // Text as Windows writes it.
        {"text", {REG_SZ, "t\0e\0x\0t\0\0\0"s}},
        {"empty", {REG_SZ, ""}},
    };
    const std::string original = File("original.hiv");
    ztest::WriteFile(original, ZarnHive::EmptyHive("ROOT", ""));
    std::string script = "setval " + std::to_string(written.size()) + "\n";
    for (const auto& [name, v] : written)
        script += name + "\nhex:" + std::to_string(v.type) + ":" + Hex(v.bytes) + "\n";
    ztest::WriteFile(File("script.txt"), script + "commit\n");
    ASSERT_EQ(ztest::RunProgram({"hivexsh", "-w", "-f", File("script.txt"), original}).exitCode, 0);
    ASSERT_EQ(HiveValues(original), written);

    const std::string key = "HKLM\\SOFTWARE\\Kept";
    ASSERT_EQ(Run({"add", key, "/f"}).code, 0);
    Result r = Run({"restore", key, original});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Run({"save", key, File("saved.hiv")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(HiveValues(File("saved.hiv")), written);

    // The wide calls give the bytes as Windows keeps them; the byte calls
    // give text as UTF-8, and bytes that are no text as they are.
    {
        CRegKeyHandle k;
        ASSERT_EQ(k.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept", KEY_READ), ERROR_SUCCESS);
        for (const auto& [name, v] : written) {
            DWORD type = 0;
            EXPECT_EQ(QueryW(k.Get(), name, &type), v.bytes) << name;
            EXPECT_EQ(type, v.type) << name;
        }
        EXPECT_EQ(ztest::reg::Get(k.Get(), "ansi"), "1;18211394651416631362\0"s);
        EXPECT_EQ(ztest::reg::Get(k.Get(), "text"), "text\0"s);
        EXPECT_EQ(ztest::reg::Get(k.Get(), "even"), "\xE6\x89\xA1\x63"s); // U+6261, then "c"
    }

    // Export writes them as hex, and import of that file gives them back.
    r = Run({"export", key, File("kept.reg")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string text;
    ASSERT_TRUE(AfxText::Utf16LeToUtf8(ztest::ReadFile(File("kept.reg")).substr(2), &text));
    EXPECT_NE(text.find("\"ansi\"=hex(1):31,3b,31,38,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"text\"=\"text\""), std::string::npos) << text;
    ASSERT_EQ(Run({"delete", key, "/f"}).code, 0);
    r = Run({"import", File("kept.reg")});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Run({"save", key, File("again.hiv")});
    ASSERT_EQ(r.code, 0) << r.err;
    // As Windows imports them, UTF-16 text without its terminating zero gets
    // one, and "" is the empty text.
    std::map<std::string, HiveValue> imported = written;
    imported["even"].bytes += "\0\0"s;
    imported["empty"].bytes = "\0\0"s;
    EXPECT_EQ(HiveValues(File("again.hiv")), imported);
}

TEST_F(RegKeepsBytes, SaveWritesOnlyValuesARestoreReadsBack)
{
    struct Row {
        size_t size;
        bool saves;
    };
    for (const Row row : {Row{8000000, true}, Row{8000001, false}}) {
        const std::string sub = "SOFTWARE\\Big" + std::to_string(row.size);
        {
            CRegKeyHandle k;
            ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, sub.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
            const std::string data(row.size, '\x5a');
            ASSERT_EQ(RegSetValueEx(k.Get(), "b", 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                                    static_cast<DWORD>(data.size())),
                      ERROR_SUCCESS);
        }
        const std::string file = File("big" + std::to_string(row.size) + ".hiv");
        Result r = Run({"save", "HKLM\\" + sub, file});
        if (!row.saves) {
            EXPECT_EQ(r.code, 1) << row.size;
            EXPECT_NE(r.err.find("the value \"b\" of key \"Big8000001\" holds 8000001 bytes"), std::string::npos)
                << r.err;
            struct stat st;
            EXPECT_NE(::lstat(file.c_str(), &st), 0) << "a refused save leaves no file";
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Back", "/f"}).code, 0);
        r = Run({"restore", "HKLM\\SOFTWARE\\Back", file});
        EXPECT_EQ(r.code, 0) << r.err;
        CRegKeyHandle back;
        ASSERT_EQ(back.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Back", KEY_READ), ERROR_SUCCESS);
        EXPECT_EQ(ztest::reg::Get(back.Get(), "b").size(), row.size);
    }
    // With /y over an old file, the refused save leaves the old file as it was.
    ztest::WriteFile(File("old.hiv"), "old");
    EXPECT_EQ(Run({"save", "HKLM\\SOFTWARE\\Big8000001", File("old.hiv"), "/y"}).code, 1);
    EXPECT_EQ(ztest::ReadFile(File("old.hiv")), "old");
}

// What add refuses, import refuses too, and either leaves the registry as
// it was.
TEST_F(RegKeepsBytes, ImportAndAddRefuseTheSameWritesAndChangeNothing)
{
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
    struct Row {
        const char* what;
        std::string body;
        std::string error; // in the message
    };
    const std::string longPart(256, 'k');
    const std::string longCyrillic = [] {
        std::string s;
        for (int i = 0; i < 256; ++i)
            s += "\xD0\x96";
        return s;
    }();
    const Row rows[] = {
        {"HKLM's root", "[HKEY_LOCAL_MACHINE]\r\n\"p\"=\"x\"\r\n", "Values cannot be written at a hive's root"},
        {"HKU's root", "[HKEY_USERS]\r\n@=\"x\"\r\n", "Values cannot be written at a hive's root"},
        {"a long key part", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp\\" + longPart + "]\r\n\"p\"=\"x\"\r\n",
         "256 characters"},
        {"a long Cyrillic key part", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp\\" + longCyrillic + "]\r\n", "256 characters"},
    };
    for (const Row& row : rows) {
        // A value before the refused part lands with nothing else.
        const std::string text = header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp]\r\n\"before\"=\"x\"\r\n\r\n" + row.body;
        std::string wide;
        ASSERT_TRUE(AfxText::Utf8ToUtf16Le(text, &wide));
        ztest::WriteFile(File("refused.reg"), "\xFF\xFE" + wide);
        const Result r = Run({"import", File("refused.reg")});
        EXPECT_EQ(r.code, 1) << row.what << r.err;
        EXPECT_NE(r.err.find(row.error), std::string::npos) << row.what << ": " << r.err;
        EXPECT_NE(Run({"query", "HKLM\\SOFTWARE\\Imp"}).code, 0) << row.what;
        EXPECT_NE(Run({"query", "HKLM", "/v", "p"}).code, 0) << row.what;
        EXPECT_NE(Run({"query", "HKU", "/ve"}).out.find("(value not set)"), std::string::npos) << row.what;
    }
    // A key name of 255 characters is taken by both.
    const std::string fits(255, 'k');
    std::string wide;
    ASSERT_TRUE(AfxText::Utf8ToUtf16Le(header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp\\" + fits + "]\r\n", &wide));
    ztest::WriteFile(File("fits.reg"), "\xFF\xFE" + wide);
    EXPECT_EQ(Run({"import", File("fits.reg")}).code, 0);
    EXPECT_EQ(Run({"add", "HKLM\\SOFTWARE\\Add\\" + fits, "/f"}).code, 0);
    EXPECT_EQ(Run({"add", "HKLM\\SOFTWARE\\Add\\" + longPart, "/f"}).code, 1);

    // A value add cannot write leaves no key made for it.
    for (const std::string& name : {"\xFF"s, "a\xC0\x80"s, std::string(16384, 'n')}) {
        const Result r = Run({"add", "HKLM\\SOFTWARE\\X\\New", "/v", name, "/d", "data", "/f"});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(Run({"query", "HKLM\\SOFTWARE\\X"}).code, 0) << "the key was made: " << name.size();
    }
}

// Zeros in string data as Windows' reg has them.
TEST_F(RegKeepsBytes, ZerosInStringsAsWindowsHasThem)
{
    CRegKeyHandle k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zeros", KEY_ALL_ACCESS), ERROR_SUCCESS);
    struct Out {
        const char* name;
        std::string data; // as the byte calls write it
        const char* line; // in the export
    };
    const Out outs[] = {
        {"inside", "a\0b\0"s, "\"inside\"=\"a\""},
        {"zeros", "\0\0\0"s, "\"zeros\"=\"\""},
        {"one", "\0"s, "\"one\"=\"\""},
        {"plain", "text\0"s, "\"plain\"=\"text\""},
        {"open", "text"s, "\"open\"=hex(1):74,00,65,00,78,00,74,00"},
        {"break", "a\r\nb\0"s, "\"break\"=hex(1):61,00,0d,00,0a,00,62,00,00,00"},
    };
    for (const Out& o : outs)
        ASSERT_EQ(RegSetValueEx(k.Get(), o.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(o.data.data()),
                                static_cast<DWORD>(o.data.size())),
                  ERROR_SUCCESS);
    Result r = Run({"export", "HKLM\\SOFTWARE\\Zeros", File("zeros.reg")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string text;
    ASSERT_TRUE(AfxText::Utf16LeToUtf8(ztest::ReadFile(File("zeros.reg")).substr(2), &text));
    for (const Out& o : outs)
        EXPECT_NE(text.find(std::string(o.line) + "\r\n"), std::string::npos) << o.name << "\n" << text;

    // On import: a quoted string holding a zero makes no value (with a
    // warning); hex string data with no bytes is a value of no bytes.
    for (bool unicode : {false, true}) {
        const std::string body = std::string(unicode ? "Windows Registry Editor Version 5.00" : "REGEDIT4")
            + "\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\In" + (unicode ? "5" : "4")
            + "]\r\n\"z\"=\"a\0b\"\r\n\"e1\"=hex(1):\r\n\"e2\"=hex(2): ;none\r\n\"after\"=\"x\"\r\n"
              "\"e7\"=hex(7):\\\r\n"s;
        std::string file = body;
        if (unicode) {
            ASSERT_TRUE(AfxText::Utf8ToUtf16Le(body, &file));
            file = "\xFF\xFE" + file;
        }
        ztest::WriteFile(File("in.reg"), file);
        r = Run({"import", File("in.reg")});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("WARNING: Line 4 skipped (the string holds a zero character)"), std::string::npos)
            << r.err;
        CRegKeyHandle in;
        ASSERT_EQ(in.Open(HKEY_LOCAL_MACHINE, unicode ? "SOFTWARE\\In5" : "SOFTWARE\\In4", KEY_READ), ERROR_SUCCESS);
        DWORD type = 0;
        EXPECT_EQ(QueryW(in.Get(), "z", &type), "<none>");
        for (const char* name : {"e1", "e2", "e7"})
            EXPECT_EQ(QueryW(in.Get(), name, &type), "") << name;
        EXPECT_EQ(ztest::reg::Get(in.Get(), "after"), "x\0"s);
    }
}

// The command-line fuzz target as the README runs it: a corpus named relative
// to the folder it is started in, read to its end, and nothing of it left in
// the temporary folder.
TEST_F(RegKeepsBytes, CommandLineFuzzTargetReadsARelativeCorpusAndCleansUp)
{
    const std::string work = File("fuzzwork"), tmp = File("tmp");
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((work + "/corpus").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    constexpr int kInputs = 6;
    for (int i = 0; i < kInputs; ++i)
        ztest::WriteFile(work + "/corpus/input" + std::to_string(i),
                         i % 2 ? "add\nHKLM\\SOFTWARE\\F" + std::to_string(i) + "\n/f"
                               : "query\nHKLM\\SOFTWARE\\Missing" + std::to_string(i));
    const Result r = RunProgram(
        {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" corpus", "sh", work, ztest::BinaryDir() + "/bin/fuzz_reg_cmdline"},
        {{"TMPDIR", tmp}});
    EXPECT_EQ(r.code, 0) << r.err;
    size_t missing = 0;
    for (size_t at = 0; (at = r.err.find("unable to find", at)) != std::string::npos; ++at)
        ++missing;
    EXPECT_EQ(missing, size_t(kInputs / 2)) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << std::filesystem::directory_iterator(tmp)->path();
}

} // namespace
