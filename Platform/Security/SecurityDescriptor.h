// The binary forms of SIDs, access lists and self-relative security
// descriptors, shared by the security functions and the registry's key
// security (RegSecurity.cpp), which keeps descriptors with the keys.
#pragma once

#include <string>
#include <vector>

#include "WinSecurity.h"

namespace ZarnSecurity {

using Bytes = std::string;

struct Ace {
    BYTE type = ACCESS_ALLOWED_ACE_TYPE;
    BYTE flags = 0;
    DWORD mask = 0;
    Bytes sid;
};

struct Sd {
    WORD control = 0;
    Bytes owner, group;
    bool daclPresent = false;
    std::vector<Ace> dacl;
};

DWORD Rd32(const BYTE* p);
void Put32(Bytes& b, DWORD v);
// A copy in memory of LocalAlloc, which the caller frees with LocalFree.
void* LocalCopy(const Bytes& b);
// Length of a valid SID at p (at most max bytes), else 0.
size_t SidLength(const BYTE* p, size_t max);
Bytes Everyone();
Bytes Administrators();
Bytes System();
Bytes Users();

bool ParseAcl(const BYTE* p, size_t max, std::vector<Ace>* out);
Bytes SdBytes(const Sd& sd);
// Reads a self-relative descriptor of at most max bytes.
bool ParseSd(const BYTE* p, size_t max, Sd* sd);
// The length of a valid self-relative descriptor, else 0.
size_t SdLength(const BYTE* p);
// Explicit deny first, then explicit allow, then inherited, each in order.
void Canonical(std::vector<Ace>& aces);

} // namespace ZarnSecurity
