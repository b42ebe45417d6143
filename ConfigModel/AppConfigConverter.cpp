/*
 * Reads every application subkey of the source key into CConvApplication records, then writes them
 * as configurations and catalog devices. ReadApplications does all reading inside one read
 * snapshot and picks ReadVersion10 or ReadVersion11 by the AppVersion text. Along the way
 * MakeDevice checks each device name, and Collect adds the device to m_devices once per name.
 * CheckNames then drops records whose names cannot become keys, and WriteDeviceCatalog and
 * WriteApplications write only after the snapshot is released. Every refusal goes through
 * LogError, which sets m_error and counts lines, and ConvertAll reports failure from that flag.
 */
#include "AppConfigConverter.h"

#include <climits>
#include <optional>

#include "ConfigLayout.h"
#include "ConfigTypes.h"
#include "DllLocationList.h"
#include "Equipment.h"
#include "KeyNameCheck.h"
#include "MswFile.h"
#include "MswNet.h"

namespace {

// Source key of the installer build; MoveInstallerSettings also reads the old limits and the DLL
// location straight from it.
const char* const kStelmar = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrell\\Stelmar";

// The four key reader slots an equipment of version 1.0 can hold beside its stations, matched
// exactly and case-sensitively. ReadVersion10 reads these apart from station keys, and
// ResourceKeyName keeps only these among 1.0 readers.
bool IsKeyReaderSlot(const CString& name)
{
    return name == "KEYA" || name == "KEYB" || name == "KEYC" || name == "KEYD";
}

// Becomes the hostname value of PC/SC catalog devices, cut to its first 255 characters: a
// 300-character name keeps characters 0 to 254.
CString SystemComputerName()
{
    const CString text = MswNet::GetHostName(false);
    return text.GetLength() > 255 ? text.Left(255) : text;
}

// Equal only with the same length and, position by position, the same key name and device text;
// type and global are not compared, and a different order counts as different.
bool SameResources(const std::vector<CConvResource>& a, const std::vector<CConvResource>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].deviceText != b[i].deviceText)
            return false;
    return true;
}

} // namespace

// The computer name is read once here; SetComputerName can replace it before WriteDeviceCatalog
// uses it.
CAppConfigConverter::CAppConfigConverter(Build build) : m_build(build), m_computerName(SystemComputerName()) {}

CString CAppConfigConverter::GetSourceKey() const
{
    // The installer converts the fixed old key; the utility converts the Temp subkey of the layout
    // root.
    return m_build == INSTALLER ? CString(kStelmar) : CString(ConfigLayout::ROOT) + "\\Temp";
}

void CAppConfigConverter::LogError(const CString& line)
{
    // m_errorLines lets ReadApplications tell whether a failed read already logged its own reason.
    m_error = true;
    ++m_errorLines;
    LogNotice(line);
}

void CAppConfigConverter::LogNotice(const CString& line)
{
    // Without a log path the line is dropped, but LogError has still set the error flag.
    if (!m_logPath.IsEmpty())
        MswFile::AppendText(m_logPath, line, true);
}

bool CAppConfigConverter::ReadAppVersion(const CString& application, CString& version)
{
    // version is emptied and then read from AppVersion whatever Type holds. A missing AppVersion
    // leaves it empty, and ReadApplications then reports an unknown version. Only a Type of
    // exactly "Configuration" makes the subkey an application.
    const CString a = GetSourceKey() + "\\" + application;
    CString type;
    version.Empty();
    LayoutRegistry::GetString(version, a + "\\AppVersion");
    return LayoutRegistry::GetString(type, a + "\\Type") && type == "Configuration";
}

bool CAppConfigConverter::HasPersDevices(const CString& application)
{
    DWORD count = 0;
    // True only when PersDevNum reads as a DWORD and is nonzero; this chooses the per-station
    // layout over the application-wide Resources key.
    return LayoutRegistry::GetDword(count, GetSourceKey() + "\\" + application + "\\Pers Devices\\PersDevNum")
        && count != 0;
}

void CAppConfigConverter::Collect(const CConvDevice& device)
{
    // Devices are unique by exact name, and the first one with a name wins: a later device of the
    // same name adds nothing.
    for (const CConvDevice& d : m_devices)
        if (d.name == device.name)
            return;
    m_devices.push_back(device);
}

