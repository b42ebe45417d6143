#include "SerialPortMap.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "RegKey.h"
#include "RegTransaction.h"

namespace ZarnRegistry {

namespace {

const char* const kFamilies[] = {"ttyS", "ttyUSB", "ttyACM"};
const char* const kDeviceMapKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
const char* const kDosDevicesKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\DOS Devices";

// The port's family and number, for "<family><digits>" only.
bool ParsePortName(const std::string& name, size_t& family, unsigned long& number)
{
    for (size_t f = 0; f < std::size(kFamilies); ++f) {
        const std::string prefix = kFamilies[f];
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        family = f;
        number = std::strtoul(digits.c_str(), nullptr, 10);
        return true;
    }
    return false;
}

using PortMap = std::vector<std::pair<std::string, std::string>>;

// The device map as it stands: its values in order, each a REG_SZ with its
// terminating zero. False when the key is missing, has subkeys or holds
// anything else.
bool ReadPortMap(PortMap& map)
{
    CRegKeyHandle key;
    DWORD subKeys = 0;
    if (key.Open(HKEY_LOCAL_MACHINE, kDeviceMapKey, KEY_READ) != ERROR_SUCCESS
        || RegQueryInfoKey(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr)
            != ERROR_SUCCESS
        || subKeys != 0)
        return false;
    for (DWORD index = 0;; ++index) {
        char name[256];
        BYTE data[1024];
        DWORD cchName = sizeof name, size = sizeof data, type = 0;
        const LONG e = RegEnumValue(key.Get(), index, name, &cchName, nullptr, &type, data, &size);
        if (e == ERROR_NO_MORE_ITEMS)
            return true;
        if (e != ERROR_SUCCESS || type != REG_SZ || size == 0 || data[size - 1] != '\0')
            return false;
        map.emplace_back(std::string(name, cchName), std::string(reinterpret_cast<const char*>(data), size - 1));
    }
}

// The COMn values of the DOS devices (name, host device), in order.
bool ReadComDevices(PortMap& map)
{
    CRegKeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, kDosDevicesKey, KEY_READ) != ERROR_SUCCESS)
        return false;
    for (DWORD index = 0;; ++index) {
        char name[256];
        BYTE data[1024];
        DWORD cchName = sizeof name, size = sizeof data, type = 0;
        const LONG e = RegEnumValue(key.Get(), index, name, &cchName, nullptr, &type, data, &size);
        if (e == ERROR_NO_MORE_ITEMS)
            return true;
        if (e != ERROR_SUCCESS)
            return false;
        const std::string n(name, cchName);
        if (n.size() < 4 || strncasecmp(n.c_str(), "COM", 3) != 0
            || n.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        if (type == REG_SZ && size > 0 && data[size - 1] == '\0')
            map.emplace_back(n, std::string(reinterpret_cast<const char*>(data), size - 1));
    }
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
    std::sort(found.begin(), found.end());
    std::string folder = deviceFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::vector<std::string> ports;
    for (const auto& [family, number, name] : found)
        ports.push_back(folder + "/" + name);
    return ports;
}

bool PublishSerialPorts(const std::string& deviceFolder)
{
    // As Windows lists them: "\Device\<port>" = "COMn", n from 1 in port
    // order; each COMn maps to its host device beside the drive letters.
    PortMap wanted, devices;
    unsigned number = 0;
    for (const std::string& port : HostSerialPorts(deviceFolder)) {
        const std::string com = "COM" + std::to_string(++number);
        wanted.emplace_back("\\Device\\" + port.substr(port.rfind('/') + 1), com);
        devices.emplace_back(com, port);
    }
    // Mostly the ports are those of the last start: nothing to write then.
    PortMap stored, storedDevices;
    const bool same = ReadPortMap(stored) && stored == wanted;
    ReadComDevices(storedDevices);
    if (same && storedDevices == devices)
        return true;
    // One transaction: a port that went away since the last start must not
    // stay listed, and the maps are never seen half written.
    CRegTransaction transaction;
    if (transaction.Status() != ERROR_SUCCESS)
        return false;
    RegDeleteTree(HKEY_LOCAL_MACHINE, kDeviceMapKey);
    CRegKeyHandle key, dos;
    if (key.Create(HKEY_LOCAL_MACHINE, kDeviceMapKey, KEY_ALL_ACCESS) != ERROR_SUCCESS
        || dos.Create(HKEY_LOCAL_MACHINE, kDosDevicesKey, KEY_ALL_ACCESS) != ERROR_SUCCESS)
        return false;
    for (const auto& [name, port] : storedDevices)
        RegDeleteValue(dos.Get(), name.c_str());
    for (const auto& [name, com] : wanted)
        if (key.SetString(name.c_str(), com) != ERROR_SUCCESS)
            return false;
    for (const auto& [com, port] : devices)
        if (dos.SetString(com.c_str(), port) != ERROR_SUCCESS)
            return false;
    return transaction.Commit() == ERROR_SUCCESS;
}

} // namespace ZarnRegistry
