// Setting objects and the process-wide settings store they are read and
// written through.
#pragma once

#include <atomic>

#include "Afx.h"
#include "ZarnException.h"

namespace VantrellZarn {

// Base of every setting: where the value lives and whether the store serves it.
class CZarnProperty {
public:
    virtual ~CZarnProperty();

    CZarnProperty(const CZarnProperty&) = delete;
    CZarnProperty& operator=(const CZarnProperty&) = delete;

    // "HKEY_LOCAL_MACHINE\Software\Vantrell\" + the selector's sub-key + the
    // value name; selector 0 gives the value name alone.
    static CString BuildRegistryPath(int subKey, const char* valueName);

    CString GetRegistryPath() const { return m_strRegistryPath; }
    int GetSubKey() const { return m_nSubKey; }
    bool IsRemote() const { return m_bRemote; }
    bool IsHeld() const { return m_bHeld.load(std::memory_order_acquire); }

protected:
    CZarnProperty(int subKey, const char* valueName, bool remote);

    const int m_nSubKey;
    const CString m_strRegistryPath;
    const bool m_bRemote;
    // Settings may be touched from more than one thread; an atomic flag keeps
    // that free of data races.
    std::atomic<bool> m_bHeld{false};
};

class CZarnDwordProperty : public CZarnProperty {
public:
    CZarnDwordProperty(int subKey, const char* valueName, bool remote, DWORD defaultValue);
    ~CZarnDwordProperty() override;

    // Reads through the store; on success the value is held.
    bool Read(DWORD& value);
    // Reads on every call; a failed read holds and returns the given default.
    DWORD Load(DWORD defaultValue);
    // Writes through the store and holds the value, whether or not the write landed.
    DWORD Set(DWORD value);

    DWORD GetDefault() const { return m_dwDefault; }
    // The value held in memory (the last one read, loaded or set).
    DWORD GetHeld() const { return m_dwHeld.load(std::memory_order_acquire); }

private:
    void SetHeld(DWORD value);

    const DWORD m_dwDefault;
    std::atomic<DWORD> m_dwHeld{0};
};

class CZarnStringProperty : public CZarnProperty {
public:
    CZarnStringProperty(int subKey, const char* valueName, bool remote, const char* defaultText);
    ~CZarnStringProperty() override;

    // The held text, or loaded with the setting's own default when none is held.
    CString Get();
    CString GetOrLoad(const CString& defaultText);
    CString GetDefault() const { return m_strDefault; }

    bool Read(CString& text);
    // Reads on every call, whether or not a text is held.
    CString Load(const CString& defaultText);
    // Reads again with the setting's own default, ignoring what is held.
    CString Reload() { return Load(m_strDefault); }
    CString Set(const CString& text);

    CString GetHeld();
    void SetHeld(const CString& text);

private:
    bool TryGetHeld(CString& text);

    const CString m_strDefault;
    CCriticalSection m_lock;
    CString m_strHeld;
};

// Argument type of the store's binary operations.
class CZarnBinaryProperty : public CZarnProperty {
public:
    CZarnBinaryProperty(int subKey, const char* valueName, bool remote, const CByteArray& defaultBytes);
    ~CZarnBinaryProperty() override;

    void GetDefault(CByteArray& bytes) const { bytes.Copy(m_abDefault); }

private:
    CByteArray m_abDefault;
};

} // namespace VantrellZarn

// Where the settings marked remote are kept. The registry operations serve
// every store for the settings it keeps in the local registry.
class CSettingsStore {
public:
    virtual ~CSettingsStore();
    virtual bool GetBinaryValue(const VantrellZarn::CZarnBinaryProperty& setting, CByteArray& bytes) = 0;
    virtual bool GetStringValue(const VantrellZarn::CZarnStringProperty& setting, CString& text) = 0;
    virtual bool GetDwordValue(const VantrellZarn::CZarnDwordProperty& setting, DWORD& value) = 0;
    virtual void SetBinaryValue(const VantrellZarn::CZarnBinaryProperty& setting, const CByteArray& bytes) = 0;
    virtual void SetStringValue(const VantrellZarn::CZarnStringProperty& setting, const CString& text) = 0;
    virtual void SetDwordValue(const VantrellZarn::CZarnDwordProperty& setting, DWORD value) = 0;

    bool ReadRegistryDword(const VantrellZarn::CZarnDwordProperty& setting, DWORD& value);
    bool ReadRegistryString(const VantrellZarn::CZarnStringProperty& setting, CString& text);
    bool ReadRegistryBinary(const VantrellZarn::CZarnBinaryProperty& setting, CByteArray& bytes);
    // Missing keys are created; strings are always written as REG_SZ.
    bool WriteRegistryDword(const VantrellZarn::CZarnDwordProperty& setting, DWORD value);
    bool WriteRegistryString(const VantrellZarn::CZarnStringProperty& setting, const CString& text);
    bool WriteRegistryBinary(const VantrellZarn::CZarnBinaryProperty& setting, const CByteArray& bytes);

protected:
    CSettingsStore() = default;
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;
};

// The process-wide holder of the current store; holds no store until one is
// installed. It is set up before any setting object of any file that includes
// this header and released once, after the last of them is gone.
extern CRCPtr<CSettingsStore>& g_SettingsStore;

namespace VantrellZarn {
namespace detail {
class CSettingsStoreHolderInit {
public:
    CSettingsStoreHolderInit();
    ~CSettingsStoreHolderInit();
    CSettingsStoreHolderInit(const CSettingsStoreHolderInit&) = delete;
    CSettingsStoreHolderInit& operator=(const CSettingsStoreHolderInit&) = delete;
};
// One per file, constructed before that file's own static objects.
static CSettingsStoreHolderInit s_settingsStoreHolderInit;
} // namespace detail
} // namespace VantrellZarn

// Dispatchers: no store -> reads fail and writes are dropped; remote settings
// go to the store; every other setting straight to the local registry.
bool ReadDwordSetting(const VantrellZarn::CZarnDwordProperty& setting, DWORD& value);
bool ReadStringSetting(const VantrellZarn::CZarnStringProperty& setting, CString& text);
void WriteDwordSetting(const VantrellZarn::CZarnDwordProperty& setting, DWORD value);
void WriteStringSetting(const VantrellZarn::CZarnStringProperty& setting, const CString& text);
