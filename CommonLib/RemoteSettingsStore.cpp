/*
 * Implements the settings store whose values come from CMorlApi calls made for the client identity
 * given at construction. Each getter and setter creates a fresh CMorlApi and passes it the stored
 * CClientInfo along with the setting. A getter succeeds only when the call returns MORL_SUCCESS.
 * Setters discard the call's result, so a failed remote write is not reported.
 */
#include "RemoteSettingsStore.h"

#include "MorlApi.h"

// The identity is copied into a const member, so every call made through this store uses the same
// client.
CRemoteSettingsStore::CRemoteSettingsStore(const CClientInfo& client) : m_clientInfo(client) {}

CRemoteSettingsStore::~CRemoteSettingsStore() = default;

bool CRemoteSettingsStore::GetBinaryValue(const VantrellZarn::CZarnBinaryProperty& setting, CByteArray& bytes)
{
    CMorlApi api;
    return api.GetBinaryPropertyValue(m_clientInfo, setting, bytes) == MORL_SUCCESS;
}

bool CRemoteSettingsStore::GetStringValue(const VantrellZarn::CZarnStringProperty& setting, CString& text)
{
    CMorlApi api;
    return api.GetStringPropertyValue(m_clientInfo, setting, text) == MORL_SUCCESS;
}

bool CRemoteSettingsStore::GetDwordValue(const VantrellZarn::CZarnDwordProperty& setting, DWORD& value)
{
    CMorlApi api;
    unsigned long read = 0;
    // Reads into a local unsigned long and assigns value only on success, so a failed read leaves
    // the caller's value untouched.
    if (api.GetDwordPropertyValue(m_clientInfo, setting, read) != MORL_SUCCESS)
        return false;
    value = static_cast<DWORD>(read);
    return true;
}

void CRemoteSettingsStore::SetBinaryValue(const VantrellZarn::CZarnBinaryProperty& setting, const CByteArray& bytes)
{
    CMorlApi api;
    api.SetBinaryPropertyValue(m_clientInfo, setting, bytes);
}

void CRemoteSettingsStore::SetStringValue(const VantrellZarn::CZarnStringProperty& setting, const CString& text)
{
    CMorlApi api;
    api.SetStringPropertyValue(m_clientInfo, setting, text);
}

void CRemoteSettingsStore::SetDwordValue(const VantrellZarn::CZarnDwordProperty& setting, DWORD value)
{
    CMorlApi api;
    api.SetDwordPropertyValue(m_clientInfo, setting, value);
}

// The new store's lifetime is managed by the reference-counted pointer, not by the caller.
void InstallRemoteSettingsStore(const CClientInfo& client)
{
    CRCPtr<CSettingsStore> store(new CRemoteSettingsStore(client));
    g_SettingsStore = store;
}