bool CAppConfigConverter::MakeDevice(const CString& application, int kind, const CString& address, DWORD port,
                                     bool collect, CString& deviceText)
{
    CConvDevice device;
    device.kind = kind;
    device.port = port;
    if (kind == CConvDevice::PCSC_READER) {
        device.address = address;
        device.name = address;
    } else {
        CString trimmed = address;
        trimmed.Trim();
        device.address = trimmed;
        device.name = FormatString("%s - %ld", trimmed.GetString(), static_cast<long>(static_cast<int32_t>(port)));
    }
    deviceText = device.name;
    // Only a PC/SC reader with an empty address gets an empty name; that counts as no device, so
    // it succeeds with empty text and nothing collected.
    if (device.name.IsEmpty())
        return true;
    CString message;
    // On a refused name the caller still gets its resource, with empty device text, and the false
    // return makes the caller treat the read as incomplete.
    if (!CheckDeviceName(device.name, message)) {
        LogError(FormatString("The device name \"%s\" of Zarn application %s cannot be used."
                              " The registry structure is not converted.",
                              device.name.GetString(), application.GetString()));
        deviceText.Empty();
        return false;
    }
    // collect is false while stations are only being compared, so each device enters m_devices
    // from one pass only.
    if (collect)
        Collect(device);
    return true;
}

bool CAppConfigConverter::ReadStationDevices(const CString& application, const CString& stationKey,
                                             std::vector<CConvResource>& resources, bool collect)
{
    // Each subkey of the station is one device. Type "Reader" makes a PC/SC reader with no port;
    // any other Type makes a crypto device that also needs Port. A device lacking Name or Port is
    // skipped but makes the result false. One whose name MakeDevice refuses is still added,
    // without device text.
    CStringArray devices;
    LayoutRegistry::ListSubkeys(devices, stationKey);
    bool complete = true;
    for (INT_PTR i = 0; i < devices.GetSize(); ++i) {
        const CString d = stationKey + "\\" + devices[i];
        CString type, name;
        LayoutRegistry::GetString(type, d + "\\Type");
        const bool reader = type == "Reader";
        DWORD port = 0;
        if (!LayoutRegistry::GetString(name, d + "\\Name")
            || (!reader && !LayoutRegistry::GetDword(port, d + "\\Port"))) {
            complete = false;
            continue;
        }
        CConvResource resource;
        resource.name = devices[i];
        resource.type = reader ? 1 : 0;
        if (!MakeDevice(application, reader ? CConvDevice::PCSC_READER : CConvDevice::CRYPTO, name, port, collect,
                        resource.deviceText))
            complete = false;
        resources.push_back(resource);
    }
    return complete;
}

bool CAppConfigConverter::ReadKeyReader(const CString& application, const CString& key, CConvResource& resource)
{
    // A TCPIP reader needs IpPort and may lack a Name. Any other Type, or none, is read as a PC/SC
    // reader and then Name is required.
    CString type, name;
    LayoutRegistry::GetString(type, key + "\\Type");
    const bool haveName = LayoutRegistry::GetString(name, key + "\\Name");
    if (type == "TCPIP") {
        DWORD port = 0;
        if (!LayoutRegistry::GetDword(port, key + "\\IpPort"))
            return false;
        if (!haveName)
            return true; // a reader without a device
        return MakeDevice(application, CConvDevice::TCPIP_READER, name, port, true, resource.deviceText);
    }
    if (!haveName)
        return false;
    return MakeDevice(application, CConvDevice::PCSC_READER, name, 0, true, resource.deviceText);
}

