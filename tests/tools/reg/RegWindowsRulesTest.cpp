// reg against Windows' own rules, a table per kind: what each file or command
// line leaves in the registry (values with type and bytes), its exit code and
// what it prints. Every file is read twice: as an 8-bit REGEDIT4 text and as
// a UTF-16LE version 5 one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "AfxText.h"
#include "RegKey.h"
#include "RegToolRun.h"
#include "TestPrefix.h"
#include "TestRegistry.h"
#include "WinReg.h"
#include "ZarnPrefix.h"

namespace {

using namespace std::string_literals;

// One registry value as the tests compare it; the equality below is what lets EXPECT_EQ on a
// vector of these check names, types, bytes and their order all at once.
struct V {
    std::string name;
    DWORD type;
    std::string data; // as the registry keeps it: strings in UTF-8
    bool operator==(const V& o) const { return std::tie(name, type, data) == std::tie(o.name, o.type, o.data); }
};

// gtest finds this PrintTo through the type's namespace and uses it in failure messages, so each
// data byte shows as two hex digits and embedded zeros stay visible, e.g. {v, 1, 7800} for "x\0".
void PrintTo(const V& v, std::ostream* os)
{
    *os << "{" << v.name << ", " << v.type << ", ";
    for (unsigned char c : v.data) {
        // Two hex digits plus the terminating zero fit in four chars; c is already unsigned, so
        // 0xff prints as ff.
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02x", c);
        *os << buf;
    }
    *os << "}";
}

// The values of a key in their order; nullopt-like {"<no key>"} when the key is missing.
std::vector<V> Landed(HKEY root, const std::string& sub)
{
    // A key that cannot be opened returns the one-element sentinel, while an existing key with no
    // values returns an empty vector, so tests can tell "no key" from "empty key".
    CRegKeyHandle key;
    if (key.Open(root, sub.c_str(), KEY_READ) != ERROR_SUCCESS)
        return {V{"<no key>", 0, ""}};
    std::vector<V> out;
    // Values are walked by index until RegEnumValue reports anything but success, which includes
    // running out of values.
    for (DWORD i = 0;; ++i) {
        char name[1024];
        // cch goes in as the name buffer size and comes back as the name length without its
        // terminator; cb starts at zero because only the data size is wanted on this call.
        DWORD cch = sizeof name, type = 0, cb = 0;
        // With a null data pointer the call fills in just the type and the needed byte count in
        // cb.
        if (RegEnumValue(key.Get(), i, name, &cch, nullptr, &type, nullptr, &cb) != ERROR_SUCCESS)
            break;
        // The buffer is sized from the enumerated count, then filled by a second query by name.
        std::string data(cb, '\0');
        RegQueryValueEx(key.Get(), std::string(name, cch).c_str(), nullptr, &type,
                        reinterpret_cast<BYTE*>(data.data()), &cb);
        // cb is rewritten by the query, so trimming to it keeps only the bytes actually returned.
        data.resize(cb);
        out.push_back(V{std::string(name, cch), type, data});
    }
    return out;
}

// Equal to what Landed returns for a missing key, so rows can name it as their expected result.
const std::vector<V> kNoKey = {V{"<no key>", 0, ""}};

// <text> in a row stands for the hex bytes of text in the file's encoding
// (one byte a character in REGEDIT4, two in version 5); ~ in it is a zero.
std::string ExpandHex(const std::string& body, bool unicode)
{
    // Text outside <...> is copied unchanged; only the bracketed text is turned into
    // comma-separated hex bytes.
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '<') {
            out += body[i];
            continue;
        }
        const size_t close = body.find('>', i);
        std::string bytes;
        for (size_t j = i + 1; j < close; ++j) {
            char buf[8];
            // In REGEDIT4 "<a~>" becomes "61,00"; in version 5 each byte is followed by a zero
            // byte, giving "61,00,00,00".
            std::snprintf(buf, sizeof buf, "%02x,", body[j] == '~' ? 0 : static_cast<unsigned char>(body[j]));
            bytes += buf;
            if (unicode)
                bytes += "00,";
        }
        // Drops the trailing comma so the bytes join to whatever the row writes after the closing
        // bracket, such as ",\\".
        bytes.pop_back();
        out += bytes;
        // Leaves i on the '>' so the loop's increment resumes just after it.
        i = close;
    }
    return out;
}

// The file in one of the two encodings: an 8-bit one, or UTF-16LE with its
// byte order mark.
std::string Encode(const std::string& text, bool unicode)
{
    if (!unicode)
        return text;
    std::string wide;
    // A failed conversion is reported but the test goes on with whatever was written.
    EXPECT_TRUE(AfxText::Utf8ToUtf16Le(text, &wide));
    // FF FE is the UTF-16LE byte order mark that opens the version 5 file.
    return "\xFF\xFE" + wide;
}

// The REGEDIT4 header goes with the 8-bit encoding and the version 5 header with UTF-16LE,
// matching the two ways each row is read.
std::string HeaderFor(bool unicode)
{
    return unicode ? "Windows Registry Editor Version 5.00" : "REGEDIT4";
}

