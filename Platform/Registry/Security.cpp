// SIDs, access lists, security descriptors of registry keys, and the process
// token's privileges.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>
#include <vector>

#include "KernelObject.h"
#include "RegInternal.h"
#include "WinError.h"
#include "WinSecurity.h"

namespace {

using Bytes = std::string;

// One access entry in parsed form. The type defaults to allow. ParseAcl fills it from an ACE's
// 8-byte header (type, flags, 16-bit size, 32-bit mask) and the SID bytes that follow. AclBytes
// writes it back the same way.
struct Ace {
    BYTE type = ACCESS_ALLOWED_ACE_TYPE;
    BYTE flags = 0;
    DWORD mask = 0;
    Bytes sid;
};

// Parsed descriptor. An empty owner or group string means that part is absent, and SdBytes then
// writes a zero offset for it. ParseSd keeps only the DACL-protected and auto-inherited control
// bits.
struct Sd {
    WORD control = 0;
    Bytes owner, group;
    bool daclPresent = false;
    std::vector<Ace> dacl;
};

// memcpy avoids unaligned loads. The value comes back in host byte order, which matches what Put32
// writes.
DWORD Rd32(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}
WORD Rd16(const BYTE* p)
{
    WORD v;
    std::memcpy(&v, p, 2);
    return v;
}
// Appends the value's bytes in host order, so Rd32 over the same bytes returns it unchanged.
void Put32(Bytes& b, DWORD v)
{
    b.append(reinterpret_cast<const char*>(&v), 4);
}
void Put16(Bytes& b, WORD v)
{
    b.append(reinterpret_cast<const char*>(&v), 2);
}

// Length of a valid SID at p (at most max bytes), else 0.
size_t SidLength(const BYTE* p, size_t max)
{
    // Rejects a null pointer, fewer than the 8 header bytes, a wrong revision byte or a
    // sub-authority count above the maximum.
    if (!p || max < 8 || p[0] != SID_REVISION || p[1] > SID_MAX_SUB_AUTHORITIES)
        return 0;
    // The header holds the revision, the count and a 6-byte authority, followed by 4 bytes per
    // sub-authority. For example, a count of 2 gives 8 + 8 = 16 bytes, and 0 is returned if that
    // exceeds max.
    const size_t n = 8 + 4u * p[1];
    return n <= max ? n : 0;
}

// The count byte is subs.size(). The authority is copied as six raw bytes in array order, and each
// sub-authority goes in host order through Put32.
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

const BYTE kWorld[6] = {0, 0, 0, 0, 0, 1};
const BYTE kCreator[6] = {0, 0, 0, 0, 0, 3};
const BYTE kNt[6] = {0, 0, 0, 0, 0, 5};
const BYTE kNull[6] = {0, 0, 0, 0, 0, 0};
const BYTE kLocal[6] = {0, 0, 0, 0, 0, 2};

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

// Builds the SID for each listed type. Any other type returns false and leaves out untouched;
// CreateWellKnownSid turns that into ERROR_INVALID_PARAMETER.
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
    // Case-insensitive whole-name match, so a prefixed form and its bare form give the same SID. A
    // name not in the table returns false, which SetEntriesInAcl reports as ERROR_NONE_MAPPED.
    for (const Entry& e : entries)
        if (strcasecmp(e.name, name) == 0)
            return WellKnown(e.type, out);
    return false;
}

// The ACL header is revision, pad, 16-bit size, 16-bit count and pad. The declared size must not
// exceed max, and every ACE must end inside that size. On failure, out keeps any entries already
// appended.
bool ParseAcl(const BYTE* p, size_t max, std::vector<Ace>* out)
{
    if (!p || max < 8)
        return false;
    const WORD size = Rd16(p + 2);
    const WORD count = Rd16(p + 4);
    // Either ACL_REVISION or revision 4 is accepted in the first byte.
    if (size < 8 || size > max || (p[0] != ACL_REVISION && p[0] != 4))
        return false;
    size_t off = 8;
    for (WORD i = 0; i < count; ++i) {
        // There must be room for the 8-byte ACE header before its size field is read.
        if (off + 8 > size)
            return false;
        const BYTE type = p[off];
        const BYTE flags = p[off + 1];
        const WORD aceSize = Rd16(p + off + 2);
        if (aceSize < 8 || off + aceSize > size)
            return false;
        // The SID starts after the 4-byte mask and is bounded by aceSize - 8. Any slack after the
        // SID is skipped through off += aceSize. An ACE of any type other than allow or deny
        // rejects the whole list.
        const size_t sidLen = SidLength(p + off + 8, aceSize - 8);
        if (!sidLen || (type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_DENIED_ACE_TYPE))
            return false;
        Ace a;
        a.type = type;
        a.flags = flags;
        a.mask = Rd32(p + off + 4);
        a.sid.assign(reinterpret_cast<const char*>(p + off + 8), sidLen);
        out->push_back(std::move(a));
        off += aceSize;
    }
    return true;
}

