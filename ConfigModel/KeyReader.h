// One key-reader slot of a version-1 equipment.
#pragma once

#include "Afx.h"
#include "ConfigObject.h"

class CKeyReader : public CConfigObject {
public:
    CKeyReader() = default;
    explicit CKeyReader(const CString& name) : m_name(name) {}
    CKeyReader(const CKeyReader& other);
    CKeyReader& operator=(const CKeyReader& other);

    int IsKeyReader() const override { return 1; }

    CString GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    CStringArray& GetAssignedDevices() { return m_assignedDevices; }
    const CStringArray& GetAssignedDevices() const { return m_assignedDevices; }
    void SetAssignedDevices(const CStringArray& devices);

    // Whether the slot belongs to the configuration: made with a new equipment,
    // or read from the registry. Only such slots are shown and saved; a slot the
    // stored configuration did not hold stays out of both.
    bool IsStored() const { return m_stored; }
    void SetStored(bool stored) { m_stored = stored; }

private:
    CString m_name;
    CStringArray m_assignedDevices;
    bool m_stored = true;
};
