// The device catalog under <root>\Devices\<category>\<device name>, and the
// carrying of a renamed or deleted catalog device into the stored configurations.
#pragma once

#include "Afx.h"
#include "DeviceList.h"
#include "LayoutRegistry.h"

namespace CatalogStore {

// <root>\Devices
CString CatalogKey();

// Refills the catalog from the registry; leaves it as it is when there is no catalog key.
void LoadDeviceCatalog(CDeviceList& catalog);
// Appends the devices of one category. Values are taken by position: address
// (or host name), port (or reader id), and the LMK check value when there are
// exactly three.
void LoadCatalogCategory(CDeviceList& catalog, const CString& category);

// Writes every device to its key, values created in the fixed order, in one
// registry transaction. Names are checked first; any failed write fails the
// whole save and leaves the stored catalog as it was.
bool SaveDeviceCatalog(const CDeviceList& catalog, CString& message);

// Moves the catalog key of the device once named oldName to its new state and,
// when the name changed, renames (or, for an empty new device name, drops) it in
// the "Devices" values of every stored configuration. One transaction: on failure
// nothing changes and the message is "Error occurred while updating application
// configuration".
bool UpdateCatalogDeviceInConfigurations(const CString& oldName, const CDevice& newState, CString& message);

// A catalog change as the catalog window makes it: the update above followed by
// the save of the whole catalog, both in one transaction.
bool ApplyCatalogChange(const CString& oldName, const CDevice& newState, const CDeviceList& catalog, CString& message);

} // namespace CatalogStore