bool CAppConfigConverter::ReadVersion10(const CString& application, CConvApplication& record)
{
    // Version 1.0 has only the station layout; without PersDevNum the read fails with no line of
    // its own, so ReadApplications adds its generic line.
    if (!HasPersDevices(application))
        return false;
    const CString pers = GetSourceKey() + "\\" + application + "\\Pers Devices";
    CStringArray equipment;
    LayoutRegistry::ListSubkeys(equipment, pers);

    // Every station of an equipment must name the devices of its first station.
    for (INT_PTR e = 0; e < equipment.GetSize(); ++e) {
        CStringArray keys;
        LayoutRegistry::ListSubkeys(keys, pers + "\\" + equipment[e]);
        CString first;
        std::vector<CConvResource> firstResources;
        bool equal = true;
        // The first key that is not a slot, in listing order, is the reference. Every mismatch is
        // logged and the equipment fails only after the loop, so all differing stations of one
        // equipment appear in the log.
        for (INT_PTR k = 0; k < keys.GetSize(); ++k) {
            if (IsKeyReaderSlot(keys[k]))
                continue;
            std::vector<CConvResource> resources;
            // Passing false keeps this check pass out of m_devices; the second pass collects the
            // devices.
            if (!ReadStationDevices(application, pers + "\\" + equipment[e] + "\\" + keys[k], resources, false)) {
                LogError(FormatString("The devices of station %s of Zarn 1.0 application %s cannot all be read."
                                      " The registry structure is not converted.",
                                      keys[k].GetString(), application.GetString()));
                return false;
            }
            if (first.IsEmpty()) {
                first = keys[k];
                firstResources = resources;
            } else if (!SameResources(firstResources, resources)) {
                LogError(
                    FormatString("The resource mapping for stations %s and %s ", first.GetString(), keys[k].GetString())
                    + FormatString("are different for Zarn 1.0 application %s.", application.GetString())
                    + " The registry structure is not converted.");
                equal = false;
            }
        }
        if (!equal)
            return false;
    }

    // Only the first station's devices are stored, since the first pass showed the others name the
    // same ones. Slot readers go into the same list with type 1, in listing order.
    for (INT_PTR e = 0; e < equipment.GetSize(); ++e) {
        CConvStation station;
        station.name = equipment[e];
        const CString ek = pers + "\\" + equipment[e];
        CStringArray keys;
        LayoutRegistry::ListSubkeys(keys, ek);
        bool firstStation = true;
        for (INT_PTR k = 0; k < keys.GetSize(); ++k) {
            if (IsKeyReaderSlot(keys[k])) {
                CConvResource resource;
                resource.name = keys[k];
                resource.type = 1;
                if (!ReadKeyReader(application, ek + "\\" + keys[k], resource)) {
                    LogError(FormatString("The key reader %s of equipment %s of Zarn 1.0 application %s cannot be"
                                          " read. The registry structure is not converted.",
                                          keys[k].GetString(), equipment[e].GetString(), application.GetString()));
                    return false;
                }
                station.resources.push_back(resource);
            } else if (firstStation) {
                firstStation = false;
                if (!ReadStationDevices(application, ek + "\\" + keys[k], station.resources, true))
                    return false;
            }
        }
        record.stations.push_back(station);
    }
    return true;
}

bool CAppConfigConverter::ReadResources(const CString& application, const CString& resourcesKey,
                                        std::vector<CConvResource>& resources)
{
    // Reads the Crypto Device and Key Reader subkeys of one Resources key; a missing value reads
    // as empty or zero. ok is ANDed after each call, so every resource is still read and every
    // refused name gets its own line.
    bool ok = true;
    CStringArray names;
    LayoutRegistry::ListSubkeys(names, resourcesKey + "\\Crypto Device");
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const CString key = resourcesKey + "\\Crypto Device\\" + names[i];
        CString address, mapping;
        DWORD port = 0;
        LayoutRegistry::GetString(address, key + "\\Address");
        LayoutRegistry::GetString(mapping, key + "\\Mapping");
        LayoutRegistry::GetDword(port, key + "\\Port");
        CConvResource resource;
        resource.name = names[i];
        // 1 only for the exact text "Global Fixed"; WriteResources passes it only into the Global
        // key.
        resource.global = mapping == "Global Fixed" ? 1 : 0;
        resource.type = 0;
        ok = MakeDevice(application, CConvDevice::CRYPTO, address, port, true, resource.deviceText) && ok;
        resources.push_back(resource);
    }
    names.RemoveAll();
    LayoutRegistry::ListSubkeys(names, resourcesKey + "\\Key Reader");
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const CString key = resourcesKey + "\\Key Reader\\" + names[i];
        CString type, address, mapping;
        DWORD port = 0;
        LayoutRegistry::GetString(type, key + "\\Type");
        LayoutRegistry::GetString(address, key + "\\Address");
        LayoutRegistry::GetString(mapping, key + "\\Mapping");
        CConvResource resource;
        resource.name = names[i];
        resource.global = mapping == "Global Fixed" ? 1 : 0;
        resource.type = 1;
        // Only a TCPIP reader reads Port; any other Type is a PC/SC reader named by its Address.
        if (type == "TCPIP") {
            LayoutRegistry::GetDword(port, key + "\\Port");
            ok = MakeDevice(application, CConvDevice::TCPIP_READER, address, port, true, resource.deviceText) && ok;
        } else {
            ok = MakeDevice(application, CConvDevice::PCSC_READER, address, 0, true, resource.deviceText) && ok;
        }
        resources.push_back(resource);
    }
    return ok;
}

