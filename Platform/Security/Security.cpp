// SIDs, access lists, security descriptors, and the process token's
// privileges.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>
#include <vector>

#include "KernelObject.h"
#include "SecurityDescriptor.h"
#include "WinError.h"
#include "WinSecurity.h"

namespace ZarnSecurity {

// Reads and writes are byte copies in host order, so they work at any alignment inside a
// descriptor or ACL buffer.
DWORD Rd32(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}

void Put32(Bytes& b, DWORD v)
{
    b.append(reinterpret_cast<const char*>(&v), 4);
}

// Returns null when LocalAlloc fails, and callers treat that as out of memory.
void* LocalCopy(const Bytes& b)
{
    void* p = LocalAlloc(LMEM_FIXED, b.size());
    if (p)
        std::memcpy(p, b.data(), b.size());
    return p;
}

namespace {

WORD Rd16(const BYTE* p)
{
    WORD v;
    std::memcpy(&v, p, 2);
    return v;
}
void Put16(Bytes& b, WORD v)
{
    b.append(reinterpret_cast<const char*>(&v), 2);
}

} // namespace

// Length of a valid SID at p (at most max bytes), else 0.
size_t SidLength(const BYTE* p, size_t max)
{
    // A SID is 8 header bytes (revision, count, six authority bytes) plus 4 bytes per
    // sub-authority, so a count of 2 gives 16. A SID with a short header, another revision, more
    // than 15 sub-authorities or a length past max yields 0.
    if (!p || max < 8 || p[0] != SID_REVISION || p[1] > SID_MAX_SUB_AUTHORITIES)
        return 0;
    const size_t n = 8 + 4u * p[1];
    return n <= max ? n : 0;
}

namespace {

// Writes the layout SidLength reads: revision, a count taken from the list size, the authority,
// then each sub-authority in host order.
Bytes MakeSid(const BYTE auth[6], std::initializer_list<DWORD> subs)
{
    Bytes b;
    b += static_cast<char>(SID_REVISION);
    b += static_cast<char>(subs.size());
    b.append(reinterpret_cast<const char*>(auth), 6);
    for (DWORD s : subs)
        Put32(b, s);
    return b;
}

// Authority bytes in the same order as the SECURITY_*_SID_AUTHORITY macros in WinSecurity.h.
const BYTE kWorld[6] = {0, 0, 0, 0, 0, 1};
const BYTE kCreator[6] = {0, 0, 0, 0, 0, 3};
const BYTE kNt[6] = {0, 0, 0, 0, 0, 5};
const BYTE kNull[6] = {0, 0, 0, 0, 0, 0};
const BYTE kLocal[6] = {0, 0, 0, 0, 0, 2};

} // namespace

Bytes Everyone()
{
    return MakeSid(kWorld, {SECURITY_WORLD_RID});
}
Bytes Administrators()
{
    return MakeSid(kNt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS});
}
Bytes System()
{
    return MakeSid(kNt, {SECURITY_LOCAL_SYSTEM_RID});
}
Bytes Users()
{
    return MakeSid(kNt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS});
}

namespace {

// For each listed type this fills out and returns true. Any other type leaves out unchanged and
// returns false, which CreateWellKnownSid and SidOfName report as failure.
bool WellKnown(WELL_KNOWN_SID_TYPE type, Bytes* out)
{
    switch (type) {
    case WinNullSid:
        *out = MakeSid(kNull, {0});
        return true;
    case WinWorldSid:
        *out = Everyone();
        return true;
    case WinLocalSid:
        *out = MakeSid(kLocal, {0});
        return true;
    case WinCreatorOwnerSid:
        *out = MakeSid(kCreator, {SECURITY_CREATOR_OWNER_RID});
        return true;
    case WinInteractiveSid:
        *out = MakeSid(kNt, {SECURITY_INTERACTIVE_RID});
        return true;
    case WinAuthenticatedUserSid:
        *out = MakeSid(kNt, {SECURITY_AUTHENTICATED_USER_RID});
        return true;
    case WinLocalSystemSid:
        *out = System();
        return true;
    case WinLocalServiceSid:
        *out = MakeSid(kNt, {SECURITY_LOCAL_SERVICE_RID});
        return true;
    case WinNetworkServiceSid:
        *out = MakeSid(kNt, {SECURITY_NETWORK_SERVICE_RID});
        return true;
    case WinBuiltinDomainSid:
        *out = MakeSid(kNt, {SECURITY_BUILTIN_DOMAIN_RID});
        return true;
    case WinBuiltinAdministratorsSid:
        *out = Administrators();
        return true;
    case WinBuiltinUsersSid:
        *out = Users();
        return true;
    case WinBuiltinGuestsSid:
        *out = MakeSid(kNt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_GUESTS});
        return true;
    case WinBuiltinPowerUsersSid:
        *out = MakeSid(kNt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_POWER_USERS});
        return true;
    }
    return false;
}

