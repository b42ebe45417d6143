// The store that keeps every setting, remote ones included, in the local registry.
#pragma once

#include "ZarnProperty.h"

class CRegistrySettingsStore : public CSettingsStore {
public:
    CRegistrySettingsStore() = default;
    ~CRegistrySettingsStore() override;
    bool GetBinaryValue(const VantrellZarn::CZarnBinaryProperty& setting, CByteArray& bytes) override;
    bool GetStringValue(const VantrellZarn::CZarnStringProperty& setting, CString& text) override;
    bool GetDwordValue(const VantrellZarn::CZarnDwordProperty& setting, DWORD& value) override;
    void SetBinaryValue(const VantrellZarn::CZarnBinaryProperty& setting, const CByteArray& bytes) override;
    void SetStringValue(const VantrellZarn::CZarnStringProperty& setting, const CString& text) override;
    void SetDwordValue(const VantrellZarn::CZarnDwordProperty& setting, DWORD value) override;
};

// Makes a registry store the process-wide one; the former store is released.
void InstallRegistrySettingsStore();
