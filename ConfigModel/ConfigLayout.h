// The registry layout of configurations of versions 1.1 to 3.3 under
// <root>\AppConfig\<name>: save and load of a configuration's records.
#pragma once

#include "Afx.h"
#include "DeviceAssignmentList.h"
#include "DeviceList.h"
#include "LayoutRegistry.h"
#include "ResponseField.h"
#include "TambletList.h"

// The records of one open configuration, as a document holds them.
struct ConfigurationRef {
    CString name;
    int version;
    CResponseFieldList& responseFields;
    CTambletList& equipment;
    CDeviceList& resources;
    CCDeviceAssignmentList& assignments;
};

namespace ConfigLayout {

// "HKEY_LOCAL_MACHINE\SOFTWARE\Vantrell\Zarn"
extern const char* const ROOT;
// The same below the local-machine hive: "SOFTWARE\Vantrell\Zarn".
extern const char* const ROOT_KEY;
// The message of a registry write that failed in a save.
extern const char* const SET_FAILED;

// <root>\AppConfig\<name>
CString ConfigurationKey(const CString& name);

// The key name a resource or slot is stored under: the virtual reader as "EZIRK".
CString StorageName(const CString& name);
// The in-memory name of a stored key name.
CString MemoryName(const CString& keyName);

// Splits a "Devices" text into names.
void SplitDeviceNames(const CString& text, CStringArray& names);
// Joins names with ";", without a trailing one.
CString JoinDeviceNames(const CStringArray& names);

// Writes one resource (or version-1 item) key below parent: "Global" = *mapping
// when mapping is given, then "Type", "Load Balancing" (1) and "Devices".
bool WriteResource(HKEY parent, const CString& keyName, const DWORD* mapping, DWORD kind, const CStringArray& devices);

// Replaces the stored configuration with the records, in one registry
// transaction: on failure the former configuration stays whole and the message
// says what failed. Every name that becomes a key is checked before anything
// is written. Walks the global resources first, then the equipment, in list order.
bool SaveConfiguration(const ConfigurationRef& config, CString& message);

// Reads the stored configuration into the (empty) records, from one read
// snapshot: the global resources, then the equipment with their resources. An
// entry that cannot be read (a value missing or of the wrong type, a local
// resource without its Global twin) or that a save would refuse (a name that
// cannot be a key or shares its key with one read before) is skipped and its
// path below the configuration key is added to skipped; a device name that a
// save would refuse is dropped from its resource and reported as
// "<path>\Devices: <name>". Every other entry is kept, so what was loaded can
// be saved again. Every list gets a Virtual Dedicated Reader. True when nothing
// was skipped.
bool LoadConfiguration(ConfigurationRef& config, CStringArray& skipped);

// Appends the stored response fields of the configuration: type 1 when "Type"
// is 0 or missing, else 0; sequence from "Sequence" (0 when missing). A field
// whose name a save would refuse is left out (and added to skipped when given).
void LoadResponseFields(const CString& name, CResponseFieldList& fields, CStringArray* skipped = nullptr);

// Keeps the device names a save can write back; each other one is added to
// skipped below the item (relative\\key). False when any was dropped.
bool KeepSavableDevices(CStringArray& devices, const CString& relative, const CString& key, CStringArray& skipped);

} // namespace ConfigLayout
