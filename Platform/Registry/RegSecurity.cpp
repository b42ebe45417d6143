// The security of registry keys: each key keeps its owner and its own
// entries, and inherits the rest from its parents; named-object security
// serves keys only.
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "RegInternal.h"
#include "SecurityDescriptor.h"
#include "WinError.h"
#include "WinSecurity.h"

using namespace ZarnSecurity;

namespace {

// Folds each generic right into the key rights it stands for, then clears the generic bits, so a
// stored mask holds only key rights: GENERIC_READ plus KEY_SET_VALUE becomes KEY_READ plus
// KEY_SET_VALUE.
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

// The list a root key shows when it stores no descriptor of its own: full access for System and
// Administrators, read for Users, each passed down to subkeys.
std::vector<Ace> DefaultRootAces()
{
    const BYTE ci = CONTAINER_INHERIT_ACE;
    return {
        {ACCESS_ALLOWED_ACE_TYPE, ci, KEY_ALL_ACCESS, System()},
        {ACCESS_ALLOWED_ACE_TYPE, ci, KEY_ALL_ACCESS, Administrators()},
        {ACCESS_ALLOWED_ACE_TYPE, ci, KEY_READ, Users()},
    };
}

// The entries a child gets from its parent's effective list, each marked INHERITED_ACE. A
// container-inherit entry applies to the child and keeps passing down unless no-propagate is set;
// an object-inherit entry without it passes on as inherit-only; all others are dropped.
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

// An empty stored blob means the key keeps no descriptor (*has false, sd untouched); bytes that
// fail to parse give ERROR_REGISTRY_CORRUPT.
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

// Builds the descriptor a key shows, from the top down: each level starts from its own entries
// (the defaults at a root with none stored) and appends what it inherits from the level above,
// unless its list is protected.
LONG Effective(RegStore::Connection* c, int64_t id, Sd* out)
{
    std::vector<int64_t> chain;
    // Collects the key and its ancestors up to id 0; a chain longer than 4096 is taken as a loop
    // in the stored parents.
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
    // Reversed so index 0 is the topmost key and eff holds the parent's effective list when each
    // child is reached; a key below the root with nothing stored shows only inherited entries.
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
        if (i == 0 && !has) {
            aces = DefaultRootAces();
        } else if (has) {
            aces = own.dacl;
        }
        const bool isProtected = has && (own.control & SE_DACL_PROTECTED);
        if (i > 0 && !isProtected) {
            std::vector<Ace> inh = InheritedFrom(eff);
            aces.insert(aces.end(), inh.begin(), inh.end());
        }
        eff = std::move(aces);
        // Only the key asked about supplies owner and control; with nothing stored the owner falls
        // back to Administrators, and the group is always System.
        if (i == chain.size() - 1) {
            owner = has ? own.owner : Bytes();
            control = has ? own.control : 0;
        }
    }
    out->control = static_cast<WORD>(control | SE_DACL_AUTO_INHERITED);
    out->owner = owner.empty() ? Administrators() : owner;
    out->group = System();
    out->daclPresent = true;
    out->dacl = std::move(eff);
    return ERROR_SUCCESS;
}

// Keeps only the protected bit of the control, the owner, and the non-inherited entries with
// generic rights mapped, in canonical order; inherited entries are dropped because Effective
// rebuilds them from the parents.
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
    // CONFIG and CURRENT_CONFIG both name HKEY_CURRENT_CONFIG; names compare ignoring case, and
    // rest is set even when no entry matches.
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

// Other object types, empty names and names whose first part is no known root all give
// ERROR_INVALID_PARAMETER; the key is opened for READ_CONTROL only.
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

} // namespace

namespace RegInternal {

void ToFileTime(int64_t unixSeconds, PFILETIME out)
{
    // Adds the seconds from 1601 to 1970, then scales to 100 ns units: Unix time 0 gives
    // 116444736000000000, split into high and low 32 bits.
    const uint64_t t = (static_cast<uint64_t>(unixSeconds) + 11644473600ull) * 10000000ull;
    out->dwLowDateTime = static_cast<DWORD>(t & 0xffffffffu);
    out->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

LONG EffectiveSecurity(RegStore::Connection* c, int64_t id, std::string* sd)
{
    Sd eff;
    LONG e = Effective(c, id, &eff);
    if (e == ERROR_SUCCESS)
        *sd = SdBytes(eff);
    return e;
}

LONG SetExplicitSecurity(RegStore::Connection* c, int64_t id, const BYTE* raw)
{
    const size_t n = SdLength(raw);
    Sd sd;
    if (!n || !ParseSd(raw, n, &sd))
        return ERROR_INVALID_SECURITY_DESCR;
    return StoreOwn(c, id, sd);
}

} // namespace RegInternal

// Drops the parts info does not ask for before serializing. With no buffer or one too small, *cbSd
// gets the needed size and ERROR_INSUFFICIENT_BUFFER comes back, so a caller can size a buffer and
// call again.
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
    if (!(info & OWNER_SECURITY_INFORMATION))
        eff.owner.clear();
    if (!(info & GROUP_SECURITY_INFORMATION))
        eff.group.clear();
    if (!(info & DACL_SECURITY_INFORMATION))
        eff.daclPresent = false;
    const Bytes b = SdBytes(eff);
    if (!sd || *cbSd < b.size()) {
        *cbSd = static_cast<DWORD>(b.size());
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(sd, b.data(), b.size());
    *cbSd = static_cast<DWORD>(b.size());
    return ERROR_SUCCESS;
}

// Inside one write scope, the parts named by info replace the stored ones and the rest are kept. A
// root with nothing stored starts from the default list, so setting only its owner still leaves it
// its entries. An early return lets the scope's destructor roll back.
static LONG SetSecurity(HKEY key, SECURITY_INFORMATION info, const Sd& given, bool daclNull)
{
    RegStore::Connection* c;
    int64_t id;
    LONG e = RegInternal::Resolve(key, 0, &c, &id);
    if (e != ERROR_SUCCESS)
        return e;
    RegStore::WriteScope w(c);
    if (w.Status() != ERROR_SUCCESS)
        return w.Status();
    Sd own;
    bool has = false;
    e = OwnSd(c, id, &own, &has);
    if (e != ERROR_SUCCESS)
        return e;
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
    if (info & PROTECTED_DACL_SECURITY_INFORMATION)
        own.control |= SE_DACL_PROTECTED;
    if (info & UNPROTECTED_DACL_SECURITY_INFORMATION)
        own.control &= static_cast<WORD>(~SE_DACL_PROTECTED);
    e = StoreOwn(c, id, own);
    if (e != ERROR_SUCCESS)
        return e;
    return w.Commit();
}

// Sizes the descriptor with a first call, then fills a LocalAlloc block that is handed out in *sd
// for the caller to free with LocalFree; owner, group and dacl point into that block, and sacl is
// always null.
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

// Parses the owner and the list before opening the key, so bad input fails before the store is
// touched. DACL_SECURITY_INFORMATION with a null dacl passes daclNull, which SetSecurity turns
// into one entry granting Everyone full access.
DWORD SetNamedSecurityInfo(LPSTR objectName, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner, PSID group,
                           PACL dacl, PACL sacl)
{
    Sd given;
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
    e = SetSecurity(key, info, given, (info & DACL_SECURITY_INFORMATION) && !dacl);
    RegCloseKey(key);
    return static_cast<DWORD>(e);
}
