// The machine's serial port names, read once per process from the device map
// in the registry and offered by the dialogs that set a version-1
// equipment's port.
#pragma once

#include "Afx.h"

class CSerialPortList {
public:
    // HARDWARE\DEVICEMAP\SERIALCOMM, below HKEY_LOCAL_MACHINE.
    static const char* const kRegistryPath;

    // Reads the device map now.
    CSerialPortList();

    // The process-wide list, built by its first user and kept until the end.
    static const CSerialPortList& Instance();

    // The port names in the order the registry enumerates them.
    const CStringList& GetNames() const { return m_names; }

private:
    void Build();

    CStringList m_names;
};