bool CAppConfigConverter::ReadVersion11(const CString& application, CConvApplication& record)
{
    // Versions 1.1 and 1.2 hold either one application-wide Resources key or, when PersDevNum is
    // nonzero, one Resources key per station under Pers Devices. Every station is read and stored
    // even after one fails.
    const CString a = GetSourceKey() + "\\" + application;
    if (!HasPersDevices(application))
        return ReadResources(application, a + "\\Resources", record.resources);
    bool ok = true;
    CStringArray stations;
    LayoutRegistry::ListSubkeys(stations, a + "\\Pers Devices");
    for (INT_PTR i = 0; i < stations.GetSize(); ++i) {
        CConvStation station;
        station.name = stations[i];
        ok = ReadResources(application, a + "\\Pers Devices\\" + stations[i] + "\\Resources", station.resources) && ok;
        record.stations.push_back(station);
    }
    return ok;
}

bool CAppConfigConverter::CheckNames(const CConvApplication& record)
{
    CString message;
    // Logs one line naming what was refused and returns false, so each check can end the whole
    // record.
    auto refuse = [&](const char* what, const CString& name) {
        LogError(FormatString("The %s name \"%s\" of Zarn application %s cannot be used."
                              " The registry structure is not converted.",
                              what, name.GetString(), record.name.GetString()));
        return false;
    };
    auto check = [&](const char* what, const CString& name) {
        return CheckKeyName(what, name, message) || refuse(what, name);
    };
    // The resources of one list become sibling keys: each name must give a key
    // of its own that reads back as the same resource.
    auto checkList = [&](const std::vector<CConvResource>& resources) {
        // The set is new for each list, so the same key may appear in different lists but not
        // twice in one.
        CSiblingKeys keys("resource");
        for (const CConvResource& r : resources) {
            if (!check("resource", r.name))
                return false;
            // A resource that ResourceKeyName does not write, a 1.0 reader outside the slots, has
            // only its own name checked.
            CString key;
            if (!ResourceKeyName(record, r, key))
                continue;
            // For a version 1.0 crypto device the stripped key, such as "2", is checked as a key
            // name and must also pass IsReservedResourceName.
            if (!CheckKeyName("resource", key, message)
                || (record.version == "1.0" && r.type == 0 && IsReservedResourceName(key)))
                return refuse("resource", r.name);
            // The sibling set's message explains the clash and is carried into the logged line.
            if (!keys.Add(key, r.name, message)) {
                LogError(FormatString("The resource names of Zarn application %s cannot all be used: %s"
                                      " The registry structure is not converted.",
                                      record.name.GetString(), message.GetString()));
                return false;
            }
        }
        return true;
    };
    // Order of checks: configuration name, application-wide list, then each equipment name and its
    // list; the first refusal rejects the record.
    if (!check("configuration", record.name) || !checkList(record.resources))
        return false;
    // Equipment names share one set for the whole record, so two stations whose names clash refuse
    // the record.
    CSiblingKeys stations("equipment");
    for (const CConvStation& station : record.stations) {
        if (!check("equipment", station.name) || !checkList(station.resources))
            return false;
        if (!stations.Add(station.name, message))
            return refuse("equipment", station.name);
    }
    return true;
}

bool CAppConfigConverter::ResourceKeyName(const CConvApplication& application, const CConvResource& resource,
                                          CString& key)
{
    // For 1.1 and 1.2 the key is the 1.x name unchanged. For 1.0 a reader is written only from a
    // slot KEYA to KEYD. A crypto device loses every case-sensitive occurrence of "Device"
    // anywhere in its name.
    key = resource.name;
    if (application.version != "1.0")
        return true;
    if (resource.type != 0)
        return IsKeyReaderSlot(key); // other 1.0 readers are dropped
    // The key form of the version-1 layout: Device2 is stored as 2.
    key.Replace("Device", "");
    return true;
}

