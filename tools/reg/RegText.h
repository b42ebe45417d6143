// Registry editor text files (.reg): writing version 5 files and reading
// version 5 and REGEDIT4 ones with the grammar Windows reads.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "WinReg.h"

namespace RegText {

// Windows nests keys at most this many levels below a hive's root.
constexpr size_t kMaxKeyDepth = 512;

// The levels of a path below a root ("A\\B" is 2).
size_t KeyDepth(std::string_view sub);

struct Value {
    std::string name; // UTF-8
    bool remove = false;
    DWORD type = REG_SZ;
    std::string data; // as the registry keeps it: strings in UTF-8, unless wide
    bool wide = false; // data: string bytes as Windows keeps them (UTF-16LE)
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

// The value at index of key with its data; ERROR_NO_MORE_ITEMS past the last.
LONG ValueAt(HKEY key, DWORD index, std::string* name, DWORD* type, std::string* data);

// The subkey names of key in the order the registry lists them.
LONG SubkeyNames(HKEY key, std::vector<std::string>* names);

// Calls visit for key and every key below it, parents before their subkeys,
// with the key's full name (names joined with \ onto path). The walk keeps
// its own stack, so no depth of keys exhausts the program's. A key that
// cannot be opened is passed over; a visit that fails stops the walk.
LONG WalkTree(HKEY key, const std::string& path, const std::function<LONG(HKEY, const std::string&)>& visit);

// "Windows Registry Editor Version 5.00" text of the key tree below key
// (named keyName), as UTF-16LE with its byte order mark and CRLF lines,
// handed to write in pieces as it is made; an error of write stops it. A name
// that no .reg line can hold (a line break in it) fails with *problem naming it.
// Hex data is wrapped at 80 columns.
LONG Export(HKEY key, const std::string& keyName, const std::function<LONG(std::string_view)>& write,
            std::string* problem);

// A value's data as Windows keeps it (string types in UTF-16LE), as the
// registry's wide call reads it.
LONG WideData(HKEY key, const std::string& name, std::string* data);

// Reads a file (UTF-16LE with its byte order mark, or 8-bit text read as
// UTF-8 when valid and as Windows-1252 otherwise) with the header Windows
// requires (REGEDIT4, "Windows Registry Editor Version 5.00", or REGEDIT for
// the Windows 3.1 form). False with *error when the text is not a registry
// script or names a key deeper than kMaxKeyDepth; lines that Windows skips
// are skipped and listed in *warnings.
bool Parse(std::string_view file, std::vector<Section>* sections, std::vector<Warning>* warnings, std::string* error);

} // namespace RegText
