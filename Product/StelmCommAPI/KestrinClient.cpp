/*
 * Serves the Kestrin client calls either from this machine's registry and product database or
 * through another machine's MORL service. Initialize decides which: a server text naming this
 * machine leaves s_remote at 0 so the KestrinLocal functions serve later calls, while any other
 * name is resolved through the host map, sent an initialize message, and its address is stored in
 * s_remote. s_initialized counts successful Initialize calls against Terminate, and each data call
 * first needs it above zero. Each remote message carries the caller's encoded identity as its
 * first field.
 */
#include "KestrinClient.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "KestrinKeyQuery.h"
#include "KestrinLocal.h"
#include "KestrinLogin.h"
#include "KestrinRemote.h"

namespace {

// Nested Initialize calls add up; each Terminate takes one back and never goes below zero.
std::atomic<int> s_initialized{0};
// The Kestrin server of another machine (network order); 0: this machine.
std::atomic<uint32_t> s_remote{0};

// Only address literals count: any 127.x.x.x, ::1, or an address held by one of this machine's
// interfaces; a name, or a failure to list the interfaces, gives false.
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
bool NamesThisMachine(const std::string& name)
{
    CString server(name);
    server.Trim();
    // Leading backslashes are dropped, so a name such as \\box compares like box.
    while (server.Left(1) == "\\")
        server = server.Mid(1);
    // Empty, "." and localhost name this machine, so an empty server setting stays local.
    if (server.IsEmpty() || server == "." || server.CompareNoCase("localhost") == 0)
        return true;
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte keeps the name terminated.
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
        CString full(host);
        CString shortName = full.SpanExcluding(".");
        if (server.CompareNoCase(full) == 0 || server.CompareNoCase(shortName) == 0)
            return true;
        // A qualified server name matches a host name without a domain: host "box" and server
        // "box.corp.lan" both give the first label "box".
        if (server.SpanExcluding(".").CompareNoCase(shortName) == 0 && server.Find('.') > 0 && full.Find('.') < 0)
            return true;
    }
    return IsLoopbackOrLocalAddress(server.str());
}

MorlApiStatus Ready()
{
    return s_initialized.load() > 0 ? MORL_SUCCESS : MORL_NOT_INITIALIZED;
}

// Sends to the address Initialize stored; each caller has checked s_remote is nonzero first.
MorlApiStatus RemoteCall(uint8_t call, std::vector<std::string> fields, std::vector<std::string>& data)
{
    KestrinRemote::Message request;
    request.call = call;
    request.fields = std::move(fields);
    return KestrinRemote::Call(s_remote.load(), request, data);
}

} // namespace

namespace KestrinLocal {

// Local mode needs only the settings access check; no database connection is tried here.
MorlApiStatus Initialize()
{
    return KestrinSettings::CheckAccess();
}

MorlApiStatus GetObjects(const Kestrin::KeyObject& filter, std::vector<Kestrin::KeyObject>& objects)
{
    objects.clear();
    // Each local query repeats the access check, so access lost after Initialize shows on the call
    // itself.
    const MorlApiStatus status = KestrinSettings::CheckAccess();
    if (status != MORL_SUCCESS)
        return status;
    // The product database is the one the setup configured.
    return QueryGeneralKeys(KestrinLogin::ConnectionString(KestrinLogin::Configured()), filter, objects);
}

MorlApiStatus GetSetting(const std::string& valuePath, KestrinSettings::Kind kind, std::string& value)
{
    return KestrinSettings::Get(CString(valuePath), kind, value);
}

MorlApiStatus SetSetting(const std::string& valuePath, KestrinSettings::Kind kind, const std::string& value)
{
    return KestrinSettings::Set(CString(valuePath), kind, value);
}

} // namespace KestrinLocal

