/*
 * Reads, edits and writes unixODBC-style ini files as ordered lists of sections and entries, and
 * looks up a host and port in an instance map. Parse builds a File line by line through File::Add
 * and Section::Set. Both reuse an existing item whose name matches under EqualNoCase, so repeated
 * names merge into one. Write emits the same shape back through a temporary file. Every lookup is
 * a linear scan that returns the first match.
 */
#include "OdbcIni.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace OdbcIni {

namespace {

// Strips spaces, tabs, CR and LF from both ends; a string made only of those becomes empty.
std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

} // namespace

// Folds only ASCII A–Z; every other byte, including those of UTF-8 sequences, must match exactly.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

const std::string* Section::Find(const std::string& key) const
{
    for (const auto& e : entries)
        if (EqualNoCase(e.first, key))
            return &e.second;
    return nullptr;
}

// On a match the stored key keeps its first spelling and only the value changes.
void Section::Set(const std::string& key, const std::string& value)
{
    for (auto& e : entries)
        if (EqualNoCase(e.first, key)) {
            e.second = value;
            return;
        }
    entries.emplace_back(key, value);
}

Section* File::Find(const std::string& name)
{
    for (auto& s : sections)
        if (EqualNoCase(s.name, name))
            return &s;
    return nullptr;
}

const Section* File::Find(const std::string& name) const
{
    for (const auto& s : sections)
        if (EqualNoCase(s.name, name))
            return &s;
    return nullptr;
}

Section& File::Add(const std::string& name)
{
    if (Section* s = Find(name))
        return *s;
    sections.push_back(Section{name, {}});
    return sections.back();
}

File Parse(const std::string& text)
{
    File file;
    std::istringstream in(text);
    std::string line;
    Section* current = nullptr;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        // A header's name is trimmed, so "[ X ]" names section "X"; "[]" names a section "".
        if (t.front() == '[' && t.back() == ']') {
            current = &file.Add(Trim(t.substr(1, t.size() - 2)));
            continue;
        }
        const size_t eq = t.find('=');
        // Entries before the first header and lines without '=' are dropped.
        if (!current || eq == std::string::npos)
            continue;
        // The split is at the first '=', so "Driver = a=b" gives key "Driver" and value "a=b".
        current->Set(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
    }
    return file;
}

File Read(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    // A file that does not open yields no text, so Parse returns an empty File.
    text << in.rdbuf();
    return Parse(text.str());
}

bool Write(const std::string& path, const File& file)
{
    std::ostringstream out;
    for (const auto& s : file.sections) {
        out << '[' << s.name << "]\n";
        for (const auto& e : s.entries)
            out << e.first << '=' << e.second << '\n';
        out << '\n';
    }
    // Adding the process id means two processes writing the same file never share a temporary
    // name.
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << out.str();
        if (!f.flush())
            return false;
    }
    // rename replaces the target in one step. On failure the temporary file is removed and the old
    // file stays as it was.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool LookupInstance(const std::string& mapPath, const std::string& instance, std::string& host, int& port)
{
    const File map = Read(mapPath);
    const Section* s = map.Find("Instances");
    const std::string* v = s ? s->Find(instance) : nullptr;
    if (!v)
        return false;
    // The last ':' separates the port, so "db:5432" gives host "db" and port 5432. An empty host
    // or port, a port with a non-digit, or a port outside 1–65535 all fail.
    const size_t colon = v->rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= v->size())
        return false;
    for (size_t i = colon + 1; i < v->size(); ++i)
        if ((*v)[i] < '0' || (*v)[i] > '9')
            return false;
    host = v->substr(0, colon);
    port = std::stoi(v->substr(colon + 1));
    return port > 0 && port <= 65535;
}

} // namespace OdbcIni