// Trustee names the stand-in knows.
bool SidOfName(const char* name, Bytes* out)
{
    if (!name)
        return false;
    struct Entry {
        const char* name;
        WELL_KNOWN_SID_TYPE type;
    };
    static const Entry entries[] = {
        {"Everyone", WinWorldSid},
        {"Administrators", WinBuiltinAdministratorsSid},
        {"BUILTIN\\Administrators", WinBuiltinAdministratorsSid},
        {"Users", WinBuiltinUsersSid},
        {"BUILTIN\\Users", WinBuiltinUsersSid},
        {"SYSTEM", WinLocalSystemSid},
        {"NT AUTHORITY\\SYSTEM", WinLocalSystemSid},
        {"Authenticated Users", WinAuthenticatedUserSid},
        {"NT AUTHORITY\\Authenticated Users", WinAuthenticatedUserSid},
        {"CREATOR OWNER", WinCreatorOwnerSid},
        {"Power Users", WinBuiltinPowerUsersSid},
        {"Guests", WinBuiltinGuestsSid},
    };
    for (const Entry& e : entries)
        if (strcasecmp(e.name, name) == 0)
            return WellKnown(e.type, out);
    return false;
}

} // namespace

// Accepts an ACL of ACL_REVISION or revision 4 whose declared size fits in max and whose entries
// are all allow or deny entries carrying a valid SID. One bad entry fails the whole parse. Entries
// are appended to out, which is not cleared first.
bool ParseAcl(const BYTE* p, size_t max, std::vector<Ace>* out)
{
    if (!p || max < 8)
        return false;
    const WORD size = Rd16(p + 2);
    const WORD count = Rd16(p + 4);
    // From here on the header's size, not max, bounds the walk, so bytes past the declared size
    // are ignored.
    if (size < 8 || size > max || (p[0] != ACL_REVISION && p[0] != 4))
        return false;
    size_t off = 8;
    for (WORD i = 0; i < count; ++i) {
        if (off + 8 > size)
            return false;
        const BYTE type = p[off];
        const BYTE flags = p[off + 1];
        const WORD aceSize = Rd16(p + off + 2);
        // An aceSize below the 8-byte entry header could not advance off, so it is rejected.
        if (aceSize < 8 || off + aceSize > size)
            return false;
        // The SID must fit in what is left of the entry after its 8-byte header.
        const size_t sidLen = SidLength(p + off + 8, aceSize - 8);
        if (!sidLen || (type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_DENIED_ACE_TYPE))
            return false;
        Ace a;
        a.type = type;
        a.flags = flags;
        a.mask = Rd32(p + off + 4);
        a.sid.assign(reinterpret_cast<const char*>(p + off + 8), sidLen);
        out->push_back(std::move(a));
        // Advancing by aceSize rather than 8 + sidLen skips any trailing bytes inside an entry, so
        // they cannot shift the next one.
        off += aceSize;
    }
    return true;
}

namespace {

// Writes the layout ParseAcl reads: an 8-byte header, then per entry its type, flags, size (8 +
// SID length), mask and SID. The total size is known only at the end, so the size field starts at
// 0 and is patched; one entry with a 12-byte SID gives 8 + 20 = 28.
Bytes AclBytes(const std::vector<Ace>& aces)
{
    Bytes b;
    b += static_cast<char>(ACL_REVISION);
    b += '\0';
    Put16(b, 0);
    Put16(b, static_cast<WORD>(aces.size()));
    Put16(b, 0);
    for (const Ace& a : aces) {
        b += static_cast<char>(a.type);
        b += static_cast<char>(a.flags);
        Put16(b, static_cast<WORD>(8 + a.sid.size()));
        Put32(b, a.mask);
        b += a.sid;
    }
    const WORD size = static_cast<WORD>(b.size());
    std::memcpy(&b[2], &size, 2);
    return b;
}

} // namespace

