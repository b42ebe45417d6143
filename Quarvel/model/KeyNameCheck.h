// Checks of names that become registry key names, made before anything is written.
#pragma once

#include "Afx.h"

// What the name names, for the message: "configuration", "equipment", "resource",
// "device", "response field".
// True when the name can be a key name: not empty, ".", "..", no backslash or
// slash, at most 255 characters. Otherwise the message says why.
bool CheckKeyName(const char* what, const CString& name, CString& message);

// A catalog device name: a key name that also holds no ";" (names are joined with it).
bool CheckDeviceName(const CString& name, CString& message);