// The header size is written as 0 first and patched once the length is known. For example, one ACE
// with a 16-byte SID gives 8 + (8 + 16) = 32.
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

// Lays out a self-relative descriptor as a 20-byte header (revision 1), then owner, group and DACL
// in that order, each at a growing offset. For example, a 16-byte owner sits at 20, the 12-byte
// System group at 36 and the ACL at 48. The word at offset 12 stays zero, so no SACL is written.
Bytes SdBytes(const Sd& sd)
{
    Bytes b(20, '\0');
    b[0] = 1;
    // SE_SELF_RELATIVE is set on every output because all parts are addressed by offsets inside
    // the one buffer.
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
    std::memcpy(&b[2], &control, 2);
    std::memcpy(&b[4], &offOwner, 4);
    std::memcpy(&b[8], &offGroup, 4);
    std::memcpy(&b[16], &offDacl, 4);
    return b;
}

// Reads a self-relative descriptor of at most max bytes.
bool ParseSd(const BYTE* p, size_t max, Sd* sd)
{
    // Needs revision 1 and the self-relative bit. Every part must start before max, and the word
    // at offset 12 is never read.
    if (!p || max < 20 || p[0] != 1)
        return false;
    const WORD control = Rd16(p + 2);
    if (!(control & SE_SELF_RELATIVE))
        return false;
    // All other control bits are dropped, so they do not survive a parse and rewrite.
    sd->control = static_cast<WORD>(control & (SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED));
    const DWORD offOwner = Rd32(p + 4), offGroup = Rd32(p + 8), offDacl = Rd32(p + 16);
    // A zero offset means the part is absent, and out is left as it was. A nonzero offset must
    // hold a SID that fits within the remaining bytes.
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
    // If the present bit is set with a zero DACL offset, daclPresent is true and dacl stays empty.
    // ParseAcl appends, so the caller must pass a fresh Sd.
    sd->daclPresent = (control & SE_DACL_PRESENT) != 0;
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
    // No size is given, so the descriptor is parsed with a bound of 65536 + 20 bytes. The length
    // is then the end of whichever part reaches furthest.
    if (!ParseSd(p, 65536 + 20, &sd))
        return 0;
    size_t end = 20;
    const DWORD offOwner = Rd32(p + 4), offGroup = Rd32(p + 8), offDacl = Rd32(p + 16);
    if (offOwner)
        end = std::max<size_t>(end, offOwner + sd.owner.size());
    if (offGroup)
        end = std::max<size_t>(end, offGroup + sd.group.size());
    // The ACL's length comes from its own 16-bit size field at offset 2 within it.
    if (offDacl && sd.daclPresent)
        end = std::max<size_t>(end, offDacl + Rd16(p + offDacl + 2));
    return end;
}

