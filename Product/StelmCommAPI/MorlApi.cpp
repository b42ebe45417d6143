/*
 * Serves remote settings and general-object queries to clients on this machine. MorlInitialize
 * admits a client only when the configured server names this machine and the registry access check
 * passes, and each success raises a process-wide count. Every other call is refused through Ready
 * while that count is zero, and MorlTerminate lowers it again. Property reads and writes go to
 * KestrinSettings by the setting's registry path, with the kind matching the property type and
 * dwords kept as the raw bytes of a DWORD. The object query reads its data source and user name as
 * Kestrin serves them, falling back to the settings' defaults.
 */
#include "MorlApi.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "KestrinKeyQuery.h"
#include "KestrinSettings.h"
#include "SettingsCatalogue.h"

namespace {

// Counts MorlInitialize calls not yet matched by MorlTerminate, and is shared by every CMorlApi
// object in the process.
std::atomic<int> s_initialized{0};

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
    // If the interface list cannot be read, the text is treated as not local.
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    // The loop stops at the first interface address equal to the parsed one, skipping entries with
    // no address or of the other family.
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
    // Leading backslashes are dropped, so a UNC-style server name compares like the bare name.
    while (server.Left(1) == "\\")
        server = server.Mid(1);
    // An empty name, ".", or localhost in any case counts as this machine.
    if (server.IsEmpty() || server == "." || server.CompareNoCase("localhost") == 0)
        return true;
    char host[256] = {};
    // The last byte is left for the terminator, since gethostname need not end a truncated name
    // with one.
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
        CString full(host);
        CString shortName = full.SpanExcluding(".");
        if (server.CompareNoCase(full) == 0 || server.CompareNoCase(shortName) == 0)
            return true;
        // A qualified server name also matches when the host name itself is unqualified, so host
        // build7 accepts build7.lan.
        if (server.SpanExcluding(".").CompareNoCase(shortName) == 0 && server.Find('.') > 0 && full.Find('.') < 0)
            return true;
    }
    return IsLoopbackOrLocalAddress(server.str());
}

MorlApiStatus Ready()
{
    // Ready only while at least one initialization is outstanding.
    return s_initialized.load() > 0 ? MORL_SUCCESS : MORL_NOT_INITIALIZED;
}

// The value of a remote setting as Kestrin serves it, or the setting's default.
CString ServedText(const VantrellZarn::CZarnStringProperty& setting)
{
    std::string value;
    // Any failure, including a missing value or a kind mismatch, falls back to the default.
    if (KestrinSettings::Get(setting.GetRegistryPath(), KestrinSettings::KIND_STRING, value) == MORL_SUCCESS)
        return CString(value);
    return setting.GetDefault();
}

} // namespace

CMorlApi::CMorlApi() = default;
CMorlApi::~CMorlApi() = default;

MorlApiStatus CMorlApi::MorlInitialize(CString clientName)
{
    if (clientName.IsEmpty())
        return MORL_CLIENT_NAME_INVALID;
    // The server is named by a local setting (it cannot be a remote one).
    if (!NamesThisMachine(ZarnSettings::morl.Reload()))
        return MORL_SERVER_UNAVAILABLE;
    // The access check runs before the count is raised, so a failed initialization leaves nothing
    // to terminate.
    MorlApiStatus status = KestrinSettings::CheckAccess();
    if (status != MORL_SUCCESS)
        return status;
    ++s_initialized;
    return MORL_SUCCESS;
}

MorlApiStatus CMorlApi::MorlTerminate(CString clientName)
{
    int current = s_initialized.load();
    // compare_exchange_weak reloads current when another thread has changed the count, so the loop
    // retries and never takes the count below zero.
    while (current > 0) {
        if (s_initialized.compare_exchange_weak(current, current - 1))
            return MORL_SUCCESS;
    }
    return MORL_NOT_INITIALIZED;
}

