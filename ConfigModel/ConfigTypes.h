// Enumerations shared by the configuration records, the registry layouts and the views.
#pragma once

// What a device or resource is.
enum DeviceKind {
    DEVICE_KIND_CRYPTO = 0, // hardware security module
    DEVICE_KIND_KEY_READER = 1,
};

// How a device is reached. Resources read from a stored configuration carry 0.
enum ConnectionType {
    CONNECTION_NONE = 0,
    CONNECTION_TCPIP = 1,
    CONNECTION_PCSC = 2,
};

// How a resource is served; any other value is shown as "Not Assigned".
enum MappingMethod {
    MAPPING_LOCAL_FIXED = 0, // per equipment
    MAPPING_GLOBAL_FIXED = 1, // application-wide
};

// Categories of the device catalog; also its key names in the registry.
namespace CatalogCategory {
constexpr const char* Crypto = "Crypto";
constexpr const char* IpKeyReaders = "IpKeyReaders";
constexpr const char* PcScKeyReaders = "PcScKeyReaders";
} // namespace CatalogCategory

// Version number of a configuration (1 "1.0" to 7 "3.3"); 1 selects the
// equipment layout, all others the resource layout.
enum ConfigVersion {
    CONFIG_VERSION_1_0 = 1,
    CONFIG_VERSION_1_1 = 2,
    CONFIG_VERSION_1_2 = 3,
    CONFIG_VERSION_3_0 = 4,
    CONFIG_VERSION_3_1 = 5,
    CONFIG_VERSION_3_2 = 6,
    CONFIG_VERSION_3_3 = 7,
};

// The in-memory name of the virtual reader and the key name it is stored under.
constexpr const char* VIRTUAL_DEDICATED_READER = "Virtual Dedicated Reader";
constexpr const char* VIRTUAL_READER_KEY = "EZIRK";
