/*
 * Stores a configuration under its own registry key and reads it back. SaveConfiguration first
 * checks every name that will become a key, then opens a transaction, deletes and rewrites the
 * whole key tree through WriteAll, and commits; if it returns before Commit, the transaction's
 * destructor rolls back. LoadConfiguration reads the Global resources and then one equipment per
 * Local subkey, each through LoadResources, and records device assignments on the configuration as
 * it goes. StorageName and MemoryName translate the virtual reader between its in-memory name and
 * its key name, and device lists are kept as one semicolon-joined string.
 */
#include "ConfigLayout.h"

#include "AppVersion.h"
#include "ConfigTypes.h"
#include "KeyNameCheck.h"

namespace ConfigLayout {

// Every configuration key lies under ROOT\AppConfig; ConfigurationKey builds it.
const char* const ROOT = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn";

namespace {

// Numbers of resources read from the registry; runs for the whole process.
int g_nextLoadedResource = 1;

// Set as the message before the value writes, so any write that fails returns with this text.
const char* const kSetFailed = "Unable to set Registry entry";

// Stops at the first bad device name and leaves that check's message.
bool CheckDevices(const CStringArray& devices, CString& message)
{
    for (INT_PTR i = 0; i < devices.GetSize(); ++i)
        if (!CheckDeviceName(devices[i], message))
            return false;
    return true;
}

// Resource names are checked in their stored form, because WriteAll uses StorageName as the key.
bool CheckResources(const CDeviceList& list, CString& message)
{
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDevice* resource = list.GetNextDevice(pos);
        if (!CheckKeyName("resource", StorageName(resource->GetName()), message)
            || !CheckDevices(resource->GetAssignedDevices(), message))
            return false;
    }
    return true;
}

// Checks run in the same order WriteAll writes; the first failure returns and its message is kept.
bool CheckNames(const ConfigurationRef& config, CString& message)
{
    if (!CheckKeyName("configuration", config.name, message))
        return false;
    for (POSITION pos = config.responseFields.GetHeadPosition(); pos;)
        if (!CheckKeyName("response field", config.responseFields.GetNext(pos).GetName(), message))
            return false;
    if (!CheckResources(config.resources, message))
        return false;
    for (POSITION pos = config.equipment.GetHeadPosition(); pos;) {
        const CEquipment* equipment = config.equipment.GetNextEquipment(pos);
        if (!CheckKeyName("equipment", equipment->GetName(), message)
            || !CheckResources(equipment->GetDeviceList(), message))
            return false;
    }
    return true;
}

// Local entries are written with global false and carry no Global value; LoadResources reads a
// local resource's mapping from the global entry of the same name instead. Load Balancing is
// always written as 1.
bool WriteResource(ILayoutRegistry& registry, const CString& key, const CDevice& resource, bool global)
{
    if (global && !registry.SetDword(key + "\\Global", static_cast<DWORD>(resource.GetMapping())))
        return false;
    return registry.SetDword(key + "\\Type", static_cast<DWORD>(resource.GetKind()))
        && registry.SetDword(key + "\\Load Balancing", 1)
        && registry.SetString(key + "\\Devices", JoinDeviceNames(resource.GetAssignedDevices()));
}

// Deleting the old tree first keeps resources or fields removed from the configuration from
// lingering; the caller's transaction undoes the delete if a later write fails.
bool WriteAll(const ConfigurationRef& config, ILayoutRegistry& registry, CString& message)
{
    const CString k = ConfigurationKey(config.name);
    if (registry.KeyExists(k) && !registry.DeleteKeyTree(k)) {
        message = FormatString("Unable to delete registry entry %s", k.GetString());
        return false;
    }
    if (!registry.CreateKey(k)) {
        message = FormatString("Unable to open or create registry entry %s", k.GetString());
        return false;
    }
    CString version = GetApplicationVersionName(config.version);
    // A version with no name is stored as "1.0".
    if (version.IsEmpty())
        version = "1.0";
    message = kSetFailed;
    if (!registry.SetString(k + "\\version", version))
        return false;
    for (POSITION pos = config.responseFields.GetHeadPosition(); pos;) {
        const CResponseField& field = config.responseFields.GetNext(pos);
        const CString key = k + "\\ResponseFields\\" + field.GetName();
        // Type is stored inverted: an in-memory type of 0 is written as 1, and any other type as
        // 0. LoadResponseFields maps it back the same way.
        if (!registry.SetDword(key + "\\Type", field.GetType() == 0 ? 1 : 0)
            || !registry.SetDword(key + "\\Sequence", static_cast<DWORD>(field.GetSequence())))
            return false;
    }
    for (POSITION pos = config.resources.GetHeadPosition(); pos;) {
        const CDevice* resource = config.resources.GetNextDevice(pos);
        // Global resources keep their mapping in a Global value under their own key.
        if (!WriteResource(registry, k + "\\Global\\" + StorageName(resource->GetName()), *resource, true))
            return false;
    }
    for (POSITION pos = config.equipment.GetHeadPosition(); pos;) {
        const CEquipment* equipment = config.equipment.GetNextEquipment(pos);
        const CString e = k + "\\Local\\" + equipment->GetName();
        // The equipment key is created even when the equipment has no resources, so it still shows
        // up as a Local subkey on load.
        if (!registry.CreateKey(e)) {
            message = FormatString("Unable to create registry entry %s", e.GetString());
            return false;
        }
        const CDeviceList& list = equipment->GetDeviceList();
        for (POSITION at = list.GetHeadPosition(); at;) {
            const CDevice* resource = list.GetNextDevice(at);
            if (!WriteResource(registry, e + "\\" + StorageName(resource->GetName()), *resource, false))
                return false;
        }
    }
    // Success clears the preset failure text.
    message.Empty();
    return true;
}

} // namespace

