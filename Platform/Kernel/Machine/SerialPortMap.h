// The registry's device map of serial ports, as the machine's start-up fills
// it: one value a port under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, its data the
// port name programs open (COMn).
#pragma once

#include <string>
#include <vector>

namespace ZarnRegistry {

// The serial ports of the folder (the host's /dev): ttyS*, then ttyUSB*,
// then ttyACM*, each in the order of its number. Each entry is a full path.
std::vector<std::string> HostSerialPorts(const std::string& deviceFolder = "/dev");

// Publishes the folder's ports as Windows lists them: under
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM value "\Device\<name>", data "COMn"
// (n from 1, in the order above); each COMn maps to its port's path as a
// value of the DOS devices beside the drive letters. False when the keys
// cannot be written.
bool PublishSerialPorts(const std::string& deviceFolder = "/dev");

} // namespace ZarnRegistry