void Replace(std::string* s, const std::string& from, const std::string& to)
{
    // Searching resumes after the inserted text, so a replacement that contains the pattern is not
    // expanded again.
    for (size_t at = 0; (at = s->find(from, at)) != std::string::npos; at += to.size())
        s->replace(at, from.size(), to);
}

// Fixture that runs the tool against the test prefix's registry and hands each import its own
// file.
class RegWindowsRules : public PrefixTest {
protected:
    // Every command runs with ZarnPrefix::Root() as its prefix, and the Result carries exit code,
    // standard output and standard error.
    Result Run(std::vector<std::string> args) { return Reg(ZarnPrefix::Root(), std::move(args)); }

    Result Import(const std::string& bytes)
    {
        // The counter gives every import a new file name (case1.reg, case2.reg, ...) within a
        // test.
        const std::string file = PrefixDir() + "/case" + std::to_string(++m_files) + ".reg";
        // The bytes are written as given, so the caller picks the encoding and any byte order
        // mark.
        ztest::WriteFile(file, bytes);
        return Run({"import", file});
    }

    int m_files = 0;
};

// Each header is tried in both encodings; the exit code, whether the value lands and the message
// printed together show how the header was judged.
TEST_F(RegWindowsRules, ImportHeaders)
{
    // The first line, then a key and a value.
    struct Row {
        const char* header;
        // Expected exit code of the import: 0 taken, 1 refused.
        int code;
        // Whether "v" reaches the key named in the file.
        bool lands;
    };
    const Row rows[] = {
        {"REGEDIT4", 0, true},
        {" REGEDIT4", 0, true},
        {"\tREGEDIT4", 0, true},
        {"Windows Registry Editor Version 5.00", 0, true},
        {"  Windows Registry Editor Version 5.00", 0, true},
        // Taken, but nothing of the file is imported.
        {"REGEDIT4 ", 0, false},
        {"REGEDIT4\t", 0, false},
        {"REGEDIT 4", 0, false},
        {"REGEDIT3", 0, false},
        {"REGEDIT5", 0, false},
        {"REGEDIT4 FOO", 0, false},
        {"REGEDIT4FOO", 0, false},
        // Refused.
        {"regedit4", 1, false},
        {"Regedit4", 1, false},
        {"regedit", 1, false},
        {"AREGEDIT4", 1, false},
        {"windows registry editor version 5.00", 1, false},
        {"Windows Registry Editor Version 5.00 ", 1, false},
        {"Windows Registry Editor  Version 5.00", 1, false},
        {"Windows Registry Editor Version 5.0", 1, false},
        {"Windows Registry Editor Version 5", 1, false},
        {"Windows Registry Editor Version 4.00", 1, false},
        {"Windows Registry Editor Version 5.00 ; comment", 1, false},
        {"\r\nREGEDIT4", 1, false},
        {"\r\nWindows Registry Editor Version 5.00", 1, false},
        // A byte order mark before the header (UTF-8's in an 8-bit file, a
        // second one in a UTF-16 file), or on a line of its own.
        {"\xEF\xBB\xBFREGEDIT4", 1, false},
        {"\xEF\xBB\xBFWindows Registry Editor Version 5.00", 1, false},
        {"\xEF\xBB\xBF\r\nREGEDIT4", 1, false},
    };
    // n keeps counting across both encodings, so every import writes its own key SOFTWARE\H1, H2,
    // ... and no row sees another's result.
    int n = 0;
    for (bool unicode : {false, true})
        for (const Row& row : rows) {
            const std::string sub = "SOFTWARE\\H" + std::to_string(++n);
            // Header, blank line, key line and one string value, each ended with CRLF.
            const std::string text =
                std::string(row.header) + "\r\n\r\n[HKEY_LOCAL_MACHINE\\" + sub + "]\r\n\"v\"=\"x\"\r\n";
            const Result r = Import(Encode(text, unicode));
            EXPECT_EQ(r.code, row.code) << row.header << (unicode ? " (UTF-16)" : "") << r.err;
            // The stored REG_SZ bytes include the terminating zero, which is why the string
            // literal with the s suffix is needed to keep the embedded zero.
            const std::vector<V> want = row.lands ? std::vector<V>{{"v", REG_SZ, "x\0"s}} : kNoKey;
            EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, sub), want)
                << row.header << (unicode ? " (UTF-16)" : "");
            if (row.code == 1) {
                EXPECT_NE(r.err.find("ERROR: The specified file is not a registry script."), std::string::npos);
            } else if (!row.lands) {
                EXPECT_NE(r.err.find("WARNING: Line 1 "), std::string::npos) << r.err;
            }
        }
}

