/*
 * Saves and loads configurations in the version-1 layout. In it, each equipment under Local holds
 * its key-reader slots and its Crypto devices as sibling keys, and every item is also written once
 * under Global with mapping 0. A save checks names first: equipment unique, each device "Crypto"
 * plus a key that reads back, item keys unique per equipment, assigned device names savable. It
 * then replaces the configuration key in one transaction. A load reads only Local from one
 * snapshot, rebuilds each equipment's slots and numbered devices, records the assignments and
 * reports skipped entries by path.
 */
#include "ConfigLayoutV1.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AfxText.h"
#include "ConfigTypes.h"
#include "KeyNameCheck.h"

namespace ConfigLayoutV1 {

namespace {

// One item of an equipment as it is written: key, type and devices.
struct Item {
    // The key name it is stored under: a slot's storage name, or a device's name without its
    // "Crypto" prefix.
    CString key;
    // The in-memory name, passed with the key to the sibling-key check.
    CString name;
    DWORD type;
    // Points into the equipment's reader or device, so it is valid only while the configuration is
    // unchanged.
    const CStringArray* devices;
};

// Slots come first, in slot order and only those marked stored; then the device list in order,
// each under DeviceKey of its name.
void CollectItems(const CEquipment& equipment, std::vector<Item>& items)
{
    for (int slot = 0; slot < CEquipment::SLOT_COUNT; ++slot) {
        const CKeyReader* reader = equipment.GetKeyReader(slot);
        if (reader->IsStored())
            items.push_back({ConfigLayout::StorageName(reader->GetName()), reader->GetName(), DEVICE_KIND_KEY_READER,
                             &reader->GetAssignedDevices()});
    }
    const CDeviceList& list = equipment.GetDeviceList();
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDevice* device = list.GetNextDevice(pos);
        items.push_back({DeviceKey(device->GetName()), device->GetName(), static_cast<DWORD>(device->GetKind()),
                         &device->GetAssignedDevices()});
    }
}

// A device comes back from its key as "Crypto" + key, so only such a name,
// with a key that is not a slot's, reads back as itself.
bool ReadsBackAsItself(const CString& name)
{
    // Example: "Crypto7" has key "7" and passes when "7" is not reserved and can be a key.
    // "Crypto" alone gets an empty key, and "Modem7" fails the prefix test.
    const CString key = DeviceKey(name);
    CString unused;
    return name.Left(6) == "Crypto" && !IsReservedResourceName(key) && CheckKeyName("device", key, unused);
}

// Stops at the first problem with message set. Every device name of an equipment is tested for
// reading back before any item key is compared, so such a name is reported with the naming hint
// rather than as a clash.
bool CheckNames(const ConfigurationRef& config, CString& message)
{
    if (!CheckKeyName("configuration", config.name, message))
        return false;
    CSiblingKeys equipmentKeys("equipment");
    for (POSITION pos = config.equipment.GetHeadPosition(); pos;) {
        const CEquipment* equipment = config.equipment.GetNextEquipment(pos);
        if (!CheckKeyName("equipment", equipment->GetName(), message)
            || !equipmentKeys.Add(equipment->GetName(), message))
            return false;
        const CDeviceList& list = equipment->GetDeviceList();
        for (POSITION at = list.GetHeadPosition(); at;) {
            const CDevice* device = list.GetNextDevice(at);
            if (!ReadsBackAsItself(device->GetName())) {
                message = "Error: The configuration contains an invalid device name: \"" + device->GetName()
                    + "\"\nDevice names are \"Crypto\" followed by a number.";
                return false;
            }
        }
        // Slots and devices share the equipment's key (and the Global key).
        std::vector<Item> items;
        CollectItems(*equipment, items);
        CSiblingKeys itemKeys("device");
        for (const Item& item : items) {
            if (!itemKeys.Add(item.key, item.name, message))
                return false;
            for (INT_PTR i = 0; i < item.devices->GetSize(); ++i)
                if (!CheckDeviceName((*item.devices)[i], message))
                    return false;
        }
    }
    return true;
}

// Runs inside the transaction; deleting the tree first drops the keys of removed equipment or
// items. After the key is created, every failure, including creating Local or an equipment key,
// returns SET_FAILED; message is emptied on success.
bool WriteAll(const ConfigurationRef& config, CString& message)
{
    const CString k = ConfigLayout::ConfigurationKey(config.name);
    if (LayoutRegistry::KeyExists(k) && !LayoutRegistry::DeleteKeyTree(k)) {
        message = FormatString("Unable to delete registry entry %s", k.GetString());
        return false;
    }
    CRegKeyHandle key;
    if (!LayoutRegistry::CreateKey(k, key)) {
        message = FormatString("Unable to open or Create Registry entry %s", k.GetString());
        return false;
    }
    message = ConfigLayout::SET_FAILED;
    if (!MswRegistry::WriteString(key.Get(), "version", "1.0"))
        return false;
    CRegKeyHandle local, global;
    const DWORD notGlobal = 0;
    // Every equipment's item is written under Global too, the last one of a
    // name winning: each Global key is written once, with what the last one
    // holds, under the name its first one gave it.
    std::vector<Item> globals;
    // Keys are compared ignoring case here, so items "Ab" and "AB" in two equipment share one
    // Global key.
    std::map<std::string, size_t> globalAt; // upper-cased key name -> index in globals
    for (POSITION pos = config.equipment.GetHeadPosition(); pos;) {
        const CEquipment* equipment = config.equipment.GetNextEquipment(pos);
        // An equipment without items keeps its key.
        CRegKeyHandle e;
        if ((!local && !MswRegistry::CreateKey(key.Get(), "Local", local))
            || !MswRegistry::CreateKey(local.Get(), equipment->GetName(), e))
            return false;
        std::vector<Item> items;
        CollectItems(*equipment, items);
        for (const Item& item : items) {
            if (!ConfigLayout::WriteResource(e.Get(), item.key, nullptr, item.type, *item.devices))
                return false;
            // Example: equipment A writes item "5" and B later writes "5" too, so Global\5 is
            // written once with B's type and devices. With "Ab" then "AB", the key is named "Ab"
            // and holds the "AB" item's values.
            auto [at, added] = globalAt.emplace(AfxText::UpperCase(item.key.str()), globals.size());
            if (added) {
                globals.push_back(item);
            } else {
                globals[at->second].type = item.type;
                globals[at->second].devices = item.devices;
            }
        }
    }
    // Global is created only when some equipment has an item, and each entry stores mapping 0.
    for (const Item& item : globals)
        if ((!global && !MswRegistry::CreateKey(key.Get(), "Global", global))
            || !ConfigLayout::WriteResource(global.Get(), item.key, &notGlobal, item.type, *item.devices))
            return false;
    message.Empty();
    return true;
}

} // namespace