namespace Kestrin {

MorlApiStatus Initialize(const std::string& clientName, const std::string& server,
                         const std::function<Identity()>& caller)
{
    // An empty client name fails before any lookup or connection.
    if (clientName.empty())
        return MORL_CLIENT_NAME_INVALID;
    if (NamesThisMachine(server)) {
        const MorlApiStatus status = KestrinLocal::Initialize();
        if (status != MORL_SUCCESS)
            return status;
        // Clearing s_remote also turns an earlier remote Initialize back to local for every
        // thread, since the state is process-wide.
        s_remote = 0;
        ++s_initialized;
        return MORL_SUCCESS;
    }
    // Another machine: the one the prefix's host map names.
    uint32_t address = 0;
    // A host the map does not resolve fails without any connection being tried.
    if (!KestrinRemote::ResolveHost(CString(server), &address))
        return MORL_SERVER_UNAVAILABLE;
    KestrinRemote::Message request;
    request.call = KestrinRemote::CALL_INITIALIZE;
    // caller() is invoked only here, on the remote path.
    request.fields = {KestrinRemote::EncodeIdentity(caller()), clientName};
    std::vector<std::string> data;
    MorlApiStatus status = KestrinRemote::Call(address, request, data);
    // A connection lost on this first call means the server never answered, so it is reported as
    // unavailable.
    if (status == MORL_CONNECTION_LOST)
        status = MORL_SERVER_UNAVAILABLE;
    if (status != MORL_SUCCESS)
        return status;
    // Stored before the count rises, so a call that finds the count above zero also finds the
    // address.
    s_remote = address;
    ++s_initialized;
    return MORL_SUCCESS;
}

MorlApiStatus Terminate(const std::string& clientName, const std::function<Identity()>& caller)
{
    int current = s_initialized.load();
    while (current > 0) {
        // A failed exchange reloads current and tries again; once the count is zero the loop ends
        // with MORL_NOT_INITIALIZED.
        if (s_initialized.compare_exchange_weak(current, current - 1)) {
            // The server is told of each remote Terminate, but its status is ignored and s_remote
            // is left for any Initialize still counted.
            if (const uint32_t address = s_remote.load()) {
                KestrinRemote::Message request;
                request.call = KestrinRemote::CALL_TERMINATE;
                request.fields = {KestrinRemote::EncodeIdentity(caller()), clientName};
                std::vector<std::string> data;
                KestrinRemote::Call(address, request, data); // the server keeps nothing for a client
            }
            return MORL_SUCCESS;
        }
    }
    return MORL_NOT_INITIALIZED;
}

MorlApiStatus GetObjects(const Identity& caller, const KeyObject& filter, std::vector<KeyObject>& objects)
{
    // Cleared first so that every failure returns an empty list.
    objects.clear();
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    if (!s_remote.load())
        return KestrinLocal::GetObjects(filter, objects);
    std::vector<std::string> data;
    status = RemoteCall(KestrinRemote::CALL_GET_OBJECTS,
                        {KestrinRemote::EncodeIdentity(caller), KestrinRemote::EncodeKeyObject(filter)}, data);
    if (status != MORL_SUCCESS)
        return status;
    // The reply must be exactly one field that decodes; anything else is treated as a broken
    // connection and a partial decode is dropped.
    if (data.size() != 1 || !KestrinRemote::DecodeKeyObjects(data[0], objects)) {
        objects.clear();
        return MORL_CONNECTION_LOST;
    }
    return MORL_SUCCESS;
}

MorlApiStatus GetSetting(const Identity& caller, const std::string& valuePath, KestrinSettings::Kind kind,
                         std::string& value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    if (!s_remote.load())
        return KestrinLocal::GetSetting(valuePath, kind, value);
    std::vector<std::string> data;
    // The kind travels as one byte holding its enum value.
    status = RemoteCall(KestrinRemote::CALL_GET_SETTING,
                        {KestrinRemote::EncodeIdentity(caller), valuePath, std::string(1, char(kind))}, data);
    if (status != MORL_SUCCESS)
        return status;
    // On the remote path value changes only on success with exactly one field.
    if (data.size() != 1)
        return MORL_CONNECTION_LOST;
    value = data[0];
    return MORL_SUCCESS;
}

MorlApiStatus SetSetting(const Identity& caller, const std::string& valuePath, KestrinSettings::Kind kind,
                         const std::string& value)
{
    MorlApiStatus status = Ready();
    if (status != MORL_SUCCESS)
        return status;
    if (!s_remote.load())
        return KestrinLocal::SetSetting(valuePath, kind, value);
    std::vector<std::string> data;
    // A set's reply data is not looked at; only the status counts.
    return RemoteCall(KestrinRemote::CALL_SET_SETTING,
                      {KestrinRemote::EncodeIdentity(caller), valuePath, std::string(1, char(kind)), value}, data);
}

} // namespace Kestrin
