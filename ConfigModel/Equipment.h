// One personalization equipment of a configuration.
#pragma once

#include "Afx.h"
#include "DeviceList.h"
#include "KeyReader.h"

class CEquipment : public CObject {
public:
    enum { SLOT_COUNT = 5, SLOT_VIRTUAL_READER = 4 };

    // Version 1: the slots take copies of the key readers, then their fixed names.
    CEquipment(const CString& name, const CString& port, const CKeyReader& keyA, const CKeyReader& keyB,
               const CKeyReader& keyC, const CKeyReader& keyD, const CKeyReader& virtualReader);
    // General: the device count is the text's leading decimal number (0 without one);
    // the slots are named and empty, and not part of the configuration until set.
    CEquipment(const CString& name, const CString& port, const CString& deviceCount);
    ~CEquipment() override = default;

    CString GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    CString GetPort() const { return m_port; }
    void SetPort(const CString& port) { m_port = port; }
    int GetDeviceCount() const { return m_deviceCount; }
    void SetDeviceCount(int count) { m_deviceCount = count; }

    // Slot 0 "KEYA" .. 3 "KEYD", 4 "Virtual Dedicated Reader".
    CKeyReader* GetKeyReader(int slot);
    const CKeyReader* GetKeyReader(int slot) const;
    // Assigns the value into the slot; the slot keeps its fixed name.
    void SetKeyReader(int slot, const CKeyReader& keyReader);

    CDeviceList& GetDeviceList() { return m_devices; }
    const CDeviceList& GetDeviceList() const { return m_devices; }

    // The fixed name of a slot.
    static const char* SlotName(int slot);

private:
    void NameSlots();

    CString m_name;
    CString m_port;
    int m_deviceCount = 0;
    CDeviceList m_devices;
    CKeyReader m_slots[SLOT_COUNT];
};

// True for the key-reader slot names, "EZIRK" and "Virtual Dedicated Reader",
// compared exactly.
bool IsReservedResourceName(const CString& name);
