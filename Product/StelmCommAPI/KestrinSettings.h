// Kestrin's remote settings on this machine: the values at the settings'
// registry paths in the prefix's registry, where the installer's registry
// settings store writes them, so that what a setup configures is what Kestrin
// serves.
#pragma once

#include <string>

#include "Afx.h"
#include "MorlStatus.h"

namespace KestrinSettings {

// What a value is kept as; a read of another kind is a type mismatch.
enum Kind { KIND_DWORD, KIND_STRING, KIND_BINARY };

// Whether the service may use the registry: MORL_ACCESS_DENIED when the
// access list of its MORL key (or of the nearest parent, while the key is
// not made) does not grant the service's account, an administrator, reading
// and writing values. The registry keeps access lists without enforcing them;
// Kestrin keeps to them.
MorlApiStatus CheckAccess();

// The value at a setting's registry path ("HKEY_LOCAL_MACHINE\...\Name").
// MORL_SETTING_MISSING when the key or the value does not exist.
MorlApiStatus Get(const CString& valuePath, Kind kind, std::string& value);
// Writes the value, creating missing keys; strings as REG_SZ.
MorlApiStatus Set(const CString& valuePath, Kind kind, const std::string& value);

} // namespace KestrinSettings
