// Owning list of the assignments of one configuration. Never stored: every load
// rebuilds it. Names compare exactly, case included.
#pragma once

#include "Afx.h"
#include "DeviceAssignment.h"

class CCDeviceAssignmentList : public CObList {
public:
    CCDeviceAssignmentList() = default;
    ~CCDeviceAssignmentList() override;

    void DeleteAll();
    // Appends a new assignment with a copy of the devices.
    bool Add(const CString& equipmentName, const CString& resourceName, const CStringArray& devices);
    bool Add(const CString& equipmentName, const CString& resourceName, CStringArray&& devices);
    // Replaces the devices of the first assignment of that equipment and resource,
    // or appends one when there is none.
    bool SetAssignment(const CString& equipmentName, const CString& resourceName, const CStringArray& devices);

    CDeviceAssignment* GetNextAssignment(POSITION& pos) { return static_cast<CDeviceAssignment*>(GetNext(pos)); }
    const CDeviceAssignment* GetNextAssignment(POSITION& pos) const
    {
        return static_cast<const CDeviceAssignment*>(GetNext(pos));
    }
};
