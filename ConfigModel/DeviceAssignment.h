// Which catalog devices serve one resource of one equipment (or of the global list).
#pragma once

#include "Afx.h"

class CDeviceAssignment : public CObject {
public:
    CDeviceAssignment(const CString& equipmentName, const CString& resourceName, const CStringArray& devices);
    // Takes the names over; devices is left empty.
    CDeviceAssignment(const CString& equipmentName, const CString& resourceName, CStringArray&& devices);
    ~CDeviceAssignment() override = default;

    CString GetResourceName() const { return m_resourceName; }
    // Empty for a resource of the global list.
    CString GetEquipmentName() const { return m_equipmentName; }
    CStringArray& GetDevices() { return m_devices; }
    const CStringArray& GetDevices() const { return m_devices; }
    // True when one of the devices equals the name exactly, case included.
    bool HasDevice(const CString& deviceName) const;

private:
    CString m_resourceName;
    CString m_equipmentName;
    CStringArray m_devices;
};
