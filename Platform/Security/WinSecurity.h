// Security identifiers, access lists, named security info and token
// privileges, with the Win32 call shapes. Security descriptors are kept in
// their self-relative binary form; registry keys carry one each.
#pragma once

#include "KernelObject.h"
#include "WinTypes.h"

typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK* PACCESS_MASK;
typedef DWORD SECURITY_INFORMATION;
// Untyped pointers to the byte layouts Security.cpp reads, so any buffer converts to them without
// a cast.
typedef void* PSID;
typedef void* PSECURITY_DESCRIPTOR;
typedef WORD SECURITY_DESCRIPTOR_CONTROL;

// Standard and generic rights.
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u
#define SYNCHRONIZE 0x00100000u
// DELETE, READ_CONTROL, WRITE_DAC and WRITE_OWNER together (0x10000 + 0x20000 + 0x40000 +
// 0x80000).
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
// STANDARD_RIGHTS_REQUIRED plus SYNCHRONIZE.
#define STANDARD_RIGHTS_ALL 0x001F0000u
#define ACCESS_SYSTEM_SECURITY 0x01000000u
#define MAXIMUM_ALLOWED 0x02000000u
// The generic rights use the top four bits.
#define GENERIC_ALL 0x10000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_READ 0x80000000u

typedef struct _SID_IDENTIFIER_AUTHORITY {
    // Copied as is into a SID, after its revision and count bytes.
    BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

// The outer braces are the struct and the inner ones its Value array, so SID_IDENTIFIER_AUTHORITY
// a = SECURITY_NT_AUTHORITY; initialises fully.
#define SECURITY_NULL_SID_AUTHORITY                                                                                    \
    {                                                                                                                  \
        {                                                                                                              \
            0, 0, 0, 0, 0, 0                                                                                           \
        }                                                                                                              \
    }
#define SECURITY_WORLD_SID_AUTHORITY                                                                                   \
    {                                                                                                                  \
        {                                                                                                              \
            0, 0, 0, 0, 0, 1                                                                                           \
        }                                                                                                              \
    }
#define SECURITY_LOCAL_SID_AUTHORITY                                                                                   \
    {                                                                                                                  \
        {                                                                                                              \
            0, 0, 0, 0, 0, 2                                                                                           \
        }                                                                                                              \
    }
#define SECURITY_CREATOR_SID_AUTHORITY                                                                                 \
    {                                                                                                                  \
        {                                                                                                              \
            0, 0, 0, 0, 0, 3                                                                                           \
        }                                                                                                              \
    }
#define SECURITY_NT_AUTHORITY                                                                                          \
    {                                                                                                                  \
        {                                                                                                              \
            0, 0, 0, 0, 0, 5                                                                                           \
        }                                                                                                              \
    }

#define SECURITY_WORLD_RID 0x00000000u
// Equal to SECURITY_WORLD_RID; the two SIDs differ only by the authority each is paired with.
#define SECURITY_CREATOR_OWNER_RID 0x00000000u
#define SECURITY_INTERACTIVE_RID 0x00000004u
#define SECURITY_AUTHENTICATED_USER_RID 0x0000000Bu
#define SECURITY_LOCAL_SYSTEM_RID 0x00000012u
#define SECURITY_LOCAL_SERVICE_RID 0x00000013u
#define SECURITY_NETWORK_SERVICE_RID 0x00000014u
// Built-in group SIDs take two sub-authorities, this one and then an alias RID, e.g.
// Administrators is the NT authority with 0x20 and then 0x220.
#define SECURITY_BUILTIN_DOMAIN_RID 0x00000020u
#define DOMAIN_ALIAS_RID_ADMINS 0x00000220u
#define DOMAIN_ALIAS_RID_USERS 0x00000221u
#define DOMAIN_ALIAS_RID_GUESTS 0x00000222u
#define DOMAIN_ALIAS_RID_POWER_USERS 0x00000223u

#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15
// 8 header bytes + 4 × 15 sub-authorities = 68, the bound EqualSid and SetEntriesInAcl give
// SidLength.
#define SECURITY_MAX_SID_SIZE 68

typedef struct _SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    // Stands for SubAuthorityCount entries, so measure a SID with SidLength, not sizeof(SID).
    DWORD SubAuthority[1];
} SID;