MorlApiStatus CMorlApi::ObjGeneralGetObjects(const CClientInfo& client, const CGeneralObj& filter, bool flag,
                                             CComPackageArray<CGeneralObj, 7, 0>& objects)
{
    // The array is cleared first so that every early return leaves it empty.
    objects.Clear();
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    try {
        // The filter and the answer travel in their package form.
        CGeneralObj sent(filter);
        CRCPtr<CByteArray> request = sent.ToBytes();
        CGeneralObj received;
        received.FromBytes(*request);

        status = KestrinSettings::CheckAccess();
        if (status != MORL_SUCCESS)
            return status;
        // The product database is the one the setup configured.
        CString dataSource = ServedText(ZarnSettings::OdbcDSN);
        CString userName = ServedText(ZarnSettings::UserName);

        std::vector<CGeneralObj> rows;
        status = QueryGeneralKeys(dataSource, userName, received, rows);
        if (status != MORL_SUCCESS)
            return status;
        CComPackageArray<CGeneralObj, 7, 0> answer;
        for (const CGeneralObj& row : rows)
            answer.Add(row);
        // The answer is built in a local array and copied through bytes, so objects is filled only
        // after every row has been added.
        CRCPtr<CByteArray> reply = answer.ToBytes();
        objects.FromBytes(*reply);
        return MORL_SUCCESS;
    } catch (const CRCPtr<CZarnException>&) {
        objects.Clear();
        return MORL_PACKAGE_INVALID;
    }
}

MorlApiStatus CMorlApi::GetDwordPropertyValue(const CClientInfo&, const VantrellZarn::CZarnDwordProperty& setting,
                                              unsigned long& value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    std::string stored;
    status = KestrinSettings::Get(setting.GetRegistryPath(), KestrinSettings::KIND_DWORD, stored);
    if (status != MORL_SUCCESS)
        return status;
    // A DWORD value must be exactly sizeof(DWORD) bytes, as SetDwordPropertyValue writes it, and
    // any other length is invalid.
    if (stored.size() != sizeof(DWORD))
        return MORL_SETTING_INVALID;
    DWORD dw;
    std::memcpy(&dw, stored.data(), sizeof dw);
    value = dw;
    return MORL_SUCCESS;
}

MorlApiStatus CMorlApi::GetStringPropertyValue(const CClientInfo&, const VantrellZarn::CZarnStringProperty& setting,
                                               CString& value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    std::string stored;
    status = KestrinSettings::Get(setting.GetRegistryPath(), KestrinSettings::KIND_STRING, stored);
    if (status == MORL_SUCCESS)
        value = CString(stored);
    return status;
}

MorlApiStatus CMorlApi::GetBinaryPropertyValue(const CClientInfo&, const VantrellZarn::CZarnBinaryProperty& setting,
                                               CByteArray& value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    std::string stored;
    status = KestrinSettings::Get(setting.GetRegistryPath(), KestrinSettings::KIND_BINARY, stored);
    // The bytes are copied as they were stored, with no length check.
    if (status == MORL_SUCCESS)
        value.vec().assign(stored.begin(), stored.end());
    return status;
}

MorlApiStatus CMorlApi::SetDwordPropertyValue(const CClientInfo&, const VantrellZarn::CZarnDwordProperty& setting,
                                              unsigned long value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    // Stored as the 32-bit value the setting holds.
    DWORD dw = static_cast<DWORD>(value);
    return KestrinSettings::Set(setting.GetRegistryPath(), KestrinSettings::KIND_DWORD,
                                std::string(reinterpret_cast<const char*>(&dw), sizeof dw));
}

MorlApiStatus CMorlApi::SetStringPropertyValue(const CClientInfo&, const VantrellZarn::CZarnStringProperty& setting,
                                               CString value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    return KestrinSettings::Set(setting.GetRegistryPath(), KestrinSettings::KIND_STRING, value.str());
}

MorlApiStatus CMorlApi::SetBinaryPropertyValue(const CClientInfo&, const VantrellZarn::CZarnBinaryProperty& setting,
                                               const CByteArray& value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    return KestrinSettings::Set(setting.GetRegistryPath(), KestrinSettings::KIND_BINARY,
                                std::string(value.vec().begin(), value.vec().end()));
}
