#include "MorlApi.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "KestrinKeyQuery.h"
#include "KestrinLocal.h"
#include "KestrinLogin.h"
#include "KestrinRemote.h"
#include "KestrinSettings.h"
#include "SettingsCatalogue.h"

namespace {

std::atomic<int> s_initialized{0};
// The Kestrin server of another machine (network order); 0: this machine.
std::atomic<uint32_t> s_remote{0};

bool IsLoopbackOrLocalAddress(const std::string& text)
{
    in_addr v4{};
    in6_addr v6{};
    bool isV4 = inet_pton(AF_INET, text.c_str(), &v4) == 1;
    bool isV6 = !isV4 && inet_pton(AF_INET6, text.c_str(), &v6) == 1;
    if (!isV4 && !isV6)
        return false;
    if (isV4 && (ntohl(v4.s_addr) >> 24) == 127)
        return true;
    if (isV6 && IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    // One of this machine's own addresses.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        if (isV4 && a->ifa_addr->sa_family == AF_INET)
            found = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == v4.s_addr;
        else if (isV6 && a->ifa_addr->sa_family == AF_INET6)
            found = std::memcmp(&reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr, &v6, sizeof v6) == 0;
    }
    freeifaddrs(list);
    return found;
}

// True when the server text names this machine. Names are compared, never
// looked up, so no query leaves the machine.
bool NamesThisMachine(CString server)
{
    server.Trim();
    while (server.Left(1) == "\\")
        server = server.Mid(1);
    if (server.IsEmpty() || server == "." || server.CompareNoCase("localhost") == 0)
        return true;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
        CString full(host);
        CString shortName = full.SpanExcluding(".");
        if (server.CompareNoCase(full) == 0 || server.CompareNoCase(shortName) == 0)
            return true;
        if (server.SpanExcluding(".").CompareNoCase(shortName) == 0 && server.Find('.') > 0 && full.Find('.') < 0)
            return true;
    }
    return IsLoopbackOrLocalAddress(server.str());
}

MorlApiStatus Ready()
{
    return s_initialized.load() > 0 ? MORL_SUCCESS : MORL_NOT_INITIALIZED;
}

// The caller's identity as it travels with a call to another machine.
std::string ClientBytes(const CClientInfo& client)
{
    CClientInfo sent(client);
    CRCPtr<CByteArray> bytes = sent.ToBytes();
    return std::string(bytes->vec().begin(), bytes->vec().end());
}

std::string ThisClientBytes()
{
    CClientInfo client;
    try {
        client.FillFromLocalMachine();
    } catch (const CRCPtr<CZarnException>&) {
        // What could not be found stays empty.
    }
    return ClientBytes(client);
}

MorlApiStatus RemoteCall(uint8_t call, std::vector<std::string> fields, std::vector<std::string>& data)
{
    KestrinRemote::Message request;
    request.call = call;
    request.fields = std::move(fields);
    return KestrinRemote::Call(s_remote.load(), request, data);
}

MorlApiStatus GetSetting(const CClientInfo& client, const CString& path, KestrinSettings::Kind kind, std::string& value)
{
    if (!s_remote.load())
        return KestrinLocal::GetSetting(path, kind, value);
    std::vector<std::string> data;
    const MorlApiStatus status = RemoteCall(KestrinRemote::CALL_GET_SETTING,
                                            {ClientBytes(client), path.str(), std::string(1, char(kind))}, data);
    if (status != MORL_SUCCESS)
        return status;
    if (data.size() != 1)
        return MORL_CONNECTION_LOST;
    value = data[0];
    return MORL_SUCCESS;
}

MorlApiStatus SetSetting(const CClientInfo& client, const CString& path, KestrinSettings::Kind kind,
                         const std::string& value)
{
    if (!s_remote.load())
        return KestrinLocal::SetSetting(path, kind, value);
    std::vector<std::string> data;
    return RemoteCall(KestrinRemote::CALL_SET_SETTING,
                      {ClientBytes(client), path.str(), std::string(1, char(kind)), value}, data);
}

} // namespace

namespace KestrinLocal {

MorlApiStatus Initialize()
{
    return KestrinSettings::CheckAccess();
}

MorlApiStatus GetObjects(const CGeneralObj& filter, CComPackageArray<CGeneralObj, 7, 0>& objects)
{
    objects.Clear();
    MorlApiStatus status = KestrinSettings::CheckAccess();
    if (status != MORL_SUCCESS)
        return status;
    // The product database is the one the setup configured.
    std::vector<CGeneralObj> rows;
    status = QueryGeneralKeys(KestrinLogin::ConnectionString(KestrinLogin::Configured()), filter, rows);
    if (status != MORL_SUCCESS)
        return status;
    for (const CGeneralObj& row : rows)
        objects.Add(row);
    return MORL_SUCCESS;
}

MorlApiStatus GetSetting(const CString& valuePath, KestrinSettings::Kind kind, std::string& value)
{
    return KestrinSettings::Get(valuePath, kind, value);
}

MorlApiStatus SetSetting(const CString& valuePath, KestrinSettings::Kind kind, const std::string& value)
{
    return KestrinSettings::Set(valuePath, kind, value);
}

} // namespace KestrinLocal

CMorlApi::CMorlApi() = default;
CMorlApi::~CMorlApi() = default;