CString ConfigurationKey(const CString& name)
{
    return CString(ROOT) + "\\AppConfig\\" + name;
}

CString StorageName(const CString& name)
{
    // Only the virtual dedicated reader has a different key name; every other name is used as it
    // is. MemoryName is the reverse.
    return name == VIRTUAL_DEDICATED_READER ? CString(VIRTUAL_READER_KEY) : name;
}

CString MemoryName(const CString& keyName)
{
    return keyName == VIRTUAL_READER_KEY ? CString(VIRTUAL_DEDICATED_READER) : keyName;
}

// Splits at each semicolon and appends to whatever the array already holds. An empty part ends the
// split and adds the whole remainder as one name: "A;;B" gives "A" and ";B". A trailing semicolon
// adds nothing, so "A;" gives only "A", and empty text adds nothing.
void SplitDeviceNames(const CString& text, CStringArray& names)
{
    CString rest = text;
    while (!rest.IsEmpty()) {
        int at = rest.Find(';');
        CString part = at < 0 ? rest : rest.Left(at);
        if (part.IsEmpty()) {
            names.Add(rest);
            break;
        }
        names.Add(part);
        rest = at < 0 ? CString() : rest.Mid(at + 1);
    }
}

// Inverse of SplitDeviceNames for names without semicolons, which CheckDeviceName guarantees
// before a save: {"A","B"} gives "A;B".
CString JoinDeviceNames(const CStringArray& names)
{
    CString text;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        if (i > 0)
            text += ';';
        text += names[i];
    }
    return text;
}

// Names are checked before the transaction opens, so a bad name writes nothing.
bool SaveConfiguration(const ConfigurationRef& config, CString& message, ILayoutRegistry& registry)
{
    if (!CheckNames(config, message))
        return false;
    CLayoutTransaction transaction(registry);
    if (!transaction.IsOpen()) {
        message = FormatString("Unable to open or create registry entry %s", ConfigurationKey(config.name).GetString());
        return false;
    }
    if (!WriteAll(config, registry, message))
        return false;
    if (!transaction.Commit()) {
        message = kSetFailed;
        return false;
    }
    return true;
}