// The numbering is sparse, and only these names are known to CreateWellKnownSid.
typedef enum {
    WinNullSid = 0,
    WinWorldSid = 1,
    WinLocalSid = 2,
    WinCreatorOwnerSid = 3,
    WinInteractiveSid = 11,
    WinAuthenticatedUserSid = 17,
    WinLocalSystemSid = 22,
    WinLocalServiceSid = 23,
    WinNetworkServiceSid = 24,
    WinBuiltinDomainSid = 25,
    WinBuiltinAdministratorsSid = 26,
    WinBuiltinUsersSid = 27,
    WinBuiltinGuestsSid = 28,
    WinBuiltinPowerUsersSid = 29,
} WELL_KNOWN_SID_TYPE;

// Access lists in their binary form: a header, then the entries.
typedef struct _ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    // Covers the header and every entry; the two Sbz fields are written as zero.
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
} ACL, *PACL;

// ParseAcl also accepts revision 4, but built ACLs always carry this one.
#define ACL_REVISION 2

typedef struct _ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    // Includes this 4-byte header, the mask and the SID.
    WORD AceSize;
} ACE_HEADER, *PACE_HEADER;

#define ACCESS_ALLOWED_ACE_TYPE 0x0
#define ACCESS_DENIED_ACE_TYPE 0x1

// AceFlags
#define OBJECT_INHERIT_ACE 0x01
#define CONTAINER_INHERIT_ACE 0x02
#define NO_PROPAGATE_INHERIT_ACE 0x04
#define INHERIT_ONLY_ACE 0x08
// SetEntriesInAcl never sets this bit and never changes entries that carry it, and Canonical sorts
// them last.
#define INHERITED_ACE 0x10
// The five flags above OR-ed together.
#define VALID_INHERIT_FLAGS 0x1F

typedef struct _ACCESS_ALLOWED_ACE {
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    // The first 4 bytes of the SID, which continues past the struct; the SID starts 8 bytes into
    // the entry.
    DWORD SidStart;
} ACCESS_ALLOWED_ACE, *PACCESS_ALLOWED_ACE;
// Deny entries share the allow layout; only AceType differs.
typedef ACCESS_ALLOWED_ACE ACCESS_DENIED_ACE;
typedef ACCESS_ALLOWED_ACE* PACCESS_DENIED_ACE;

typedef enum { AclRevisionInformation = 1, AclSizeInformation = 2 } ACL_INFORMATION_CLASS;
typedef struct _ACL_SIZE_INFORMATION {
    DWORD AceCount;
    DWORD AclBytesInUse;
    DWORD AclBytesFree;
} ACL_SIZE_INFORMATION;

// Security descriptor control bits and the parts of a descriptor.
#define SE_OWNER_DEFAULTED 0x0001
#define SE_GROUP_DEFAULTED 0x0002
#define SE_DACL_PRESENT 0x0004
#define SE_DACL_DEFAULTED 0x0008
#define SE_SACL_PRESENT 0x0010
// This and SE_DACL_PROTECTED are the only control bits a parsed descriptor keeps.
#define SE_DACL_AUTO_INHERITED 0x0400
#define SE_DACL_PROTECTED 0x1000
// Parsing rejects a descriptor without this bit, and built descriptors always have it.
#define SE_SELF_RELATIVE 0x8000

#define OWNER_SECURITY_INFORMATION 0x00000001u
#define GROUP_SECURITY_INFORMATION 0x00000002u
#define DACL_SECURITY_INFORMATION 0x00000004u
#define SACL_SECURITY_INFORMATION 0x00000008u
#define UNPROTECTED_DACL_SECURITY_INFORMATION 0x20000000u
#define PROTECTED_DACL_SECURITY_INFORMATION 0x80000000u

