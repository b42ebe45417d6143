/*
 * Saves and loads a configuration's records in the registry layout below its configuration key.
 * That layout holds a version value, a ResponseFields list, a Global list of resources with their
 * mappings, and a Local list of equipment, each equipment holding its own resources. A save first
 * checks every name that will become a key, then, in one transaction, deletes the old tree and
 * writes the records in list order. A load reads from one snapshot and fills the records and their
 * device assignments. It skips whatever it cannot read or a save would refuse, and reports each
 * skip by its path. The name helpers here (configuration key, storage and memory names, splitting
 * and joining device lists, writing one resource) are also used by the version-1 layout.
 */
#include "ConfigLayout.h"

#include <string>
#include <utility>
#include <unordered_map>

#include "AppVersion.h"
#include "ConfigTypes.h"
#include "KeyNameCheck.h"

namespace ConfigLayout {

const char* const ROOT = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Zarn";
const char* const ROOT_KEY = "SOFTWARE\\Vantrell\\Zarn";
const char* const SET_FAILED = "Unable to set Registry entry";

namespace {

// Length of the reader's key name, so that a listed key is compared with it, ignoring case, only
// when the lengths already agree.
const int kReaderKeyLength = static_cast<int>(std::char_traits<char>::length(VIRTUAL_READER_KEY));

// Numbers of resources read from the registry; runs for the whole process.
int g_nextLoadedResource = 1;

// Stops at the first device name a save would refuse, leaving that check's text in message.
bool CheckDevices(const CStringArray& devices, CString& message)
{
    for (INT_PTR i = 0; i < devices.GetSize(); ++i)
        if (!CheckDeviceName(devices[i], message))
            return false;
    return true;
}

// Each resource is checked by the key name it will be stored under (StorageName), so the virtual
// reader is checked as its key. That key must be unique among the list's siblings, and then the
// resource's assigned device names are checked.
bool CheckResources(const CDeviceList& list, CString& message)
{
    CSiblingKeys keys("resource");
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDevice* resource = list.GetNextDevice(pos);
        const CString key = StorageName(resource->GetName());
        if (!CheckKeyName("resource", key, message) || !keys.Add(key, resource->GetName(), message)
            || !CheckDevices(resource->GetAssignedDevices(), message))
            return false;
    }
    return true;
}

// Checks in the order WriteAll writes: configuration name, response field names (unique among
// themselves), global resources, then each equipment's name (unique) and its resources. Returns
// false at the first refused name, with message filled by the failing check.
bool CheckNames(const ConfigurationRef& config, CString& message)
{
    if (!CheckKeyName("configuration", config.name, message))
        return false;
    CSiblingKeys fields("response field");
    for (POSITION pos = config.responseFields.GetHeadPosition(); pos;) {
        const CString name = config.responseFields.GetNext(pos).GetName();
        if (!CheckKeyName("response field", name, message) || !fields.Add(name, message))
            return false;
    }
    if (!CheckResources(config.resources, message))
        return false;
    CSiblingKeys equipmentKeys("equipment");
    for (POSITION pos = config.equipment.GetHeadPosition(); pos;) {
        const CEquipment* equipment = config.equipment.GetNextEquipment(pos);
        if (!CheckKeyName("equipment", equipment->GetName(), message)
            || !equipmentKeys.Add(equipment->GetName(), message)
            || !CheckResources(equipment->GetDeviceList(), message))
            return false;
    }
    return true;
}

// Each resource is written under its storage name. Only the global list (global true) stores the
// "Global" mapping value; a local entry gets its mapping from its global twin on load.
bool WriteList(HKEY parent, const CDeviceList& list, bool global)
{
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDevice* resource = list.GetNextDevice(pos);
        const DWORD mapping = static_cast<DWORD>(resource->GetMapping());
        if (!WriteResource(parent, StorageName(resource->GetName()), global ? &mapping : nullptr,
                           static_cast<DWORD>(resource->GetKind()), resource->GetAssignedDevices()))
            return false;
    }
    return true;
}

