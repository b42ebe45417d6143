/*
 * Loads, saves and edits the device catalog under the layout root's Devices key, with one subkey
 * per category and one per device, and keeps device names used by configurations in step with
 * renames and deletions. Loading reads each category in one call where the registry allows,
 * otherwise key by key; both paths read values by position. Saving and updating run WriteCatalog
 * and UpdateDevice through SaveInTransaction. Both set the failure message before writing, so a
 * write that fails part-way leaves an error text, and success empties it.
 */
#include "CatalogStore.h"

#include <cstring>

#include "ConfigLayout.h"
#include "ConfigTypes.h"
#include "KeyNameCheck.h"
#include "MswString.h"

namespace CatalogStore {

namespace {

// The message left when UpdateDevice fails after its checks, and the failure text passed to
// SaveInTransaction for updates.
const char* const kUpdateFailed = "Error occurred while updating application configuration";

// Splits a PC/SC address "host:reader id" at its first colon; false when there
// is none or it comes first.
bool SplitPcscAddress(const CString& address, CString& host, CString& readerId)
{
    // For example "pc1:Reader 0" gives host "pc1" and reader id "Reader 0"; "pc1" and ":x" are
    // refused, and the reader id may hold further colons.
    int at = address.Find(':');
    if (at <= 0)
        return false;
    host = address.Left(at);
    readerId = address.Mid(at + 1);
    return true;
}

bool CheckDevice(const CDevice& device, CString& message)
{
    // Accepts only the three catalog categories, then applies the shared device name check;
    // message holds the reason on failure.
    const CString category = device.GetCategory();
    if (category != CatalogCategory::Crypto && category != CatalogCategory::IpKeyReaders
        && category != CatalogCategory::PcScKeyReaders) {
        message = "Error: The catalog contains a device of an unknown category: \"" + category + "\"";
        return false;
    }
    return CheckDeviceName(device.GetDeviceName(), message);
}

// Writes the device's values under the given names, by position.
bool WriteDeviceValues(HKEY key, const CDevice& device, const CStringArray& names)
{
    // A PC/SC device stores host and reader id from its split address, under the first two names.
    if (device.GetCategory() == CatalogCategory::PcScKeyReaders) {
        CString host, readerId;
        if (!SplitPcscAddress(device.GetAddress(), host, readerId))
            return true; // such a device keeps its key without values
        return MswRegistry::WriteString(key, names[0], host) && MswRegistry::WriteString(key, names[1], readerId);
    }
    // Other devices store address and port, plus the LMK check value only when exactly three names
    // are given.
    if (!MswRegistry::WriteString(key, names[0], device.GetAddress())
        || !MswRegistry::WriteDword(key, names[1], static_cast<DWORD>(device.GetPort())))
        return false;
    if (names.GetSize() == 3)
        return MswRegistry::WriteString(key, names[2], device.GetLmkCheckValue());
    return true;
}

CStringArray StandardNames(const CString& category)
{
    // Default value names in the positions WriteDeviceValues and the loaders use: two for PC/SC
    // and IP readers, three for crypto devices.
    CStringArray names;
    if (category == CatalogCategory::PcScKeyReaders) {
        names.Add("hostname");
        names.Add("pcsc id");
    } else {
        names.Add("ip");
        names.Add("port");
        if (category == CatalogCategory::Crypto)
            names.Add("LMK Check Value");
    }
    return names;
}

bool WriteCatalog(const CDeviceList& catalog, CString& message)
{
    // One sibling set per category, so two devices may share a name only in different categories.
    CSiblingKeys keys[3] = {CSiblingKeys("device"), CSiblingKeys("device"), CSiblingKeys("device")};
    const char* const categories[3] = {CatalogCategory::Crypto, CatalogCategory::IpKeyReaders,
                                       CatalogCategory::PcScKeyReaders};
    for (POSITION pos = catalog.GetHeadPosition(); pos;) {
        const CDevice* device = catalog.GetNextDevice(pos);
        // Every device is checked before any write, so a bad name or a clash writes nothing.
        if (!CheckDevice(*device, message))
            return false;
        for (int c = 0; c < 3; ++c)
            if (device->GetCategory() == categories[c] && !keys[c].Add(device->GetDeviceName(), message))
                return false;
    }
    // From here a failed write returns with SET_FAILED as the message; success empties it.
    message = ConfigLayout::SET_FAILED;
    CRegKeyHandle root;
    // An empty catalog opens no root key and writes nothing.
    if (!catalog.IsEmpty() && !LayoutRegistry::CreateKey(CatalogKey(), root))
        return false;
    CRegKeyHandle category[3];
    for (POSITION pos = catalog.GetHeadPosition(); pos;) {
        const CDevice* device = catalog.GetNextDevice(pos);
        int c = 0;
        // Cannot run past the third category, since the first pass refused any other.
        while (device->GetCategory() != categories[c])
            ++c;
        CRegKeyHandle key;
        // Each category key is created on first use and kept open for the devices after it.
        if ((!category[c] && !MswRegistry::CreateKey(root.Get(), categories[c], category[c]))
            || !MswRegistry::CreateKey(category[c].Get(), device->GetDeviceName(), key)
            || !WriteDeviceValues(key.Get(), *device, StandardNames(device->GetCategory())))
            return false;
    }
    message.Empty();
    return true;
}

// Rewrites one "Devices" value with the device renamed or dropped.
bool RewriteDevices(const CString& key, const CString& oldName, const CString& newName)
{
    // Entries of the ';'-separated list that match oldName without case are replaced by newName,
    // or dropped when it is empty. For example "A;b;C" with oldName "B" and newName "X" becomes
    // "A;X;C". The value is written back even when nothing matched.
    CString text;
    LayoutRegistry::GetString(text, key + "\\Devices");
    CStringArray parts, kept;
    MswString::Split(parts, text, ';');
    for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
        if (parts[i].CompareNoCase(oldName) != 0)
            kept.Add(parts[i]);
        else if (!newName.IsEmpty())
            kept.Add(newName);
    }
    return LayoutRegistry::SetString(key + "\\Devices", MswString::Join(kept, ";"));
}

bool RewriteConfigurations(const CString& oldName, const CString& newName)
{
    // With no AppConfig key, or one that cannot be listed, there is nothing to rewrite and the
    // result is true. Otherwise every resource under Global and under each Local equipment is
    // rewritten, and the first failed write stops the walk.
    const CString appConfig = CString(ConfigLayout::ROOT) + "\\AppConfig";
    CStringArray configs;
    if (!LayoutRegistry::KeyExists(appConfig) || !LayoutRegistry::ListSubkeys(configs, appConfig))
        return true;
    for (INT_PTR a = 0; a < configs.GetSize(); ++a) {
        const CString k = appConfig + "\\" + configs[a];
        CStringArray resources;
        LayoutRegistry::ListSubkeys(resources, k + "\\Global");
        for (INT_PTR r = 0; r < resources.GetSize(); ++r)
            if (!RewriteDevices(k + "\\Global\\" + resources[r], oldName, newName))
                return false;
        CStringArray equipment;
        LayoutRegistry::ListSubkeys(equipment, k + "\\Local");
        for (INT_PTR e = 0; e < equipment.GetSize(); ++e) {
            const CString ek = k + "\\Local\\" + equipment[e];
            CStringArray items;
            LayoutRegistry::ListSubkeys(items, ek);
            for (INT_PTR r = 0; r < items.GetSize(); ++r)
                if (!RewriteDevices(ek + "\\" + items[r], oldName, newName))
                    return false;
        }
    }
    return true;
}

bool UpdateDevice(const CString& oldName, const CDevice& newState, CString& message)
{
    // An empty new name means delete: the check is skipped and matching keys are only removed.
    const CString newName = newState.GetDeviceName();
    if (!newName.IsEmpty() && !CheckDevice(newState, message))
        return false;
    message = kUpdateFailed;
    // Only the new state's category is searched; every key matching oldName without case is
    // deleted.
    const CString p = CatalogKey() + "\\" + newState.GetCategory();
    CStringArray devices;
    if (!LayoutRegistry::KeyExists(p) || !LayoutRegistry::ListSubkeys(devices, p))
        return false;
    for (INT_PTR i = 0; i < devices.GetSize(); ++i) {
        if (devices[i].CompareNoCase(oldName) != 0)
            continue;
        const CString key = p + "\\" + devices[i];
        CStringArray names;
        // The old value names are listed before the delete so the recreated key can keep them.
        if (!LayoutRegistry::ListValues(names, key) || !LayoutRegistry::DeleteKeyTree(key))
            return false;
        if (newName.IsEmpty())
            continue;
        CRegKeyHandle newKey;
        if (!LayoutRegistry::CreateKey(p + "\\" + newName, newKey))
            return false;
        // A key edited by hand down to fewer values gets the standard names.
        if (names.GetSize() < 2)
            names.Copy(StandardNames(newState.GetCategory()));
        // Values go under the old names in the order they were listed. A key with three values
        // keeps three, so a crypto device keeps its LMK check value name.
        if (!WriteDeviceValues(newKey.Get(), newState, names))
            return false;
    }
    // A change of case alone leaves configurations as they are, since RewriteDevices matches
    // without case anyway.
    if (newName.CompareNoCase(oldName) != 0 && !RewriteConfigurations(oldName, newName))
        return false;
    message.Empty();
    return true;
}

// A value as ReadString reads it: the stored bytes less the last (the
// terminating zero), whatever the type.
CString TextOf(const RegStore::ValueView& v)
{
    // An empty value gives an empty text rather than a length of -1.
    return CString(v.data.data(), static_cast<int>(v.data.empty() ? 0 : v.data.size() - 1));
}

// The devices of one category as the key-by-key read makes them: values by
// position (address or host name, port or reader id, and the LMK check value
// when there are exactly three).
void AddReadDevices(CDeviceList& catalog, const CString& category, const CRegSubkeyValues& read)
{
    // A device key with no values still becomes a device, with an empty address and port 0.
    const bool pcsc = category == CatalogCategory::PcScKeyReaders;
    for (size_t i = 0; i < read.size(); ++i) {
        const size_t n = read.ValueCount(i);
        CString address, lmk;
        DWORD port = 0;
        if (n > 0)
            address = TextOf(read.Value(i, 0));
        if (pcsc) {
            // For PC/SC the two texts join as "host:reader id", the form SplitPcscAddress takes
            // apart; a missing reader id still leaves the colon.
            address += ":" + (n > 1 ? TextOf(read.Value(i, 1)) : CString());
        } else {
            if (n > 1) {
                const RegStore::ValueView v = read.Value(i, 1);
                // The port is taken only from a 4-byte REG_DWORD; any other type or size leaves 0,
                // as a failed ReadDword does on the key-by-key path.
                if (v.type == REG_DWORD && v.data.size() == sizeof port)
                    std::memcpy(&port, v.data.data(), sizeof port);
            }
            if (n == 3)
                lmk = TextOf(read.Value(i, 2));
        }
        const std::string_view name = read.Name(i);
        catalog.AddTail(new CDevice(CString(name.data(), static_cast<int>(name.size())), category, address,
                                    static_cast<int>(port), lmk));
    }
}

} // namespace