// Lays out a self-relative descriptor: a 20-byte header, then owner, group and DACL in that order,
// each offset being the buffer length just before that part is appended. An empty owner or group,
// or no DACL, keeps offset 0, and bytes 12 to 15 stay zero, so no SACL is written. A 16-byte owner
// and a 12-byte group give offsets 20 and 36, and the DACL goes at 48.
Bytes SdBytes(const Sd& sd)
{
    Bytes b(20, '\0');
    b[0] = 1;
    WORD control = static_cast<WORD>(sd.control | SE_SELF_RELATIVE);
    if (sd.daclPresent)
        control |= SE_DACL_PRESENT;
    DWORD offOwner = 0, offGroup = 0, offDacl = 0;
    if (!sd.owner.empty()) {
        offOwner = static_cast<DWORD>(b.size());
        b += sd.owner;
    }
    if (!sd.group.empty()) {
        offGroup = static_cast<DWORD>(b.size());
        b += sd.group;
    }
    if (sd.daclPresent) {
        offDacl = static_cast<DWORD>(b.size());
        b += AclBytes(sd.dacl);
    }
    // The header fields go in last because the offsets are known only after every part is
    // appended.
    std::memcpy(&b[2], &control, 2);
    std::memcpy(&b[4], &offOwner, 4);
    std::memcpy(&b[8], &offGroup, 4);
    std::memcpy(&b[16], &offDacl, 4);
    return b;
}

// Reads a self-relative descriptor of at most max bytes.
bool ParseSd(const BYTE* p, size_t max, Sd* sd)
{
    if (!p || max < 20 || p[0] != 1)
        return false;
    const WORD control = Rd16(p + 2);
    if (!(control & SE_SELF_RELATIVE))
        return false;
    // Only the protected and auto-inherited bits are kept in Sd. Presence becomes daclPresent, and
    // SdBytes sets self-relative again, so other control bits do not survive a parse and rebuild.
    sd->control = static_cast<WORD>(control & (SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED));
    const DWORD offOwner = Rd32(p + 4), offGroup = Rd32(p + 8), offDacl = Rd32(p + 16);
    // Offset 0 means the part is absent and leaves out untouched; otherwise the whole SID must lie
    // within max.
    auto sidAt = [&](DWORD off, Bytes* out) {
        if (!off)
            return true;
        if (off >= max)
            return false;
        const size_t n = SidLength(p + off, max - off);
        if (!n)
            return false;
        out->assign(reinterpret_cast<const char*>(p + off), n);
        return true;
    };
    if (!sidAt(offOwner, &sd->owner) || !sidAt(offGroup, &sd->group))
        return false;
    sd->daclPresent = (control & SE_DACL_PRESENT) != 0;
    // A present flag with DACL offset 0 parses as a present, empty DACL.
    if (sd->daclPresent && offDacl) {
        if (offDacl >= max || !ParseAcl(p + offDacl, max - offDacl, &sd->dacl))
            return false;
    }
    return true;
}

size_t SdLength(const BYTE* p)
{
    // Self-relative: the end of the furthest part.
    Sd sd;
    // Callers pass no length, so the parse uses a fixed bound. The result is the furthest end
    // among the header, owner, group and DACL, where the DACL's extent comes from its own size
    // field; an owner of 16 bytes at 20 and a 28-byte DACL at 36 give 64.
    if (!ParseSd(p, 65536 + 20, &sd))
        return 0;
    size_t end = 20;
    const DWORD offOwner = Rd32(p + 4), offGroup = Rd32(p + 8), offDacl = Rd32(p + 16);
    if (offOwner)
        end = std::max<size_t>(end, offOwner + sd.owner.size());
    if (offGroup)
        end = std::max<size_t>(end, offGroup + sd.group.size());
    if (offDacl && sd.daclPresent)
        end = std::max<size_t>(end, offDacl + Rd16(p + offDacl + 2));
    return end;
}

