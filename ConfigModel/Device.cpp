/*
 * Builds CDevice records in four shapes: a configuration resource with or without assigned device
 * names, a resource not yet assigned, and a catalog device whose kind and connection come from its
 * category. The two narrower resource constructors delegate to the full one.
 */
#include "Device.h"

#include "ConfigTypes.h"

CDevice::CDevice(const CString& name, int kind, int connection, int mapping, const CString& address, int port,
                 int sequence)
    : m_name(name),
      m_address(address),
      m_port(port),
      m_kind(kind),
      m_connection(connection),
      m_mapping(mapping),
      m_sequence(sequence)
{
}

CDevice::CDevice(const CString& name, int kind, int connection, int mapping, const CString& address, int port,
                 int sequence, const CStringArray& assignedDevices)
    : CDevice(name, kind, connection, mapping, address, port, sequence)
{
    m_assignedDevices.Copy(assignedDevices);
}

// Any nonzero kind gets PC/SC and kind 0 gets TCP/IP; kind 1, for example, yields connection 2,
// mapping 0 and port 0.
CDevice::CDevice(const CString& name, int kind, int sequence)
    : CDevice(name, kind, kind != 0 ? CONNECTION_PCSC : CONNECTION_TCPIP, 0, "Not Assigned", 0, sequence)
{
}

CDevice::CDevice(const CString& deviceName, const CString& category, const CString& address, int port,
                 const CString& lmkCheckValue)
    : m_category(category),
      m_address(address),
      m_port(port),
      m_lmkCheckValue(lmkCheckValue),
      m_deviceName(deviceName)
{
    // Categories compare exactly, and anything other than "Crypto" or "IpKeyReaders" becomes a
    // PC/SC key reader, including an unknown category. Name, mapping and sequence keep their
    // defaults.
    if (category == CatalogCategory::Crypto) {
        m_kind = DEVICE_KIND_CRYPTO;
        m_connection = CONNECTION_TCPIP;
    } else if (category == CatalogCategory::IpKeyReaders) {
        m_kind = DEVICE_KIND_KEY_READER;
        m_connection = CONNECTION_TCPIP;
    } else {
        m_kind = DEVICE_KIND_KEY_READER;
        m_connection = CONNECTION_PCSC;
    }
}

void CDevice::SetAssignedDevices(const CStringArray& devices)
{
    // Assigning the array to itself returns early, because RemoveAll would empty the source before
    // Copy reads it.
    if (&devices == &m_assignedDevices)
        return;
    m_assignedDevices.RemoveAll();
    m_assignedDevices.Copy(devices);
}
