// One device of the catalog, one resource of a configuration, or one crypto
// device of a version-1 equipment.
#pragma once

#include "Afx.h"
#include "ConfigObject.h"

class CDevice : public CConfigObject {
public:
    // A resource without assigned devices.
    CDevice(const CString& name, int kind, int connection, int mapping, const CString& address, int port, int sequence);
    // A resource with a copy of the given device names.
    CDevice(const CString& name, int kind, int connection, int mapping, const CString& address, int port, int sequence,
            const CStringArray& assignedDevices);
    // A resource of a newly registered application: not assigned yet.
    CDevice(const CString& name, int kind, int sequence);
    // A catalog device; kind and connection follow from the category.
    CDevice(const CString& deviceName, const CString& category, const CString& address, int port,
            const CString& lmkCheckValue);

    int IsKeyReader() const override { return 0; }

    CString GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    CString GetAddress() const { return m_address; }
    void SetAddress(const CString& address) { m_address = address; }
    int GetPort() const { return m_port; }
    void SetPort(int port) { m_port = port; }
    int GetKind() const { return m_kind; }
    int GetConnection() const { return m_connection; }
    void SetConnection(int connection) { m_connection = connection; }
    int GetMapping() const { return m_mapping; }
    void SetMapping(int mapping) { m_mapping = mapping; }
    int GetSequence() const { return m_sequence; }
    CString GetCategory() const { return m_category; }
    CString GetLmkCheckValue() const { return m_lmkCheckValue; }
    void SetLmkCheckValue(const CString& value) { m_lmkCheckValue = value; }
    CString GetDeviceName() const { return m_deviceName; }
    void SetDeviceName(const CString& name) { m_deviceName = name; }
    CStringArray& GetAssignedDevices() { return m_assignedDevices; }
    const CStringArray& GetAssignedDevices() const { return m_assignedDevices; }
    void SetAssignedDevices(const CStringArray& devices);

private:
    CString m_category;
    CString m_name;
    CString m_address;
    int m_port = 0;
    int m_kind = 0;
    int m_connection = 0;
    int m_mapping = 0;
    int m_sequence = 0;
    CString m_lmkCheckValue;
    CString m_deviceName;
    CStringArray m_assignedDevices;
};
