/*
 * Provides host and user names and IPv4 address lookups through a NetSources record of three
 * callables, which defaults to the system calls below. Current copies the installed record under
 * the shared mutex, so one call uses a single consistent set even if the record is replaced
 * meanwhile. ParseIpAddress reads dotted text with ReadNumber. GetHostAddress returns text that
 * parses as an address unchanged and resolves anything else.
 */
#include "MswNet.h"

#include <cctype>
#include <mutex>
#include <string>

#include "MswRegistryTestSeam.h"
#include "SysInfo.h"

namespace MswNet {

namespace {

// A name from one of the Win32 name calls: asked for its length first.
template <typename Call>
CString AskName(Call call)
{
    DWORD size = 0;
    // The first call, with no buffer, must fail with ERROR_MORE_DATA and a nonzero size. A success
    // or any other error gives an empty text.
    if (call(nullptr, &size) || GetLastError() != ERROR_MORE_DATA || size == 0)
        return CString();
    std::string name(size, '\0');
    if (!call(name.data(), &size))
        return CString();
    // The text is cut at its first zero, so the terminator the call writes is not kept.
    return CString(name.c_str());
}

CString SystemHostName()
{
    return AskName(
        [](LPSTR buffer, LPDWORD size) { return ::GetComputerNameEx(ComputerNameDnsHostname, buffer, size); });
}

CString SystemUserName()
{
    return AskName([](LPSTR buffer, LPDWORD size) { return ::GetUserName(buffer, size); });
}

bool SystemResolve(const CString& name, BYTE address[4])
{
    const hostent* host = ::gethostbyname(name.GetString());
    // Only an IPv4 answer with 4-byte addresses and at least one entry is taken, and only its
    // first address is used.
    if (!host || host->h_addrtype != AF_INET || host->h_length != 4 || !host->h_addr_list[0])
        return false;
    for (int i = 0; i < 4; ++i)
        address[i] = static_cast<BYTE>(host->h_addr_list[0][i]);
    return true;
}

NetSources Current()
{
    std::lock_guard<std::mutex> lock(CScopedNetSources::Lock());
    return CScopedNetSources::Installed();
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
    // Digits past the cap are still consumed but stop the value from growing. "9999999" therefore
    // reads as a number over 255 and is refused, without overflowing long.
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (v < 100000)
            v = v * 10 + (*p - '0');
        ++p;
    }
    value = negative ? -v : v;
    return true;
}

} // namespace

NetSources& CScopedNetSources::Installed()
{
    // Built on first use; a function-local static, so its initialization is thread-safe.
    static NetSources sources{SystemHostName, SystemUserName, SystemResolve};
    return sources;
}

std::mutex& CScopedNetSources::Lock()
{
    static std::mutex lock;
    return lock;
}

bool StartWinsock(WSADATA& data, BYTE major, BYTE minor)
{
    const WORD wanted = MAKEWORD(major, minor);
    if (::WSAStartup(wanted, &data) != 0)
        return false;
    // If version 2.2 is asked for and 1.1 granted, cleanup balances the WSAStartup that succeeded.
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
    // An empty host stands for this machine's name, taken from the same copy of the sources.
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
        // A dot is required only between numbers; text after the fourth number is not looked at.
        if (i > 0 && *p++ != '.')
            return false;
        if (!ReadNumber(p, v[i]) || v[i] < 0 || v[i] > 255)
            return false;
    }
    // The bytes are written only once all four numbers have passed, so a failed parse leaves them
    // untouched.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(v[i]);
    return true;
}

} // namespace MswNet
