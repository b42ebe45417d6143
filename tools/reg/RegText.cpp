#include "RegText.h"

#include <cstdio>
#include <cstring>

#include "AfxText.h"
#include "HiveFormat.h"
#include "RegKey.h"

namespace RegText {
namespace {

// Windows breaks a hex line once it reaches this many columns, and carries on
// after two blanks.
constexpr size_t kHexBreak = 77;

std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

size_t Columns(const std::string& utf8)
{
    std::u16string wide;
    return AfxText::Utf8ToUtf16(utf8, &wide) ? wide.size() : utf8.size();
}

std::string HexData(std::string prefix, const std::string& bytes)
{
    size_t column = Columns(prefix);
    std::string out = std::move(prefix);
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        out += buf;
        if (i + 1 == bytes.size())
            break;
        out += ',';
        column += 3;
        if (column >= kHexBreak) {
            out += "\\\r\n  ";
            column = 2;
        }
    }
    return out;
}

// A string that a quoted .reg string gives back byte for byte: UTF-8 text
// with one terminating zero and no line break.
bool QuotableString(const std::string& data)
{
    if (data.empty() || data.back() != '\0')
        return false;
    const std::string_view text(data.data(), data.size() - 1);
    return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos && AfxText::IsUtf8(text);
}

bool HasLineBreak(const std::string& name)
{
    return name.find_first_of("\r\n") != std::string::npos;
}

LONG ExportKey(HKEY key, const std::string& name, std::string* text, std::string* problem)
{
    if (HasLineBreak(name)) {
        *problem = "The key name \"" + name + "\" holds a line break, which a registry script cannot hold.";
        return ERROR_INVALID_DATA;
    }
    *text += "[" + name + "]\r\n";
    std::vector<char> vname(16384);
    for (DWORD i = 0;; ++i) {
        DWORD cch = static_cast<DWORD>(vname.size()), type = 0, cb = 0;
        LONG e = RegEnumValue(key, i, vname.data(), &cch, nullptr, &type, nullptr, &cb);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            return e;
        std::string data(cb, '\0');
        const std::string n(vname.data(), cch);
        if (HasLineBreak(n)) {
            *problem =
                "The value name \"" + n + "\" of " + name + " holds a line break, which a registry script cannot hold.";
            return ERROR_INVALID_DATA;
        }
        e = RegQueryValueEx(key, n.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &cb);
        if (e != ERROR_SUCCESS)
            return e;
        data.resize(cb);
        *text += ValueLine(n, type, data) + "\r\n";
    }
    *text += "\r\n";
    for (DWORD i = 0;; ++i) {
        char sub[1024];
        DWORD cch = sizeof sub;
        LONG e = RegEnumKeyEx(key, i, sub, &cch, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            return e;
        const std::string subName(sub, cch);
        CRegKeyHandle child;
        e = child.Open(key, subName.c_str(), KEY_READ);
        if (e != ERROR_SUCCESS)
            return e;
        e = ExportKey(child.Get(), name + "\\" + subName, text, problem);
        if (e != ERROR_SUCCESS)
            return e;
    }
    return ERROR_SUCCESS;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool StartsNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// Comma-separated bytes of one or two hex digits, blanks allowed around them,
// a trailing comma allowed.
bool ParseHexBytes(std::string_view s, std::string* out)
{
    out->clear();
    size_t i = 0;
    while (true) {
        while (i < s.size() && IsBlank(s[i]))
            ++i;
        if (i >= s.size())
            return true;
        int v = HexDigit(s[i]);
        if (v < 0)
            return false;
        ++i;
        if (i < s.size() && HexDigit(s[i]) >= 0)
            v = v * 16 + HexDigit(s[i++]);
        *out += static_cast<char>(v);
        while (i < s.size() && IsBlank(s[i]))
            ++i;
        if (i >= s.size())
            return true;
        if (s[i] != ',')
            return false;
        ++i;
    }
}

// A quoted string at s[i] == '"' with \\ and \" escapes; i ends after the
// closing quote. False when it is not closed.
bool ParseQuoted(std::string_view s, size_t& i, std::string* out)
{
    out->clear();
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            *out += s[++i];
        } else if (s[i] == '"') {
            ++i;
            return true;
        } else {
            *out += s[i];
        }
    }
    return false;
}

struct Line {
    int number;
    std::string text; // UTF-8
    bool decoded = true;
};

// The file's lines in UTF-8, and whether the text is version 5 (strings in hex
// data are UTF-16LE) or REGEDIT4 (they are bytes of the file's 8-bit text).
std::vector<Line> SplitLines(std::string_view file)
{
    std::vector<Line> lines;
    if (file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0xFF
        && static_cast<unsigned char>(file[1]) == 0xFE) {
        // Split on UTF-16 line feeds first, so that a bad unit spoils one line only.
        std::string raw;
        int number = 1;
        auto flush = [&] {
            Line l{number++, {}};
            l.decoded = AfxText::Utf16LeToUtf8(raw, &l.text);
            lines.push_back(std::move(l));
            raw.clear();
        };
        for (size_t i = 2; i + 1 < file.size(); i += 2) {
            if (file[i] == '\n' && file[i + 1] == '\0')
                flush();
            else
                raw.append(file.data() + i, 2);
        }
        flush();
    } else {
        if (file.size() >= 3 && file.substr(0, 3) == "\xEF\xBB\xBF")
            file.remove_prefix(3);
        const std::string text = AfxText::AnsiFileTextToUtf8(file);
        size_t start = 0;
        int number = 1;
        while (true) {
            const size_t end = text.find('\n', start);
            lines.push_back(
                Line{number++, text.substr(start, end == std::string::npos ? std::string::npos : end - start)});
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    for (Line& l : lines)
        if (!l.text.empty() && l.text.back() == '\r')
            l.text.pop_back();
    return lines;
}

class Parser {
public:
    Parser(std::vector<Section>* sections, std::vector<Warning>* warnings, bool unicode)
        : m_sections(sections),
          m_warnings(warnings),
          m_unicode(unicode)
    {
    }

    void KeyLine(const Line& l, std::string_view t)
    {
        m_current = nullptr;
        const size_t close = t.rfind(']');
        if (close == std::string_view::npos || !Trim(t.substr(close + 1)).empty())
            return Skip(l, "the key line does not end with ]");
        Section s;
        s.line = l.number;
        std::string_view name = t.substr(1, close - 1);
        if (!name.empty() && name[0] == '-') {
            s.remove = true;
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == '\\')
            name.remove_suffix(1);
        if (name.find('\0') != std::string_view::npos)
            return Skip(l, "the key name holds a zero character");
        const size_t slash = name.find('\\');
        const RegRootName* root = FindRegRoot(name.substr(0, slash), false);
        if (!root)
            return Skip(l, "an unknown registry hive");
        s.root = root->key;
        s.key = std::string(name);
        s.sub = slash == std::string_view::npos ? std::string() : std::string(name.substr(slash + 1));
        for (size_t i = 0, j; i <= s.sub.size() && !s.sub.empty(); i = j + 1) {
            j = s.sub.find('\\', i);
            if (j == std::string::npos)
                j = s.sub.size();
            if (j == i || j - i > ZARN_REG_MAX_KEY_NAME)
                return Skip(l, "a key name part is empty or too long");
        }
        m_sections->push_back(std::move(s));
        m_current = &m_sections->back();
    }

    // A value line; its continuation lines already joined.
    void ValueLine(const Line& l, std::string_view t)
    {
        if (!m_current) {
            if (m_sections->empty())
                Skip(l, "a value before any key");
            return; // values of a skipped key go with it
        }
        Value v;
        size_t i = 0;
        if (t[0] == '@') {
            i = 1;
        } else if (!ParseQuoted(t, i, &v.name)) {
            return Skip(l, "a stray quote");
        }
        if (v.name.find('\0') != std::string::npos)
            return Skip(l, "the value name holds a zero character");
        while (i < t.size() && IsBlank(t[i]))
            ++i;
        if (i >= t.size() || t[i] != '=')
            return Skip(l, "no = after the value name");
        std::string_view rest = Trim(t.substr(i + 1));
        if (rest == "-") {
            v.remove = true;
        } else if (!rest.empty() && rest[0] == '"') {
            size_t j = 0;
            if (!ParseQuoted(rest, j, &v.data) || !Trim(rest.substr(j)).empty())
                return Skip(l, "a stray quote");
            v.data += '\0';
            v.type = REG_SZ;
        } else if (StartsNoCase(rest, "dword:")) {
            const std::string_view digits = Trim(rest.substr(6));
            if (digits.empty() || digits.size() > 8)
                return Skip(l, "a bad number");
            DWORD d = 0;
            for (char c : digits) {
                if (HexDigit(c) < 0)
                    return Skip(l, "a bad number");
                d = d * 16 + static_cast<DWORD>(HexDigit(c));
            }
            v.type = REG_DWORD;
            v.data.assign(reinterpret_cast<const char*>(&d), 4);
        } else if (StartsNoCase(rest, "hex")) {
            std::string_view h = rest.substr(3);
            v.type = REG_BINARY;
            if (!h.empty() && h[0] == '(') {
                const size_t close = h.find(')');
                if (close == std::string_view::npos || close == 1)
                    return Skip(l, "a bad value type");
                const std::string_view digits = h.substr(1, close - 1);
                uint64_t type = 0;
                for (char c : digits) {
                    if (HexDigit(c) < 0)
                        return Skip(l, "a bad value type");
                    type = type * 16 + static_cast<uint64_t>(HexDigit(c));
                    if (type > 0xFFFFFFFFull)
                        return Skip(l, "a value type wider than 32 bits");
                }
                v.type = static_cast<DWORD>(type);
                h = h.substr(close + 1);
            }
            h = Trim(h);
            if (h.empty() || h[0] != ':')
                return Skip(l, "a bad value type");
            std::string bytes;
            if (!ParseHexBytes(h.substr(1), &bytes))
                return Skip(l, "a bad hex byte");
            if (!ZarnHive::IsStringType(v.type))
                v.data = std::move(bytes);
            else if (m_unicode)
                v.data = ZarnHive::DataFromHive(v.type, bytes);
            else
                v.data = AfxText::AnsiFileTextToUtf8(bytes);
        } else {
            return Skip(l, "an unknown kind of data");
        }
        m_current->values.push_back(std::move(v));
    }

    void Skip(const Line& l, const char* reason) { m_warnings->push_back(Warning{l.number, reason, l.text}); }

private:
    std::vector<Section>* m_sections;
    std::vector<Warning>* m_warnings;
    bool m_unicode;
    Section* m_current = nullptr;
};

bool IsHexValue(std::string_view t)
{
    // "name"=hex...: the part after the name's = starts with hex.
    size_t i = 0;
    std::string ignored;
    if (t.empty())
        return false;
    if (t[0] == '@')
        i = 1;
    else if (t[0] != '"' || !ParseQuoted(t, i, &ignored))
        return false;
    while (i < t.size() && IsBlank(t[i]))
        ++i;
    if (i >= t.size() || t[i] != '=')
        return false;
    return StartsNoCase(Trim(t.substr(i + 1)), "hex");
}

} // namespace

std::string ValueLine(const std::string& name, DWORD type, const std::string& data)
{
    std::string line = (name.empty() ? std::string("@") : Quote(name)) + "=";
    if (type == REG_SZ && QuotableString(data))
        return line + Quote(data.substr(0, data.size() - 1));
    if (type == REG_DWORD && data.size() == 4) {
        DWORD v;
        std::memcpy(&v, data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        return line + buf;
    }
    if (type == REG_BINARY)
        return HexData(line + "hex:", data);
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", type);
    return HexData(line + buf, ZarnHive::DataToHive(type, data));
}

LONG Export(HKEY key, const std::string& keyName, std::string* file, std::string* problem)
{
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    LONG e = ExportKey(key, keyName, &text, problem);
    if (e != ERROR_SUCCESS)
        return e;
    std::string wide;
    if (!AfxText::Utf8ToUtf16Le(text, &wide)) {
        *problem = "A name of the key is not valid text.";
        return ERROR_NO_UNICODE_TRANSLATION;
    }
    *file = "\xFF\xFE" + wide;
    return ERROR_SUCCESS;
}

bool Parse(std::string_view file, std::vector<Section>* sections, std::vector<Warning>* warnings, std::string* error)
{
    const std::vector<Line> lines = SplitLines(file);
    size_t n = 0;
    while (n < lines.size() && lines[n].decoded && Trim(lines[n].text).empty())
        ++n;
    bool unicode = false;
    if (n < lines.size() && lines[n].decoded) {
        const std::string_view header = Trim(lines[n].text);
        if (AfxText::EqualNoCase(header, "Windows Registry Editor Version 5.00"))
            unicode = true;
        else if (!AfxText::EqualNoCase(header, "REGEDIT4"))
            n = lines.size();
    } else {
        n = lines.size();
    }
    if (n >= lines.size()) {
        *error = "The specified file is not a registry script.";
        return false;
    }
    // A REGEDIT4 file keeps strings in hex data as 8-bit text; a version 5
    // file as UTF-16LE, even when the file itself was saved as UTF-8.
    Parser parser(sections, warnings, unicode);
    for (++n; n < lines.size(); ++n) {
        const Line& l = lines[n];
        if (!l.decoded) {
            parser.Skip(l, "the line is not valid UTF-16 text");
            continue;
        }
        std::string_view t = Trim(l.text);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t[0] == '[') {
            parser.KeyLine(l, t);
            continue;
        }
        if (t[0] != '@' && t[0] != '"') {
            parser.Skip(l, "not a key or value line");
            continue;
        }
        if (!t.empty() && t.back() == '\\' && IsHexValue(t)) {
            // Continued hex data: join the lines that follow.
            Line joined{l.number, std::string(t.substr(0, t.size() - 1))};
            bool more = true;
            while (more && n + 1 < lines.size()) {
                const Line& next = lines[++n];
                std::string_view c = next.decoded ? Trim(next.text) : std::string_view();
                if (!c.empty() && (c[0] == ';' || c[0] == '#'))
                    continue;
                more = !c.empty() && c.back() == '\\';
                joined.text += more ? c.substr(0, c.size() - 1) : c;
            }
            parser.ValueLine(joined, joined.text);
            continue;
        }
        parser.ValueLine(l, t);
    }
    return true;
}

} // namespace RegText
