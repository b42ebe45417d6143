/*
 * Holds one assignment of device names to a resource of an equipment and answers whether a name is
 * among them.
 */
#include "DeviceAssignment.h"

CDeviceAssignment::CDeviceAssignment(const CString& equipmentName, const CString& resourceName,
                                     const CStringArray& devices)
    : m_resourceName(resourceName),
      m_equipmentName(equipmentName)
{
    m_devices.Copy(devices);
}

CDeviceAssignment::CDeviceAssignment(const CString& equipmentName, const CString& resourceName, CStringArray&& devices)
    : m_resourceName(resourceName),
      m_equipmentName(equipmentName)
{
    // m_devices starts empty, so swapping the vectors moves the names in and leaves the argument
    // empty.
    m_devices.vec().swap(devices.vec());
}

bool CDeviceAssignment::HasDevice(const CString& deviceName) const
{
    // This is a linear search with exact, case-sensitive equality.
    for (INT_PTR i = 0; i < m_devices.GetSize(); ++i)
        if (m_devices[i] == deviceName)
            return true;
    return false;
}