// Explicit deny first, then explicit allow, then inherited, each in order.
void Canonical(std::vector<Ace>& aces)
{
    auto rank = [](const Ace& a) {
        if (a.flags & INHERITED_ACE)
            return 2;
        return a.type == ACCESS_DENIED_ACE_TYPE ? 0 : 1;
    };
    // stable_sort keeps the original order within each rank, so two explicit allows for different
    // trustees stay as written.
    std::stable_sort(aces.begin(), aces.end(), [&](const Ace& a, const Ace& b) { return rank(a) < rank(b); });
}

} // namespace ZarnSecurity

using namespace ZarnSecurity;

// ---- SIDs

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2, DWORD s3,
                              DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid)
{
    // Only s0..s7 exist, so a count of 0 or above 8 is rejected. The SID comes from LocalAlloc and
    // FreeSid releases it.
    if (!authority || !sid || count == 0 || count > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD subs[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    Bytes b;
    b += static_cast<char>(SID_REVISION);
    b += static_cast<char>(count);
    b.append(reinterpret_cast<const char*>(authority->Value), 6);
    for (BYTE i = 0; i < count; ++i)
        Put32(b, subs[i]);
    *sid = LocalCopy(b);
    if (!*sid)
        return FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

PVOID FreeSid(PSID sid)
{
    LocalFree(sid);
    return nullptr;
}

BOOL CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID domainSid, PSID sid, DWORD* cbSid)
{
    Bytes b;
    // domainSid is not read; the SID depends only on type.
    if (!cbSid || !WellKnown(type, &b)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // This is the size query: a null sid, or a *cbSid that is too small, gets the needed size back
    // in *cbSid together with ERROR_INSUFFICIENT_BUFFER.
    if (!sid || *cbSid < b.size()) {
        *cbSid = static_cast<DWORD>(b.size());
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(sid, b.data(), b.size());
    *cbSid = static_cast<DWORD>(b.size());
    return TRUE;
}

BOOL EqualSid(PSID a, PSID b)
{
    const size_t la = SidLength(static_cast<const BYTE*>(a), SECURITY_MAX_SID_SIZE);
    const size_t lb = SidLength(static_cast<const BYTE*>(b), SECURITY_MAX_SID_SIZE);
    // Each side is measured with the largest SID size as its bound. An invalid SID compares
    // unequal to anything, itself included.
    return la && la == lb && std::memcmp(a, b, la) == 0;
}

// ---- ACLs

BOOL IsValidAcl(PACL acl)
{
    std::vector<Ace> aces;
    // The bound is the ACL's own AclSize field.
    return acl && ParseAcl(reinterpret_cast<const BYTE*>(acl), acl->AclSize, &aces);
}

BOOL GetAce(PACL acl, DWORD index, LPVOID* ace)
{
    if (!IsValidAcl(acl) || !ace || index >= acl->AceCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Once IsValidAcl has passed, the entry sizes are known to chain within AclSize, so skipping
    // index entries by their size fields lands on entry index. The result points into the caller's
    // ACL.
    BYTE* p = reinterpret_cast<BYTE*>(acl);
    size_t off = 8;
    for (DWORD i = 0; i < index; ++i)
        off += Rd16(p + off + 2);
    *ace = p + off;
    return TRUE;
}

DWORD SetEntriesInAcl(ULONG count, PEXPLICIT_ACCESS entries, PACL oldAcl, PACL* newAcl)
{
    if (!newAcl || (count && !entries))
        return ERROR_INVALID_PARAMETER;
    *newAcl = nullptr;
    // Starts from the old entries (none when oldAcl is null) and applies each new entry in order,
    // so later entries see the effect of earlier ones. Any failing entry returns its error with
    // *newAcl still null.
    std::vector<Ace> aces;
    if (oldAcl && !ParseAcl(reinterpret_cast<const BYTE*>(oldAcl), oldAcl->AclSize, &aces))
        return ERROR_INVALID_ACL;
    for (ULONG i = 0; i < count; ++i) {
        const EXPLICIT_ACCESS& ea = entries[i];
        Bytes sid;
        if (ea.Trustee.TrusteeForm == TRUSTEE_IS_SID) {
            const size_t n = SidLength(reinterpret_cast<const BYTE*>(ea.Trustee.ptstrName), SECURITY_MAX_SID_SIZE);
            if (!n)
                return ERROR_INVALID_SID;
            sid.assign(ea.Trustee.ptstrName, n);
        } else if (ea.Trustee.TrusteeForm == TRUSTEE_IS_NAME) {
            if (!SidOfName(ea.Trustee.ptstrName, &sid))
                return ERROR_NONE_MAPPED;
        } else {
            return ERROR_INVALID_PARAMETER;
        }
        // Only the four inheritance bits are copied. INHERITED_ACE is never set here, so every new
        // entry is explicit.
        const BYTE flags = static_cast<BYTE>(
            ea.grfInheritance
            & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE | INHERIT_ONLY_ACE));
        // Drops this SID's explicit entries, or only its allow entries when allowOnly is true;
        // inherited entries stay.
        auto removeTrustee = [&](bool allowOnly) {
            aces.erase(std::remove_if(aces.begin(), aces.end(),
                                      [&](const Ace& a) {
                                          return !(a.flags & INHERITED_ACE) && a.sid == sid
                                              && (!allowOnly || a.type == ACCESS_ALLOWED_ACE_TYPE);
                                      }),
                       aces.end());
        };
        switch (ea.grfAccessMode) {
        case NOT_USED_ACCESS:
            break;
        case GRANT_ACCESS: {
            // Merges into an explicit allow entry with the same SID and exactly the same flags by
            // OR-ing the rights, so granting read and then write to Users gives one entry.
            // Different inheritance flags add a separate entry.
            bool merged = false;
            for (Ace& a : aces) {
                if (!(a.flags & INHERITED_ACE) && a.type == ACCESS_ALLOWED_ACE_TYPE && a.sid == sid
                    && a.flags == flags) {
                    a.mask |= ea.grfAccessPermissions;
                    merged = true;
                    break;
                }
            }
            if (!merged)
                aces.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, ea.grfAccessPermissions, sid});
            break;
        }
        case SET_ACCESS:
            // Both allow and deny explicit entries for the trustee go, leaving only the new allow.
            removeTrustee(false);
            aces.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, ea.grfAccessPermissions, sid});
            break;
        case DENY_ACCESS:
            // Deny entries are added without merging; Canonical then moves them ahead of the
            // allows.
            aces.push_back({ACCESS_DENIED_ACE_TYPE, flags, ea.grfAccessPermissions, sid});
            break;
        case REVOKE_ACCESS:
            removeTrustee(false);
            break;
        // The audit modes land here and fail.
        default:
            return ERROR_INVALID_PARAMETER;
        }
    }
    // The canonical order applies to old and new entries alike.
    Canonical(aces);
    *newAcl = static_cast<PACL>(LocalCopy(AclBytes(aces)));
    return *newAcl ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

// ---- Security descriptors

BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR sd)
{
    return SdLength(static_cast<const BYTE*>(sd)) != 0;
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL* present, PACL* dacl, BOOL* defaulted)
{
    if (!IsValidSecurityDescriptor(sd) || !present || !dacl || !defaulted) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    BYTE* p = static_cast<BYTE*>(sd);
    // The returned DACL points into sd itself. Present with offset 0 gives *present TRUE and a
    // null *dacl.
    const WORD control = Rd16(p + 2);
    *present = (control & SE_DACL_PRESENT) ? TRUE : FALSE;
    const DWORD off = Rd32(p + 16);
    *dacl = (*present && off) ? reinterpret_cast<PACL>(p + off) : nullptr;
    *defaulted = (control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
    return TRUE;
}

BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID* owner, BOOL* defaulted)
{
    if (!IsValidSecurityDescriptor(sd) || !owner || !defaulted) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    BYTE* p = static_cast<BYTE*>(sd);
    const DWORD off = Rd32(p + 4);
    *owner = off ? p + off : nullptr;
    *defaulted = (Rd16(p + 2) & SE_OWNER_DEFAULTED) ? TRUE : FALSE;
    return TRUE;
}

