// Registry editor text files (REGEDIT5 and REGEDIT4): writing and reading.
#pragma once

#include <string>
#include <vector>

#include "WinReg.h"

namespace RegText {

struct Value {
    std::string name;
    bool remove = false;
    DWORD type = REG_SZ;
    std::string data;
};

struct Section {
    std::string key; // full key name as written
    bool remove = false;
    std::vector<Value> values;
};

// "Windows Registry Editor Version 5.00" text of the key tree below root
// (named rootName), as UTF-16LE with its byte order mark and CRLF lines.
LONG Export(HKEY root, const std::string& rootName, std::string* file);

// Parses a file (UTF-16LE with BOM, or 8-bit text; version 5 or REGEDIT4).
// False with a message when the text is not a registry file.
bool Parse(const std::string& file, std::vector<Section>* sections, std::string* error);

} // namespace RegText
