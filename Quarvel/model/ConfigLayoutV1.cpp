/*
 * Saves and loads configurations in the older layout, where each equipment's items sit under
 * Local\<equipment> and are also copied to Global. CollectItems turns an equipment's stored slot
 * readers and its devices into one list of Items, which is used both to check device names and to
 * write. Devices are keyed by their name without its first six characters. On load, any
 * non-reserved subkey becomes a device named "Crypto" plus that key. Loading reads only the Local
 * tree, fills the slot readers first and then the devices, and records assignments on the
 * configuration as it goes.
 */
#include "ConfigLayoutV1.h"

#include <vector>

#include "ConfigTypes.h"
#include "KeyNameCheck.h"

namespace ConfigLayoutV1 {

namespace {

const char* const kSetFailed = "Unable to set Registry entry";

// One item of an equipment as it is written: key, type and devices.
struct Item {
    CString key;
    DWORD type;
    // Points into the reader or device, so an Item is valid only while its equipment is.
    const CStringArray* devices;
};

// Slot readers come first, and only those marked stored; every device follows in list order.
// Device "Crypto7", for example, gets key "7".
void CollectItems(const CEquipment& equipment, std::vector<Item>& items)
{
    for (int slot = 0; slot < CEquipment::SLOT_COUNT; ++slot) {
        const CKeyReader* reader = equipment.GetKeyReader(slot);
        if (reader->IsStored())
            items.push_back(
                {ConfigLayout::StorageName(reader->GetName()), DEVICE_KIND_KEY_READER, &reader->GetAssignedDevices()});
    }
    const CDeviceList& list = equipment.GetDeviceList();
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDevice* device = list.GetNextDevice(pos);
        items.push_back(
            {DeviceKey(device->GetName()), static_cast<DWORD>(device->GetKind()), &device->GetAssignedDevices()});
    }
}

bool CheckNames(const ConfigurationRef& config, CString& message)
{
    if (!CheckKeyName("configuration", config.name, message))
        return false;
    for (POSITION pos = config.equipment.GetHeadPosition(); pos;) {
        const CEquipment* equipment = config.equipment.GetNextEquipment(pos);
        if (!CheckKeyName("equipment", equipment->GetName(), message))
            return false;
        const CDeviceList& list = equipment->GetDeviceList();
        for (POSITION at = list.GetHeadPosition(); at;) {
            const CDevice* device = list.GetNextDevice(at);
            const CString key = DeviceKey(device->GetName());
            // A device key that reads back as a slot would turn into another item.
            CString unused;
            // The check's own message is discarded in favour of one that names the full device
            // name. An empty key, from a name of six characters or fewer, also fails here.
            if (IsReservedResourceName(key) || !CheckKeyName("device", key, unused)) {
                message = "Error: The configuration contains an invalid device name: \"" + device->GetName()
                    + "\"\nDevice names are \"Crypto\" followed by a number.";
                return false;
            }
        }
        // The device names assigned to slot readers and devices are checked too, since they are
        // joined with semicolons when written.
        std::vector<Item> items;
        CollectItems(*equipment, items);
        for (const Item& item : items)
            for (INT_PTR i = 0; i < item.devices->GetSize(); ++i)
                if (!CheckDeviceName((*item.devices)[i], message))
                    return false;
    }
    return true;
}

// Local copies carry no Global value; Global copies get 0. Load Balancing is always written as 1.
bool WriteItem(ILayoutRegistry& registry, const CString& key, const Item& item, bool global)
{
    const CString devices = ConfigLayout::JoinDeviceNames(*item.devices);
    if (global && !registry.SetDword(key + "\\Global", 0))
        return false;
    return registry.SetDword(key + "\\Type", item.type) && registry.SetDword(key + "\\Load Balancing", 1)
        && registry.SetString(key + "\\Devices", devices);
}

bool WriteAll(const ConfigurationRef& config, ILayoutRegistry& registry, CString& message)
{
    const CString k = ConfigLayout::ConfigurationKey(config.name);
    if (registry.KeyExists(k) && !registry.DeleteKeyTree(k)) {
        message = FormatString("Unable to delete registry entry %s", k.GetString());
        return false;
    }
    if (!registry.CreateKey(k)) {
        message = FormatString("Unable to open or Create Registry entry %s", k.GetString());
        return false;
    }
    // Set here so every failed write below returns with this text; it is cleared at the end on
    // success.
    message = kSetFailed;
    // In this layout the version is always "1.0".
    if (!registry.SetString(k + "\\version", "1.0"))
        return false;
    for (POSITION pos = config.equipment.GetHeadPosition(); pos;) {
        const CEquipment* equipment = config.equipment.GetNextEquipment(pos);
        const CString e = k + "\\Local\\" + equipment->GetName();
        // An equipment without items keeps its key.
        if (!registry.CreateKey(e))
            return false;
        std::vector<Item> items;
        CollectItems(*equipment, items);
        for (const Item& item : items)
            if (!WriteItem(registry, e + "\\" + item.key, item, false)
                || !WriteItem(registry, k + "\\Global\\" + item.key, item, true))
                return false;
    }
    message.Empty();
    return true;
}

} // namespace

