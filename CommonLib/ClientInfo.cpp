/*
 * Serializes a client identity as a package and renders it as text, with a table turning component
 * numbers into names. Write and Read use one field order (component, user, IP, machine), which
 * ToString does not follow. A failed read clears the object before throwing.
 */
#include "ClientInfo.h"

#include "MswNet.h"

namespace {

const char* const kComponentNames[] = {
    "Unknown (0x%08X)",
    "Hulvane",
    "Relayon",
    "Pravosk",
    "Zarn Administrator",
    "StelmCommAPI",
    "DravikAPI",
    "ZarnAPI",
    "Zarn application DLL",
    "Relayon Debug",
    "DravikAPI Debug",
    "ZarnAPI Debug",
    "StelmCommAPI Debug",
    "MORL API",
    "MORL server",
    "Cassomere",
    "Feldwick",
    "Tivrel",
    "Lunmark",
    "Orbisk",
    "Dorvane",
    "Zarn Collector",
    "Brantock",
    "Relayon Controller",
    "Simulator",
    "Relayon Status",
    "App Config",
    "Net Config",
    "CN_LAST should not be returned, unless a string entry is missing!",
};
// Index 0 and index CN_LAST are never returned: the numbers 0 and CN_LAST fall through to the
// formatted text below.
static_assert(sizeof kComponentNames / sizeof kComponentNames[0] == CN_LAST + 1, "one name per component");

} // namespace

CString GetComponentName(LONG component)
{
    if (component >= 1 && component < static_cast<LONG>(CN_LAST))
        return kComponentNames[component];
    // Example: 40 gives "Unknown (0x00000028)"; a negative number prints as its unsigned bit
    // pattern, so -1 gives 0xFFFFFFFF.
    return FormatString("Unknown (0x%08X)", static_cast<unsigned>(component));
}

CClientInfo::CClientInfo() : CComPackage(PT_CLIENTINFO, 0), m_dwComponent(0) {}

// The base is built with the client-info type and version 0. Only the four members are then
// copied, since the base's assignment copies nothing.
CClientInfo::CClientInfo(const CClientInfo& other) : CComPackage(PT_CLIENTINFO, 0)
{
    *this = other;
}

CClientInfo& CClientInfo::operator=(const CClientInfo& other)
{
    m_strMachineName = other.m_strMachineName;
    m_strMachineIP = other.m_strMachineIP;
    m_strUserName = other.m_strUserName;
    m_dwComponent = other.m_dwComponent;
    return *this;
}

bool CClientInfo::Write(CPackageStream& s)
{
    const bool ok = s.WriteElement(&m_dwComponent, sizeof m_dwComponent, ET_DWORD) && s.WriteString(m_strUserName)
        && s.WriteString(m_strMachineIP) && s.WriteString(m_strMachineName);
    if (!ok)
        THROW_ZARN_EXCEPTION(ZARN_E_CLIENTINFO_WRITE);
    return true;
}

bool CClientInfo::Read(CPackageStream& s)
{
    const bool ok = s.ReadDword(m_dwComponent) && s.ReadString(m_strUserName) && s.ReadString(m_strMachineIP)
        && s.ReadString(m_strMachineName);
    if (!ok) {
        Clear();
        THROW_ZARN_EXCEPTION(ZARN_E_CLIENTINFO_READ);
    }
    return true;
}

void CClientInfo::Clear()
{
    m_strMachineName.Empty();
    m_strMachineIP.Empty();
    m_strUserName.Empty();
    m_dwComponent = 0;
}

CString CClientInfo::ToString() const
{
    // The type name comes first, then the fields in display order, not in stream order.
    return FormatString(
        "%s: %s='%s', %s='%s', %s='%s', %s='%s'", GetPackageTypeName(static_cast<LONG>(m_dwPackageType)).GetString(),
        "MachineName", m_strMachineName.GetString(), "MachineIP", m_strMachineIP.GetString(), "UserName",
        m_strUserName.GetString(), "Component", GetComponentName(static_cast<LONG>(m_dwComponent)).GetString());
}

CRCPtr<CByteArray> CClientInfo::ToByteArray() const
{
    return TextBytes(ToString());
}

void CClientInfo::FillFromLocalMachine()
{
    m_strMachineName = MswNet::GetHostName(true);
    if (m_strMachineName.IsEmpty())
        THROW_ZARN_EXCEPTION(ZARN_E_NO_HOST_ADDRESS);
    // The address is looked up from the name just found, so an empty name is refused before the
    // lookup.
    m_strMachineIP = MswNet::GetHostAddress(m_strMachineName);
    if (m_strMachineIP.IsEmpty())
        THROW_ZARN_EXCEPTION(ZARN_E_NO_HOST_ADDRESS);
    m_strUserName = MswNet::GetUserName(false);
    if (m_strUserName.IsEmpty())
        THROW_ZARN_EXCEPTION(ZARN_E_NO_USER_NAME);
}