void CAppConfigConverter::ReadApplications(std::vector<CConvApplication>& applications)
{
    // The vector is emptied first, so it ends up holding only the records read in this call.
    applications.clear();
    // Every application is read from one state of the registry; the writes
    // after come when the reads are done.
    std::optional<MswRegistry::CReadSnapshot> snapshot;
    snapshot.emplace();
    CStringArray names;
    LayoutRegistry::ListSubkeys(names, GetSourceKey());
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        CString version;
        // A subkey whose Type is not "Configuration" is not an application.
        if (!ReadAppVersion(names[i], version))
            continue;
        CConvApplication record;
        record.name = names[i];
        record.version = version;
        // Versions other than 1.0, 1.1 and 1.2 are logged and skipped, including the empty version
        // of a missing AppVersion.
        if (version != "1.0" && version != "1.1" && version != "1.2") {
            LogError(FormatString("The Zarn application %s has the unknown version \"%s\"."
                                  " The registry structure is not converted.",
                                  names[i].GetString(), version.GetString()));
            continue;
        }
        // If the reader logged nothing, m_errorLines is unchanged and one generic line is added,
        // so every skipped application leaves a log line.
        const int linesBefore = m_errorLines;
        const bool ok = version == "1.0" ? ReadVersion10(names[i], record) : ReadVersion11(names[i], record);
        if (!ok) {
            if (m_errorLines == linesBefore)
                LogError(FormatString("The registry structure of Zarn application %s (version \"%s\") cannot be read."
                                      " The registry structure is not converted.",
                                      names[i].GetString(), version.GetString()));
            continue;
        }
        // A record that fails CheckNames has been logged there and is left out, while the
        // remaining subkeys are still read.
        if (CheckNames(record))
            applications.push_back(record);
    }
    // Releasing the snapshot here, before the installer's moves, keeps those writes outside the
    // reading state.
    snapshot.reset();
    if (m_build == INSTALLER)
        MoveInstallerSettings();
}

void CAppConfigConverter::WriteDeviceCatalog()
{
    // Each collected device gets a key Devices\<category>\<name>. PC/SC readers store this
    // computer's name and their reader id; other devices store their address and port. An existing
    // key is noted and written over. A failed write is an error, but the remaining devices are
    // still written.
    const CString devices = CString(ConfigLayout::ROOT) + "\\Devices\\";
    for (const CConvDevice& device : m_devices) {
        // Any kind other than CRYPTO or TCPIP_READER is filed as a PC/SC reader.
        const char* category = device.kind == CConvDevice::CRYPTO ? CatalogCategory::Crypto
            : device.kind == CConvDevice::TCPIP_READER            ? CatalogCategory::IpKeyReaders
                                                                  : CatalogCategory::PcScKeyReaders;
        const CString k = devices + category + "\\" + device.name;
        if (LayoutRegistry::KeyExists(k))
            LogNotice(
                FormatString("The catalog device %s of %s has been replaced.", device.name.GetString(), category));
        bool ok = LayoutRegistry::CreateKey(k);
        if (device.kind == CConvDevice::PCSC_READER)
            ok = ok && LayoutRegistry::SetString(k + "\\hostname", m_computerName)
                && LayoutRegistry::SetString(k + "\\pcsc id", device.address);
        else
            ok = ok && LayoutRegistry::SetString(k + "\\ip", device.address)
                && LayoutRegistry::SetDword(k + "\\Port", device.port);
        if (!ok)
            LogError(
                FormatString("The catalog device %s of %s could not be written.", device.name.GetString(), category));
    }
}

void CAppConfigConverter::WriteResources(const CConvApplication& application, const CString& key,
                                         const std::vector<CConvResource>& resources, bool global)
{
    // The parent key is opened once; if that fails, every resource that would be written is logged
    // as unwritten.
    CRegKeyHandle parent;
    const bool open = LayoutRegistry::CreateKey(key, parent);
    for (const CConvResource& resource : resources) {
        CString name;
        if (!ResourceKeyName(application, resource, name))
            continue;
        CStringArray devices;
        if (!resource.deviceText.IsEmpty())
            devices.Add(resource.deviceText);
        // The mapping goes only to Global keys, so Local resources get none; any nonzero type is
        // written as 1.
        const DWORD mapping = static_cast<DWORD>(resource.global);
        if (!open
            || !ConfigLayout::WriteResource(parent.Get(), name, global ? &mapping : nullptr, resource.type != 0 ? 1 : 0,
                                            devices))
            LogError(FormatString("The resource %s of Zarn application %s could not be written.", name.GetString(),
                                  application.name.GetString()));
    }
}