// Adds the key rights that each generic bit stands for, then clears the generic bits. For example,
// GENERIC_READ | DELETE becomes KEY_READ | DELETE.
DWORD MapGenericKeyRights(DWORD mask)
{
    DWORD m = mask;
    if (m & GENERIC_READ)
        m |= KEY_READ;
    if (m & GENERIC_WRITE)
        m |= KEY_WRITE;
    if (m & GENERIC_EXECUTE)
        m |= KEY_EXECUTE;
    if (m & GENERIC_ALL)
        m |= KEY_ALL_ACCESS;
    return m & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// Explicit deny first, then explicit allow, then inherited, each in order.
void Canonical(std::vector<Ace>& aces)
{
    // Inherited entries rank last whatever their type. The stable sort keeps the original order
    // within each rank.
    auto rank = [](const Ace& a) {
        if (a.flags & INHERITED_ACE)
            return 2;
        return a.type == ACCESS_DENIED_ACE_TYPE ? 0 : 1;
    };
    std::stable_sort(aces.begin(), aces.end(), [&](const Ace& a, const Ace& b) { return rank(a) < rank(b); });
}

// Used when a root key has no stored descriptor, both in Effective and in SetSecurity. Each entry
// is container-inherit, so all three reach subkeys.
std::vector<Ace> DefaultRootAces()
{
    const BYTE ci = CONTAINER_INHERIT_ACE;
    return {
        {ACCESS_ALLOWED_ACE_TYPE, ci, KEY_ALL_ACCESS, System()},
        {ACCESS_ALLOWED_ACE_TYPE, ci, KEY_ALL_ACCESS, Administrators()},
        {ACCESS_ALLOWED_ACE_TYPE, ci, KEY_READ, Users()},
    };
}

// Builds the child's inherited entries from the parent's effective list. With container-inherit,
// the child gets an applying copy marked INHERITED_ACE. If NO_PROPAGATE is also set, it stops at
// the child; otherwise it keeps its inheritance flags, so CI|IO becomes CI|INHERITED.
// Object-inherit alone passes down as inherit-only. Everything else is dropped.
std::vector<Ace> InheritedFrom(const std::vector<Ace>& parent)
{
    std::vector<Ace> out;
    for (const Ace& a : parent) {
        Ace c = a;
        if (a.flags & CONTAINER_INHERIT_ACE) {
            c.flags = (a.flags & NO_PROPAGATE_INHERIT_ACE)
                ? INHERITED_ACE
                : static_cast<BYTE>((a.flags & ~INHERIT_ONLY_ACE) | INHERITED_ACE);
        } else if ((a.flags & OBJECT_INHERIT_ACE) && !(a.flags & NO_PROPAGATE_INHERIT_ACE)) {
            c.flags = static_cast<BYTE>(a.flags | INHERIT_ONLY_ACE | INHERITED_ACE);
        } else {
            continue;
        }
        out.push_back(std::move(c));
    }
    return out;
}

// An empty stored value means the key has no descriptor of its own: has is false and sd is left
// untouched. Stored bytes that fail to parse are reported as ERROR_REGISTRY_CORRUPT.
LONG OwnSd(RegStore::Connection* c, int64_t id, Sd* sd, bool* has)
{
    Bytes raw;
    LONG e = RegStore::GetOwnSd(c, id, &raw);
    if (e != ERROR_SUCCESS)
        return e;
    *has = !raw.empty();
    if (*has && !ParseSd(reinterpret_cast<const BYTE*>(raw.data()), raw.size(), sd))
        return ERROR_REGISTRY_CORRUPT;
    return ERROR_SUCCESS;
}

LONG Effective(RegStore::Connection* c, int64_t id, Sd* out)
{
    std::vector<int64_t> chain;
    // Collects ids from the key up through its parents until parent id 0. A chain longer than 4096
    // is treated as corrupt, so a parent cycle cannot loop forever.
    for (int64_t cur = id; cur != 0;) {
        chain.push_back(cur);
        int64_t parent;
        LONG e = RegStore::ParentOf(c, cur, &parent);
        if (e != ERROR_SUCCESS)
            return e;
        cur = parent;
        if (chain.size() > 4096)
            return ERROR_REGISTRY_CORRUPT;
    }
    // Root first, so that each key's inherited entries come from its parent's already computed
    // effective list.
    std::reverse(chain.begin(), chain.end());
    std::vector<Ace> eff;
    Bytes owner;
    WORD control = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        Sd own;
        bool has = false;
        LONG e = OwnSd(c, chain[i], &own, &has);
        if (e != ERROR_SUCCESS)
            return e;
        std::vector<Ace> aces;
        // A root without its own descriptor gets the defaults. A non-root without one starts with
        // no explicit entries and relies on inheritance alone.
        if (i == 0 && !has) {
            aces = DefaultRootAces();
        } else if (has) {
            aces = own.dacl;
        }
        const bool isProtected = has && (own.control & SE_DACL_PROTECTED);
        // A protected descriptor blocks inheritance. Otherwise inherited entries go after the
        // key's explicit ones, which keeps the canonical order.
        if (i > 0 && !isProtected) {
            std::vector<Ace> inh = InheritedFrom(eff);
            aces.insert(aces.end(), inh.begin(), inh.end());
        }
        eff = std::move(aces);
        // Owner and control come only from the target key. Ancestors contribute nothing but list
        // entries.
        if (i == chain.size() - 1) {
            owner = has ? own.owner : Bytes();
            control = has ? own.control : 0;
        }
    }
    out->control = static_cast<WORD>(control | SE_DACL_AUTO_INHERITED);
    // With no stored owner, Administrators is reported. The group is always System.
    out->owner = owner.empty() ? Administrators() : owner;
    out->group = System();
    out->daclPresent = true;
    out->dacl = std::move(eff);
    return ERROR_SUCCESS;
}

