/*
 * Adapts CMorlApi calls to the client functions in the Kestrin namespace and passes each client
 * status straight back. Each call builds a Kestrin::Identity from the caller's CClientInfo and
 * converts CGeneralObj records and setting values into the client's std::string-based types.
 * MorlInitialize and MorlTerminate pass ThisMachine as a callable instead of a prebuilt identity.
 * Settings are found by the setting object's registry path together with a kind. DWORD values
 * travel as their four raw bytes, and binary values travel byte for byte.
 */
#include "MorlApi.h"

#include <cstring>

#include "KestrinClient.h"
#include "SettingsCatalogue.h"

namespace {

Kestrin::Identity IdentityOf(const CClientInfo& client)
{
    // Only the component and the three name texts are taken from CClientInfo.
    Kestrin::Identity identity;
    identity.component = client.m_dwComponent;
    identity.machineName = client.m_strMachineName.str();
    identity.machineIp = client.m_strMachineIP.str();
    identity.userName = client.m_strUserName.str();
    return identity;
}

// This process's identity, where the start and the end of a session name none.
Kestrin::Identity ThisMachine()
{
    CClientInfo client;
    // A failed lookup of the local machine must not stop the session start or end, so the partly
    // filled identity is used.
    try {
        client.FillFromLocalMachine();
    } catch (const CRCPtr<CZarnException>&) {
        // What could not be found stays empty.
    }
    return IdentityOf(client);
}

std::string Bytes(const CByteArray& bytes)
{
    // Each byte becomes one char, and zero bytes are kept because the string is built from a
    // range.
    return std::string(bytes.vec().begin(), bytes.vec().end());
}

Kestrin::KeyObject KeyObjectOf(const CGeneralObj& o)
{
    Kestrin::KeyObject k;
    k.keyNum = o.KEYNUM;
    k.keyInj = o.KEYINJ.str();
    k.keyChk = o.KEYCHK.str();
    // KEYBLOB and Query go to the client byte for byte as strings.
    k.keyBlob = Bytes(o.KEYBLOB);
    k.keyHold = o.KEYHOLD.str();
    k.keyGen = o.KEYGEN.str();
    k.entDate = o.ENTDATE.str();
    k.keyVer = o.KEYVER.str();
    k.expDate = o.EXPDATE.str();
    k.comment = o.COMMENT.str();
    k.keyIdent = o.KEYIDENT.str();
    k.keyXform = o.KEYXFORM.str();
    k.zarnVersion = o.ZarnVersion;
    k.recordVersion = o.RecordVersion;
    k.kekcv = o.KEKCV.str();
    k.keyPath = o.KeyPath.str();
    k.query = Bytes(o.Query);
    return k;
}

CGeneralObj GeneralObjOf(const Kestrin::KeyObject& k)
{
    // Starting from a default object leaves Query empty in every returned record, because the
    // client's query is not copied back.
    CGeneralObj o;
    o.KEYNUM = k.keyNum;
    o.KEYINJ = CString(k.keyInj);
    o.KEYCHK = CString(k.keyChk);
    o.KEYBLOB.vec().assign(k.keyBlob.begin(), k.keyBlob.end());
    o.KEYHOLD = CString(k.keyHold);
    o.KEYGEN = CString(k.keyGen);
    o.ENTDATE = CString(k.entDate);
    o.KEYVER = CString(k.keyVer);
    o.EXPDATE = CString(k.expDate);
    o.COMMENT = CString(k.comment);
    o.KEYIDENT = CString(k.keyIdent);
    o.KEYXFORM = CString(k.keyXform);
    o.ZarnVersion = k.zarnVersion;
    o.RecordVersion = k.recordVersion;
    o.KEKCV = CString(k.kekcv);
    o.KeyPath = CString(k.keyPath);
    return o;
}

} // namespace

CMorlApi::CMorlApi() = default;
CMorlApi::~CMorlApi() = default;

MorlApiStatus CMorlApi::MorlInitialize(CString clientName)
{
    // An empty name is refused before the client is called.
    if (clientName.IsEmpty())
        return MORL_CLIENT_NAME_INVALID;
    // The server is named by a local setting (it cannot be a remote one).
    return Kestrin::Initialize(clientName.str(), ZarnSettings::morl.Reload().str(), ThisMachine);
}