// ---- Privileges

namespace {

struct Privilege {
    const char* name;
    DWORD luid;
};
const Privilege kPrivileges[] = {
    {"SeSecurityPrivilege", 8},      {"SeTakeOwnershipPrivilege", 9}, {"SeBackupPrivilege", 17},
    {"SeRestorePrivilege", 18},      {"SeShutdownPrivilege", 19},     {"SeDebugPrivilege", 20},
    {"SeChangeNotifyPrivilege", 23},
};

// One process-wide set of enabled privilege values, empty at start. Every token handle shares it,
// so a change made through one handle shows through all of them and through PrivilegeEnabled.
struct TokenState {
    std::mutex lock;
    std::set<DWORD> enabled;
};

TokenState& Token()
{
    // Allocated once and never deleted, so no destructor runs for it at exit.
    static TokenState* t = new TokenState;
    return *t;
}

class CTokenObject : public CKernelObject {
public:
    explicit CTokenObject(DWORD access) : m_access(access) {}
    // The rights requested at open time, checked by AdjustTokenPrivileges.
    DWORD m_access;
};

} // namespace

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token)
{
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the value GetCurrentProcess returns is accepted, and each call creates a new token
    // handle.
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *token = AfxNewKernelHandle(new CTokenObject(desiredAccess));
    return TRUE;
}