// Runs inside the transaction. Deleting the old tree first means keys of removed fields, resources
// or equipment do not survive the save. message is preset to SET_FAILED before the value writes,
// so any failing write returns with it; creating Local or an equipment key fails with its own
// text, and message is emptied on success.
bool WriteAll(const ConfigurationRef& config, CString& message)
{
    const CString k = ConfigurationKey(config.name);
    // KeyExists is tested first so that saving a configuration that was never stored does not fail
    // on the delete.
    if (LayoutRegistry::KeyExists(k) && !LayoutRegistry::DeleteKeyTree(k)) {
        message = FormatString("Unable to delete registry entry %s", k.GetString());
        return false;
    }
    CRegKeyHandle key;
    if (!LayoutRegistry::CreateKey(k, key)) {
        message = FormatString("Unable to open or create registry entry %s", k.GetString());
        return false;
    }
    // A version with no name is stored as "1.0".
    CString version = GetApplicationVersionName(config.version);
    if (version.IsEmpty())
        version = "1.0";
    message = SET_FAILED;
    if (!MswRegistry::WriteString(key.Get(), "version", version))
        return false;
    if (!config.responseFields.IsEmpty()) {
        CRegKeyHandle fields;
        if (!MswRegistry::CreateKey(key.Get(), "ResponseFields", fields))
            return false;
        for (POSITION pos = config.responseFields.GetHeadPosition(); pos;) {
            const CResponseField& field = config.responseFields.GetNext(pos);
            CRegKeyHandle f;
            // Type is stored inverted: in-memory type 0 is written as 1 and any other type as 0.
            // LoadResponseFields turns a stored 1 back into 0 and a stored 0 into 1.
            if (!MswRegistry::CreateKey(fields.Get(), field.GetName(), f)
                || !MswRegistry::WriteDword(f.Get(), "Type", field.GetType() == 0 ? 1 : 0)
                || !MswRegistry::WriteDword(f.Get(), "Sequence", static_cast<DWORD>(field.GetSequence())))
                return false;
        }
    }
    // Global is created only when there are global resources, just as ResponseFields is only
    // created when there are fields.
    if (!config.resources.IsEmpty()) {
        CRegKeyHandle global;
        if (!MswRegistry::CreateKey(key.Get(), "Global", global) || !WriteList(global.Get(), config.resources, true))
            return false;
    }
    // Local is created by the first equipment, so a configuration without equipment has no Local
    // key.
    CRegKeyHandle local;
    for (POSITION pos = config.equipment.GetHeadPosition(); pos;) {
        const CEquipment* equipment = config.equipment.GetNextEquipment(pos);
        CRegKeyHandle e;
        if ((!local && !MswRegistry::CreateKey(key.Get(), "Local", local))
            || !MswRegistry::CreateKey(local.Get(), equipment->GetName(), e)) {
            message = FormatString("Unable to create registry entry %s\\Local\\%s", k.GetString(),
                                   equipment->GetName().GetString());
            return false;
        }
        message = SET_FAILED;
        if (!WriteList(e.Get(), equipment->GetDeviceList(), false))
            return false;
    }
    message.Empty();
    return true;
}

} // namespace

// Writes mapping, type, balancing and devices in that order, stopping at the first failure. "Load
// Balancing" is always 1, and the mapping is written only when a pointer is given.
bool WriteResource(HKEY parent, const CString& keyName, const DWORD* mapping, DWORD kind, const CStringArray& devices)
{
    CRegKeyHandle key;
    return MswRegistry::CreateKey(parent, keyName, key)
        && (!mapping || MswRegistry::WriteDword(key.Get(), "Global", *mapping))
        && MswRegistry::WriteDword(key.Get(), "Type", kind) && MswRegistry::WriteDword(key.Get(), "Load Balancing", 1)
        && MswRegistry::WriteString(key.Get(), "Devices", JoinDeviceNames(devices));
}

// Example: names {"A", X, "B"} where X is refused: first stops at 1, kept becomes {"A","B"},
// skipped gets "<relative>\<key>\Devices: X" and false is returned. When every name passes, the
// array is left untouched and true is returned.
bool KeepSavableDevices(CStringArray& devices, const CString& relative, const CString& key, CStringArray& skipped)
{
    // Mostly every name is kept: copy only when one is not.
    CString unused;
    INT_PTR first = 0;
    // Finds the first refused name; names before it are known good and are not checked again in
    // the copy loop.
    while (first < devices.GetSize() && CheckDeviceName(devices[first], unused))
        ++first;
    if (first == devices.GetSize())
        return true;
    CStringArray kept;
    for (INT_PTR i = 0; i < devices.GetSize(); ++i) {
        if (i < first || CheckDeviceName(devices[i], unused))
            kept.Add(devices[i]);
        else
            skipped.Add(relative + "\\" + key + "\\Devices: " + devices[i]);
    }
    devices.Copy(kept);
    return false;
}

CString ConfigurationKey(const CString& name)
{
    return CString(ROOT) + "\\AppConfig\\" + name;
}

CString StorageName(const CString& name)
{
    return name == VIRTUAL_DEDICATED_READER ? CString(VIRTUAL_READER_KEY) : name;
}

CString MemoryName(const CString& keyName)
{
    return keyName == VIRTUAL_READER_KEY ? CString(VIRTUAL_DEDICATED_READER) : keyName;
}

