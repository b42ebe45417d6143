// The registry layout of version 1.0 configurations: equipment with key-reader
// slots and numbered crypto devices, each item stored under Local\<equipment>
// and once more under Global.
#pragma once

#include "ConfigLayout.h"

namespace ConfigLayoutV1 {

// The key a crypto device is stored under: its name less "Crypto" (Crypto3 -> 3).
CString DeviceKey(const CString& deviceName);

// Replaces the stored configuration with the equipment of the records, in one
// registry transaction; writes version "1.0", the stored slots of each
// equipment in slot order, then its devices. Names are checked first.
bool SaveConfiguration(const ConfigurationRef& config, CString& message);

// Reads the equipment of the stored configuration. An item that cannot be read
// or has the wrong type is skipped (its path below the configuration key goes
// to skipped); every other item is kept. True when nothing was skipped.
bool LoadConfiguration(ConfigurationRef& config, CStringArray& skipped);

} // namespace ConfigLayoutV1