void CAppConfigConverter::WriteApplications(const std::vector<CConvApplication>& applications)
{
    for (const CConvApplication& application : applications) {
        const CString k = ConfigLayout::ConfigurationKey(application.name);
        if (LayoutRegistry::KeyExists(k))
            LogNotice(FormatString("The configuration %s has been written over.", application.name.GetString()));
        // The version value is written first; if that fails the whole application is skipped with
        // one error line.
        if (!LayoutRegistry::SetString(k + "\\version", application.version)) {
            LogError(FormatString("The Zarn application %s could not be written.", application.name.GetString()));
            continue;
        }
        // An application-wide list goes straight to Global, and no Local keys are written.
        if (!application.resources.empty()) {
            WriteResources(application, k + "\\Global", application.resources, true);
            continue;
        }
        // Global holds the first station's resources and, for the resource
        // layout, where every local resource loads with its Global twin, the
        // first of every name that only a later station holds.
        std::vector<CConvResource> global;
        CSiblingKeys seen("resource");
        CString unused;
        // Version 1.0 takes only the first equipment's resources into Global, while 1.1 and 1.2
        // walk every station. In those versions a key first met at a later station still gets a
        // Global entry, from the first resource of that key.
        const size_t stations = application.version == "1.0" ? 1 : application.stations.size();
        for (size_t i = 0; i < stations && i < application.stations.size(); ++i)
            for (const CConvResource& resource : application.stations[i].resources) {
                CString key;
                if (ResourceKeyName(application, resource, key) && seen.Add(key, unused))
                    global.push_back(resource);
            }
        // With neither an application-wide list nor stations, only the version value is written.
        if (!application.stations.empty())
            WriteResources(application, k + "\\Global", global, true);
        // Each station also gets its full list under Local\<name>, including resources already
        // copied to Global.
        for (const CConvStation& station : application.stations)
            WriteResources(application, k + "\\Local\\" + station.name, station.resources, false);
    }
}

void CAppConfigConverter::MoveInstallerSettings()
{
    // Each pair maps an old DWORD value name under the installer key to its new name under the
    // root's settings subkey. A limit is copied only when the old value reads, so a missing one
    // leaves the target untouched.
    static const char* const limits[][2] = {
        {"Object Check Limit", "Key Check"},           {"Object Encrypted Limit", "Key Encrypted"},
        {"Object Identifier Limit", "Key Identifier"}, {"Object Generator Limit", "Key Generator"},
        {"Object Version Limit", "Key Version"},
    };
    const CString cassomere = CString(ConfigLayout::ROOT) + "\\Cassomere\\";
    for (const auto& limit : limits) {
        DWORD value = 0;
        if (LayoutRegistry::GetDword(value, CString(kStelmar) + "\\" + limit[0]))
            LayoutRegistry::SetDword(cassomere + limit[1], value);
    }
    // Without a 1.x DLL location the current folder list stays as it is.
    CString folders;
    if (LayoutRegistry::GetString(folders, CString(kStelmar) + "\\DLL Location")) {
        CDllLocationList list;
        // The folder text is the old DWORD-free string value taken as it is; only a refused
        // SetFolderText is logged.
        if (!list.SetFolderText(folders))
            LogError(
                "The DLL location of the 1.x settings could not be written. The registry structure is not converted.");
    }
}

bool CAppConfigConverter::ConvertAll(std::vector<CConvApplication>& applications)
{
    // The installer's moves happen inside ReadApplications even when no application is read.
    ReadApplications(applications);
    // Catalog and configurations are written only when some record survived reading and name
    // checks. The catalog comes first, so configurations are written after the devices they name.
    if (!applications.empty()) {
        WriteDeviceCatalog();
        WriteApplications(applications);
    }
    // False when any error line was logged, even if other applications were converted.
    return !HasErrors();
}
