/*
 * Reads drive-letter mappings from the registry's DOS devices key and installs that reader as the
 * prefix's drive map provider, so drive letters resolve through registry values.
 */
#include "DriveMap.h"

#include <map>
#include <string>

#include "RegKey.h"
#include "ZarnPrefix.h"

namespace {

std::map<char, std::string> DriveMapFromRegistry()
{
    std::map<char, std::string> map;
    CRegKeyHandle key;
    // A missing key gives an empty map rather than an error.
    if (key.Open(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\DOS Devices",
                 KEY_QUERY_VALUE)
        != ERROR_SUCCESS)
        return map;
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD cchName = sizeof name;
        char data[4096];
        // One byte is held back so the terminator written at data[cbData] below always fits.
        DWORD cbData = sizeof data - 1;
        DWORD type = 0;
        const LONG e =
            RegEnumValue(key.Get(), i, name, &cchName, nullptr, &type, reinterpret_cast<BYTE*>(data), &cbData);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        // A value that fails to read, for example one too long for the buffers, is skipped and
        // enumeration goes on at the next index.
        if (e != ERROR_SUCCESS)
            continue;
        data[cbData] = '\0';
        // cchName excludes the terminator, so 2 means exactly a letter and a colon, as in "D:".
        const bool letter = cchName == 2 && name[1] == ':'
            && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
        // Only string data naming an absolute native folder counts.
        if (!letter || (type != REG_SZ && type != REG_EXPAND_SZ) || data[0] != '/')
            continue;
        // Clearing bit 0x20 upper-cases the ASCII letter ('d' becomes 'D'), so "d:" and "D:" share
        // one entry and the later value wins.
        map[static_cast<char>(name[0] & ~0x20)] = data;
    }
    return map;
}

} // namespace

namespace ZarnRegistry {

void UseRegistryDriveMap()
{
    ZarnPrefix::SetDriveMapProvider(DriveMapFromRegistry);
}

} // namespace ZarnRegistry