// Each line follows a bare REGEDIT header; every row exits with 0, and a line that is not taken
// shows only as a warning and a missing key.
TEST_F(RegWindowsRules, Windows31Form)
{
    // After a REGEDIT line, "HKEY_CLASSES_ROOT\KEY [=] Value" sets the key's
    // default value. $K stands for the row's key.
    struct Row {
        const char* line;
        // Text the default value holds; an empty string still stores one terminating zero.
        const char* lands; // nullptr: nothing
    };
    const Row rows[] = {
        {"$K = Value0", "Value0"},
        {"$K = Value3 ", "Value3 "},
        {"$K Value4", "Value4"},
        {"$K     Value5", "Value5"},
        {"$K\tValue5b", "Value5b"},
        {"$K", ""},
        {"$K     ", ""},
        {"$K =", ""},
        {"$K =  Value6", " Value6"},
        {"$K\t=\tValue7", "\tValue7"},
        {"$K = a = b", "a = b"},
        {"\r\n$K = after a blank line", "after a blank line"},
        {"; comment\r\n$K = after a comment", "after a comment"},
        // The root exactly as written, at the start of the line.
        {"HKEY_classes_ROOT\\$N = Value1", nullptr},
        {"hkey_classes_root\\$N = Value1", nullptr},
        {"HKCR\\$N = Value1", nullptr},
        {" $K = Value1", nullptr},
        {"\t$K = Value1", nullptr},
    };
    // Key names W31_1, W31_2, ... run on across both encodings so each row gets a key of its own.
    int n = 0;
    for (bool unicode : {false, true})
        for (const Row& row : rows) {
            const std::string name = "W31_" + std::to_string(++n);
            std::string line = row.line;
            // $K is replaced before $N, so rows that spell the root themselves can use $N for just
            // the key's name.
            Replace(&line, "$K", "HKEY_CLASSES_ROOT\\" + name);
            Replace(&line, "$N", name);
            const Result r = Import(Encode("REGEDIT\r\n" + line + "\r\n", unicode));
            EXPECT_EQ(r.code, 0) << row.line << r.err;
            // The default value has an empty name; the expected bytes add the terminating zero to
            // the row's text.
            const std::vector<V> want =
                row.lands ? std::vector<V>{{"", REG_SZ, std::string(row.lands) + '\0'}} : kNoKey;
            EXPECT_EQ(Landed(HKEY_CLASSES_ROOT, name), want)
                << row.line << (unicode ? " (UTF-16)" : "");
            // Lines the tool passes over must still be reported, though the exit code stays 0.
            if (!row.lands) {
                EXPECT_NE(r.err.find("WARNING: Line "), std::string::npos) << row.line;
            }
        }
}

// A body read under [KEY] in both encodings, and the values it leaves there.
struct BodyRow {
    // Body text under the key line; <...>, ~ and $K are expanded per encoding before the import.
    const char* body;
    // Values the key must hold afterwards, in enumeration order; empty means the key exists with
    // no values.
    std::vector<V> lands;
    std::vector<int> warned; // lines of the body (1 = its first) named in a warning
};

// import is passed in so this free function can use the fixture's Import, file numbering included.
void ImportBodies(const std::function<Result(const std::string&)>& import,
                  const char* kind, const std::vector<BodyRow>& rows)
{
    int n = 0;
    for (bool unicode : {false, true})
        for (const BodyRow& row : rows) {
            // kind prefixes the key name so tables from different tests never write the same key.
            const std::string sub = std::string("SOFTWARE\\") + kind + std::to_string(++n);
            // Hex must be expanded before Encode, since the bytes it writes depend on the file's
            // encoding.
            std::string body = ExpandHex(row.body, unicode);
            Replace(&body, "$K", "HKEY_LOCAL_MACHINE\\" + sub);
            // Line 3 is the body's first.
            const std::string text = HeaderFor(unicode) + "\r\n\r\n[HKEY_LOCAL_MACHINE\\" + sub + "]\r\n" + body;
            const Result r = import(Encode(text, unicode));
            const std::string what = std::string(row.body) + (unicode ? " (UTF-16)" : " (REGEDIT4)");
            EXPECT_EQ(r.code, 0) << what << r.err;
            EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, sub), row.lands) << what;
            std::vector<int> warned;
            for (size_t at = 0; (at = r.err.find("WARNING: Line ", at)) != std::string::npos; ++at)
                warned.push_back(std::atoi(r.err.c_str() + at + 14) - 3);
            // Both count and order are checked, so an extra or a repeated warning fails the row.
            EXPECT_EQ(warned, row.warned) << what << "\n" << r.err;
        }
}

// dword:1234 is read as hex 0x1234 and stored little-endian as 34 12 00 00; the length argument
// keeps the two zero bytes.
const std::string kDword1234("\x34\x12\0\0", 4);

