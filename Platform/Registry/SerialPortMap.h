// The registry's device map of serial ports, as the machine's start-up fills
// it: one value a port under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, its data the
// port name programs open.
#pragma once

#include <string>
#include <vector>

namespace ZarnRegistry {

// The serial ports of the folder (the host's /dev): ttyS*, then ttyUSB*,
// then ttyACM*, each in the order of its number. Each entry is a full path.
std::vector<std::string> HostSerialPorts(const std::string& deviceFolder = "/dev");

// Replaces the device map's values with the ports of the folder: value
// "\Device\<name>", data the port's path. False when the key cannot be written.
bool PublishSerialPorts(const std::string& deviceFolder = "/dev");

} // namespace ZarnRegistry
