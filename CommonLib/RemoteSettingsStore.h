// The store that serves the remote settings through the Kestrin client.
#pragma once

#include "ClientInfo.h"
#include "ZarnProperty.h"

class CRemoteSettingsStore : public CSettingsStore {
public:
    explicit CRemoteSettingsStore(const CClientInfo& client);
    ~CRemoteSettingsStore() override;
    bool GetBinaryValue(const VantrellZarn::CZarnBinaryProperty& setting, CByteArray& bytes) override;
    bool GetStringValue(const VantrellZarn::CZarnStringProperty& setting, CString& text) override;
    bool GetDwordValue(const VantrellZarn::CZarnDwordProperty& setting, DWORD& value) override;
    void SetBinaryValue(const VantrellZarn::CZarnBinaryProperty& setting, const CByteArray& bytes) override;
    void SetStringValue(const VantrellZarn::CZarnStringProperty& setting, const CString& text) override;
    void SetDwordValue(const VantrellZarn::CZarnDwordProperty& setting, DWORD value) override;

    const CClientInfo& GetClientInfo() const { return m_clientInfo; }

private:
    const CClientInfo m_clientInfo;
};

// Makes a remote store for this identity the process-wide one; the former
// store is released.
void InstallRemoteSettingsStore(const CClientInfo& client);