// Drops the first six characters, the length of "Crypto", without testing them: "Crypto12" gives
// "12", and a name of six characters or fewer gives an empty key.
CString DeviceKey(const CString& deviceName)
{
    return deviceName.GetLength() > 6 ? deviceName.Mid(6) : CString();
}

// Names are checked before the transaction starts, so a refused name fails the save with nothing
// written.
bool SaveConfiguration(const ConfigurationRef& config, CString& message)
{
    message.Empty();
    if (!CheckNames(config, message))
        return false;
    return SaveInTransaction(message,
                             FormatString("Unable to open or Create Registry entry %s",
                                          ConfigLayout::ConfigurationKey(config.name).GetString()),
                             ConfigLayout::SET_FAILED, [&](CString& m) { return WriteAll(config, m); });
}

namespace {

// The item's key below the equipment's open key.
bool LoadDeviceBelow(HKEY parent, const CString& itemKey, DWORD& kind, DWORD& loadBalancing, CStringArray& devices)
{
    // Cleared first so a failed read leaves no names behind; a null parent (equipment key not
    // opened) fails without touching the registry.
    devices.RemoveAll();
    CRegKeyHandle key;
    CString text;
    const MswRegistry::ValueRead reads[] = {
        {"Type", &kind, nullptr}, {"Load Balancing", &loadBalancing, nullptr}, {"Devices", nullptr, &text}};
    if (!parent || !MswRegistry::OpenKey(parent, itemKey, key) || !MswRegistry::ReadValues(key.Get(), reads, 3))
        return false;
    ConfigLayout::SplitDeviceNames(text, devices);
    return true;
}

// The slots and devices below the equipment's open key (null: none);
// relative: its path below the configuration key.
bool LoadEquipmentBelow(ConfigurationRef& config, CEquipment& equipment, HKEY parent, const CString& relative,
                        CStringArray& skipped)
{
    CStringArray names;
    if (parent)
        MswRegistry::ListSubkeys(parent, names);
    bool complete = true;

    bool hasVirtualReader = false;
    // A slot is loaded only when its storage name is among the listed subkeys. It must read back
    // as a key reader; otherwise it is skipped and reported.
    for (int slot = 0; slot < CEquipment::SLOT_COUNT; ++slot) {
        const CString key = ConfigLayout::StorageName(CEquipment::SlotName(slot));
        bool present = false;
        for (INT_PTR i = 0; i < names.GetSize() && !present; ++i)
            present = names[i] == key;
        if (!present)
            continue;
        DWORD kind = 0, balancing = 0;
        CStringArray devices;
        if (!LoadDeviceBelow(parent, key, kind, balancing, devices) || kind != DEVICE_KIND_KEY_READER) {
            skipped.Add(relative + "\\" + key);
            complete = false;
            continue;
        }
        if (!ConfigLayout::KeepSavableDevices(devices, relative, key, skipped))
            complete = false;
        const CString name = CEquipment::SlotName(slot);
        // Records whether the virtual reader slot was read; if not, a stored reader with no
        // devices fills that slot below.
        if (slot == CEquipment::SLOT_VIRTUAL_READER)
            hasVirtualReader = true;
        CKeyReader reader(name);
        reader.SetAssignedDevices(devices);
        reader.SetStored(true);
        equipment.SetKeyReader(slot, reader);
        config.assignments.Add(equipment.GetName(), name, std::move(devices));
    }
    if (!hasVirtualReader) {
        CKeyReader reader(VIRTUAL_DEDICATED_READER);
        reader.SetStored(true);
        equipment.SetKeyReader(CEquipment::SLOT_VIRTUAL_READER, reader);
    }

    int count = 0;
    // Reserved names are passed over here; each other subkey must be a crypto device with readable
    // values.
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const CString& d = names[i];
        if (IsReservedResourceName(d))
            continue;
        DWORD kind = 0, balancing = 0;
        CStringArray devices;
        CString unused;
        if (!CheckKeyName("device", d, unused) || !LoadDeviceBelow(parent, d, kind, balancing, devices)
            || kind != DEVICE_KIND_CRYPTO) {
            skipped.Add(relative + "\\" + d);
            complete = false;
            continue;
        }
        if (!ConfigLayout::KeepSavableDevices(devices, relative, d, skipped))
            complete = false;
        ++count;
        // The name is rebuilt as "Crypto" plus its key, and count numbers the kept devices from 1;
        // a skipped key takes no number.
        const CString name = "Crypto" + d;
        equipment.GetDeviceList().AddTail(
            new CDevice(name, DEVICE_KIND_CRYPTO, CONNECTION_NONE, 0, "", 0, count, devices));
        config.assignments.Add(equipment.GetName(), name, std::move(devices));
    }
    // Counts only the devices kept, replacing the "0" given at creation.
    equipment.SetDeviceCount(count);
    return complete;
}

} // namespace

// Global is not read: every item comes from Local. An equipment whose key cannot be opened is
// still added, with only its virtual reader and no devices.
bool LoadConfiguration(ConfigurationRef& config, CStringArray& skipped)
{
    MswRegistry::CReadSnapshot snapshot;
    const CString k = ConfigLayout::ConfigurationKey(config.name);
    // The Local list and every equipment key are opened once.
    CStringArray names;
    CRegKeyHandle local;
    if (LayoutRegistry::OpenKey(k + "\\Local", local))
        MswRegistry::ListSubkeys(local.Get(), names);
    bool complete = true;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        CString unused;
        if (!CheckKeyName("equipment", names[i], unused)) {
            skipped.Add("Local\\" + names[i]);
            complete = false;
            continue;
        }
        CEquipment* equipment = new CEquipment(names[i], "COM1", "0");
        config.equipment.AddTail(equipment);
        CRegKeyHandle key;
        MswRegistry::OpenKey(local.Get(), names[i], key);
        if (!LoadEquipmentBelow(config, *equipment, key.Get(), "Local\\" + names[i], skipped))
            complete = false;
    }
    return complete;
}

} // namespace ConfigLayoutV1