CString CatalogKey()
{
    return CString(ConfigLayout::ROOT) + "\\Devices";
}

void LoadCatalogCategory(CDeviceList& catalog, const CString& category)
{
    // A missing category key adds nothing.
    CRegKeyHandle parent;
    if (!LayoutRegistry::OpenKey(CatalogKey() + "\\" + category, parent))
        return;
    // Thousands of devices: read at once where the registry can, otherwise
    // key by key. Both give the same devices.
    CRegSubkeyValues read;
    if (MswRegistry::ReadSubkeysWithValues(parent.Get(), read)) {
        AddReadDevices(catalog, category, read);
        return;
    }
    CStringArray devices;
    if (!MswRegistry::ListSubkeys(parent.Get(), devices))
        return;
    // A device key that cannot be opened or listed ends the category, keeping the devices already
    // added.
    for (INT_PTR i = 0; i < devices.GetSize(); ++i) {
        CRegKeyHandle key;
        CStringArray values;
        if (!MswRegistry::OpenKey(parent.Get(), devices[i], key) || !MswRegistry::ListValues(key.Get(), values))
            return;
        CString address, second, lmk;
        DWORD port = 0;
        if (values.GetSize() > 0)
            MswRegistry::ReadString(key.Get(), values[0], address);
        if (category == CatalogCategory::PcScKeyReaders) {
            if (values.GetSize() > 1)
                MswRegistry::ReadString(key.Get(), values[1], second);
            address += ":" + second;
        } else {
            if (values.GetSize() > 1 && !MswRegistry::ReadDword(key.Get(), values[1], port))
                port = 0;
            if (values.GetSize() == 3)
                MswRegistry::ReadString(key.Get(), values[2], lmk);
        }
        catalog.AddTail(new CDevice(devices[i], category, address, static_cast<int>(port), lmk));
    }
}