// Keeps only explicit entries, since inherited ones are rebuilt from the parents by Effective on
// every read. Generic bits are mapped to key rights before storing. Only the protected bit and the
// owner are kept; the group is not stored.
LONG StoreOwn(RegStore::Connection* c, int64_t id, const Sd& sd)
{
    Sd own;
    own.control = static_cast<WORD>(sd.control & SE_DACL_PROTECTED);
    own.owner = sd.owner;
    own.daclPresent = true;
    for (const Ace& a : sd.dacl) {
        if (a.flags & INHERITED_ACE)
            continue;
        Ace m = a;
        m.mask = MapGenericKeyRights(a.mask);
        own.dacl.push_back(std::move(m));
    }
    Canonical(own.dacl);
    return RegStore::SetOwnSd(c, id, SdBytes(own));
}

// "MACHINE\Software\..." to a predefined key and the rest of the path.
bool SplitObjectName(const char* name, HKEY* root, std::string* rest)
{
    // Splits off the first path component and matches it case-insensitively. For example,
    // "MACHINE\Software\X" gives HKEY_LOCAL_MACHINE and "Software\X", while "machine" alone gives
    // an empty rest. "CONFIG" is an alias for CURRENT_CONFIG.
    std::string n(name ? name : "");
    if (n.rfind("\\\\", 0) == 0) // "\\computer\MACHINE\..." names this machine only
        return false;
    const size_t j = n.find('\\');
    const std::string first = n.substr(0, j);
    *rest = j == std::string::npos ? std::string() : n.substr(j + 1);
    struct Entry {
        const char* name;
        HKEY key;
    };
    const Entry entries[] = {
        {"MACHINE", HKEY_LOCAL_MACHINE},         {"USERS", HKEY_USERS},
        {"CURRENT_USER", HKEY_CURRENT_USER},     {"CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"CONFIG", HKEY_CURRENT_CONFIG},
    };
    for (const Entry& e : entries) {
        if (strcasecmp(first.c_str(), e.name) == 0) {
            *root = e.key;
            return true;
        }
    }
    return false;
}

// The 32-bit-view object type is opened the same way as the plain registry type. The key is opened
// with READ_CONTROL, and the caller must close it with RegCloseKey.
LONG OpenObject(const char* name, SE_OBJECT_TYPE type, HKEY* key)
{
    if (type != SE_REGISTRY_KEY && type != SE_REGISTRY_WOW64_32KEY)
        return ERROR_INVALID_PARAMETER;
    if (!name || !*name)
        return ERROR_INVALID_PARAMETER;
    HKEY root;
    std::string rest;
    if (!SplitObjectName(name, &root, &rest))
        return ERROR_INVALID_PARAMETER;
    return RegOpenKeyEx(root, rest.c_str(), 0, READ_CONTROL, key);
}

// Returns nullptr if the allocation fails. The block is owned by the caller and released with
// LocalFree.
void* LocalCopy(const Bytes& b)
{
    void* p = LocalAlloc(LMEM_FIXED, b.size());
    if (p)
        std::memcpy(p, b.data(), b.size());
    return p;
}

} // namespace

// ---- SIDs

BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0, DWORD s1, DWORD s2, DWORD s3,
                              DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid)
{
    // At most eight sub-authorities, because only s0 to s7 are passed in. Values past count are
    // ignored.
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

// A null sid or a too-small *cbSid stores the needed size and fails with
// ERROR_INSUFFICIENT_BUFFER, so callers can size the buffer first and then call again.
BOOL CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID domainSid, PSID sid, DWORD* cbSid)
{
    Bytes b;
    if (!cbSid || !WellKnown(type, &b)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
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
    // Each SID is validated against the maximum SID size. Lengths are compared before memcmp, so
    // an invalid SID or a length mismatch gives FALSE without comparing bytes.
    const size_t la = SidLength(static_cast<const BYTE*>(a), SECURITY_MAX_SID_SIZE);
    const size_t lb = SidLength(static_cast<const BYTE*>(b), SECURITY_MAX_SID_SIZE);
    return la && la == lb && std::memcmp(a, b, la) == 0;
}

BOOL ConvertSidToStringSid(PSID sid, LPSTR* text)
{
    const BYTE* p = static_cast<const BYTE*>(sid);
    if (!SidLength(p, SECURITY_MAX_SID_SIZE) || !text) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    // The 6-byte authority is read as a big-endian number, and the sub-authorities are read in
    // host order. For example, authority bytes 0,0,0,0,0,5 with sub-authorities 21 and 7 give
    // "S-1-5-21-7".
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
    // Only the "S-1-" prefix is accepted. After it come decimal numbers separated by single
    // dashes.
    if (!text || !sid || std::strncmp(text, "S-1-", 4) != 0) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    std::vector<unsigned long long> nums;
    const char* p = text + 4;
    while (*p) {
        char* end = nullptr;
        // Each number must start with a digit, so signs, spaces and empty fields such as "5--7"
        // are rejected. A single trailing dash ends the loop without error.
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
    // The first number is the authority and must fit in 48 bits. The remaining numbers, at most
    // the maximum sub-authority count, are sub-authorities. strtoull saturates on overflow, so
    // oversized input fails these range checks.
    if (nums.empty() || nums.size() > 1 + SID_MAX_SUB_AUTHORITIES || nums[0] > 0xFFFFFFFFFFFFull) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    Bytes b;
    b += static_cast<char>(SID_REVISION);
    b += static_cast<char>(nums.size() - 1);
    // The authority is written big-endian, matching how ConvertSidToStringSid reads it.
    for (int i = 5; i >= 0; --i)
        b += static_cast<char>((nums[0] >> (8 * i)) & 0xff);
    for (size_t i = 1; i < nums.size(); ++i) {
        // Each sub-authority must fit in 32 bits. On failure nothing has been allocated yet.
        if (nums[i] > 0xFFFFFFFFull) {
            SetLastError(ERROR_INVALID_SID);
            return FALSE;
        }
        Put32(b, static_cast<DWORD>(nums[i]));
    }
    *sid = LocalCopy(b);
    return *sid != nullptr;
}

// ---- ACLs

BOOL IsValidAcl(PACL acl)
{
    std::vector<Ace> aces;
    // The list's own AclSize field serves as the bound, so the whole list must lie within the size
    // it declares.
    return acl && ParseAcl(reinterpret_cast<const BYTE*>(acl), acl->AclSize, &aces);
}

BOOL GetAce(PACL acl, DWORD index, LPVOID* ace)
{
    if (!IsValidAcl(acl) || !ace || index >= acl->AceCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    BYTE* p = reinterpret_cast<BYTE*>(acl);
    // The list was validated first, so stepping by each ACE's size field stays inside it. For
    // example, index 2 is at 8 + size0 + size1. The pointer returned is into the caller's list,
    // not a copy.
    size_t off = 8;
    for (DWORD i = 0; i < index; ++i)
        off += Rd16(p + off + 2);
    *ace = p + off;
    return TRUE;
}

DWORD SetEntriesInAcl(ULONG count, PEXPLICIT_ACCESS entries, PACL oldAcl, PACL* newAcl)
{
    // *newAcl is set to null before any work, so every error path leaves it null.
    if (!newAcl || (count && !entries))
        return ERROR_INVALID_PARAMETER;
    *newAcl = nullptr;
    std::vector<Ace> aces;
    // The old list's entries, inherited ones included, are the starting point. Entries are then
    // applied in array order, so a later entry sees the effect of an earlier one.
    if (oldAcl && !ParseAcl(reinterpret_cast<const BYTE*>(oldAcl), oldAcl->AclSize, &aces))
        return ERROR_INVALID_ACL;
    for (ULONG i = 0; i < count; ++i) {
        const EXPLICIT_ACCESS& ea = entries[i];
        Bytes sid;
        if (ea.Trustee.TrusteeForm == TRUSTEE_IS_SID) {
            // A SID trustee is copied by its validated length. A name trustee must be one
            // SidOfName knows.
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
        // Only the four inheritance bits are kept. INHERITED_ACE can never be set through this
        // call.
        const BYTE flags = static_cast<BYTE>(
            ea.grfInheritance
            & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE | INHERIT_ONLY_ACE));
        // Removes only explicit entries for this SID. Inherited entries are never removed here.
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
            bool merged = false;
            for (Ace& a : aces) {
                // A grant merges into the first explicit allow entry for the same SID with
                // identical flags by OR-ing the mask. Otherwise it appends a new entry.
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
            // A set replaces every explicit allow and deny entry for the trustee with one allow
            // entry.
            removeTrustee(false);
            aces.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, ea.grfAccessPermissions, sid});
            break;
        // A deny is always appended, never merged. Canonical later moves it ahead of the allow
        // entries.
        case DENY_ACCESS:
            aces.push_back({ACCESS_DENIED_ACE_TYPE, flags, ea.grfAccessPermissions, sid});
            break;
        case REVOKE_ACCESS:
            removeTrustee(false);
            break;
        default:
            return ERROR_INVALID_PARAMETER;
        }
    }
    // Puts denies first, then allows, then inherited entries. Generic bits in the masks are left
    // as given here; StoreOwn maps them only when a key's descriptor is stored.
    Canonical(aces);
    *newAcl = static_cast<PACL>(LocalCopy(AclBytes(aces)));
    return *newAcl ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

// ---- Security descriptors

BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR sd)
{
    // Valid means ParseSd accepts it within the fixed bound SdLength uses.
    return SdLength(static_cast<const BYTE*>(sd)) != 0;
}

BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL* present, PACL* dacl, BOOL* defaulted)
{
    if (!IsValidSecurityDescriptor(sd) || !present || !dacl || !defaulted) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    // The returned list pointer points into sd itself. It is null when the list is absent or
    // present with a zero offset.
    BYTE* p = static_cast<BYTE*>(sd);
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
    // The owner pointer points into sd, or is null when the owner offset is zero.
    const DWORD off = Rd32(p + 4);
    *owner = off ? p + off : nullptr;
    *defaulted = (Rd16(p + 2) & SE_OWNER_DEFAULTED) ? TRUE : FALSE;
    return TRUE;
}