typedef enum {
    SE_UNKNOWN_OBJECT_TYPE = 0,
    SE_FILE_OBJECT,
    SE_SERVICE,
    SE_PRINTER,
    SE_REGISTRY_KEY,
    SE_LMSHARE,
    SE_KERNEL_OBJECT,
    SE_WINDOW_OBJECT,
    SE_DS_OBJECT,
    SE_DS_OBJECT_ALL,
    SE_PROVIDER_DEFINED_OBJECT,
    SE_WMIGUID_OBJECT,
    SE_REGISTRY_WOW64_32KEY,
} SE_OBJECT_TYPE;

typedef enum {
    // SetEntriesInAcl handles NOT_USED through REVOKE; the two audit modes are rejected with
    // ERROR_INVALID_PARAMETER.
    NOT_USED_ACCESS = 0,
    GRANT_ACCESS,
    SET_ACCESS,
    DENY_ACCESS,
    REVOKE_ACCESS,
    SET_AUDIT_SUCCESS,
    SET_AUDIT_FAILURE,
} ACCESS_MODE;

// The values equal the entry flag bits 0x1 to 0x8, so SetEntriesInAcl masks grfInheritance
// straight into entry flags; SUB_CONTAINERS_AND_OBJECTS_INHERIT sets both object and container
// inheritance.
#define NO_INHERITANCE 0x0
#define SUB_OBJECTS_ONLY_INHERIT 0x1
#define SUB_CONTAINERS_ONLY_INHERIT 0x2
#define SUB_CONTAINERS_AND_OBJECTS_INHERIT 0x3
#define INHERIT_NO_PROPAGATE 0x4
#define INHERIT_ONLY 0x8

typedef enum { NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_IMPERSONATE } MULTIPLE_TRUSTEE_OPERATION;
typedef enum {
    // SetEntriesInAcl accepts only this form and TRUSTEE_IS_NAME; the name form must be one of its
    // fixed trustee names.
    TRUSTEE_IS_SID,
    TRUSTEE_IS_NAME,
    TRUSTEE_BAD_FORM,
    TRUSTEE_IS_OBJECTS_AND_SID,
    TRUSTEE_IS_OBJECTS_AND_NAME,
} TRUSTEE_FORM;
typedef enum {
    TRUSTEE_IS_UNKNOWN,
    TRUSTEE_IS_USER,
    TRUSTEE_IS_GROUP,
    TRUSTEE_IS_DOMAIN,
    TRUSTEE_IS_ALIAS,
    TRUSTEE_IS_WELL_KNOWN_GROUP,
    TRUSTEE_IS_DELETED,
    TRUSTEE_IS_INVALID,
    TRUSTEE_IS_COMPUTER,
} TRUSTEE_TYPE;

typedef struct _TRUSTEE {
    // Neither this field nor the operation below is read by SetEntriesInAcl.
    struct _TRUSTEE* pMultipleTrustee;
    MULTIPLE_TRUSTEE_OPERATION MultipleTrusteeOperation;
    TRUSTEE_FORM TrusteeForm;
    TRUSTEE_TYPE TrusteeType;
    LPSTR ptstrName; // a PSID when TrusteeForm is TRUSTEE_IS_SID
} TRUSTEE, *PTRUSTEE;

typedef struct _EXPLICIT_ACCESS {
    DWORD grfAccessPermissions;
    ACCESS_MODE grfAccessMode;
    // Only the four inheritance bits are used; others are dropped.
    DWORD grfInheritance;
    TRUSTEE Trustee;
} EXPLICIT_ACCESS, *PEXPLICIT_ACCESS;
typedef EXPLICIT_ACCESS EXPLICIT_ACCESS_A;

// SIDs
BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD s0, DWORD s1, DWORD s2,
                              DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid);
// Frees with LocalFree and always returns null.
PVOID FreeSid(PSID sid);
// domainSid is not read.
BOOL CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID domainSid, PSID sid, DWORD* cbSid);
BOOL EqualSid(PSID a, PSID b);