MorlApiStatus CMorlApi::MorlTerminate(CString clientName)
{
    return Kestrin::Terminate(clientName.str(), ThisMachine);
}

MorlApiStatus CMorlApi::ObjGeneralGetObjects(const CClientInfo& client, const CGeneralObj& filter, bool /*flag*/,
                                             CComPackageArray<CGeneralObj, 7, 0>& objects)
{
    // The array is cleared first, so on any failure the caller gets an empty array.
    objects.Clear();
    std::vector<Kestrin::KeyObject> found;
    const MorlApiStatus status = Kestrin::GetObjects(IdentityOf(client), KeyObjectOf(filter), found);
    if (status != MORL_SUCCESS)
        return status;
    // The records are appended in the order the client returned them.
    for (const Kestrin::KeyObject& k : found)
        objects.Add(GeneralObjOf(k));
    return MORL_SUCCESS;
}

MorlApiStatus CMorlApi::GetDwordPropertyValue(const CClientInfo& client,
                                              const VantrellZarn::CZarnDwordProperty& setting, unsigned long& value)
{
    std::string stored;
    const MorlApiStatus status =
        Kestrin::GetSetting(IdentityOf(client), setting.GetRegistryPath().str(), KestrinSettings::KIND_DWORD, stored);
    if (status != MORL_SUCCESS)
        return status;
    // The stored value must be exactly four bytes; any other size gives MORL_SETTING_INVALID and
    // leaves value untouched.
    if (stored.size() != sizeof(DWORD))
        return MORL_SETTING_INVALID;
    DWORD dw;
    // memcpy reads the bytes in machine order without assuming the string's buffer is aligned for
    // a DWORD.
    std::memcpy(&dw, stored.data(), sizeof dw);
    value = dw;
    return MORL_SUCCESS;
}

MorlApiStatus CMorlApi::GetStringPropertyValue(const CClientInfo& client,
                                               const VantrellZarn::CZarnStringProperty& setting, CString& value)
{
    std::string stored;
    const MorlApiStatus status =
        Kestrin::GetSetting(IdentityOf(client), setting.GetRegistryPath().str(), KestrinSettings::KIND_STRING, stored);
    // value changes only on success.
    if (status == MORL_SUCCESS)
        value = CString(stored);
    return status;
}

MorlApiStatus CMorlApi::GetBinaryPropertyValue(const CClientInfo& client,
                                               const VantrellZarn::CZarnBinaryProperty& setting, CByteArray& value)
{
    std::string stored;
    const MorlApiStatus status =
        Kestrin::GetSetting(IdentityOf(client), setting.GetRegistryPath().str(), KestrinSettings::KIND_BINARY, stored);
    if (status == MORL_SUCCESS)
        value.vec().assign(stored.begin(), stored.end());
    return status;
}

MorlApiStatus CMorlApi::SetDwordPropertyValue(const CClientInfo& client,
                                              const VantrellZarn::CZarnDwordProperty& setting, unsigned long value)
{
    // Stored as the 32-bit value the setting holds.
    const DWORD dw = static_cast<DWORD>(value);
    // The string holds the four bytes of dw in machine order, the layout GetDwordPropertyValue
    // reads back.
    return Kestrin::SetSetting(IdentityOf(client), setting.GetRegistryPath().str(), KestrinSettings::KIND_DWORD,
                               std::string(reinterpret_cast<const char*>(&dw), sizeof dw));
}

MorlApiStatus CMorlApi::SetStringPropertyValue(const CClientInfo& client,
                                               const VantrellZarn::CZarnStringProperty& setting, CString value)
{
    return Kestrin::SetSetting(IdentityOf(client), setting.GetRegistryPath().str(), KestrinSettings::KIND_STRING,
                               value.str());
}

MorlApiStatus CMorlApi::SetBinaryPropertyValue(const CClientInfo& client,
                                               const VantrellZarn::CZarnBinaryProperty& setting,
                                               const CByteArray& value)
{
    // The bytes travel as a string of the same length.
    return Kestrin::SetSetting(IdentityOf(client), setting.GetRegistryPath().str(), KestrinSettings::KIND_BINARY,
                               Bytes(value));
}