TEST_F(RegWindowsRules, Comments)
{
    // A ';' after a value starts a comment, while a '#' there makes the line bad: it is warned
    // about and nothing from it is stored.
    const std::vector<BodyRow> rows = {
        {"\"Wine11\"=\"Value 2\";comment\r\n", {{"Wine11", REG_SZ, "Value 2\0"s}}, {}},
        {"\"Wine12\"=\"Value 3\"#comment\r\n", {}, {1}},
        {"\"Wine13\"=\"Value 4\"  ;comment\r\n", {{"Wine13", REG_SZ, "Value 4\0"s}}, {}},
        {"\"Wine14\"=\"Value;5\"\r\n", {{"Wine14", REG_SZ, "Value;5\0"s}}, {}},
        {"\"Wine36a\"=dword:1234;5678\r\n", {{"Wine36a", REG_DWORD, kDword1234}}, {}},
        {"\"Wine36b\"=dword:1234 ;comment\r\n", {{"Wine36b", REG_DWORD, kDword1234}}, {}},
        {"\"Wine36c\"=dword:1234#5678\r\n", {}, {1}},
        {"\"Wine36d\"=dword:1234 5678\r\n", {}, {1}},
        {"\"Bin1\"=hex:11,22;comment\r\n", {{"Bin1", REG_BINARY, "\x11\x22"}}, {}},
        {"\"Bin2\"=hex:11,22 ;comment\r\n", {{"Bin2", REG_BINARY, "\x11\x22"}}, {}},
        {"\"Bin3\"=hex:11,22#comment\r\n", {}, {1}},
        {"\"Bin4\"=hex:11,22,\\;comment\r\n  33\r\n", {{"Bin4", REG_BINARY, "\x11\x22\x33"}}, {}},
        {"\"Bin5\"=hex:11,22,\\ ;comment\r\n  33\r\n", {{"Bin5", REG_BINARY, "\x11\x22\x33"}}, {}},
        {"\"Bin6\"=hex:11,22,\\#comment\r\n  33\r\n", {}, {1, 2}},
        {"\"Bin7\"=hex:11,\\\r\n  ;comment\r\n  22,\\\r\n;comment\r\n  33\r\n",
         {{"Bin7", REG_BINARY, "\x11\x22\x33"}}, {}},
        {"\"Bin8\"=hex:11,\\\r\n  #comment\r\n  22\r\n\"after\"=\"x\"\r\n", {{"after", REG_SZ, "x\0"s}}, {1, 2, 3}},
        {"\"Del\"=\"x\"\r\n\"Del\"=- ;comment\r\n", {}, {}},
        {";comment\r\n#comment\r\n  ;indented\r\n\t#indented\r\n\"v\"=\"x\"\r\n", {{"v", REG_SZ, "x\0"s}}, {}},
        {"@=\"def\" ; comment\r\n", {{"", REG_SZ, "def\0"s}}, {}},
    };
    // Keys are SOFTWARE\C1, C2, ... for these rows.
    ImportBodies([this](const std::string& f) { return Import(f); }, "C", rows);
}

