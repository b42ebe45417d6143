/*
 * Implements lookups and category copies over an owning list of CDevice pointers; DeleteAll and
 * the destructor free the elements.
 */
#include "DeviceList.h"

CDeviceList::~CDeviceList()
{
    DeleteAll();
}

void CDeviceList::DeleteAll()
{
    while (!IsEmpty())
        delete static_cast<CDevice*>(RemoveHead());
}

POSITION CDeviceList::FindByName(const CString& name) const
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        // The position is saved first because GetNextDevice moves pos on to the next element.
        POSITION at = pos;
        if (GetNextDevice(pos)->GetName().CompareNoCase(name) == 0)
            return at;
    }
    return nullptr;
}

POSITION CDeviceList::FindByDeviceName(const CString& deviceName) const
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        POSITION at = pos;
        if (GetNextDevice(pos)->GetDeviceName().CompareNoCase(deviceName) == 0)
            return at;
    }
    return nullptr;
}

void CDeviceList::CopyCategory(const CString& category, CDeviceList& target) const
{
    // The caller hands over a new list; it is emptied without deleting.
    target.RemoveAll();
    for (POSITION pos = GetHeadPosition(); pos;) {
        const CDevice* device = GetNextDevice(pos);
        // Each copy is built with the catalog constructor, so kind and connection are recomputed
        // from the category. Only the device name, category, address, port and check value carry
        // over; name, mapping, sequence and assigned devices are left at their defaults.
        if (device->GetCategory() == category)
            target.AddTail(new CDevice(device->GetDeviceName(), device->GetCategory(), device->GetAddress(),
                                       device->GetPort(), device->GetLmkCheckValue()));
    }
}
