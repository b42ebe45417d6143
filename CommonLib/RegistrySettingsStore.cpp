/*
 * Implements the registry-backed settings store. Each getter and setter passes its setting
 * straight to the matching ReadRegistry or WriteRegistry helper, and each getter returns that
 * helper's result unchanged. InstallRegistrySettingsStore puts a new instance into
 * g_SettingsStore.
 */
#include "RegistrySettingsStore.h"

CRegistrySettingsStore::~CRegistrySettingsStore() = default;

bool CRegistrySettingsStore::GetBinaryValue(const VantrellZarn::CZarnBinaryProperty& setting, CByteArray& bytes)
{
    return ReadRegistryBinary(setting, bytes);
}

bool CRegistrySettingsStore::GetStringValue(const VantrellZarn::CZarnStringProperty& setting, CString& text)
{
    return ReadRegistryString(setting, text);
}

bool CRegistrySettingsStore::GetDwordValue(const VantrellZarn::CZarnDwordProperty& setting, DWORD& value)
{
    return ReadRegistryDword(setting, value);
}

// The setters return nothing, so a failed registry write never reaches the caller.
void CRegistrySettingsStore::SetBinaryValue(const VantrellZarn::CZarnBinaryProperty& setting, const CByteArray& bytes)
{
    WriteRegistryBinary(setting, bytes);
}

void CRegistrySettingsStore::SetStringValue(const VantrellZarn::CZarnStringProperty& setting, const CString& text)
{
    WriteRegistryString(setting, text);
}

void CRegistrySettingsStore::SetDwordValue(const VantrellZarn::CZarnDwordProperty& setting, DWORD value)
{
    WriteRegistryDword(setting, value);
}

void InstallRegistrySettingsStore()
{
    // The reference-counted pointer owns the new store from here on, and the assignment on the
    // next line replaces the global's reference.
    CRCPtr<CSettingsStore> store(new CRegistrySettingsStore);
    g_SettingsStore = store;
}
