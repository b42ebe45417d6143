#include "RegText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "AfxText.h"
#include "HiveFormat.h"
#include "RegKey.h"
#include "RegPath.h"
#include "RegTransaction.h"

namespace RegText {
namespace {

// Windows breaks a hex line once it reaches this many columns, and carries on
// after two blanks.
constexpr size_t kHexBreak = 77;

void AppendQuoted(std::string& out, std::string_view s)
{
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' && s[i] != '"')
            continue;
        out.append(s.data() + run, i - run);
        out += '\\';
        out += s[i];
        run = i + 1;
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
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

// The text a quoted .reg string holds for REG_SZ bytes as Windows keeps
// them: UTF-16 text up to its first zero, as Windows writes it (a value of
// zeros only is ""); false for bytes that are not UTF-16 text, text without a
// zero, or a line break, which hex(1) keeps instead.
bool QuotedText(const std::string& wide, std::string* text)
{
    // Most text is ASCII, whose units narrow as they are: the converter, which
    // goes through UTF-32, is left the rest.
    bool ascii = wide.size() % 2 == 0;
    for (size_t i = 0; ascii && i < wide.size(); i += 2)
        ascii = static_cast<unsigned char>(wide[i]) < 0x80 && wide[i + 1] == '\0';
    if (ascii) {
        text->resize(wide.size() / 2);
        for (size_t i = 0; i < text->size(); ++i)
            (*text)[i] = wide[2 * i];
    } else if (!AfxText::Utf16LeToUtf8(wide, text)) {
        return false;
    }
    const size_t zero = text->find('\0');
    if (zero == std::string::npos)
        return false;
    text->resize(zero);
    return text->find_first_of("\r\n") == std::string::npos;
}

std::wstring WideName(const std::string& name)
{
    if (std::all_of(name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
        return std::wstring(name.begin(), name.end()); // ASCII, most names: each byte its character
    std::u32string u;
    if (!AfxText::Utf8ToUtf32(name, &u))
        return {};
    return std::wstring(u.begin(), u.end());
}

bool HasLineBreak(const std::string& name)
{
    return name.find('\r') != std::string::npos || name.find('\n') != std::string::npos;
}

// The file's text as UTF-16LE, converted a few lines at a time and handed to
// the writer in pieces, so that neither the text nor the file is held whole.
class WideText {
public:
    explicit WideText(const std::function<LONG(std::string_view)>& write) : m_write(write) {}
    void Append(std::string_view utf8)
    {
        m_text += utf8;
        Written();
    }
    // The text being written, appended to in place; Written() after.
    std::string& Text() { return m_text; }
    void Written()
    {
        if (m_text.size() >= (1u << 16))
            Flush();
    }
    // ERROR_SUCCESS, ERROR_NO_UNICODE_TRANSLATION for text that is not UTF-8,
    // or the writer's error; the first failure stays.
    LONG Flush()
    {
        if (m_text.empty() || m_status != ERROR_SUCCESS)
            return m_status;
        // ASCII, most of a file, is widened here; other runs go through the
        // converter (a run of bytes of 0x80 and above holds whole characters
        // when the text is valid UTF-8). No character takes more UTF-16 bytes
        // than UTF-8 bytes.
        const std::string_view text = m_text;
        const size_t start = m_bom ? 2 : 0;
        if (m_wide.size() < start + 2 * text.size())
            m_wide.resize(start + 2 * text.size());
        char* out = m_wide.data();
        if (m_bom) {
            *out++ = '\xFF';
            *out++ = '\xFE';
            m_bom = false;
        }
        std::string run;
        for (size_t i = 0; i < text.size();) {
            if (static_cast<unsigned char>(text[i]) < 0x80) {
                *out++ = text[i++];
                *out++ = '\0';
                continue;
            }
            size_t end = i;
            while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80)
                ++end;
            if (!AfxText::Utf8ToUtf16Le(text.substr(i, end - i), &run))
                return m_status = ERROR_NO_UNICODE_TRANSLATION;
            out = std::copy(run.begin(), run.end(), out);
            i = end;
        }
        m_text.clear();
        return m_status = m_write(std::string_view(m_wide.data(), static_cast<size_t>(out - m_wide.data())));
    }

private:
    const std::function<LONG(std::string_view)>& m_write;
    std::string m_text;
    std::vector<char> m_wide; // room for one piece, kept
    bool m_bom = true;
    LONG m_status = ERROR_SUCCESS;
};

// data: string types as Windows keeps them (UTF-16LE).
void AppendValueLine(std::string& out, const std::string& name, DWORD type, const std::string& data)
{
    std::string text;
    if (type == REG_SZ && (data.empty() || QuotedText(data, &text))) {
        if (name.empty())
            out += '@';
        else
            AppendQuoted(out, name);
        out += '=';
        AppendQuoted(out, text);
        return;
    }
    std::string line = name.empty() ? std::string("@") : std::string();
    if (!name.empty())
        AppendQuoted(line, name);
    line += '=';
    if (type == REG_DWORD && data.size() == 4) {
        DWORD v;
        std::memcpy(&v, data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        out.append(line).append(buf);
        return;
    }
    if (type == REG_BINARY) {
        out += HexData(line + "hex:", data);
        return;
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", type);
    out += HexData(line + buf, data);
}

LONG ExportKey(HKEY key, const std::string& name, WideText* text, std::string* problem)
{
    if (HasLineBreak(name)) {
        *problem = "The key name \"" + name + "\" holds a line break, which a registry script cannot hold.";
        return ERROR_INVALID_DATA;
    }
    text->Text().append("[").append(name).append("]\r\n");
    std::string n, data;
    DWORD type = 0;
    for (DWORD i = 0;; ++i) {
        const LONG e = ValueAt(key, i, &n, &type, &data);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            return e;
        if (HasLineBreak(n)) {
            *problem =
                "The value name \"" + n + "\" of " + name + " holds a line break, which a registry script cannot hold.";
            return ERROR_INVALID_DATA;
        }
        if (ZarnHive::IsStringType(type)) {
            const LONG w = WideData(key, n, &data);
            if (w != ERROR_SUCCESS)
                return w;
        }
        AppendValueLine(text->Text(), n, type, data);
        text->Text() += "\r\n";
        text->Written();
    }
    text->Append("\r\n");
    return ERROR_SUCCESS;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimBlanksRight(std::string_view s)
{
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Nothing but blanks, or a ; comment: what Windows allows after data.
bool EndsData(std::string_view rest)
{
    rest = SkipBlanks(rest);
    return rest.empty() || rest.front() == ';';
}

using AfxText::HexDigit;

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

enum class HexResult { Bad, Done, Continued };

// One line of comma-separated hex bytes as Windows reads it: blanks before a
// byte, a comma after it; a ; comment or the end of the line ends the value,
// a backslash where the next byte would be continues it on the next line
// (*rest: what follows the backslash).
HexResult ParseHexBytes(std::string_view s, std::string* out, std::string_view* rest)
{
    size_t i = 0;
    while (i < s.size()) {
        size_t j = i;
        while (j < s.size() && IsBlank(s[j]))
            ++j;
        size_t k = j;
        while (k < s.size() && HexDigit(s[k]) >= 0)
            ++k;
        if (k == j) {
            if (j < s.size() && s[j] == '\\') {
                *rest = s.substr(j + 1);
                return HexResult::Continued;
            }
            return j < s.size() && s[j] == ';' ? HexResult::Done : HexResult::Bad;
        }
        if (k - j > 2)
            return HexResult::Bad;
        out->push_back(static_cast<char>(k - j == 1 ? HexDigit(s[j]) : HexDigit(s[j]) * 16 + HexDigit(s[j + 1])));
        if (k < s.size() && s[k] != ',')
            return EndsData(s.substr(k)) ? HexResult::Done : HexResult::Bad;
        i = k < s.size() ? k + 1 : k;
    }
    return HexResult::Done;
}

// A quoted string after its opening quote, with \\ and \" escapes; *rest is
// what follows the closing quote. False when it is not closed.
bool ParseQuoted(std::string_view s, std::string* out, std::string_view* rest)
{
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            *out += s[++i];
        } else if (s[i] == '"') {
            *rest = s.substr(i + 1);
            return true;
        } else {
            *out += s[i];
        }
    }
    return false;
}

struct Line {
    int number;
    std::string text; // UTF-8, without its line end
    bool decoded = true;
};

// The file's lines in UTF-8. A line ends at CR LF, LF or CR alone, as Windows
// reads them. A UTF-16LE file is known by its byte order mark; the bytes of
// any other file belong to its first line (a UTF-8 byte order mark too).
std::vector<Line> SplitLines(std::string_view file, bool* utf16)
{
    std::vector<Line> lines;
    *utf16 = file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0xFF
        && static_cast<unsigned char>(file[1]) == 0xFE;
    if (*utf16) {
        // Split on UTF-16 line ends first, so that a bad unit spoils one line only.
        std::string raw;
        int number = 1;
        auto flush = [&] {
            Line l{number++, {}};
            l.decoded = AfxText::Utf16LeToUtf8(raw, &l.text);
            lines.push_back(std::move(l));
            raw.clear();
        };
        for (size_t i = 2; i + 1 < file.size(); i += 2) {
            const bool cr = file[i] == '\r' && file[i + 1] == '\0';
            if ((file[i] == '\n' || cr) && file[i + 1] == '\0') {
                flush();
                if (cr && i + 3 < file.size() && file[i + 2] == '\n' && file[i + 3] == '\0')
                    i += 2;
            } else {
                raw.append(file.data() + i, 2);
            }
        }
        if (file.size() % 2)
            raw += file.back();
        flush();
        return lines;
    }
    const std::string text = AfxText::AnsiFileTextToUtf8(file);
    size_t start = 0;
    int number = 1;
    while (true) {
        const size_t end = text.find_first_of("\r\n", start);
        lines.push_back(Line{number++, text.substr(start, end == std::string::npos ? std::string::npos : end - start)});
        if (end == std::string::npos)
            break;
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

enum class Header { Invalid, Win31, Version4, Version5, Inexact };

// Windows compares the first line exactly, after leading blanks; a line that
// only starts with REGEDIT is taken, and nothing of the file is imported.
Header FileHeader(std::string_view first)
{
    first = SkipBlanks(first);
    if (first == "REGEDIT")
        return Header::Win31;
    if (first == "REGEDIT4")
        return Header::Version4;
    if (first == "Windows Registry Editor Version 5.00")
        return Header::Version5;
    return StartsWith(first, "REGEDIT") ? Header::Inexact : Header::Invalid;
}

size_t Depth(std::string_view sub)
{
    return sub.empty() ? 0 : static_cast<size_t>(std::count(sub.begin(), sub.end(), '\\')) + 1;
}

class Parser {
public:
    Parser(std::vector<Section>* sections, std::vector<Warning>* warnings, bool unicode)
        : m_sections(sections),
          m_warnings(warnings),
          m_unicode(unicode)
    {
    }

    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }

    void Skip(const Line& l, const std::string& reason) { m_warnings->push_back(Warning{l.number, reason, l.text}); }

    // A line of a REGEDIT4 or version 5 file.
    void ScriptLine(const Line& l)
    {
        if (!l.decoded)
            return Skip(l, "the line is not valid UTF-16 text");
        if (m_pending)
            return ContinuedLine(l);
        const std::string_view t = SkipBlanks(l.text);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            return;
        if (t[0] == '[')
            return KeyLine(l, t.substr(1));
        if (t[0] == '@')
            return ValueLine(l, std::string(), t.substr(1));
        if (t[0] == '"') {
            std::string name;
            std::string_view rest;
            if (!ParseQuoted(t.substr(1), &name, &rest))
                return Skip(l, "a stray quote");
            if (name.find('\0') != std::string::npos)
                return Skip(l, "the value name holds a zero character");
            return ValueLine(l, std::move(name), rest);
        }
        Skip(l, "not a key or value line");
    }

    // A line of a Windows 3.1 file: HKEY_CLASSES_ROOT\KEY [=] VALUE sets the
    // key's default value; the key ends at the first blank, one blank after
    // the = is dropped and the rest of the line is the value as it stands.
    void Win31Line(const Line& l)
    {
        if (!l.decoded)
            return Skip(l, "the line is not valid UTF-16 text");
        const std::string& t = l.text;
        if (!StartsWith(t, "HKEY_CLASSES_ROOT")) {
            if (!SkipBlanks(t).empty())
                Skip(l, "not a HKEY_CLASSES_ROOT line");
            return;
        }
        size_t keyEnd = 0;
        while (keyEnd < t.size() && !std::isspace(static_cast<unsigned char>(t[keyEnd])))
            ++keyEnd;
        std::string_view value = SkipBlanks(std::string_view(t).substr(keyEnd));
        if (!value.empty() && value[0] == '=')
            value.remove_prefix(1);
        if (!value.empty() && value[0] == ' ')
            value.remove_prefix(1);
        if (!OpenKey(l, std::string_view(t).substr(0, keyEnd)))
            return;
        Value v;
        v.data = std::string(value) + '\0';
        m_sections->back().values.push_back(std::move(v));
        m_current = npos;
    }

    // The end of the file ends continued hex data with what it holds.
    void Finish()
    {
        if (m_pending)
            FinishHex();
    }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    void KeyLine(const Line& l, std::string_view t)
    {
        // A blank after [ or no ] leaves the key before in use.
        const size_t close = t.rfind(']');
        if (t.empty() || IsBlank(t[0]) || close == std::string_view::npos)
            return Skip(l, "the key line does not end with ]");
        std::string_view name = t.substr(0, close);
        m_current = npos;
        if (!name.empty() && name[0] == '-') {
            name.remove_prefix(1);
            Section s;
            s.remove = true;
            s.line = l.number;
            if (!ParseKeyName(l, name, &s))
                return;
            m_sections->push_back(std::move(s));
            return;
        }
        if (OpenKey(l, name))
            m_current = m_sections->size() - 1;
    }

    bool ParseKeyName(const Line& l, std::string_view name, Section* s)
    {
        while (!name.empty() && name.back() == '\\')
            name.remove_suffix(1);
        if (name.find('\0') != std::string_view::npos) {
            Skip(l, "the key name holds a zero character");
            return false;
        }
        RegPath path;
        if (!ParseRegPath(name, REG_PATH_KEY, path)) {
            Skip(l, "an unknown registry hive");
            return false;
        }
        s->root = path.root;
        s->key = std::string(name);
        s->sub = std::move(path.subKey.str());
        for (size_t i = 0, j; i <= s->sub.size() && !s->sub.empty(); i = j + 1) {
            j = s->sub.find('\\', i);
            if (j == std::string::npos)
                j = s->sub.size();
            if (j == i) {
                Skip(l, "a key name part is empty");
                return false;
            }
            std::u16string units;
            const std::string_view part = std::string_view(s->sub).substr(i, j - i);
            const size_t length = AfxText::Utf8ToUtf16(part, &units) ? units.size() : part.size();
            if (length > ZARN_REG_MAX_KEY_NAME) {
                // As add refuses it: the registry cannot hold the key, so the file fails whole.
                if (s->remove) {
                    Skip(l, "a key name part is too long");
                    return false;
                }
                if (m_error.empty())
                    m_error = "Line " + std::to_string(l.number) + ": a key name part is " + std::to_string(length)
                        + " characters long; the registry holds key names of at most "
                        + std::to_string(ZARN_REG_MAX_KEY_NAME) + ".";
                return false;
            }
        }
        if (!s->remove && Depth(s->sub) > kMaxKeyDepth && m_error.empty())
            m_error = "Line " + std::to_string(l.number) + ": the key " + s->key.substr(0, s->key.find('\\'))
                + "\\... is " + std::to_string(Depth(s->sub)) + " levels deep; the registry holds at most "
                + std::to_string(kMaxKeyDepth) + ".";
        return true;
    }

    // A section for the key; false (with a warning) when the name is not one.
    bool OpenKey(const Line& l, std::string_view name)
    {
        Section s;
        s.line = l.number;
        if (!ParseKeyName(l, name, &s))
            return false;
        m_sections->push_back(std::move(s));
        return true;
    }

    void ValueLine(const Line& l, std::string name, std::string_view t)
    {
        t = SkipBlanks(t);
        if (t.empty() || t[0] != '=')
            return Skip(l, "no = after the value name");
        const std::string_view rest = TrimBlanksRight(SkipBlanks(t.substr(1)));
        Value v;
        v.name = std::move(name);
        if (!rest.empty() && rest[0] == '-') {
            if (!EndsData(rest.substr(1)))
                return Skip(l, "text after =-");
            v.remove = true;
            return Land(l, std::move(v));
        }
        if (!rest.empty() && rest[0] == '"') {
            std::string_view after;
            if (!ParseQuoted(rest.substr(1), &v.data, &after) || !EndsData(after))
                return Skip(l, "a stray quote");
            // Windows' string ends at a zero: such a line makes no value.
            if (v.data.find('\0') != std::string::npos)
                return Skip(l, "the string holds a zero character");
            v.data += '\0';
            return Land(l, std::move(v));
        }
        if (StartsWith(rest, "dword:")) {
            std::string_view digits = SkipBlanks(rest.substr(6));
            size_t n = 0;
            while (n < digits.size() && HexDigit(digits[n]) >= 0)
                ++n;
            if (n == 0 || n > 8 || !EndsData(digits.substr(n)))
                return Skip(l, "a bad number");
            DWORD d = 0;
            for (size_t i = 0; i < n; ++i)
                d = d * 16 + static_cast<DWORD>(HexDigit(digits[i]));
            v.type = REG_DWORD;
            v.data.assign(reinterpret_cast<const char*>(&d), 4);
            return Land(l, std::move(v));
        }
        std::string_view h;
        if (StartsWith(rest, "hex:")) {
            v.type = REG_BINARY;
            h = rest.substr(4);
        } else if (StartsWith(rest, "hex(")) {
            const std::string_view r = rest.substr(4);
            size_t n = 0;
            uint64_t type = 0;
            for (; n < r.size() && HexDigit(r[n]) >= 0; ++n) {
                type = type * 16 + static_cast<uint64_t>(HexDigit(r[n]));
                if (type > 0xFFFFFFFFull)
                    return Skip(l, "a value type wider than 32 bits");
            }
            if (n == 0 || r.substr(n, 2) != "):")
                return Skip(l, "a bad value type");
            v.type = static_cast<DWORD>(type);
            h = r.substr(n + 2);
        } else {
            return Skip(l, "an unknown kind of data");
        }
        if (h.empty())
            return Land(l, std::move(v)); // no bytes at all, not even a terminating zero
        m_pending = true;
        m_pendingLine = l;
        m_pendingValue = std::move(v);
        HexLine(l, h);
    }

    void HexLine(const Line& l, std::string_view h)
    {
        std::string_view after;
        switch (ParseHexBytes(h, &m_pendingValue.data, &after)) {
        case HexResult::Bad:
            m_pending = false;
            Skip(m_pendingLine, "a bad hex byte");
            if (l.number != m_pendingLine.number)
                Skip(l, "a bad hex byte in continued data");
            return;
        case HexResult::Done:
            return FinishHex();
        case HexResult::Continued:
            if (!EndsData(after)) {
                m_pending = false;
                return Skip(m_pendingLine, "text after the continuation backslash");
            }
            return;
        }
    }

    // A line after a continuation backslash: blank lines and comments are
    // passed over; a line that does not start with a hex digit ends the value
    // unwritten, and is lost with it, as Windows reads it.
    void ContinuedLine(const Line& l)
    {
        const std::string_view t = SkipBlanks(l.text);
        if (t.empty() || t[0] == ';')
            return;
        if (HexDigit(t[0]) < 0) {
            m_pending = false;
            Skip(m_pendingLine, "continued hex data that line " + std::to_string(l.number) + " does not go on with");
            return Skip(l, "the line after unfinished hex data");
        }
        HexLine(l, t);
    }

    // String types get their terminating zero when the data is text without
    // one; bytes that are not text (an odd count in a version 5 file) are
    // kept as written, and no data stays no data.
    void FinishHex()
    {
        m_pending = false;
        Value v = std::move(m_pendingValue);
        if (ZarnHive::IsStringType(v.type)) {
            if (m_unicode) {
                std::string text;
                if (v.data.size() % 2 == 0 && AfxText::Utf16LeToUtf8(v.data, &text) && !text.empty()
                    && text.back() != '\0')
                    v.data.append(2, '\0');
                v.wide = true;
            } else {
                if (!v.data.empty() && v.data.back() != '\0')
                    v.data += '\0';
                v.data = AfxText::AnsiFileTextToUtf8(v.data);
            }
        }
        Land(m_pendingLine, std::move(v));
    }

    void Land(const Line& l, Value v)
    {
        if (m_current == npos) {
            // No key open: Windows has nowhere to write it.
            return Skip(l, m_sections->empty() ? "a value before any key" : "a value of a key that is not written");
        }
        (*m_sections)[m_current].values.push_back(std::move(v));
    }

    std::vector<Section>* m_sections;
    std::vector<Warning>* m_warnings;
    bool m_unicode;
    size_t m_current = npos;
    bool m_pending = false;
    Line m_pendingLine{0, {}};
    Value m_pendingValue;
    std::string m_error;
};

} // namespace

LONG WideData(HKEY key, const std::string& name, std::string* data)
{
    // Read at once into the room data has (an export reads every string this
    // way); asked again with the size given when it does not fit.
    const std::wstring wide = WideName(name);
    if (data->capacity() < 256)
        data->reserve(256);
    DWORD size = static_cast<DWORD>(data->capacity());
    for (int tries = 0; tries < 8; ++tries) {
        data->resize(size);
        const LONG e =
            RegQueryValueExW(key, wide.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data->data()), &size);
        if (e == ERROR_MORE_DATA)
            continue;
        if (e == ERROR_SUCCESS)
            data->resize(size);
        return e;
    }
    return ERROR_MORE_DATA;
}

LONG ValueAt(HKEY key, DWORD index, std::string* name, DWORD* type, std::string* data)
{
    // Room kept between calls: a walk reads every value through it.
    thread_local std::vector<char> nameBuf(ZARN_REG_MAX_VALUE_NAME + 2);
    thread_local std::vector<BYTE> dataBuf(4096);
    while (true) {
        DWORD cch = static_cast<DWORD>(nameBuf.size());
        DWORD cb = static_cast<DWORD>(dataBuf.size());
        const LONG e = RegEnumValue(key, index, nameBuf.data(), &cch, nullptr, type, dataBuf.data(), &cb);
        if (e == ERROR_MORE_DATA && cb > dataBuf.size()) {
            dataBuf.resize(cb);
            continue;
        }
        if (e != ERROR_SUCCESS)
            return e;
        name->assign(nameBuf.data(), cch);
        data->assign(reinterpret_cast<const char*>(dataBuf.data()), cb);
        return ERROR_SUCCESS;
    }
}

LONG SubkeyNames(HKEY key, std::vector<std::string>* names)
{
    names->clear();
    char sub[ZARN_REG_MAX_KEY_NAME * 4 + 4];
    for (DWORD i = 0;; ++i) {
        DWORD cch = sizeof sub;
        const LONG e = RegEnumKeyEx(key, i, sub, &cch, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (e != ERROR_SUCCESS)
            return e;
        names->emplace_back(sub, cch);
    }
}

LONG WalkTree(HKEY key, const std::string& path, const std::function<LONG(HKEY, const std::string&)>& visit)
{
    struct Frame {
        CRegKeyHandle owner; // empty for the key the walk starts at
        HKEY key;
        size_t pathLength;
        std::vector<std::string> subs;
        size_t next = 0;
    };
    std::string full = path;
    LONG e = visit(key, full);
    if (e != ERROR_SUCCESS)
        return e;
    std::vector<Frame> stack;
    stack.push_back(Frame{CRegKeyHandle(), key, full.size(), {}});
    if ((e = SubkeyNames(key, &stack.back().subs)) != ERROR_SUCCESS)
        return e;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.subs.size()) {
            stack.pop_back();
            continue;
        }
        const std::string& name = top.subs[top.next++];
        full.resize(top.pathLength);
        full += '\\';
        full += name;
        CRegKeyHandle child;
        if (child.Open(top.key, name.c_str(), KEY_READ) != ERROR_SUCCESS)
            continue;
        if ((e = visit(child.Get(), full)) != ERROR_SUCCESS)
            return e;
        std::vector<std::string> subs;
        if ((e = SubkeyNames(child.Get(), &subs)) != ERROR_SUCCESS)
            return e;
        if (subs.empty())
            continue;
        const HKEY childKey = child.Get();
        stack.push_back(Frame{std::move(child), childKey, full.size(), std::move(subs)});
    }
    return ERROR_SUCCESS;
}

LONG Export(HKEY key, const std::string& keyName, const std::function<LONG(std::string_view)>& write,
            std::string* problem)
{
    WideText text(write);
    text.Append("Windows Registry Editor Version 5.00\r\n\r\n");
    // One snapshot: the file shows one state of the tree, read in one transaction.
    CRegReadTransaction snapshot;
    LONG e = WalkTree(key, keyName,
                      [&](HKEY k, const std::string& name) { return ExportKey(k, name, &text, problem); });
    if (e != ERROR_SUCCESS)
        return e;
    e = text.Flush();
    if (e == ERROR_NO_UNICODE_TRANSLATION)
        *problem = "A name of the key is not valid text.";
    return e;
}

size_t KeyDepth(std::string_view sub)
{
    return Depth(sub);
}

bool Parse(std::string_view file, std::vector<Section>* sections, std::vector<Warning>* warnings, std::string* error)
{
    bool utf16 = false;
    const std::vector<Line> lines = SplitLines(file, &utf16);
    const Header header = lines[0].decoded ? FileHeader(lines[0].text) : Header::Invalid;
    if (header == Header::Invalid) {
        *error = "The specified file is not a registry script.";
        return false;
    }
    if (header == Header::Inexact) {
        warnings->push_back(Warning{1, "a header Windows takes without importing anything", lines[0].text});
        return true;
    }
    // A REGEDIT4 file keeps strings in hex data as 8-bit text; a version 5
    // file as UTF-16LE, even when the file itself was saved as UTF-8.
    Parser parser(sections, warnings, header == Header::Version5);
    for (size_t n = 1; n < lines.size() && !parser.Failed(); ++n) {
        if (header == Header::Win31)
            parser.Win31Line(lines[n]);
        else
            parser.ScriptLine(lines[n]);
    }
    parser.Finish();
    if (parser.Failed()) {
        sections->clear();
        *error = parser.Error();
        return false;
    }
    return true;
}

} // namespace RegText
