/*
 * Builds registry paths for setting objects, keeps each setting's last read, loaded or set value
 * in memory, and routes reads and writes to the installed store or to its registry operations. A
 * count of per-file init objects builds the process-wide store holder in raw storage before any
 * setting needs it and destroys it after the last init object goes. Dword settings hold values in
 * atomics; string settings guard theirs with a lock.
 */
#include "ZarnProperty.h"

#include <new>

#include "MswRegistry.h"

namespace {

const char kSettingsRoot[] = "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\";

// Sub-key of each selector below the settings root; selector 0 is handled apart.
const char* const kSubKeys[] = {
    "", // 0
    "Zarn\\", // 1
    "Zarn\\MORL\\", // 2
    "Zarn\\Listener\\", // 3
    "Zarn\\Listener\\Component\\", // 4
    "Quellin\\", // 5
    "Zarn\\Cassomere\\", // 6
    "Zarn\\Feldwick\\", // 7
    "VeskSimulator\\", // 8
    "VeskSimulator\\Settings\\", // 9
    "Zarn\\Relayon\\", // 10
    "Zarn\\RelayonStatus\\", // 11
    "Zarn\\Bootp\\", // 12
    "Zarn\\Lunmark\\", // 13
};

// Storage of the holder: constant-initialised, so it exists before any
// dynamic initialisation; the holder itself is built by the first
// CSettingsStoreHolderInit and released by the last one.
union HolderStorage {
    // Activating the char member keeps construction constant, so no CRCPtr constructor runs during
    // static initialisation.
    constexpr HolderStorage() : unused() {}
    // Empty: the union cannot tell whether the holder is live, so the last init object destroys
    // it.
    ~HolderStorage() {}
    char unused;
    CRCPtr<CSettingsStore> holder;
};

HolderStorage s_holderStorage;
// Constant zero-initialised, so it is already valid when the first init constructor runs,
// whichever file's initialisers come first.
int s_holderUsers = 0;
bool s_holderReleased = false;

// Null while no store is installed, since the holder's default block points at nothing; the caller
// takes no reference of its own.
CSettingsStore* CurrentStore()
{
    return g_SettingsStore.Get();
}

} // namespace

// The member's address is a constant, so the reference exists from the start, but the holder
// behind it is live only between the first init constructor and the last init destructor.
constinit CRCPtr<CSettingsStore>& g_SettingsStore = s_holderStorage.holder;

namespace VantrellZarn {

namespace detail {

CSettingsStoreHolderInit::CSettingsStoreHolderInit()
{
    // Only the first init object builds the holder, with an empty block, so later ones share it.
    if (s_holderUsers++ == 0)
        new (&s_holderStorage.holder) CRCPtr<CSettingsStore>();
}

CSettingsStoreHolderInit::~CSettingsStoreHolderInit()
{
    // Destroying the holder releases its block, deleting the installed store if nothing else
    // references it.
    if (--s_holderUsers == 0 && !s_holderReleased) {
        s_holderReleased = true;
        s_holderStorage.holder.~CRCPtr<CSettingsStore>();
    }
}

} // namespace detail

// ---- CZarnProperty ----------------------------------------------------------

CZarnProperty::CZarnProperty(int subKey, const char* valueName, bool remote)
    : m_nSubKey(subKey),
      m_strRegistryPath(BuildRegistryPath(subKey, valueName)),
      m_bRemote(remote)
{
}

CZarnProperty::~CZarnProperty() = default;

// Selector 2 with "Port" gives "HKEY_LOCAL_MACHINE\Software\Vantrell\Zarn\MORL\Port". A negative
// selector, or one of 14 or above, skips the sub-key and gives the root plus the value name.
CString CZarnProperty::BuildRegistryPath(int subKey, const char* valueName)
{
    if (subKey == 0)
        return CString(valueName);
    CString path(kSettingsRoot);
    if (subKey > 0 && subKey < static_cast<int>(sizeof(kSubKeys) / sizeof(kSubKeys[0])))
        path += kSubKeys[subKey];
    path += valueName;
    return path;
}

// ---- CZarnDwordProperty -----------------------------------------------------

CZarnDwordProperty::CZarnDwordProperty(int subKey, const char* valueName, bool remote, DWORD defaultValue)
    : CZarnProperty(subKey, valueName, remote),
      m_dwDefault(defaultValue)
{
}

CZarnDwordProperty::~CZarnDwordProperty() = default;

// The value is stored before the flag, both with release order, so a thread that sees IsHeld true
// also sees this value or a later one.
void CZarnDwordProperty::SetHeld(DWORD value)
{
    m_dwHeld.store(value, std::memory_order_release);
    m_bHeld.store(true, std::memory_order_release);
}

bool CZarnDwordProperty::Read(DWORD& value)
{
    DWORD read = 0;
    if (!ReadDwordSetting(*this, read))
        return false;
    SetHeld(read);
    value = read;
    return true;
}

// A failed read, as with no store installed, holds the default, so GetHeld returns it until a
// later read or set.
DWORD CZarnDwordProperty::Load(DWORD defaultValue)
{
    DWORD value = 0;
    if (Read(value))
        return value;
    SetHeld(defaultValue);
    return defaultValue;
}

// The write reports no result, so the value is held even when nothing was written.
DWORD CZarnDwordProperty::Set(DWORD value)
{
    WriteDwordSetting(*this, value);
    SetHeld(value);
    return value;
}

// ---- CZarnStringProperty ----------------------------------------------------

CZarnStringProperty::CZarnStringProperty(int subKey, const char* valueName, bool remote, const char* defaultText)
    : CZarnProperty(subKey, valueName, remote),
      m_strDefault(defaultText)
{
}

CZarnStringProperty::~CZarnStringProperty() = default;

CString CZarnStringProperty::Get()
{
    return GetOrLoad(m_strDefault);
}

// Reads only until some value is held; after that defaultText is ignored until Load or Reload.
CString CZarnStringProperty::GetOrLoad(const CString& defaultText)
{
    CString held;
    if (TryGetHeld(held))
        return held;
    return Load(defaultText);
}

bool CZarnStringProperty::TryGetHeld(CString& text)
{
    CSingleLock lock(&m_lock, TRUE);
    if (!m_bHeld.load(std::memory_order_acquire))
        return false;
    text = m_strHeld;
    return true;
}

bool CZarnStringProperty::Read(CString& text)
{
    CString read;
    if (!ReadStringSetting(*this, read))
        return false;
    SetHeld(read);
    text = read;
    return true;
}

CString CZarnStringProperty::Load(const CString& defaultText)
{
    CString text;
    if (Read(text))
        return text;
    SetHeld(defaultText);
    return defaultText;
}

CString CZarnStringProperty::Set(const CString& text)
{
    WriteStringSetting(*this, text);
    SetHeld(text);
    return text;
}

CString CZarnStringProperty::GetHeld()
{
    CSingleLock lock(&m_lock, TRUE);
    return m_strHeld;
}

void CZarnStringProperty::SetHeld(const CString& text)
{
    CSingleLock lock(&m_lock, TRUE);
    m_strHeld = text;
    m_bHeld.store(true, std::memory_order_release);
}

// ---- CZarnBinaryProperty ----------------------------------------------------

CZarnBinaryProperty::CZarnBinaryProperty(int subKey, const char* valueName, bool remote, const CByteArray& defaultBytes)
    : CZarnProperty(subKey, valueName, remote)
{
    // Keeps its own copy, so the caller's array may change or go away afterwards.
    m_abDefault.Copy(defaultBytes);
}

CZarnBinaryProperty::~CZarnBinaryProperty() = default;

} // namespace VantrellZarn

