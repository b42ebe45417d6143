#include "RegText.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "HiveFormat.h"

namespace RegText {
namespace {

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

std::string Hex(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i)
            out += ',';
        out += buf;
    }
    return out;
}

std::string ValueLine(const std::string& name, DWORD type, const std::string& data)
{
    std::string line = name.empty() ? "@" : Quote(name);
    line += '=';
    if (type == REG_SZ && !data.empty() && data.back() == '\0' && data.find('\0') == data.size() - 1) {
        line += Quote(data.substr(0, data.size() - 1));
    } else if (type == REG_DWORD && data.size() == 4) {
        DWORD v;
        std::memcpy(&v, data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        line += buf;
    } else if (type == REG_BINARY) {
        line += "hex:" + Hex(data);
    } else {
        const std::string bytes = ZarnHive::DataToHive(type, data);
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", type);
        line += buf + Hex(bytes);
    }
    return line;
}

LONG ExportKey(HKEY key, const std::string& name, std::string* text)
{
    *text += "[" + name + "]\r\n";
    for (DWORD i = 0;; ++i) {
        std::vector<char> vname(16384);
        DWORD cch = static_cast<DWORD>(vname.size()), type = 0, cb = 0;
        LONG e = RegEnumValue(key, i, vname.data(), &cch, nullptr, &type, nullptr, &cb);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            return e;
        std::string data(cb, '\0');
        const std::string n(vname.data(), cch);
        e = RegQueryValueEx(key, n.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &cb);
        if (e != ERROR_SUCCESS)
            return e;
        data.resize(cb);
        *text += ValueLine(n, type, data) + "\r\n";
    }
    *text += "\r\n";
    for (DWORD i = 0;; ++i) {
        char sub[256];
        DWORD cch = sizeof sub;
        LONG e = RegEnumKeyEx(key, i, sub, &cch, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        if (e != ERROR_SUCCESS)
            return e;
        HKEY child;
        e = RegOpenKeyEx(key, sub, 0, KEY_READ, &child);
        if (e != ERROR_SUCCESS)
            return e;
        e = ExportKey(child, name + "\\" + std::string(sub, cch), text);
        RegCloseKey(child);
        if (e != ERROR_SUCCESS)
            return e;
    }
    return ERROR_SUCCESS;
}

bool ParseHex(const std::string& s, std::string* out)
{
    out->clear();
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ','))
            ++i;
        if (i >= s.size())
            break;
        if (i + 1 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i]))
            || !std::isxdigit(static_cast<unsigned char>(s[i + 1])))
            return false;
        *out += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
        i += 2;
        if (i < s.size() && s[i] != ',' && s[i] != ' ' && s[i] != '\t')
            return false;
    }
    return true;
}

// Reads a quoted string starting at s[i] == '"'; i ends after the closing quote.
bool ParseQuoted(const std::string& s, size_t& i, std::string* out)
{
    out->clear();
    if (i >= s.size() || s[i] != '"')
        return false;
    for (++i; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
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

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

} // namespace

LONG Export(HKEY root, const std::string& rootName, std::string* file)
{
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    LONG e = ExportKey(root, rootName, &text);
    if (e != ERROR_SUCCESS)
        return e;
    *file = "\xFF\xFE" + ZarnHive::DataToHive(REG_SZ, text);
    return ERROR_SUCCESS;
}

bool Parse(const std::string& file, std::vector<Section>* sections, std::string* error)
{
    std::string text;
    if (file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0xFF && static_cast<unsigned char>(file[1]) == 0xFE)
        text = ZarnHive::DataFromHive(REG_SZ, file.substr(2));
    else if (file.size() >= 3 && file.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = file.substr(3);
    else
        text = file;

    // Lines, joining those continued with a trailing backslash.
    std::vector<std::string> lines;
    std::string cur;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!cur.empty()) {
            cur += line;
        } else {
            cur = line;
        }
        if (!cur.empty() && cur.back() == '\\' && cur.find("=hex") != std::string::npos) {
            cur.pop_back();
        } else {
            lines.push_back(cur);
            cur.clear();
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (!cur.empty())
        lines.push_back(cur);

    size_t first = 0;
    while (first < lines.size() && lines[first].empty())
        ++first;
    if (first >= lines.size()
        || (lines[first] != "Windows Registry Editor Version 5.00" && lines[first] != "REGEDIT4")) {
        *error = "The specified file is not a registry script.";
        return false;
    }
    for (size_t n = first + 1; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']') {
                *error = "Bad key line: " + line;
                return false;
            }
            Section s;
            s.remove = line.size() > 1 && line[1] == '-';
            s.key = line.substr(s.remove ? 2 : 1, line.size() - (s.remove ? 3 : 2));
            sections->push_back(std::move(s));
            continue;
        }
        if (sections->empty()) {
            *error = "A value before any key: " + line;
            return false;
        }
        Value v;
        size_t i = 0;
        if (line[0] == '@') {
            i = 1;
        } else if (!ParseQuoted(line, i, &v.name)) {
            *error = "Bad value line: " + line;
            return false;
        }
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size() || line[i] != '=') {
            *error = "Bad value line: " + line;
            return false;
        }
        const std::string rest = Trim(line.substr(i + 1));
        bool ok = true;
        if (rest == "-") {
            v.remove = true;
        } else if (!rest.empty() && rest[0] == '"') {
            size_t j = 0;
            ok = ParseQuoted(rest, j, &v.data) && Trim(rest.substr(j)).empty();
            v.data += '\0';
            v.type = REG_SZ;
        } else if (rest.compare(0, 6, "dword:") == 0) {
            const std::string digits = rest.substr(6);
            ok = !digits.empty() && digits.size() <= 8
                && digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            const DWORD d = ok ? static_cast<DWORD>(std::stoul(digits, nullptr, 16)) : 0;
            v.type = REG_DWORD;
            v.data.assign(reinterpret_cast<const char*>(&d), 4);
        } else if (rest.compare(0, 4, "hex:") == 0) {
            v.type = REG_BINARY;
            ok = ParseHex(rest.substr(4), &v.data);
        } else if (rest.compare(0, 4, "hex(") == 0) {
            const size_t close = rest.find("):");
            ok = close != std::string::npos && close > 4
                && rest.substr(4, close - 4).find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            if (ok) {
                v.type = static_cast<DWORD>(std::stoul(rest.substr(4, close - 4), nullptr, 16));
                std::string bytes;
                ok = ParseHex(rest.substr(close + 2), &bytes);
                // Version 5 files keep strings as UTF-16LE; REGEDIT4 as bytes.
                const bool utf16 = lines[first] != "REGEDIT4";
                v.data = utf16 ? ZarnHive::DataFromHive(v.type, bytes) : bytes;
            }
        } else {
            ok = false;
        }
        if (!ok) {
            *error = "Bad value line: " + line;
            return false;
        }
        sections->back().values.push_back(std::move(v));
    }
    return true;
}

} // namespace RegText
