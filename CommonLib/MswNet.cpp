#include "MswNet.h"

#include <cctype>
#include <climits>
#include <mutex>
#include <netdb.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace MswNet {

namespace {

CString SystemHostName()
{
    char name[MAX_PATH + 1] = {};
    if (::gethostname(name, MAX_PATH) != 0)
        return CString();
    name[MAX_PATH] = '\0';
    return name;
}

CString SystemUserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !found->pw_name)
            return CString();
        return found->pw_name;
    }
}

bool SystemResolve(const CString& name, BYTE address[4])
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name.GetString(), nullptr, &hints, &result) != 0 || !result)
        return false;
    bool ok = false;
    for (addrinfo* a = result; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            const BYTE* b = reinterpret_cast<const BYTE*>(&in->sin_addr.s_addr);
            for (int i = 0; i < 4; ++i)
                address[i] = b[i];
            ok = true;
            break;
        }
    }
    ::freeaddrinfo(result);
    return ok;
}

std::mutex g_lock;
NetSources& Sources()
{
    static NetSources sources = SystemNetSources();
    return sources;
}

NetSources Current()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return Sources();
}

// One number as sscanf's %d reads it: blanks, an optional sign, digits.
bool ReadNumber(const char*& p, long& value)
{
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (v < 100000)
            v = v * 10 + (*p - '0');
        ++p;
    }
    value = negative ? -v : v;
    return true;
}

} // namespace

NetSources SystemNetSources()
{
    return NetSources{SystemHostName, SystemUserName, SystemResolve};
}

CScopedNetSources::CScopedNetSources(NetSources sources)
{
    std::lock_guard<std::mutex> lock(g_lock);
    m_previous = Sources();
    Sources() = std::move(sources);
}

CScopedNetSources::~CScopedNetSources()
{
    std::lock_guard<std::mutex> lock(g_lock);
    Sources() = std::move(m_previous);
}

bool StartWinsock(WSADATA& data, BYTE major, BYTE minor)
{
    const WORD wanted = MAKEWORD(major, minor);
    if (::WSAStartup(wanted, &data) != 0)
        return false;
    if (data.wVersion != wanted) {
        ::WSACleanup();
        return false;
    }
    return true;
}

CString GetHostName(bool upperCase)
{
    CString name = Current().hostName();
    if (upperCase)
        name.MakeUpper();
    return name;
}

CString GetUserName(bool upperCase)
{
    CString name = Current().userName();
    if (upperCase)
        name.MakeUpper();
    return name;
}

CString GetHostAddress(CString host)
{
    const NetSources sources = Current();
    if (host.IsEmpty())
        host = sources.hostName();
    BYTE b[4] = {};
    // An address text is the address: given back as it is, never looked up.
    if (ParseIpAddress(b, host))
        return host;
    if (host.IsEmpty() || !sources.resolve(host, b))
        return CString();
    return FormatString("%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

bool ParseIpAddress(BYTE bytes[4], const CString& text)
{
    const char* p = text.GetString();
    long v[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != '.')
            return false;
        if (!ReadNumber(p, v[i]) || v[i] < 0 || v[i] > 255)
            return false;
    }
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(v[i]);
    return true;
}

} // namespace MswNet