namespace RegInternal {

void ToFileTime(int64_t unixSeconds, PFILETIME out)
{
    // Shifts Unix seconds by a fixed epoch offset, then multiplies by ten million to get
    // FILETIME's 100-nanosecond units. The 64-bit result is split into its low and high 32-bit
    // halves.
    const uint64_t t = (static_cast<uint64_t>(unixSeconds) + 11644473600ull) * 10000000ull;
    out->dwLowDateTime = static_cast<DWORD>(t & 0xffffffffu);
    out->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

LONG EffectiveSecurity(RegStore::Connection* c, int64_t id, std::string* sd)
{
    // Produces the full computed descriptor: owner, System group and merged list.
    Sd eff;
    LONG e = Effective(c, id, &eff);
    if (e == ERROR_SUCCESS)
        *sd = SdBytes(eff);
    return e;
}

LONG SetExplicitSecurity(RegStore::Connection* c, int64_t id, const BYTE* raw)
{
    // SdLength gives the bound that ParseSd is then checked against. The owner is replaced by
    // whatever the descriptor carries, even when it has none, and inherited entries are dropped by
    // StoreOwn.
    const size_t n = SdLength(raw);
    Sd sd;
    if (!n || !ParseSd(raw, n, &sd))
        return ERROR_INVALID_SECURITY_DESCR;
    return StoreOwn(c, id, sd);
}

} // namespace RegInternal

LONG RegGetKeySecurity(HKEY key, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd, LPDWORD cbSd)
{
    if (!cbSd)
        return ERROR_INVALID_PARAMETER;
    RegStore::Connection* c;
    int64_t id;
    LONG e = RegInternal::Resolve(key, 0, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    Sd eff;
    e = Effective(c, id, &eff);
    if (e != ERROR_SUCCESS)
        return e;
    // Parts the caller did not ask for are cleared, so SdBytes writes zero offsets for them. For
    // example, with only DACL_SECURITY_INFORMATION the size is 20 plus the list.
    if (!(info & OWNER_SECURITY_INFORMATION))
        eff.owner.clear();
    if (!(info & GROUP_SECURITY_INFORMATION))
        eff.group.clear();
    if (!(info & DACL_SECURITY_INFORMATION))
        eff.daclPresent = false;
    const Bytes b = SdBytes(eff);
    // Size probe: a null buffer or a too-small *cbSd gets the needed size and
    // ERROR_INSUFFICIENT_BUFFER.
    if (!sd || *cbSd < b.size()) {
        *cbSd = static_cast<DWORD>(b.size());
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(sd, b.data(), b.size());
    *cbSd = static_cast<DWORD>(b.size());
    return ERROR_SUCCESS;
}

static LONG SetSecurity(HKEY key, SECURITY_INFORMATION info, const Sd& given, bool daclNull)
{
    RegStore::Connection* c;
    int64_t id;
    LONG e = RegInternal::Resolve(key, 0, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    // The read of the key's own descriptor and the store happen in one write scope, and the store
    // is committed only after StoreOwn succeeds.
    RegStore::WriteScope w(c);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    Sd own;
    bool has = false;
    e = OwnSd(c, id, &own, &has);
    if (e != ERROR_SUCCESS)
        return e;
    // A root with nothing stored starts from the defaults, so setting only the owner keeps the
    // root's default entries.
    if (!has && RegInternal::IsRoot(id))
        own.dacl = DefaultRootAces();
    if (info & OWNER_SECURITY_INFORMATION)
        own.owner = given.owner;
    if (info & DACL_SECURITY_INFORMATION) {
        // A null list grants everyone everything, as on Windows.
        own.dacl = daclNull
            ? std::vector<Ace>{{ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, Everyone()}}
            : given.dacl;
    }
    // If both protection flags are given, the unprotected one wins because it is applied second.
    if (info & PROTECTED_DACL_SECURITY_INFORMATION)
        own.control |= SE_DACL_PROTECTED;
    if (info & UNPROTECTED_DACL_SECURITY_INFORMATION)
        own.control &= static_cast<WORD>(~SE_DACL_PROTECTED);
    e = StoreOwn(c, id, own);
    if (e != ERROR_SUCCESS)
        return e;
    return w.Commit();
}

DWORD GetNamedSecurityInfo(LPCSTR objectName, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner, PSID* group,
                           PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* sd)
{
    if (!sd)
        return ERROR_INVALID_PARAMETER;
    *sd = nullptr;
    HKEY key;
    LONG e = OpenObject(objectName, type, &key);
    if (e != ERROR_SUCCESS)
        return static_cast<DWORD>(e);
    DWORD size = 0;
    // The first call only learns the size; its buffer is null, so on success it returns
    // ERROR_INSUFFICIENT_BUFFER. The second call fills a LocalAlloc block of that size.
    e = RegGetKeySecurity(key, info, nullptr, &size);
    BYTE* block = nullptr;
    if (e == ERROR_INSUFFICIENT_BUFFER) {
        block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, size));
        e = block ? RegGetKeySecurity(key, info, block, &size) : ERROR_NOT_ENOUGH_MEMORY;
    }
    RegCloseKey(key);
    if (e != ERROR_SUCCESS) {
        LocalFree(block);
        return static_cast<DWORD>(e);
    }
    // The owner, group and list pointers all point into the returned block. The caller frees only
    // *sd, with LocalFree. The SACL is always reported as null.
    BOOL present = FALSE, defaulted = FALSE;
    if (owner)
        GetSecurityDescriptorOwner(block, owner, &defaulted);
    if (group)
        *group = Rd32(block + 8) ? block + Rd32(block + 8) : nullptr;
    if (dacl)
        GetSecurityDescriptorDacl(block, &present, dacl, &defaulted);
    if (sacl)
        *sacl = nullptr;
    *sd = block;
    return ERROR_SUCCESS;
}

DWORD SetNamedSecurityInfo(LPSTR objectName, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner, PSID group,
                           PACL dacl, PACL sacl)
{
    Sd given;
    // An owner is required and validated whenever its bit is set. The list is parsed before the
    // key is opened, so bad input never touches the store.
    if (info & OWNER_SECURITY_INFORMATION) {
        const size_t n = SidLength(static_cast<const BYTE*>(owner), SECURITY_MAX_SID_SIZE);
        if (!n)
            return ERROR_INVALID_OWNER;
        given.owner.assign(static_cast<const char*>(owner), n);
    }
    if ((info & DACL_SECURITY_INFORMATION) && dacl
        && !ParseAcl(reinterpret_cast<const BYTE*>(dacl), dacl->AclSize, &given.dacl))
        return ERROR_INVALID_ACL;
    HKEY key;
    LONG e = OpenObject(objectName, type, &key);
    if (e != ERROR_SUCCESS)
        return static_cast<DWORD>(e);
    // With the DACL bit set and a null list, SetSecurity stores a list that lets everyone do
    // everything.
    e = SetSecurity(key, info, given, (info & DACL_SECURITY_INFORMATION) && !dacl);
    RegCloseKey(key);
    return static_cast<DWORD>(e);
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

// One process-wide set of enabled privilege LUIDs, guarded by lock and shared by every token
// handle.
struct TokenState {
    std::mutex lock;
    std::set<DWORD> enabled;
};

TokenState& Token()
{
    // Allocated on first use and never deleted, so it outlives the destructors of other statics.
    static TokenState* t = new TokenState;
    return *t;
}

// Records the access requested at open, which AdjustTokenPrivileges checks before changing
// anything.
class CTokenObject : public CKernelObject {
public:
    explicit CTokenObject(DWORD access) : m_access(access) {}
    DWORD m_access;
};

} // namespace

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token)
{
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the current-process pseudo-handle is accepted. Each call makes a new handle over the
    // same shared state.
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *token = AfxNewKernelHandle(new CTokenObject(desiredAccess));
    return TRUE;
}

BOOL LookupPrivilegeValue(LPCSTR systemName, LPCSTR name, PLUID luid)
{
    // Any non-empty system name fails. Names are matched case-insensitively against kPrivileges,
    // and HighPart is always 0.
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
    // Adjusting needs TOKEN_ADJUST_PRIVILEGES. Asking for the previous state also needs
    // TOKEN_QUERY.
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
    std::vector<LUID_AND_ATTRIBUTES> before;
    bool allAssigned = true;
    auto known = [](DWORD luid) {
        for (const Privilege& p : kPrivileges)
            if (p.luid == luid)
                return true;
        return false;
    };
    // Disabling all records every enabled privilege as previously enabled before clearing the set.
    if (disableAll) {
        for (DWORD l : s.enabled)
            before.push_back({{l, 0}, SE_PRIVILEGE_ENABLED});
        s.enabled.clear();
    } else {
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& p = newState->Privileges[i];
            // Unknown LUIDs are skipped, and the call still succeeds but reports
            // ERROR_NOT_ALL_ASSIGNED. A duplicate entry sees the state left by the one before it.
            if (p.Luid.HighPart != 0 || !known(p.Luid.LowPart)) {
                allAssigned = false;
                continue;
            }
            const bool was = s.enabled.count(p.Luid.LowPart) != 0;
            const bool now = (p.Attributes & SE_PRIVILEGE_ENABLED) && !(p.Attributes & SE_PRIVILEGE_REMOVED);
            // Only real changes are recorded, each with its attribute from before this call.
            if (was != now)
                before.push_back({p.Luid, was ? static_cast<DWORD>(SE_PRIVILEGE_ENABLED) : 0u});
            if (now)
                s.enabled.insert(p.Luid.LowPart);
            else
                s.enabled.erase(p.Luid.LowPart);
        }
    }
    if (previousState) {
        // A count DWORD plus one slot per change, with at least one slot. For example, two changes
        // need 4 + 2 × 12 = 28 bytes.
        const DWORD need =
            static_cast<DWORD>(sizeof(DWORD) + sizeof(LUID_AND_ATTRIBUTES) * std::max<size_t>(before.size(), 1));
        if (cbReturned)
            *cbReturned = need;
        if (cbPrevious < need) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        previousState->PrivilegeCount = static_cast<DWORD>(before.size());
        for (size_t i = 0; i < before.size(); ++i)
            previousState->Privileges[i] = before[i];
    }
    // TRUE is returned even when some entries were skipped, so callers must check GetLastError.
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

namespace ZarnSecurity {

bool PrivilegeEnabled(const char* name)
{
    // Unknown names return false. Otherwise the shared set is read under the same lock that
    // AdjustTokenPrivileges holds.
    LUID luid;
    if (!LookupPrivilegeValue(nullptr, name, &luid))
        return false;
    TokenState& s = Token();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.enabled.count(luid.LowPart) != 0;
}

} // namespace ZarnSecurity
