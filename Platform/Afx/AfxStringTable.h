// The string tables of the process and of its loaded modules (the resource
// strings that LoadString reads on Windows).
#pragma once

#include <initializer_list>
#include <utility>

#include "WinTypes.h"

struct AfxStringEntry {
    UINT id;
    const char* text;
};

// Adds entries to a module's table (null module: the program itself). The
// texts must outlive the table; string literals do.
void AfxAddStrings(HMODULE module, std::initializer_list<AfxStringEntry> entries);
void AfxAddStrings(HMODULE module, const AfxStringEntry* entries, size_t count);

// The text for an id, or null when the module has none.
const char* AfxFindString(UINT id, HMODULE module = nullptr);
