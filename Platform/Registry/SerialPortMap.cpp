/*
 * Lists the host's serial device nodes by scanning a folder for names made of a known family
 * prefix and digits, and rewrites the registry's serial device map from that list. HostSerialPorts
 * runs each entry through ParsePortName, sorts the results by family index and then by number, and
 * builds full paths. PublishSerialPorts deletes the map key, creates it again and writes one
 * string value per port.
 */
#include "SerialPortMap.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "RegKey.h"

namespace ZarnRegistry {

namespace {

// A port's family is its index in this array, so the array's order is the sort order: every ttyS
// port comes before any ttyUSB port.
const char* const kFamilies[] = {"ttyS", "ttyUSB", "ttyACM"};
const char* const kDeviceMapKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The port's family and number, for "<family><digits>" only.
bool ParsePortName(const std::string& name, size_t& family, unsigned long& number)
{
    for (size_t f = 0; f < std::size(kFamilies); ++f) {
        const std::string prefix = kFamilies[f];
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        // At most six digits keeps strtoul in range; a name such as "ttyS1a" is rejected, and a
        // bare "ttyS" never gets here.
        if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        family = f;
        number = std::strtoul(digits.c_str(), nullptr, 10);
        return true;
    }
    return false;
}

} // namespace

std::vector<std::string> HostSerialPorts(const std::string& deviceFolder)
{
    std::vector<std::tuple<size_t, unsigned long, std::string>> found;
    if (DIR* dir = opendir(deviceFolder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            size_t family = 0;
            unsigned long number = 0;
            if (ParsePortName(entry->d_name, family, number))
                found.emplace_back(family, number, entry->d_name);
        }
        closedir(dir);
    }
    // Tuples compare family, then number, then name, so ttyS2 sorts before ttyS10, which plain
    // string order would reverse.
    std::sort(found.begin(), found.end());
    std::string folder = deviceFolder;
    // Trailing slashes are trimmed so that "/dev/" still gives "/dev/ttyS0"; the size check leaves
    // a lone "/" in place.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::vector<std::string> ports;
    for (const auto& [family, number, name] : found)
        ports.push_back(folder + "/" + name);
    return ports;
}

bool PublishSerialPorts(const std::string& deviceFolder)
{
    const std::vector<std::string> ports = HostSerialPorts(deviceFolder);
    // A port that went away since the last start must not stay listed.
    RegDeleteTree(HKEY_LOCAL_MACHINE, kDeviceMapKey);
    CRegKeyHandle key;
    if (key.Create(HKEY_LOCAL_MACHINE, kDeviceMapKey, KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return false;
    for (const std::string& port : ports) {
        // The value name is the path's last component: "/dev/ttyUSB0" gives "\Device\ttyUSB0". A
        // failed write leaves the values already written in place.
        const std::string name = "\\Device\\" + port.substr(port.rfind('/') + 1);
        if (key.SetString(name.c_str(), port) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

} // namespace ZarnRegistry
