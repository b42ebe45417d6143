// The one way tests reach into the security layer: the helpers below are the
// tests' own (defined in the tests' support library).
#pragma once

#include "WinSecurity.h"

// A SID to and from its "S-1-5-32-544" form, as the tests name the trustees of
// the access lists they write or read. The result comes from LocalAlloc (free
// it with LocalFree); a text or SID that is not one fails with ERROR_INVALID_SID.
BOOL ConvertSidToStringSid(PSID sid, LPSTR* text);
BOOL ConvertStringSidToSid(LPCSTR text, PSID* sid);
