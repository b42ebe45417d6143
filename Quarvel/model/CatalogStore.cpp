/*
 * Reads and writes the device catalog under ROOT\Devices\category\device name, and keeps every
 * configuration's "Devices" lists in step when a device is renamed or removed. Each device key
 * holds values read by position: address and port (plus an LMK check value for crypto devices),
 * or, for PC/SC readers, host and reader id, which are joined in memory as "host:reader id". Each
 * public write function opens a CLayoutTransaction and commits only after every step succeeds; on
 * failure it returns early without committing and leaves its message set.
 */
#include "CatalogStore.h"

#include "ConfigLayout.h"
#include "ConfigTypes.h"
#include "KeyNameCheck.h"
#include "MswString.h"

namespace CatalogStore {

namespace {

const char* const kUpdateFailed = "Error occurred while updating application configuration";
const char* const kSetFailed = "Unable to set Registry entry";

// Splits a PC/SC address "host:reader id" at its first colon; false when there
// is none or it comes first.
bool SplitPcscAddress(const CString& address, CString& host, CString& readerId)
{
    // For "pc7:2" this gives host "pc7" and reader id "2"; ":2" fails because the colon is at
    // index 0, and later colons stay in the reader id.
    int at = address.Find(':');
    if (at <= 0)
        return false;
    host = address.Left(at);
    readerId = address.Mid(at + 1);
    return true;
}

bool CheckDevice(const CDevice& device, CString& message)
{
    const CString category = device.GetCategory();
    // Only the three catalog categories are accepted; the name check is left to CheckDeviceName.
    if (category != CatalogCategory::Crypto && category != CatalogCategory::IpKeyReaders
        && category != CatalogCategory::PcScKeyReaders) {
        message = "Error: The catalog contains a device of an unknown category: \"" + category + "\"";
        return false;
    }
    return CheckDeviceName(device.GetDeviceName(), message);
}

// Writes the device's values under the given names, by position.
bool WriteDeviceValues(ILayoutRegistry& registry, const CString& key, const CDevice& device, const CStringArray& names)
{
    if (device.GetCategory() == CatalogCategory::PcScKeyReaders) {
        CString host, readerId;
        if (!SplitPcscAddress(device.GetAddress(), host, readerId))
            return true; // such a device keeps its key without values
        // Callers pass at least two names: StandardNames gives two or three, and UpdateDevice pads
        // shorter lists.
        return registry.SetString(key + "\\" + names[0], host) && registry.SetString(key + "\\" + names[1], readerId);
    }
    if (!registry.SetString(key + "\\" + names[0], device.GetAddress())
        || !registry.SetDword(key + "\\" + names[1], static_cast<DWORD>(device.GetPort())))
        return false;
    // The third value is written only when exactly three names are passed, so any fourth name read
    // from a key is dropped.
    if (names.GetSize() == 3)
        return registry.SetString(key + "\\" + names[2], device.GetLmkCheckValue());
    return true;
}

CStringArray StandardNames(const CString& category)
{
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

bool WriteCatalog(const CDeviceList& catalog, ILayoutRegistry& registry, CString& message)
{
    // Every device is validated before any key is written, so a bad device fails with nothing
    // changed yet.
    for (POSITION pos = catalog.GetHeadPosition(); pos;)
        if (!CheckDevice(*catalog.GetNextDevice(pos), message))
            return false;
    // Set before writing, so any failed write reports it; it is cleared only on success.
    message = kSetFailed;
    for (POSITION pos = catalog.GetHeadPosition(); pos;) {
        const CDevice* device = catalog.GetNextDevice(pos);
        const CString key = CatalogKey() + "\\" + device->GetCategory() + "\\" + device->GetDeviceName();
        if (!registry.CreateKey(key)
            || !WriteDeviceValues(registry, key, *device, StandardNames(device->GetCategory())))
            return false;
    }
    message.Empty();
    return true;
}

// Rewrites one "Devices" value with the device renamed or dropped.
bool RewriteDevices(ILayoutRegistry& registry, const CString& key, const CString& oldName, const CString& newName)
{
    CString text;
    registry.GetString(text, key + "\\Devices");
    CStringArray parts, kept;
    MswString::Split(parts, text, ';');
    for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
        // The match ignores case. With "HSM1;hsm2;R1", old "HSM2" and new "HSM3", the result is
        // "HSM1;HSM3;R1"; with an empty new name it is "HSM1;R1". The value is written back even
        // when nothing matched.
        if (parts[i].CompareNoCase(oldName) != 0)
            kept.Add(parts[i]);
        else if (!newName.IsEmpty())
            kept.Add(newName);
    }
    return registry.SetString(key + "\\Devices", MswString::Join(kept, ";"));
}

bool RewriteConfigurations(ILayoutRegistry& registry, const CString& oldName, const CString& newName)
{
    const CString appConfig = CString(ConfigLayout::ROOT) + "\\AppConfig";
    CStringArray configs;
    // When no configurations exist there is nothing to rewrite, which counts as success.
    if (!registry.KeyExists(appConfig) || !registry.ListSubkeys(configs, appConfig))
        return true;
    for (INT_PTR a = 0; a < configs.GetSize(); ++a) {
        const CString k = appConfig + "\\" + configs[a];
        CStringArray resources;
        // Resources are found at AppConfig\config\Global\resource and at
        // AppConfig\config\Local\equipment\resource.
        registry.ListSubkeys(resources, k + "\\Global");
        for (INT_PTR r = 0; r < resources.GetSize(); ++r)
            if (!RewriteDevices(registry, k + "\\Global\\" + resources[r], oldName, newName))
                return false;
        CStringArray equipment;
        registry.ListSubkeys(equipment, k + "\\Local");
        for (INT_PTR e = 0; e < equipment.GetSize(); ++e) {
            const CString ek = k + "\\Local\\" + equipment[e];
            CStringArray items;
            registry.ListSubkeys(items, ek);
            for (INT_PTR r = 0; r < items.GetSize(); ++r)
                if (!RewriteDevices(registry, ek + "\\" + items[r], oldName, newName))
                    return false;
        }
    }
    return true;
}

bool UpdateDevice(const CString& oldName, const CDevice& newState, ILayoutRegistry& registry, CString& message)
{
    const CString newName = newState.GetDeviceName();
    // An empty new name means removal, so only a kept or renamed device is validated.
    if (!newName.IsEmpty() && !CheckDevice(newState, message))
        return false;
    message = kUpdateFailed;
    // The old key is searched for under the new state's category, so a device cannot move between
    // categories here.
    const CString p = CatalogKey() + "\\" + newState.GetCategory();
    CStringArray devices;
    if (!registry.KeyExists(p) || !registry.ListSubkeys(devices, p))
        return false;
    for (INT_PTR i = 0; i < devices.GetSize(); ++i) {
        if (devices[i].CompareNoCase(oldName) != 0)
            continue;
        const CString key = p + "\\" + devices[i];
        CStringArray names;
        // Value names are read before the key is deleted, so the recreated key keeps its original
        // names and their order.
        if (!registry.ListValues(names, key) || !registry.DeleteKeyTree(key))
            return false;
        if (newName.IsEmpty())
            continue;
        const CString newKey = p + "\\" + newName;
        if (!registry.CreateKey(newKey))
            return false;
        // A key edited by hand down to fewer values gets the standard names.
        if (names.GetSize() < 2)
            names.Copy(StandardNames(newState.GetCategory()));
        if (!WriteDeviceValues(registry, newKey, newState, names))
            return false;
    }
    // A change of case only, such as "hsm1" to "HSM1", leaves the configuration lists untouched;
    // an old name that is not found still rewrites them.
    if (newName.CompareNoCase(oldName) != 0 && !RewriteConfigurations(registry, oldName, newName))
        return false;
    message.Empty();
    return true;
}

} // namespace

CString CatalogKey()
{
    return CString(ConfigLayout::ROOT) + "\\Devices";
}

void LoadCatalogCategory(CDeviceList& catalog, const CString& category, ILayoutRegistry& registry)
{
    const CString p = CatalogKey() + "\\" + category;
    CStringArray devices;
    if (!registry.KeyExists(p) || !registry.ListSubkeys(devices, p))
        return;
    for (INT_PTR i = 0; i < devices.GetSize(); ++i) {
        const CString key = p + "\\" + devices[i];
        CStringArray values;
        // A failed value listing stops the whole category, keeping the devices already added.
        if (!registry.ListValues(values, key))
            return;
        CString address, second, lmk;
        DWORD port = 0;
        if (values.GetSize() > 0)
            registry.GetString(address, key + "\\" + values[0]);
        if (category == CatalogCategory::PcScKeyReaders) {
            if (values.GetSize() > 1)
                registry.GetString(second, key + "\\" + values[1]);
            // Always joined, so a reader with missing values loads as ":" plus whatever was read.
            address += ":" + second;
        } else {
            // A missing or unreadable port loads as 0.
            if (values.GetSize() > 1 && !registry.GetDword(port, key + "\\" + values[1]))
                port = 0;
            if (values.GetSize() == 3)
                registry.GetString(lmk, key + "\\" + values[2]);
        }
        catalog.AddTail(new CDevice(devices[i], category, address, static_cast<int>(port), lmk));
    }
}

void LoadDeviceCatalog(CDeviceList& catalog, ILayoutRegistry& registry)
{
    // When the catalog key is missing, the list is left as it is and is not cleared.
    if (!registry.KeyExists(CatalogKey()))
        return;
    catalog.DeleteAll();
    for (const char* category :
         {CatalogCategory::Crypto, CatalogCategory::IpKeyReaders, CatalogCategory::PcScKeyReaders})
        LoadCatalogCategory(catalog, category, registry);
}

bool SaveDeviceCatalog(const CDeviceList& catalog, CString& message, ILayoutRegistry& registry)
{
    CLayoutTransaction transaction(registry);
    if (!transaction.IsOpen()) {
        message = kSetFailed;
        return false;
    }
    // WriteCatalog sets its own message when it fails.
    if (!WriteCatalog(catalog, registry, message))
        return false;
    if (!transaction.Commit()) {
        message = kSetFailed;
        return false;
    }
    return true;
}

bool UpdateCatalogDeviceInConfigurations(const CString& oldName, const CDevice& newState, CString& message,
                                         ILayoutRegistry& registry)
{
    CLayoutTransaction transaction(registry);
    if (!transaction.IsOpen()) {
        message = kUpdateFailed;
        return false;
    }
    if (!UpdateDevice(oldName, newState, registry, message))
        return false;
    if (!transaction.Commit()) {
        message = kUpdateFailed;
        return false;
    }
    return true;
}

bool ApplyCatalogChange(const CString& oldName, const CDevice& newState, const CDeviceList& catalog, CString& message,
                        ILayoutRegistry& registry)
{
    CLayoutTransaction transaction(registry);
    if (!transaction.IsOpen()) {
        message = kUpdateFailed;
        return false;
    }
    // The update and the full catalog write share one transaction, which is committed only when
    // both succeed.
    if (!UpdateDevice(oldName, newState, registry, message) || !WriteCatalog(catalog, registry, message))
        return false;
    if (!transaction.Commit()) {
        message = kUpdateFailed;
        return false;
    }
    return true;
}

} // namespace CatalogStore