// Drops the first six characters without checking them: "Crypto12" gives "12", and six characters
// or fewer give an empty key.
CString DeviceKey(const CString& deviceName)
{
    return deviceName.GetLength() > 6 ? deviceName.Mid(6) : CString();
}

bool SaveConfiguration(const ConfigurationRef& config, CString& message, ILayoutRegistry& registry)
{
    // Cleared first so a successful save returns an empty message; a bad name returns before the
    // transaction opens, so nothing is written.
    message.Empty();
    if (!CheckNames(config, message))
        return false;
    CLayoutTransaction transaction(registry);
    if (!transaction.IsOpen()) {
        message = FormatString("Unable to open or Create Registry entry %s",
                               ConfigLayout::ConfigurationKey(config.name).GetString());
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

// Clears devices first. Fails when Type, Load Balancing or Devices is missing; Load Balancing must
// exist even though the callers do not use its value.
bool LoadDevice(const CString& keyPath, const CString& itemKey, DWORD& kind, DWORD& loadBalancing,
                CStringArray& devices, ILayoutRegistry& registry)
{
    devices.RemoveAll();
    const CString key = keyPath + "\\" + itemKey;
    CString text;
    if (!registry.GetDword(kind, key + "\\Type") || !registry.GetDword(loadBalancing, key + "\\Load Balancing")
        || !registry.GetString(text, key + "\\Devices"))
        return false;
    ConfigLayout::SplitDeviceNames(text, devices);
    return true;
}

bool LoadEquipmentDevices(ConfigurationRef& config, CEquipment& equipment, const CString& keyPath,
                          CStringArray& skipped, ILayoutRegistry& registry)
{
    // The path relative to the configuration key, for example "Local\E1", becomes the prefix of
    // skipped entries.
    const CString relative = keyPath.Mid(ConfigLayout::ConfigurationKey(config.name).GetLength() + 1);
    CStringArray names;
    registry.ListSubkeys(names, keyPath);
    bool complete = true;

    bool hasVirtualReader = false;
    // First pass: each slot looks for a subkey with its stored name. A match that is not a key
    // reader is skipped and makes the result false.
    for (int slot = 0; slot < CEquipment::SLOT_COUNT; ++slot) {
        const CString key = ConfigLayout::StorageName(CEquipment::SlotName(slot));
        bool present = false;
        for (INT_PTR i = 0; i < names.GetSize() && !present; ++i)
            present = names[i] == key;
        if (!present)
            continue;
        DWORD kind = 0, balancing = 0;
        CStringArray devices;
        if (!LoadDevice(keyPath, key, kind, balancing, devices, registry) || kind != DEVICE_KIND_KEY_READER) {
            skipped.Add(relative + "\\" + key);
            complete = false;
            continue;
        }
        const CString name = CEquipment::SlotName(slot);
        if (slot == CEquipment::SLOT_VIRTUAL_READER)
            hasVirtualReader = true;
        CKeyReader reader(name);
        reader.SetAssignedDevices(devices);
        reader.SetStored(true);
        equipment.SetKeyReader(slot, reader);
        config.assignments.Add(equipment.GetName(), name, devices);
    }
    // A missing virtual reader is put in its slot, marked stored, with no devices.
    if (!hasVirtualReader) {
        CKeyReader reader(VIRTUAL_DEDICATED_READER);
        reader.SetStored(true);
        equipment.SetKeyReader(CEquipment::SLOT_VIRTUAL_READER, reader);
    }

    int count = 0;
    // Second pass: every non-reserved subkey is a device and must be of crypto kind; reserved
    // names were handled as slots.
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const CString& d = names[i];
        if (IsReservedResourceName(d))
            continue;
        DWORD kind = 0, balancing = 0;
        CStringArray devices;
        if (!LoadDevice(keyPath, d, kind, balancing, devices, registry) || kind != DEVICE_KIND_CRYPTO) {
            skipped.Add(relative + "\\" + d);
            complete = false;
            continue;
        }
        // count numbers the loaded devices from 1 within each equipment and ends as the
        // equipment's device count; skipped entries take no number.
        ++count;
        const CString name = "Crypto" + d;
        equipment.GetDeviceList().AddTail(
            new CDevice(name, DEVICE_KIND_CRYPTO, CONNECTION_NONE, 0, "", 0, count, devices));
        config.assignments.Add(equipment.GetName(), name, devices);
    }
    equipment.SetDeviceCount(count);
    return complete;
}

// Only Local is read; the Global copies written by WriteAll are not consulted. Returns false if
// any item of any equipment was skipped.
bool LoadConfiguration(ConfigurationRef& config, CStringArray& skipped, ILayoutRegistry& registry)
{
    const CString k = ConfigLayout::ConfigurationKey(config.name);
    CStringArray names;
    registry.ListSubkeys(names, k + "\\Local");
    bool complete = true;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        CEquipment* equipment = new CEquipment(names[i], "COM1", "0");
        config.equipment.AddTail(equipment);
        if (!LoadEquipmentDevices(config, *equipment, k + "\\Local\\" + names[i], skipped, registry))
            complete = false;
    }
    return complete;
}

} // namespace ConfigLayoutV1