// ACLs
BOOL IsValidAcl(PACL acl);
// On success *ace points into acl itself.
BOOL GetAce(PACL acl, DWORD index, LPVOID* ace);
// Merges the entries into oldAcl (may be null) as Windows does; *newAcl comes from LocalAlloc.
DWORD SetEntriesInAcl(ULONG count, PEXPLICIT_ACCESS entries, PACL oldAcl, PACL* newAcl);
#define SetEntriesInAclA SetEntriesInAcl
// The explicit (not inherited) entries; *entries comes from LocalAlloc.

// Security descriptors
BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR sd);
// The returned DACL points into sd, so it lives only as long as sd.
BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR sd, BOOL* present, PACL* dacl, BOOL* defaulted);
BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR sd, PSID* owner, BOOL* defaulted);

// Named objects. Registry keys are named "MACHINE\...", "CURRENT_USER\...",
// "CLASSES_ROOT\...", "USERS\..." or "CURRENT_CONFIG\..."; other object types
// are not kept here and give ERROR_INVALID_PARAMETER.
// Defined with the registry's key security (Platform/Registry/RegSecurity.cpp).
DWORD GetNamedSecurityInfo(LPCSTR objectName, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner, PSID* group,
                           PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* sd);
// Registry objects only, as for GetNamedSecurityInfo above.
DWORD SetNamedSecurityInfo(LPSTR objectName, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner, PSID group,
                           PACL dacl, PACL sacl);
#define GetNamedSecurityInfoA GetNamedSecurityInfo
#define SetNamedSecurityInfoA SetNamedSecurityInfo

// Token privileges of the running process. The process holds the usual
// administrator privileges, all disabled until AdjustTokenPrivileges enables them.
typedef struct _LUID {
    // Holds the privilege's value. LookupPrivilegeValue always sets HighPart to 0, and a nonzero
    // HighPart counts as unknown.
    DWORD LowPart;
    LONG HighPart;
} LUID, *PLUID;

// Not read by AdjustTokenPrivileges: only ENABLED and REMOVED decide the new state.
#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001u
#define SE_PRIVILEGE_ENABLED 0x00000002u
#define SE_PRIVILEGE_REMOVED 0x00000004u

typedef struct _LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
} LUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    // Stands for PrivilegeCount entries; AdjustTokenPrivileges sizes a previous-state buffer as
    // sizeof(DWORD) plus one LUID_AND_ATTRIBUTES per entry.
    LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;

#define TOKEN_ASSIGN_PRIMARY 0x0001
#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008
#define TOKEN_QUERY_SOURCE 0x0010
// This and TOKEN_QUERY are the only rights AdjustTokenPrivileges checks.
#define TOKEN_ADJUST_PRIVILEGES 0x0020
#define TOKEN_ADJUST_GROUPS 0x0040
#define TOKEN_ADJUST_DEFAULT 0x0080
// Includes both rights AdjustTokenPrivileges checks.
#define TOKEN_ALL_ACCESS 0x000F01FF

// Lookup matches these names without regard to case.
#define SE_SECURITY_NAME "SeSecurityPrivilege"
#define SE_TAKE_OWNERSHIP_NAME "SeTakeOwnershipPrivilege"
#define SE_BACKUP_NAME "SeBackupPrivilege"
#define SE_RESTORE_NAME "SeRestorePrivilege"
#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"
#define SE_DEBUG_NAME "SeDebugPrivilege"

// Each token handle comes from AfxNewKernelHandle and shares the one process-wide privilege state.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, PHANDLE token);
BOOL LookupPrivilegeValue(LPCSTR systemName, LPCSTR name, PLUID luid);
#define LookupPrivilegeValueA LookupPrivilegeValue
// Sets GetLastError() to ERROR_SUCCESS or ERROR_NOT_ALL_ASSIGNED on success.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES newState, DWORD cbPrevious,
                           PTOKEN_PRIVILEGES previousState, DWORD* cbReturned);

namespace ZarnSecurity {
// True when the process has the privilege enabled (used by save and restore).
bool PrivilegeEnabled(const char* name);
// Disables every privilege again (tests start from the process's initial state).
} // namespace ZarnSecurity