MorlApiStatus CMorlApi::MorlInitialize(CString clientName)
{
    if (clientName.IsEmpty())
        return MORL_CLIENT_NAME_INVALID;
    // The server is named by a local setting (it cannot be a remote one).
    const CString server = ZarnSettings::morl.Reload();
    if (NamesThisMachine(server)) {
        MorlApiStatus status = KestrinLocal::Initialize();
        if (status != MORL_SUCCESS)
            return status;
        s_remote = 0;
        ++s_initialized;
        return MORL_SUCCESS;
    }
    // Another machine: the one the prefix's host map names.
    uint32_t address = 0;
    if (!KestrinRemote::ResolveHost(server, &address))
        return MORL_SERVER_UNAVAILABLE;
    KestrinRemote::Message request;
    request.call = KestrinRemote::CALL_INITIALIZE;
    request.fields = {ThisClientBytes(), clientName.str()};
    std::vector<std::string> data;
    MorlApiStatus status = KestrinRemote::Call(address, request, data);
    if (status == MORL_CONNECTION_LOST)
        status = MORL_SERVER_UNAVAILABLE;
    if (status != MORL_SUCCESS)
        return status;
    s_remote = address;
    ++s_initialized;
    return MORL_SUCCESS;
}

MorlApiStatus CMorlApi::MorlTerminate(CString clientName)
{
    int current = s_initialized.load();
    while (current > 0) {
        if (s_initialized.compare_exchange_weak(current, current - 1)) {
            if (const uint32_t address = s_remote.load()) {
                KestrinRemote::Message request;
                request.call = KestrinRemote::CALL_TERMINATE;
                request.fields = {ThisClientBytes(), clientName.str()};
                std::vector<std::string> data;
                KestrinRemote::Call(address, request, data); // the server keeps nothing for a client
            }
            return MORL_SUCCESS;
        }
    }
    return MORL_NOT_INITIALIZED;
}

MorlApiStatus CMorlApi::ObjGeneralGetObjects(const CClientInfo& client, const CGeneralObj& filter, bool flag,
                                             CComPackageArray<CGeneralObj, 7, 0>& objects)
{
    objects.Clear();
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    try {
        // The filter and the answer travel in their package form.
        CGeneralObj sent(filter);
        CRCPtr<CByteArray> request = sent.ToBytes();
        if (s_remote.load()) {
            std::vector<std::string> data;
            status = RemoteCall(KestrinRemote::CALL_GET_OBJECTS,
                                {ClientBytes(client), std::string(request->vec().begin(), request->vec().end())}, data);
            if (status != MORL_SUCCESS)
                return status;
            if (data.size() != 1)
                return MORL_CONNECTION_LOST;
            CByteArray reply;
            reply.vec().assign(data[0].begin(), data[0].end());
            objects.FromBytes(reply);
            return MORL_SUCCESS;
        }
        CGeneralObj received;
        received.FromBytes(*request);
        CComPackageArray<CGeneralObj, 7, 0> answer;
        status = KestrinLocal::GetObjects(received, answer);
        if (status != MORL_SUCCESS)
            return status;
        CRCPtr<CByteArray> reply = answer.ToBytes();
        objects.FromBytes(*reply);
        return MORL_SUCCESS;
    } catch (const CRCPtr<CZarnException>&) {
        objects.Clear();
        return MORL_PACKAGE_INVALID;
    }
}

MorlApiStatus CMorlApi::GetDwordPropertyValue(const CClientInfo& client,
                                              const VantrellZarn::CZarnDwordProperty& setting, unsigned long& value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    std::string stored;
    status = GetSetting(client, setting.GetRegistryPath(), KestrinSettings::KIND_DWORD, stored);
    if (status != MORL_SUCCESS)
        return status;
    if (stored.size() != sizeof(DWORD))
        return MORL_SETTING_INVALID;
    DWORD dw;
    std::memcpy(&dw, stored.data(), sizeof dw);
    value = dw;
    return MORL_SUCCESS;
}

MorlApiStatus CMorlApi::GetStringPropertyValue(const CClientInfo& client,
                                               const VantrellZarn::CZarnStringProperty& setting, CString& value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    std::string stored;
    status = GetSetting(client, setting.GetRegistryPath(), KestrinSettings::KIND_STRING, stored);
    if (status == MORL_SUCCESS)
        value = CString(stored);
    return status;
}

MorlApiStatus CMorlApi::GetBinaryPropertyValue(const CClientInfo& client,
                                               const VantrellZarn::CZarnBinaryProperty& setting, CByteArray& value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    std::string stored;
    status = GetSetting(client, setting.GetRegistryPath(), KestrinSettings::KIND_BINARY, stored);
    if (status == MORL_SUCCESS)
        value.vec().assign(stored.begin(), stored.end());
    return status;
}

MorlApiStatus CMorlApi::SetDwordPropertyValue(const CClientInfo& client,
                                              const VantrellZarn::CZarnDwordProperty& setting, unsigned long value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    // Stored as the 32-bit value the setting holds.
    DWORD dw = static_cast<DWORD>(value);
    return SetSetting(client, setting.GetRegistryPath(), KestrinSettings::KIND_DWORD,
                      std::string(reinterpret_cast<const char*>(&dw), sizeof dw));
}

MorlApiStatus CMorlApi::SetStringPropertyValue(const CClientInfo& client,
                                               const VantrellZarn::CZarnStringProperty& setting, CString value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    return SetSetting(client, setting.GetRegistryPath(), KestrinSettings::KIND_STRING, value.str());
}

MorlApiStatus CMorlApi::SetBinaryPropertyValue(const CClientInfo& client,
                                               const VantrellZarn::CZarnBinaryProperty& setting,
                                               const CByteArray& value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    return SetSetting(client, setting.GetRegistryPath(), KestrinSettings::KIND_BINARY,
                      std::string(value.vec().begin(), value.vec().end()));
}
