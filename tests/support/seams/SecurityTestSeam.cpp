/*
 * Converts SIDs to and from S-1-authority-subauthority text, with each result copied into a buffer
 * from LocalCopy.
 */
#include "SecurityTestSeam.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SecurityDescriptor.h"
#include "WinError.h"

using namespace ZarnSecurity;

BOOL ConvertSidToStringSid(PSID sid, LPSTR* text)
{
    const BYTE* p = static_cast<const BYTE*>(sid);
    // The SID must pass SidLength within SECURITY_MAX_SID_SIZE. Byte 1 holds the subauthority
    // count and bytes 2 to 7 hold the big-endian authority.
    if (!SidLength(p, SECURITY_MAX_SID_SIZE) || !text) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    unsigned long long auth = 0;
    for (int i = 0; i < 6; ++i)
        auth = (auth << 8) | p[2 + i];
    std::string s = "S-1-" + std::to_string(auth);
    for (BYTE i = 0; i < p[1]; ++i)
        s += "-" + std::to_string(Rd32(p + 8 + 4 * i));
    *text = static_cast<LPSTR>(LocalCopy(s + '\0'));
    return *text != nullptr;
}

BOOL ConvertStringSidToSid(LPCSTR text, PSID* sid)
{
    if (!text || !sid || std::strncmp(text, "S-1-", 4) != 0) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    std::vector<unsigned long long> nums;
    const char* p = text + 4;
    // Each part must start with a digit and end at a dash or at the end of the text; for example,
    // S-1-5-32-544 gives nums 5, 32 and 544.
    while (*p) {
        char* end = nullptr;
        if (*p < '0' || *p > '9') {
            SetLastError(ERROR_INVALID_SID);
            return FALSE;
        }
        nums.push_back(std::strtoull(p, &end, 10));
        p = end;
        if (*p == '-')
            ++p;
        else if (*p) {
            SetLastError(ERROR_INVALID_SID);
            return FALSE;
        }
    }
    // The authority has to fit in six bytes, and at most SID_MAX_SUB_AUTHORITIES subauthorities
    // may follow it.
    if (nums.empty() || nums.size() > 1 + SID_MAX_SUB_AUTHORITIES || nums[0] > 0xFFFFFFFFFFFFull) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    Bytes b;
    b += static_cast<char>(SID_REVISION);
    b += static_cast<char>(nums.size() - 1);
    for (int i = 5; i >= 0; --i)
        b += static_cast<char>((nums[0] >> (8 * i)) & 0xff);
    for (size_t i = 1; i < nums.size(); ++i) {
        if (nums[i] > 0xFFFFFFFFull) {
            SetLastError(ERROR_INVALID_SID);
            return FALSE;
        }
        Put32(b, static_cast<DWORD>(nums[i]));
    }
    *sid = LocalCopy(b);
    return *sid != nullptr;
}