void SplitDeviceNames(const CString& text, CStringArray& names)
{
    // An empty part takes the rest of the text as one name. The parts are
    // counted first, so that the array grows once.
    const std::string& s = text.str();
    // Traced: "A;B" gives A and B; "A;" gives only A; "A;;B" gives A, then ";B" as one name
    // because the part at the second ';' is empty. ";A" is one name, and an empty text adds
    // nothing. New names are appended after any already in names.
    const auto partEnd = [&](size_t pos) {
        const size_t at = s.find(';', pos);
        return at == pos || at == std::string::npos ? s.size() : at;
    };
    INT_PTR count = 0;
    // Steps exactly like the fill loop below, so count equals the number of names written and
    // SetSize grows the array to the exact size.
    for (size_t pos = 0; pos < s.size(); pos = partEnd(pos) + 1)
        ++count;
    INT_PTR i = names.GetSize();
    names.SetSize(i + count);
    for (size_t pos = 0; pos < s.size();) {
        const size_t end = partEnd(pos);
        names[i++] = std::string_view(s.data() + pos, end - pos);
        pos = end + 1;
    }
}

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

// Names are checked before the transaction starts, so a refused name fails the save with nothing
// written.
bool SaveConfiguration(const ConfigurationRef& config, CString& message)
{
    if (!CheckNames(config, message))
        return false;
    return SaveInTransaction(
        message, FormatString("Unable to open or create registry entry %s", ConfigurationKey(config.name).GetString()),
        SET_FAILED, [&](CString& m) { return WriteAll(config, m); });
}

namespace {

// The mappings ("Global" values) of the global resources, each read once per
// load although every local list names them again.
class CGlobalMappings {
public:
    // m_global may be null when there is no Global key; then every Find fails.
    explicit CGlobalMappings(HKEY global) : m_global(global) {}

    // False when the global resource's key or its value cannot be read.
    bool Find(const CString& keyName, DWORD& mapping)
    {
        // The cache is keyed by the key name's exact text. A failed read is cached too, so a
        // missing twin is looked up once however many equipment name it.
        auto [at, added] = m_read.try_emplace(keyName.str());
        if (added) {
            CRegKeyHandle twin;
            at->second.found = m_global && MswRegistry::OpenKey(m_global, keyName, twin)
                && MswRegistry::ReadDword(twin.Get(), "Global", at->second.mapping);
        }
        if (at->second.found)
            mapping = at->second.mapping;
        return at->second.found;
    }

private:
    struct Read {
        bool found = false;
        DWORD mapping = 0;
    };
    HKEY m_global;
    std::unordered_map<std::string, Read> m_read;
};

// Reads the resource list below the open key list (null: none), whose
// subkeys are names, into the target; a local list takes its mappings from
// the global resources (mappings), the global list from its own keys.
// relative: the list's path below the configuration key.
bool LoadResourcesBelow(ConfigurationRef& config, const CString& equipmentName, CDeviceList& target, HKEY list,
                        const CStringArray& names, CGlobalMappings* mappings, const CString& relative,
                        CStringArray& skipped)
{
    // mappings is non-null only for a local list. That list reads the first three values (Type,
    // Load Balancing, Devices) and takes "Global" from its twin; the global list reads all four
    // from its own key.
    const bool local = mappings != nullptr;
    bool complete = true;
    bool hasVirtualReader = false;
    // Listed key names differ ignoring case; only the reader's two names
    // (its own and its key's) would be stored under one key.
    bool readerKeyTaken = false;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const CString& r = names[i];
        const CString name = MemoryName(r);
        // True for the reader under either its key name (in any case) or its display name.
        // std::exchange below lets the first such entry through and skips every later one.
        const bool readerKey = name == VIRTUAL_DEDICATED_READER
            || (r.GetLength() == kReaderKeyLength && r.CompareNoCase(VIRTUAL_READER_KEY) == 0);
        DWORD mapping = 0, kind = 0, balancing = 0;
        CString text, unused;
        CRegKeyHandle key;
        const MswRegistry::ValueRead reads[] = {{"Type", &kind, nullptr},
                                                {"Load Balancing", &balancing, nullptr},
                                                {"Devices", nullptr, &text},
                                                {"Global", &mapping, nullptr}};
        // Tests run in order: key name allowed, reader not already taken, key opens, local twin
        // found, values read. Any failure skips the whole entry and marks the load incomplete.
        if (!CheckKeyName("resource", r, unused) || (readerKey && std::exchange(readerKeyTaken, true))
            || !MswRegistry::OpenKey(list, r, key) || (local && !mappings->Find(r, mapping))
            || !MswRegistry::ReadValues(key.Get(), reads, local ? 3 : 4)) {
            skipped.Add(relative + "\\" + r);
            complete = false;
            continue;
        }
        CStringArray devices;
        SplitDeviceNames(text, devices);
        // Refused device names are dropped from the resource, but the resource itself is still
        // loaded.
        if (!KeepSavableDevices(devices, relative, r, skipped))
            complete = false;
        if (name == VIRTUAL_DEDICATED_READER)
            hasVirtualReader = true;
        // Each loaded resource takes the next process-wide number, and its devices are recorded in
        // the assignments under the equipment name, which is empty for the global list.
        target.AddTail(new CDevice(name, static_cast<int>(kind), CONNECTION_NONE, static_cast<int>(mapping), "", 0,
                                   g_nextLoadedResource, devices));
        config.assignments.Add(equipmentName, name, std::move(devices));
        ++g_nextLoadedResource;
    }
    // Every list, including one whose key was missing or empty, ends with a Virtual Dedicated
    // Reader when none was read.
    if (!hasVirtualReader)
        target.AddTail(new CDevice(VIRTUAL_DEDICATED_READER, DEVICE_KIND_KEY_READER, CONNECTION_NONE, 0, "", 0,
                                   g_nextLoadedResource));
    return complete;
}

} // namespace

