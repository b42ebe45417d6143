// Configuration and application interface versions: the texts stored in the
// registry and reported by application DLLs, as numbers 1 to 7.
#pragma once

#include "Afx.h"

// Number 0 stands for a text that is not a known version.
enum { APP_VERSION_UNKNOWN = 0, APP_VERSION_FIRST = 1, APP_VERSION_LAST = 7 };

// The number whose text equals the given one exactly; 1 for an empty text
// (modules and configurations that predate versioning); 0 for any other text.
int ParseApplicationVersion(const CString& text, bool* valid = nullptr);
// "1.0" ... "3.3" for 1 to 7; "" for any other number.
CString GetApplicationVersionName(int version);
bool IsApplicationVersionValid(int version);
