// The ini files of unixODBC as the prefix keeps them: sections and entries,
// names matched ignoring ASCII case, order kept as written.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace OdbcIni {

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;

    // The entry's value, or nullptr when the section has none of that name.
    const std::string* Find(const std::string& key) const;
    void Set(const std::string& key, const std::string& value);
};

struct File {
    std::vector<Section> sections;

    Section* Find(const std::string& name);
    const Section* Find(const std::string& name) const;
    Section& Add(const std::string& name);
};

bool EqualNoCase(const std::string& a, const std::string& b);

// The text of an ini file. Comments (';' or '#') and blank lines go; a
// section or entry named twice is one, the later value holding.
File Parse(const std::string& text);
// A missing file reads as empty.
File Read(const std::string& path);
// Writes through a temporary file and a rename, so readers never see half.
bool Write(const std::string& path, const File& file);

// The instance map file: section [Instances], entries name=host:port.
bool LookupInstance(const std::string& mapPath, const std::string& instance, std::string& host, int& port);

} // namespace OdbcIni
