// The .reg writer's line forms, and the reader on hostile text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AfxText.h"
#include "HiveFormat.h"
#include "HiveTestSeam.h"
#include "RegText.h"
#include "TestPrefix.h"
#include "WinReg.h"

namespace {

// Splits text at each CRLF and keeps the piece after the last one, so "a\r\nb" gives {"a", "b"},
// text ending in CRLF gives an empty last element, and a lone LF stays inside its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

class RegTextWriter : public PrefixTest {
protected:
    // The value's line, with its continuation lines, as the export writes it
    // of a key that holds only that value.
    static std::string ValueLine(const std::string& name, DWORD type, const std::string& data)
    {
        const char kKey[] = "HKEY_CURRENT_USER\\Software\\Exported";
        // Drops the key left by an earlier call, so the export below holds only the one value set
        // here.
        SHDeleteKey(HKEY_CURRENT_USER, "Software\\Exported");
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Exported", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueEx(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        std::string file, problem;
        // The sink appends each piece and reports success, so the whole export collects in file.
        EXPECT_EQ(RegText::Export(
                      key, kKey,
                      [&](std::string_view piece) {
                          file.append(piece);
                          return static_cast<LONG>(ERROR_SUCCESS);
                      },
                      &problem),
                  ERROR_SUCCESS)
            << problem;
        RegCloseKey(key);
        std::string text;
        // The first two bytes are skipped as the byte order mark, and the rest is decoded from
        // UTF-16LE.
        EXPECT_TRUE(file.size() >= 2 && AfxText::Utf16LeToUtf8(file.substr(2), &text));
        const std::string head = std::string("Windows Registry Editor Version 5.00\r\n\r\n[") + kKey + "]\r\n";
        // The value's own CRLF plus the blank line that closes the key make up this tail.
        const std::string tail = "\r\n\r\n";
        if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0
            || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
            ADD_FAILURE() << text;
            return {};
        }
        // What is returned is the value line with its continuation lines, joined by CRLF, without
        // the final CRLF.
        return text.substr(head.size(), text.size() - head.size() - tail.size());
    }
};

TEST_F(RegTextWriter, WrapsHexLinesAsWindowsDoes)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += static_cast<char>(i);
    const std::vector<std::string> lines = Lines(ValueLine("Data", REG_BINARY, bytes));
    // The first line breaks once it reaches 77 columns: 22 bytes after "Data"=hex:,
    // then 25 bytes a line after two blanks.
    ASSERT_EQ(lines.size(), 5u);
    // The prefix "Data"=hex: is 11 columns and each byte takes 3 ("00,"), so 22 bytes reach column
    // 77 and the backslash lands at 78. A continuation line holds 2 + 25 × 3 = 77 columns in the
    // same way.
    EXPECT_EQ(lines[0], "\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\");
    EXPECT_EQ(lines[1], "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\");
    // Bytes 0 to 21 fill the first line and 25 a line cover 22 to 96, which leaves 97 to 99, that
    // is 0x61 to 0x63.
    EXPECT_EQ(lines[4], "  61,62,63");
    for (const std::string& l : lines)
        EXPECT_LE(l.size(), 80u) << l;
    // Exactly at the edge there is no empty continuation line.
    EXPECT_EQ(Lines(ValueLine("Data", REG_BINARY, bytes.substr(0, 22))).size(), 1u);
    // With 22 bytes the last comma is dropped, so the line is 76 columns and needs no
    // continuation. One more byte forces a second line.
    EXPECT_EQ(Lines(ValueLine("Data", REG_BINARY, bytes.substr(0, 23))).size(), 2u);
}

TEST_F(RegTextWriter, WritesStringsAQuotedLineCannotHoldAsHex)
{
    struct Case {
        std::string data;
        const char* start;
        std::string back; // what the reader gives back, when not data: Windows ends strings with a zero
    };
    // Text with a line break, a carriage return or no terminating zero is expected as a hex(1)
    // line, and the rest as a quoted line.
    const Case cases[] = {
        {std::string("plain \"q\" \\ path\0", 17), "@=\"plain \\\"q\\\" \\\\ path\"", {}},
        {std::string("two\nlines\0", 10), "@=hex(1):74,00,77,00,6f,00,0a,00", {}},
        {std::string("cr\r\0", 4), "@=hex(1):63,00,72,00,0d,00,00,00", {}},
        {std::string("no end"), "@=hex(1):6e,00", std::string("no end\0", 7)},
        // Windows writes the text up to the first zero.
        {std::string("in\0side\0", 8), "@=\"in\"", std::string("in\0", 3)},
        {std::string(), "@=\"\"", std::string("\0", 1)},
        {std::string("Größe\0", 8), "@=\"Größe\"", {}},
    };
    for (const Case& c : cases) {
        const std::string line = ValueLine("", REG_SZ, c.data);
        // rfind from position 0 can only match at the start, so this checks that the line begins
        // with c.start.
        EXPECT_EQ(line.rfind(c.start, 0), 0u) << line;
        // And the reader gives back the same bytes.
        const std::string file = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n" + line + "\n";
        std::vector<RegText::Section> sections;
        std::vector<RegText::Warning> warnings;
        std::string error;
        ASSERT_TRUE(RegText::Parse(file, &sections, &warnings, &error)) << error;
        EXPECT_TRUE(warnings.empty()) << line;
        ASSERT_EQ(sections.size(), 1u);
        ASSERT_EQ(sections[0].values.size(), 1u);
        // Hex string data comes as Windows keeps it (UTF-16LE).
        const RegText::Value& v = sections[0].values[0];
        // Wide data is turned back by DataFromHive before the compare. In the last case Größe is 7
        // UTF-8 bytes plus its zero, which gives length 8.
        EXPECT_EQ(v.wide ? ZarnHive::DataFromHive(REG_SZ, v.data) : v.data, c.back.empty() ? c.data : c.back)
            << line;
    }
}

TEST(RegTextReader, NeverCrashesOnDamagedScripts)
{
    // A valid script that uses each line form the reader knows: a string, a continued hex line, a
    // dword and a key deletion.
    const std::string good = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"s\"=\"x\"\r\n"
                             "\"b\"=hex:01,02,\\\r\n  03\r\n\"d\"=dword:00000001\r\n[-HKEY_CURRENT_USER\\B]\r\n";
    // A fixed seed makes any failing round repeatable.
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round) {
        std::string bad = good;
        // Rounds cycle through 1 to 6 edits, and each edit replaces one random byte.
        const int edits = 1 + round % 6;
        for (int i = 0; i < edits; ++i) {
            const size_t at = std::uniform_int_distribution<size_t>(0, bad.size() - 1)(rng);
            // Characters that matter to the grammar, plus a zero byte. sizeof pick − 1 leaves out
            // the literal's own final zero, which leaves 18 choices.
            const char pick[] = "\"\\[]=:,(-)@;\r\n\0xhd";
            bad[at] = pick[rng() % (sizeof pick - 1)];
        }
        std::vector<RegText::Section> sections;
        std::vector<RegText::Warning> warnings;
        std::string error;
        // The result is ignored: the test passes as long as every call returns.
        RegText::Parse(bad, &sections, &warnings, &error);
    }
}

} // namespace
