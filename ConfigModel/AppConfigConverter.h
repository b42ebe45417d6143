// Converts the 1.x configuration structures (one application per subkey of a
// source key) into configurations under <root>\AppConfig and devices of the
// catalog. One source for both builds: the utility converts <root>\Temp, the
// installer HKEY_LOCAL_MACHINE\SOFTWARE\Vantrell\Stelmar and then moves the
// object limits and the DLL location of the 1.x settings.
#pragma once

#include <vector>

#include "Afx.h"
#include "LayoutRegistry.h"

struct CConvResource {
    CString name; // the 1.x key name
    int global = 0; // 1 for "Global Fixed"; always 0 for version 1.0
    int type = 0; // 0 crypto device, nonzero key reader
    CString deviceText; // the name of its catalog device, or empty
};

struct CConvStation {
    CString name;
    std::vector<CConvResource> resources;
};

struct CConvApplication {
    CString name;
    CString version;
    std::vector<CConvStation> stations;
    std::vector<CConvResource> resources; // application-wide
};

struct CConvDevice {
    enum { CRYPTO = 0, TCPIP_READER = 1, PCSC_READER = 2 };
    int kind = CRYPTO;
    CString name;
    CString address;
    DWORD port = 0;
};

class CAppConfigConverter {
public:
    enum Build { UTILITY, INSTALLER };

    explicit CAppConfigConverter(Build build = UTILITY);
    virtual ~CAppConfigConverter() = default;

    void SetLogPath(const CString& path) { m_logPath = path; }
    // Set by every line that reports a structure left unconverted.
    bool HasErrors() const { return m_error; }
    const std::vector<CConvDevice>& GetDevices() const { return m_devices; }
    // The key converted by this build.
    CString GetSourceKey() const;

    // Fills the vector (emptied first) with every application that could be read
    // and collects their devices; the installer build then makes its moves.
    void ReadApplications(std::vector<CConvApplication>& applications);
    void WriteDeviceCatalog();
    void WriteApplications(const std::vector<CConvApplication>& applications);
    // The whole run of both builds: reads every application and, when there is
    // one, writes the catalog and the applications. False when a structure was
    // left unconverted (see the log).
    bool ConvertAll(std::vector<CConvApplication>& applications);

    // True when S\A\Type is "Configuration"; the version text is S\A\AppVersion.
    bool ReadAppVersion(const CString& application, CString& version);
    bool HasPersDevices(const CString& application);

    // The system's computer name; tests set their own.
    void SetComputerName(const CString& name) { m_computerName = name; }

private:
    bool ReadVersion10(const CString& application, CConvApplication& record);
    bool ReadVersion11(const CString& application, CConvApplication& record);
    bool ReadStationDevices(const CString& application, const CString& stationKey,
                            std::vector<CConvResource>& resources, bool collect);
    bool ReadKeyReader(const CString& application, const CString& key, CConvResource& resource);
    bool ReadResources(const CString& application, const CString& resourcesKey, std::vector<CConvResource>& resources);
    bool CheckNames(const CConvApplication& record);
    // The key a resource is written under; false for a resource not written.
    static bool ResourceKeyName(const CConvApplication& application, const CConvResource& resource, CString& key);
    // The catalog name of a device read from 1.x values; empty when none. False
    // (logged) when the name cannot be a catalog device name.
    bool MakeDevice(const CString& application, int kind, const CString& address, DWORD port, bool collect,
                    CString& deviceText);
    void Collect(const CConvDevice& device);
    void WriteResources(const CConvApplication& application, const CString& key,
                        const std::vector<CConvResource>& resources, bool global);
    void MoveInstallerSettings();

    void LogError(const CString& line);
    void LogNotice(const CString& line);

    Build m_build;
    CString m_logPath;
    bool m_error = false;
    int m_errorLines = 0;
    std::vector<CConvDevice> m_devices;
    CString m_computerName;
};
