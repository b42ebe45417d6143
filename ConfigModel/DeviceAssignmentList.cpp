/*
 * An owning list of CDeviceAssignment pointers: Add appends, SetAssignment updates or appends, and
 * DeleteAll or the destructor frees every element.
 */
#include "DeviceAssignmentList.h"

#include <utility>

CCDeviceAssignmentList::~CCDeviceAssignmentList()
{
    DeleteAll();
}

void CCDeviceAssignmentList::DeleteAll()
{
    // The list owns its elements, so each one is cast back to its real type and deleted as it is
    // removed.
    while (!IsEmpty())
        delete static_cast<CDeviceAssignment*>(RemoveHead());
}

bool CCDeviceAssignmentList::Add(const CString& equipmentName, const CString& resourceName, const CStringArray& devices)
{
    AddTail(new CDeviceAssignment(equipmentName, resourceName, devices));
    return true;
}

bool CCDeviceAssignmentList::Add(const CString& equipmentName, const CString& resourceName, CStringArray&& devices)
{
    AddTail(new CDeviceAssignment(equipmentName, resourceName, std::move(devices)));
    return true;
}

bool CCDeviceAssignmentList::SetAssignment(const CString& equipmentName, const CString& resourceName,
                                           const CStringArray& devices)
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDeviceAssignment* assignment = GetNextAssignment(pos);
        // A match needs both the equipment name and the resource name to be equal, case included;
        // only the first match is changed.
        if (assignment->GetEquipmentName() == equipmentName && assignment->GetResourceName() == resourceName) {
            // Copy replaces the existing names, so the old names do not remain alongside the new
            // ones.
            assignment->GetDevices().Copy(devices);
            return true;
        }
    }
    return Add(equipmentName, resourceName, devices);
}