TEST_F(RegWindowsRules, Continuations)
{
    // In REGEDIT4, "<ue~>" becomes 75,65,00; in version 5 every byte gets a zero after it, so one
    // row checks both the 8-bit and the UTF-16 spelling of the same data.
    const std::vector<BodyRow> rows = {
        {"\"Multi-Line1\"=hex(7):<Line >,\\\r\n  <con>,\\;comment\r\n  <cat>,\\;comment\r\n  <enation~~>\r\n",
         {{"Multi-Line1", REG_MULTI_SZ, "Line concatenation\0\0"s}}, {}},
        // The comment after a byte's comma ends the value; the line after it
        // belongs to nothing.
        {"\"Multi-Line2\"=hex(7):<Line >,\\\r\n  <con>,\\;comment\r\n  <cat>,;comment\r\n  <enation~~>\r\n",
         {{"Multi-Line2", REG_MULTI_SZ, "Line concat\0"s}}, {4}},
        // A backslash right after a byte, without its comma.
        {"\"Multi-Line3\"=hex(7):<Line >\\\r\n,<concatenation~~>\r\n", {}, {1, 2}},
        {"\"Multi-Line4\"=hex(7):<Line >\\\r\n  ,<concatenation~~>\r\n", {}, {1, 2}},
        // Blank lines and lines of blanks inside continued data are passed over.
        {"\"Blank1\"=hex:11,22,\\\r\n\r\n  33\r\n", {{"Blank1", REG_BINARY, "\x11\x22\x33"}}, {}},
        {"\"Blank2\"=hex:11,22,\\\r\n   \t \r\n  33,\\\r\n\r\n44\r\n",
         {{"Blank2", REG_BINARY, "\x11\x22\x33\x44"}}, {}},
        // A new value on the next line: the continued value is not written,
        // and the line is lost with it.
        {"\"New1\"=hex:11,22,\\\r\n\"New1b\"=\"string\"\r\n", {}, {1, 2}},
        {"\"New2\"=hex:11,22,\\\r\n\"New2b\"=dword:00000001\r\n\"New2c\"=\"x\"\r\n",
         {{"New2c", REG_SZ, "x\0"s}}, {1, 2}},
        {"\"New3\"=hex:11,22,\\\r\n@=\"x\"\r\n", {}, {1, 2}},
        {"\"New4\"=hex:11,22,\\\r\n  \"New4b\"=\"indented\"\r\n", {}, {1, 2}},
        // An indented key line: lost, and the key before stays the one written to.
        {"\"Key1\"=hex:11,\\\r\n  [$K\\Sub]\r\n\"after\"=\"x\"\r\n", {{"after", REG_SZ, "x\0"s}}, {1, 2}},
        {"\"Key2\"=hex:11,\\\r\n  REGEDIT4\r\n\"after\"=\"y\"\r\n", {{"after", REG_SZ, "y\0"s}}, {1, 2}},
        // The end of the file ends the value with what it holds.
        {"\"End1\"=hex:11,22,\\", {{"End1", REG_BINARY, "\x11\x22"}}, {}},
        {"\"End2\"=hex:11,22,\\\r\n", {{"End2", REG_BINARY, "\x11\x22"}}, {}},
        {"\"End3\"=hex:11,22\\", {}, {1}},
        {"\"End4\"=hex:11,\\\r\n  22,\\\r\n  ;comment", {{"End4", REG_BINARY, "\x11\x22"}}, {}},
        // Every hex type continues alike; string types get their terminating
        // zero when the data has none.
        {"\"T0\"=hex(0):56,00,61,00,\\\r\n  6c,00\r\n", {{"T0", REG_NONE, "V\0a\0l\0"s}}, {}},
        {"\"T100\"=hex(100):ab,\\\r\n  cd\r\n", {{"T100", 0x100, "\xab\xcd"}}, {}},
        {"\"T1\"=hex(1):<Val>,\\\r\n  <ue~>\r\n", {{"T1", REG_SZ, "Value\0"s}}, {}},
        {"\"T1b\"=hex(1):<Val>,\\\r\n  <ue>\r\n", {{"T1b", REG_SZ, "Value\0"s}}, {}},
        {"\"T2\"=hex(2):<%PA>,\\\r\n  <TH%>\r\n", {{"T2", REG_EXPAND_SZ, "%PATH%\0"s}}, {}},
        {"\"T4\"=hex(4):01,02,\\\r\n03,04\r\n", {{"T4", REG_DWORD, "\x01\x02\x03\x04"}}, {}},
        {"\"T7\"=hex(7):<a~>,\\\r\n  <b~~>\r\n", {{"T7", REG_MULTI_SZ, "a\0b\0\0"s}}, {}},
        {"\"Tb\"=hex:00,\\\r\n  ff\r\n", {{"Tb", REG_BINARY, "\x00\xff"s}}, {}},
        // Data after the continuation backslash, or bad bytes later on.
        {"\"Bad1\"=hex:11,\\ 22\r\n  33\r\n", {}, {1, 2}},
        {"\"Bad2\"=hex:11,\\\r\n  22,zz\r\n", {}, {1, 2}},
        {"\"Bad3\"=hex:11,\\\r\n  22 ,33\r\n", {}, {1, 2}},
        // No data at all: no bytes, not even a terminating zero.
        {"\"Empty1\"=hex(1):\r\n\"Empty2\"=hex(2):\r\n\"Empty3\"=hex:\r\n",
         {{"Empty1", REG_SZ, ""}, {"Empty2", REG_EXPAND_SZ, ""}, {"Empty3", REG_BINARY, ""}}, {}},
        // Data types are written in lower case.
        {"\"Case1\"=HEX:11\r\n\"Case2\"=DWORD:00000001\r\n\"Case3\"=Hex(2):00\r\n", {}, {1, 2, 3}},
    };
    // Keys are SOFTWARE\M1, M2, ... for these rows.
    ImportBodies([this](const std::string& f) { return Import(f); }, "M", rows);
}

