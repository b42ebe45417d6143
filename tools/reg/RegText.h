// Registry editor text files (.reg): writing version 5 files and reading
// version 5 and REGEDIT4 ones with the grammar Windows reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "WinReg.h"

namespace RegText {

struct Value {
    std::string name; // UTF-8
    bool remove = false;
    DWORD type = REG_SZ;
    std::string data; // as the registry keeps it: strings in UTF-8
};

struct Section {
    HKEY root = nullptr;
    std::string key; // full key name as written
    std::string sub; // the path below the root (may be empty)
    bool remove = false;
    int line = 0;
    std::vector<Value> values;
};

// A line the reader skipped, as Windows skips it.
struct Warning {
    int line = 0;
    std::string reason;
    std::string text;
};

// "Windows Registry Editor Version 5.00" text of the key tree below key
// (named keyName), as UTF-16LE with its byte order mark and CRLF lines. A name
// that no .reg line can hold (a line break in it) fails with *problem naming it.
LONG Export(HKEY key, const std::string& keyName, std::string* file, std::string* problem);

// One value line as the export writes it (hex data wrapped at 80 columns),
// without its line end.
std::string ValueLine(const std::string& name, DWORD type, const std::string& data);

// Reads a file (UTF-16LE with its byte order mark, UTF-8, or 8-bit text read
// as UTF-8 when valid and as Windows-1252 otherwise). False with *error when
// the text is not a registry script; lines that do not parse are skipped and
// listed in *warnings.
bool Parse(std::string_view file, std::vector<Section>* sections, std::vector<Warning>* warnings, std::string* error);

} // namespace RegText
