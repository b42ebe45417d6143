// Shared between the registry's source files.
#pragma once

#include <string>

#include "RegStore.h"
#include "WinReg.h"

namespace RegInternal {

// The connection and key id of a handle, checking that the handle grants need.
LONG Resolve(HKEY key, REGSAM need, RegStore::Connection** conn, int64_t* id);
bool IsRoot(int64_t id);
void ToFileTime(int64_t unixSeconds, PFILETIME out);

// The key's effective security descriptor (own entries plus inherited ones),
// self-relative.
LONG EffectiveSecurity(RegStore::Connection* c, int64_t id, std::string* sd);
// Keeps the descriptor's owner and explicit entries as the key's own.
LONG SetExplicitSecurity(RegStore::Connection* c, int64_t id, const BYTE* sd);

} // namespace RegInternal