TEST_F(RegWindowsRules, Add)
{
    struct Row {
        std::vector<std::string> args; // after "add KEY /v n /f"
        // Expected exit code; the type and data are checked only when it is 0.
        int code;
        DWORD type;
        std::string data;
    };
    // Binary data with an odd count of digits is padded at the front: "DeAdBeEf0DD" has 11 digits
    // and becomes 0d ea db ee f0 dd, and "f" becomes 0f. In REG_MULTI_SZ, "\\0" separates strings:
    // "a\\0b" stores a, zero, b, zero, zero.
    const Row rows[] = {
        {{"/t", "REG_DWORD"}, 1, 0, ""},
        {{"/t", "REG_DWORD", "/d", ""}, 1, 0, ""},
        {{"/t", "REG_DWORD", "/d", "0x"}, 1, 0, ""},
        {{"/t", "REG_DWORD", "/d", "0xffffffff"}, 0, REG_DWORD, "\xff\xff\xff\xff"},
        {{"/t", "REG_DWORD", "/d", "0X1f"}, 0, REG_DWORD, "\x1f\0\0\0"s},
        {{"/t", "REG_DWORD", "/d", "4294967295"}, 0, REG_DWORD, "\xff\xff\xff\xff"},
        {{"/t", "REG_MULTI_SZ", "/d", "a\\0"}, 0, REG_MULTI_SZ, "a\0\0"s},
        {{"/t", "REG_MULTI_SZ", "/d", "\\0"}, 0, REG_MULTI_SZ, "\0\0"s},
        {{"/t", "REG_MULTI_SZ", "/d", ""}, 0, REG_MULTI_SZ, "\0"s},
        {{"/t", "REG_MULTI_SZ"}, 0, REG_MULTI_SZ, "\0"s},
        {{"/t", "REG_MULTI_SZ", "/d", "a\\0b"}, 0, REG_MULTI_SZ, "a\0b\0\0"s},
        {{"/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"}, 1, 0, ""},
        {{"/t", "REG_MULTI_SZ", "/d", "\\0a"}, 1, 0, ""},
        {{"/t", "REG_MULTI_SZ", "/d", "\\0\\0"}, 1, 0, ""},
        {{"/t", "REG_BINARY", "/d", "DeAdBeEf0DD"}, 0, REG_BINARY, "\x0d\xea\xdb\xee\xf0\xdd"},
        {{"/t", "REG_BINARY", "/d", "f"}, 0, REG_BINARY, "\x0f"},
        {{"/t", "REG_BINARY", "/d", "0102"}, 0, REG_BINARY, "\x01\x02"},
        {{"/t", "REG_BINARY"}, 0, REG_BINARY, ""},
        {{"/t", "REG_BINARY", "/d", "0g"}, 1, 0, ""},
        {{"/t", "REG_SZ"}, 0, REG_SZ, "\0"s},
        {{"/d", "text"}, 0, REG_SZ, "text\0"s},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string sub = "SOFTWARE\\Add" + std::to_string(++n);
        // The row's options come after /f, so the order of options is exercised as well.
        std::vector<std::string> args = {"add", "HKLM\\" + sub, "/v", "n", "/f"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Result r = Run(args);
        std::string shown;
        for (const std::string& a : row.args)
            shown += a + " ";
        EXPECT_EQ(r.code, row.code) << shown << r.err;
        // A failed add must leave no key behind at all.
        const std::vector<V> want = row.code ? kNoKey : std::vector<V>{{"n", row.type, row.data}};
        EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, sub), want)
            << shown;
        if (row.code) {
            EXPECT_NE(r.err.find("ERROR: "), std::string::npos) << shown;
        }
    }

    // Key names: one trailing backslash is dropped, two are an error.
    struct KeyRow {
        const char* key;
        int code;
    };
    // Only the trailing backslashes vary; the expected code says whether the name is accepted.
    const KeyRow keys[] = {
        {"HKLM\\SOFTWARE\\K1\\", 0},
        {"HKLM\\SOFTWARE\\K2\\\\", 1},
        {"HKLM\\SOFTWARE\\K3\\\\\\", 1},
    };
    for (const KeyRow& k : keys) {
        const Result r = Run({"add", k.key, "/f"});
        EXPECT_EQ(r.code, k.code) << k.key;
        if (k.code) {
            EXPECT_NE(r.err.find("Invalid key name."), std::string::npos) << r.err;
        }
    }
    // Adding a key without /v gives it an empty default REG_SZ holding one zero byte.
    EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, "SOFTWARE\\K1"), (std::vector<V>{{"", REG_SZ, "\0"s}}));
    EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, "SOFTWARE\\K2"), kNoKey);
    // The same two-backslash rule holds for query: the doubled form fails while the single one
    // succeeds.
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\K1\\\\"}).code, 1);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\K1\\"}).code, 0);
}

TEST_F(RegWindowsRules, QueryLayout)
{
    // Subkeys only; values and a subkey; an empty key.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Q\\Only\\subkey2", "/v", "v", "/d", "x", "/f"}).code, 0);
    // Keys with no values are made directly, because reg add without /v would give them a default
    // value, as the Add test shows.
    CRegKeyHandle made;
    ASSERT_EQ(made.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Q\\Only\\subkey1", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(made.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Q\\Only\\subkey1\\deeper", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Q\\Both", "/v", "Test1", "/d", "Hello, World", "/f"}).code, 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Q\\Both", "/v", "Test2", "/t", "REG_DWORD", "/d", "0x123", "/f"}).code, 0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Q\\Both\\subkey", "/v", "Test3", "/d", "data", "/f"}).code, 0);
    ASSERT_EQ(made.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Q\\Empty", KEY_ALL_ACCESS), ERROR_SUCCESS);
    // One handle is reused for every Create; closing it ends the setup.
    made.Close();

    // Query output names keys by the full root name, whatever abbreviation was typed.
    const std::string K = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Q\\";
    struct Row {
        std::vector<std::string> args;
        std::string out;
    };
    // Output starts with a newline; each key shown prints its full path, its values indented four
    // spaces with four spaces between name, type and data, then a blank line. Without /s subkeys
    // are listed by path only, /v with /s adds an "End of search" line, and an empty key prints
    // just "\n".
    const Row rows[] = {
        {{"query", "HKLM\\SOFTWARE\\Q\\Only"}, "\n" + K + "Only\\subkey1\n" + K + "Only\\subkey2\n\n"},
        {{"query", "HKLM\\SOFTWARE\\Q\\Only", "/s"},
         "\n" + K + "Only\\subkey1\n\n" + K + "Only\\subkey1\\deeper\n\n" + K + "Only\\subkey2\n    v    REG_SZ    x\n\n"},
        {{"query", "HKLM\\SOFTWARE\\Q\\Both"},
         "\n" + K + "Both\n    Test1    REG_SZ    Hello, World\n    Test2    REG_DWORD    0x123\n\n" + K
             + "Both\\subkey\n\n"},
        {{"query", "HKLM\\SOFTWARE\\Q\\Both", "/s"},
         "\n" + K + "Both\n    Test1    REG_SZ    Hello, World\n    Test2    REG_DWORD    0x123\n\n" + K
             + "Both\\subkey\n    Test3    REG_SZ    data\n\n"},
        {{"query", "HKLM\\SOFTWARE\\Q\\Both\\subkey"}, "\n" + K + "Both\\subkey\n    Test3    REG_SZ    data\n\n"},
        {{"query", "HKLM\\SOFTWARE\\Q\\Both", "/v", "Test2"}, "\n" + K + "Both\n    Test2    REG_DWORD    0x123\n\n"},
        {{"query", "HKLM\\SOFTWARE\\Q\\Both", "/v", "Test3", "/s"},
         "\n" + K + "Both\\subkey\n    Test3    REG_SZ    data\n\nEnd of search: 1 match(es) found.\n"},
        {{"query", "HKLM\\SOFTWARE\\Q\\Empty"}, "\n"},
        {{"query", "HKLM\\SOFTWARE\\Q\\Empty", "/s"}, "\n"},
    };
    for (const Row& row : rows) {
        const Result r = Run(row.args);
        EXPECT_EQ(r.code, 0) << row.args[1] << r.err;
        // The whole standard output is compared, so spacing and blank lines count.
        EXPECT_EQ(r.out, row.out) << row.args[1] << (row.args.size() > 2 ? " " + row.args[2] : "");
    }
}