// ---- CSettingsStore ---------------------------------------------------------

CSettingsStore::~CSettingsStore() = default;

// The path is the full one built at construction, root key name included unless the selector was
// 0.
bool CSettingsStore::ReadRegistryDword(const VantrellZarn::CZarnDwordProperty& setting, DWORD& value)
{
    return MswRegistry::GetDword(value, setting.GetRegistryPath()) != 0;
}

bool CSettingsStore::ReadRegistryString(const VantrellZarn::CZarnStringProperty& setting, CString& text)
{
    return MswRegistry::GetString(text, setting.GetRegistryPath()) != 0;
}

bool CSettingsStore::ReadRegistryBinary(const VantrellZarn::CZarnBinaryProperty& setting, CByteArray& bytes)
{
    return MswRegistry::GetBinary(bytes, setting.GetRegistryPath()) != 0;
}

bool CSettingsStore::WriteRegistryDword(const VantrellZarn::CZarnDwordProperty& setting, DWORD value)
{
    return MswRegistry::SetDword(setting.GetRegistryPath(), value) != 0;
}

bool CSettingsStore::WriteRegistryString(const VantrellZarn::CZarnStringProperty& setting, const CString& text)
{
    return MswRegistry::SetString(setting.GetRegistryPath(), text, false) != 0;
}

bool CSettingsStore::WriteRegistryBinary(const VantrellZarn::CZarnBinaryProperty& setting, const CByteArray& bytes)
{
    return MswRegistry::SetBinary(setting.GetRegistryPath(), bytes) != 0;
}

// ---- Dispatchers ------------------------------------------------------------

bool ReadDwordSetting(const VantrellZarn::CZarnDwordProperty& setting, DWORD& value)
{
    // Remote settings use the store's virtual getters and others the shared registry reads, but
    // both need an installed store.
    CSettingsStore* store = CurrentStore();
    if (!store)
        return false;
    if (setting.IsRemote())
        return store->GetDwordValue(setting, value);
    return store->ReadRegistryDword(setting, value);
}

bool ReadStringSetting(const VantrellZarn::CZarnStringProperty& setting, CString& text)
{
    CSettingsStore* store = CurrentStore();
    if (!store)
        return false;
    if (setting.IsRemote())
        return store->GetStringValue(setting, text);
    return store->ReadRegistryString(setting, text);
}

void WriteDwordSetting(const VantrellZarn::CZarnDwordProperty& setting, DWORD value)
{
    // Results from the store or registry write are discarded, so callers cannot tell whether the
    // value landed.
    CSettingsStore* store = CurrentStore();
    if (!store)
        return;
    if (setting.IsRemote())
        store->SetDwordValue(setting, value);
    else
        store->WriteRegistryDword(setting, value);
}

void WriteStringSetting(const VantrellZarn::CZarnStringProperty& setting, const CString& text)
{
    CSettingsStore* store = CurrentStore();
    if (!store)
        return;
    if (setting.IsRemote())
        store->SetStringValue(setting, text);
    else
        store->WriteRegistryString(setting, text);
}
