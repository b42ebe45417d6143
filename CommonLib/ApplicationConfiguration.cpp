/*
 * Holds what a module reports about itself. Crypto devices and key readers pass one name check
 * that also records each accepted name in a shared map of all names, so a name can be used only
 * once across both kinds. Response fields are walked with a 1-based cursor.
 */
#include "ApplicationConfiguration.h"

#include "ZarnErrors.h"

namespace {
const char kSourceFile[] = "CommonLib\\ApplicationConfiguration";
}

CApplicationConfiguration::CApplicationConfiguration()
    : m_bProduction(false),
      m_mapCryptoDevices(10),
      m_mapKeyReaders(10),
      m_mapAllResourceNames(10),
      m_bFinal(false),
      m_uReserved(0)
{
}

CApplicationConfiguration::~CApplicationConfiguration() = default;

CString CApplicationConfiguration::GetNextResourceName(POSITION& pos) const
{
    CString name;
    void* value = nullptr;
    if (pos)
        m_mapAllResourceNames.GetNextAssoc(pos, name, value);
    return name;
}

CRCPtr<CAppResponseField> CApplicationConfiguration::GetNextResponseField(int& p) const
{
    const INT_PTR count = m_arrResponseFields.GetSize();
    if (p <= 0 || p > count) {
        p = 0;
        return CRCPtr<CAppResponseField>();
    }
    CRCPtr<CAppResponseField> field = m_arrResponseFields.GetAt(p - 1);
    // With 3 fields, p = 3 returns the third field and sets p to 0, which ends the walk; p = 1
    // returns the first and sets p to 2.
    p = p == count ? 0 : p + 1;
    return field;
}

void CApplicationConfiguration::AddCryptoDevice(const CString& name, bool permitReserved)
{
    if (ValidateDeviceName(name, m_mapAllResourceNames, permitReserved))
        m_mapCryptoDevices.SetAt(name, nullptr);
}

void CApplicationConfiguration::AddKeyReader(const CString& name)
{
    if (ValidateDeviceName(name, m_mapAllResourceNames, false))
        m_mapKeyReaders.SetAt(name, nullptr);
}

// Resets only the flags and the reserved number; the name, version, maps and fields keep their
// contents.
void CApplicationConfiguration::Clear()
{
    m_bProduction = false;
    m_bFinal = false;
    m_uReserved = 0;
}

bool ValidateDeviceName(const CString& name, CMapStringToPtr& allNames, bool permitReserved)
{
    if (name.IsEmpty())
        return false;
    if (name == "ZIRK" || (!permitReserved && name == "EZIRK"))
        THROW_ZARN_API_EXCEPTION(0x2222, kSourceFile);
    void* value = nullptr;
    if (allNames.Lookup(name, value))
        THROW_ZARN_API_EXCEPTION(0x2221, kSourceFile);
    allNames.SetAt(name, nullptr);
    return true;
}