TEST_F(RegWindowsRules, Export)
{
    // Empty strings, however they came in, are written "".
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\X", "/v", "added", "/d", "", "/f"}).code, 0);
    // Both passes import into the same key X; the second rewrites the values the first left.
    for (bool unicode : {false, true}) {
        const Result r = Import(Encode(HeaderFor(unicode)
                                           + "\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n\"hex1\"=hex(1):\r\n"
                                             "\"quoted\"=\"\"\r\n",
                                       unicode));
        ASSERT_EQ(r.code, 0) << r.err;
        // hex(1): with no data stores zero bytes, while /d "" and "" store a single zero; export
        // must still write all three the same way.
        EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, "SOFTWARE\\X"),
                  (std::vector<V>{{"added", REG_SZ, "\0"s}, {"hex1", REG_SZ, ""}, {"quoted", REG_SZ, "\0"s}}));
        const std::string file = PrefixDir() + "/x.reg";
        ASSERT_EQ(Run({"export", "HKLM\\SOFTWARE\\X", file, "/y"}).code, 0);
        std::string text;
        // The file is read as UTF-16LE in both passes; substr(2) drops its byte order mark before
        // conversion.
        ASSERT_TRUE(AfxText::Utf16LeToUtf8(ztest::ReadFile(file).substr(2), &text));
        EXPECT_EQ(text, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"
                        "\"added\"=\"\"\r\n\"hex1\"=\"\"\r\n\"quoted\"=\"\"\r\n\r\n");
    }

    // /y only after the key and the file.
    const std::string file = PrefixDir() + "/y.reg";
    struct Row {
        std::vector<std::string> args;
        int code;
    };
    // Only an argument list of key, file and at most one /y in either case is taken, and a key
    // with a doubled trailing backslash is refused.
    const Row rows[] = {
        {{"export", "/y", "HKLM\\SOFTWARE\\X", file}, 1},
        {{"export", "HKLM\\SOFTWARE\\X", "/y", file}, 1},
        {{"export", "HKLM\\SOFTWARE\\X", file, "/y", "/y"}, 1},
        {{"export", "HKLM\\SOFTWARE\\X", file, "/f"}, 1},
        {{"export", "HKLM\\SOFTWARE\\X"}, 1},
        {{"export", "HKLM\\SOFTWARE\\X\\\\", file}, 1},
        {{"export", "HKLM\\SOFTWARE\\X", file}, 0},
        {{"export", "HKLM\\SOFTWARE\\X", file, "/y"}, 0},
        {{"export", "HKLM\\SOFTWARE\\X", file, "/Y"}, 0},
    };
    for (const Row& row : rows) {
        ::unlink(file.c_str());
        const Result r = Run(row.args);
        EXPECT_EQ(r.code, row.code) << row.args[1] << " " << (row.args.size() > 2 ? row.args[2] : "");
        // A failed export must not leave a file behind, and a successful one must create it.
        EXPECT_EQ(::access(file.c_str(), F_OK) == 0, row.code == 0) << row.args[1];
    }
}

} // namespace