// A missing configuration, Global or Local key is not an error: the global list then holds only
// its virtual reader, and no equipment is added. Global resources are read first; every
// equipment's local resources then share one CGlobalMappings for their mappings.
bool LoadConfiguration(ConfigurationRef& config, CStringArray& skipped)
{
    MswRegistry::CReadSnapshot snapshot;
    const CString k = ConfigurationKey(config.name);
    // Each key is opened once: the configuration, its Global and Local lists,
    // every equipment.
    CRegKeyHandle root, global, localList;
    if (LayoutRegistry::OpenKey(k, root)) {
        MswRegistry::OpenKey(root.Get(), "Global", global);
        MswRegistry::OpenKey(root.Get(), "Local", localList);
    }
    CStringArray globalNames, names;
    if (global)
        MswRegistry::ListSubkeys(global.Get(), globalNames);
    bool complete =
        LoadResourcesBelow(config, "", config.resources, global.Get(), globalNames, nullptr, "Global", skipped);
    CGlobalMappings mappings(global.Get());
    if (localList)
        MswRegistry::ListSubkeys(localList.Get(), names);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        CString unused;
        // An equipment name a save would refuse skips that equipment together with all its
        // resources.
        if (!CheckKeyName("equipment", names[i], unused)) {
            skipped.Add("Local\\" + names[i]);
            complete = false;
            continue;
        }
        CRegKeyHandle equipmentKey;
        CStringArray resources;
        if (MswRegistry::OpenKey(localList.Get(), names[i], equipmentKey))
            MswRegistry::ListSubkeys(equipmentKey.Get(), resources);
        // Created with "COM1" and its subkey count as text; that count includes resources skipped
        // below.
        CEquipment* equipment =
            new CEquipment(names[i], "COM1", FormatString("%d", static_cast<int>(resources.GetSize())));
        config.equipment.AddTail(equipment);
        // An equipment whose key could not be opened passes a null key and no names, so it gets
        // only the virtual reader.
        if (!LoadResourcesBelow(config, names[i], equipment->GetDeviceList(), equipmentKey.Get(), resources, &mappings,
                                "Local\\" + names[i], skipped))
            complete = false;
    }
    return complete;
}

// Nothing is appended without a name or a ResponseFields key. When a field's own key cannot be
// opened, the field is still kept, with type 1 and sequence 0.
void LoadResponseFields(const CString& name, CResponseFieldList& fields, CStringArray* skipped)
{
    if (name.IsEmpty())
        return;
    MswRegistry::CReadSnapshot snapshot;
    CRegKeyHandle key;
    CStringArray names;
    if (!LayoutRegistry::OpenKey(ConfigurationKey(name) + "\\ResponseFields", key))
        return;
    MswRegistry::ListSubkeys(key.Get(), names);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        CString unused;
        if (!CheckKeyName("response field", names[i], unused)) {
            if (skipped)
                skipped->Add("ResponseFields\\" + names[i]);
            continue;
        }
        DWORD type = 0, sequence = 0;
        CRegKeyHandle field;
        if (MswRegistry::OpenKey(key.Get(), names[i], field)) {
            MswRegistry::ReadDword(field.Get(), "Type", type);
            MswRegistry::ReadDword(field.Get(), "Sequence", sequence);
        }
        fields.AddTail(CResponseField(names[i], type == 0 ? 1 : 0, static_cast<int>(sequence)));
    }
}

} // namespace ConfigLayout