// Loads each subkey of keyPath as a device into target. keyPath must start with the configuration
// key; relative strips that key and its backslash, for example to "Local\E1", so skipped entries
// read like "Local\E1\R". A subkey missing any of its four values is skipped and makes the result
// false, but loading goes on.
bool LoadResources(ConfigurationRef& config, const CString& equipmentName, CDeviceList& target, const CString& keyPath,
                   bool local, CStringArray& skipped, ILayoutRegistry& registry)
{
    const CString k = ConfigurationKey(config.name);
    const CString relative = keyPath.Mid(k.GetLength() + 1);
    bool complete = true;
    bool hasVirtualReader = false;
    CStringArray names;
    registry.ListSubkeys(names, keyPath);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const CString& r = names[i];
        const CString key = keyPath + "\\" + r;
        DWORD mapping = 0, kind = 0, balancing = 0;
        CString text;
        // Local entries have no Global value of their own, so a local resource with no global
        // entry of the same name is skipped.
        const CString mappingPath = (local ? k + "\\Global\\" + r : key) + "\\Global";
        if (!registry.GetDword(mapping, mappingPath) || !registry.GetDword(kind, key + "\\Type")
            || !registry.GetDword(balancing, key + "\\Load Balancing")
            || !registry.GetString(text, key + "\\Devices")) {
            skipped.Add(relative + "\\" + r);
            complete = false;
            continue;
        }
        CStringArray devices;
        SplitDeviceNames(text, devices);
        CString name = r;
        if (r == VIRTUAL_READER_KEY) {
            name = VIRTUAL_DEDICATED_READER;
            hasVirtualReader = true;
        }
        // Each loaded resource takes the next process-wide number, so numbers keep rising across
        // loads.
        target.AddTail(new CDevice(name, static_cast<int>(kind), CONNECTION_NONE, static_cast<int>(mapping), "", 0,
                                   g_nextLoadedResource, devices));
        config.assignments.Add(equipmentName, name, devices);
        ++g_nextLoadedResource;
    }
    // A virtual dedicated reader is added when none was stored.
    if (!hasVirtualReader)
        target.AddTail(new CDevice(VIRTUAL_DEDICATED_READER, DEVICE_KIND_KEY_READER, CONNECTION_NONE, 0, "", 0,
                                   g_nextLoadedResource));
    return complete;
}

// Returns false when any resource, global or local, was skipped; everything readable is still
// loaded.
bool LoadConfiguration(ConfigurationRef& config, CStringArray& skipped, ILayoutRegistry& registry)
{
    const CString k = ConfigurationKey(config.name);
    bool complete = LoadResources(config, "", config.resources, k + "\\Global", false, skipped, registry);
    CStringArray names;
    registry.ListSubkeys(names, k + "\\Local");
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const CString key = k + "\\Local\\" + names[i];
        CStringArray resources;
        registry.ListSubkeys(resources, key);
        // The last argument is the number of resource subkeys as text, for example "3".
        CEquipment* equipment =
            new CEquipment(names[i], "COM1", FormatString("%d", static_cast<int>(resources.GetSize())));
        config.equipment.AddTail(equipment);
        if (!LoadResources(config, names[i], equipment->GetDeviceList(), key, true, skipped, registry))
            complete = false;
    }
    return complete;
}

// An empty name loads nothing. A missing Type or Sequence value reads as 0, so a missing Type
// gives type 1.
void LoadResponseFields(const CString& name, CResponseFieldList& fields, ILayoutRegistry& registry)
{
    if (name.IsEmpty())
        return;
    const CString key = ConfigurationKey(name) + "\\ResponseFields";
    CStringArray names;
    registry.ListSubkeys(names, key);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        DWORD type = 0, sequence = 0;
        registry.GetDword(type, key + "\\" + names[i] + "\\Type");
        registry.GetDword(sequence, key + "\\" + names[i] + "\\Sequence");
        fields.AddTail(CResponseField(names[i], type == 0 ? 1 : 0, static_cast<int>(sequence)));
    }
}

int ReadConfigurationVersion(const CString& name, ILayoutRegistry& registry)
{
    CString text;
    registry.GetString(text, ConfigurationKey(name) + "\\version");
    // If the version value is missing or cannot be read, text stays empty before parsing; an
    // unknown result counts as CONFIG_VERSION_1_0.
    int version = ParseApplicationVersion(text);
    return version == APP_VERSION_UNKNOWN ? CONFIG_VERSION_1_0 : version;
}

} // namespace ConfigLayout
