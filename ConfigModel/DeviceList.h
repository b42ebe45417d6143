// Owning list of CDevice records: the device catalog, a configuration's global
// resources, or an equipment's own devices or resources.
#pragma once

#include "Afx.h"
#include "Device.h"

class CDeviceList : public CObList {
public:
    CDeviceList() = default;
    ~CDeviceList() override;

    // Removes and deletes every element, head first.
    void DeleteAll();
    // First element whose name equals the text, ignoring case; null when none.
    POSITION FindByName(const CString& name) const;
    // First element whose device name equals the text, ignoring case; null when none.
    POSITION FindByDeviceName(const CString& deviceName) const;
    // Fills the target with new catalog records copied from this list's elements
    // of the category (compared exactly). The target owns the copies.
    void CopyCategory(const CString& category, CDeviceList& target) const;

    CDevice* GetNextDevice(POSITION& pos) { return static_cast<CDevice*>(GetNext(pos)); }
    const CDevice* GetNextDevice(POSITION& pos) const { return static_cast<const CDevice*>(GetNext(pos)); }
    CDevice* GetDeviceAt(POSITION pos) { return static_cast<CDevice*>(GetAt(pos)); }
    const CDevice* GetDeviceAt(POSITION pos) const { return static_cast<const CDevice*>(GetAt(pos)); }
};