void LoadDeviceCatalog(CDeviceList& catalog)
{
    // The snapshot spans all three category reads. The list is emptied only when the Devices key
    // exists, so a missing key leaves the caller's list unchanged.
    MswRegistry::CReadSnapshot snapshot;
    if (!LayoutRegistry::KeyExists(CatalogKey()))
        return;
    catalog.DeleteAll();
    for (const char* category :
         {CatalogCategory::Crypto, CatalogCategory::IpKeyReaders, CatalogCategory::PcScKeyReaders})
        LoadCatalogCategory(catalog, category);
}

bool SaveDeviceCatalog(const CDeviceList& catalog, CString& message)
{
    // Validates and writes the whole catalog as one transaction, with SET_FAILED as the failure
    // text.
    return SaveInTransaction(message, ConfigLayout::SET_FAILED, ConfigLayout::SET_FAILED,
                             [&](CString& m) { return WriteCatalog(catalog, m); });
}

bool UpdateCatalogDeviceInConfigurations(const CString& oldName, const CDevice& newState, CString& message)
{
    return SaveInTransaction(message, kUpdateFailed, kUpdateFailed,
                             [&](CString& m) { return UpdateDevice(oldName, newState, m); });
}

bool ApplyCatalogChange(const CString& oldName, const CDevice& newState, const CDeviceList& catalog, CString& message)
{
    // The device update and the full catalog write share one transaction; the catalog is written
    // only when the update succeeded.
    return SaveInTransaction(message, kUpdateFailed, kUpdateFailed, [&](CString& m) {
        return UpdateDevice(oldName, newState, m) && WriteCatalog(catalog, m);
    });
}

} // namespace CatalogStore
