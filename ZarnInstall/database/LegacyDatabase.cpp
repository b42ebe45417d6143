#include "LegacyDatabase.h"

CDatabaseConverter::CDatabaseConverter() = default;
CDatabaseConverter::~CDatabaseConverter() = default;

void CDatabaseConverter::SetConnection(const CString& server, const CString& user, const CString& password)
{
    m_server = server;
    m_user = user;
    m_password = password;
}

bool CDatabaseConverter::DetectLegacyDatabase(const CString&, const CString&)
{
    return false;
}
bool CDatabaseConverter::IsLegacySimulatorDatabase()
{
    return false;
}
bool CDatabaseConverter::ConfigureSqlServerDsn(const CString&, const CString&)
{
    return false;
}
bool CDatabaseConverter::Convert(bool, bool, const CString&, const CString&, const CString&, const CString&)
{
    return false;
}
bool CDatabaseConverter::OpenDatabases(CDatabase&, CDatabase&, const CString&, const CString&)
{
    return false;
}
bool CDatabaseConverter::CloseDatabases(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertTables(CDatabase&, CDatabase&, bool, bool)
{
    return false;
}
bool CDatabaseConverter::ConvertUserSecurity(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertEventLog(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertGeneralKey(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertRomId(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertApplication(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertIssuer(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertMcdid(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertMcdid11(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertMcdid12(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertMsm(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertAlu(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertAlc(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertAdc(CDatabase&, CDatabase&)
{
    return false;
}
bool CDatabaseConverter::ConvertTkckpk(CDatabase&, CDatabase&)
{
    return false;
}
CString CDatabaseConverter::LoadMessage(UINT)
{
    return CString();
}

void PumpMessages() {}
bool IsLegacyDatabase()
{
    return false;
}
bool ConvertLegacyDatabase(MSIHANDLE, bool, bool)
{
    return false;
}
bool ConvertLegacyBaseTables(bool)
{
    return false;
}
bool ConvertLegacyMultosTables(bool)
{
    return false;
}
bool CopyLegacyTablesToTemp(MSIHANDLE, const CString&, const CString&, const CString&, const CString&)
{
    return false;
}