namespace {

// SOFTWARE\D<tag>\k\k...: a key `levels` levels below HKLM.
std::string DeepKey(const std::string& tag, size_t levels)
{
    // SOFTWARE is level 1 and D<tag> level 2, and each \k adds one: levels 4 gives
    // SOFTWARE\Dtag\k\k. A levels value below 3 still yields the two-level key.
    std::string sub = "SOFTWARE\\D" + tag;
    for (size_t i = 2; i < levels; ++i)
        sub += "\\k";
    return sub;
}

TEST_F(RegWindowsRules, KeysNestAtMost512Levels)
{
    // add: the command line holds at most 128 KiB in one argument, so 50,000
    // levels stand for the deepest ones.
    struct Row {
        size_t levels;
        int code;
    };
    // 511 and 512 levels are taken; 513 and beyond fail.
    const Row adds[] = {{511, 0}, {512, 0}, {513, 1}, {50000, 1}};
    for (const Row& row : adds) {
        // Each depth gets its own tree, DA511, DA512 and so on; DA512 is reused by the walk checks
        // at the end.
        const std::string tag = "A" + std::to_string(row.levels);
        const Result r = Run({"add", "HKLM\\" + DeepKey(tag, row.levels), "/v", "v", "/d", "x", "/f"});
        EXPECT_EQ(r.code, row.code) << row.levels << r.err;
        if (row.code) {
            EXPECT_NE(r.err.find("levels deep; the registry holds keys at most 512 levels below HKEY_LOCAL_MACHINE"),
                      std::string::npos)
                << r.err.substr(0, 300);
            // The top of the new path must be absent, so a refused add creates none of the levels
            // above the limit either.
            EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, "SOFTWARE\\D" + tag), kNoKey) << "nothing made";
        } else {
            EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, DeepKey(tag, row.levels)), (std::vector<V>{{"v", REG_SZ, "x\0"s}}));
        }
    }

    // import: a section before the deep one is not written either.
    const Row imports[] = {{511, 0}, {512, 0}, {513, 1}, {100000, 1}};
    for (bool unicode : {false, true})
        for (const Row& row : imports) {
            // The "u" suffix keeps the UTF-16 pass off the keys written by the 8-bit pass.
            const std::string tag = "I" + std::to_string(row.levels) + (unicode ? "u" : "");
            const std::string text = HeaderFor(unicode) + "\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Before" + tag
                + "]\r\n\"v\"=\"x\"\r\n\r\n[HKEY_LOCAL_MACHINE\\" + DeepKey(tag, row.levels) + "]\r\n\"v\"=\"x\"\r\n";
            const Result r = Import(Encode(text, unicode));
            EXPECT_EQ(r.code, row.code) << row.levels << r.err.substr(0, 300);
            const std::vector<V> landed = row.code ? kNoKey : std::vector<V>{{"v", REG_SZ, "x\0"s}};
            EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, "SOFTWARE\\Before" + tag), landed) << row.levels;
            // A missing key yields the one-element sentinel, while D<tag> itself holds no values
            // when it exists, hence size 0.
            EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, "SOFTWARE\\D" + tag).size(), row.code ? 1u : 0u) << row.levels;
            if (row.code) {
                EXPECT_NE(r.err.find("ERROR: Line 6: the key HKEY_LOCAL_MACHINE\\... is " + std::to_string(row.levels)
                                     + " levels deep; the registry holds at most 512."),
                          std::string::npos)
                    << r.err.substr(0, 300);
            }
        }

    // The walks keep their own stack: the deepest tree goes through query /s
    // and export in a program stack far smaller than its depth would need
    // when each level took a call.
    const rlim_t stack = 96 * 1024;
    // This tree was made by the 512-level add row above.
    const std::string top = "HKLM\\SOFTWARE\\DA512";
    const std::string reg = ztest::BinaryDir() + "/bin/reg";
    // Run as a separate program with a 96 KiB stack, so a walk that recursed once per level would
    // fail here.
    const Result q = RunProgram({reg, "--prefix", ZarnPrefix::Root(), "query", top, "/s"}, {}, stack);
    ASSERT_EQ(q.code, 0) << q.err;
    // Below DA512 are the 510 keys of levels 3 to 512; each prints its path and a blank line (2
    // newlines), plus one leading newline and the single value line of the deepest key: 1 + 1020 +
    // 1.
    EXPECT_EQ(std::count(q.out.begin(), q.out.end(), '\n'), 1 + 510 * 2 + 1) << "each key: its name and a blank line";
    // The deepest key and its value must appear in query's layout.
    EXPECT_NE(q.out.find("\n" + std::string("HKEY_LOCAL_MACHINE\\") + DeepKey("A512", 512) + "\n    v    REG_SZ    x\n\n"),
              std::string::npos);
    const std::string file = PrefixDir() + "/deep.reg";
    const Result e = RunProgram({reg, "--prefix", ZarnPrefix::Root(), "export", top, file}, {}, stack);
    ASSERT_EQ(e.code, 0) << e.err;
    std::string text;
    ASSERT_TRUE(AfxText::Utf16LeToUtf8(ztest::ReadFile(file).substr(2), &text));
    // The export must reach the deepest section and write its value.
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\" + DeepKey("A512", 512) + "]\r\n\"v\"=\"x\"\r\n"), std::string::npos);
    // And what it wrote imports again.
    ASSERT_EQ(Run({"delete", top, "/f"}).code, 0);
    // The tree is deleted first, so the value found afterwards can only have come from the
    // exported file.
    ASSERT_EQ(Run({"import", file}).code, 0);
    EXPECT_EQ(Landed(HKEY_LOCAL_MACHINE, DeepKey("A512", 512)), (std::vector<V>{{"v", REG_SZ, "x\0"s}}));
}

} // namespace