BOOL LookupPrivilegeValue(LPCSTR systemName, LPCSTR name, PLUID luid)
{
    // A non-empty system name fails as unreachable. The lookup ignores case, and HighPart is
    // always 0.
    if (systemName && *systemName) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    if (!name || !luid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (const Privilege& p : kPrivileges) {
        if (strcasecmp(p.name, name) == 0) {
            luid->LowPart = p.luid;
            luid->HighPart = 0;
            return TRUE;
        }
    }
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD cbPrevious,
                           PTOKEN_PRIVILEGES previousState, DWORD* cbReturned)
{
    auto* t = AfxKernelObjectAs<CTokenObject>(token);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Adjusting needs TOKEN_ADJUST_PRIVILEGES, and asking for the previous state needs TOKEN_QUERY
    // as well.
    if (!(t->m_access & TOKEN_ADJUST_PRIVILEGES) || (previousState && !(t->m_access & TOKEN_QUERY))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!disableAll && !newState) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    TokenState& s = Token();
    std::lock_guard<std::mutex> guard(s.lock);
    // Holds the earlier state of only those privileges whose state actually changes.
    std::vector<LUID_AND_ATTRIBUTES> before;
    bool allAssigned = true;
    auto known = [](DWORD luid) {
        for (const Privilege& p : kPrivileges)
            if (p.luid == luid)
                return true;
        return false;
    };
    if (disableAll) {
        for (DWORD l : s.enabled)
            before.push_back({{l, 0}, SE_PRIVILEGE_ENABLED});
        s.enabled.clear();
    } else {
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& p = newState->Privileges[i];
            // Unknown values are skipped rather than failed: the call still returns TRUE, with
            // ERROR_NOT_ALL_ASSIGNED.
            if (p.Luid.HighPart != 0 || !known(p.Luid.LowPart)) {
                allAssigned = false;
                continue;
            }
            const bool was = s.enabled.count(p.Luid.LowPart) != 0;
            // SE_PRIVILEGE_REMOVED takes precedence over SE_PRIVILEGE_ENABLED and simply disables
            // the privilege.
            const bool now = (p.Attributes & SE_PRIVILEGE_ENABLED) && !(p.Attributes & SE_PRIVILEGE_REMOVED);
            if (was != now)
                before.push_back({p.Luid, was ? static_cast<DWORD>(SE_PRIVILEGE_ENABLED) : 0u});
            if (now)
                s.enabled.insert(p.Luid.LowPart);
            else
                s.enabled.erase(p.Luid.LowPart);
        }
    }
    if (previousState) {
        // Room for at least one entry is always required, even when nothing changed.
        const DWORD need =
            static_cast<DWORD>(sizeof(DWORD) + sizeof(LUID_AND_ATTRIBUTES) * std::max<size_t>(before.size(), 1));
        if (cbReturned)
            *cbReturned = need;
        // The privilege changes above stay in effect even when this returns FALSE.
        if (cbPrevious < need) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        previousState->PrivilegeCount = static_cast<DWORD>(before.size());
        for (size_t i = 0; i < before.size(); ++i)
            previousState->Privileges[i] = before[i];
    }
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

namespace ZarnSecurity {

bool PrivilegeEnabled(const char* name)
{
    LUID luid;
    // Unknown names give false; the shared set is read under its lock.
    if (!LookupPrivilegeValue(nullptr, name, &luid))
        return false;
    TokenState& s = Token();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.enabled.count(luid.LowPart) != 0;
}

} // namespace ZarnSecurity
