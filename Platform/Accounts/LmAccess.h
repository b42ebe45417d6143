// Windows network management for local accounts and groups, with the Win32
// call shapes, over the prefix: the accounts live in the prefix's registry
// (never the host's). Only this machine is served: a server that is not ""
// or this machine's name gives NERR_InvalidComputer.
#pragma once

#include "WinError.h"
#include "WinTypes.h"

typedef DWORD NET_API_STATUS;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCWSTR;
typedef DWORD* PDWORD;
typedef ULONG_PTR* PDWORD_PTR;

#define MAX_PREFERRED_LENGTH (static_cast<DWORD>(-1))

// Privilege levels
#define USER_PRIV_GUEST 0u
#define USER_PRIV_USER 1u
#define USER_PRIV_ADMIN 2u

// Account flags
#define UF_SCRIPT 0x0001u
#define UF_ACCOUNTDISABLE 0x0002u
#define UF_HOMEDIR_REQUIRED 0x0008u
#define UF_LOCKOUT 0x0010u
#define UF_PASSWD_NOTREQD 0x0020u
#define UF_PASSWD_CANT_CHANGE 0x0040u
#define UF_NORMAL_ACCOUNT 0x0200u
#define UF_DONT_EXPIRE_PASSWD 0x10000u

// parm_err indexes
#define PARM_ERROR_NONE 0u
#define USER_NAME_PARMNUM 1u
#define USER_PASSWORD_PARMNUM 3u
#define USER_PRIV_PARMNUM 5u
#define USER_HOME_DIR_PARMNUM 6u
#define USER_COMMENT_PARMNUM 7u
#define USER_FLAGS_PARMNUM 8u
#define USER_SCRIPT_PATH_PARMNUM 9u
#define LOCALGROUP_NAME_PARMNUM 1u
#define LOCALGROUP_COMMENT_PARMNUM 2u

#define TIMEQ_FOREVER (static_cast<DWORD>(-1))
#define USER_MAXSTORAGE_UNLIMITED (static_cast<DWORD>(-1))

typedef struct _USER_INFO_0 {
    LPWSTR usri0_name;
} USER_INFO_0, *PUSER_INFO_0, *LPUSER_INFO_0;

typedef struct _USER_INFO_1 {
    LPWSTR usri1_name;
    LPWSTR usri1_password;
    DWORD usri1_password_age;
    DWORD usri1_priv;
    LPWSTR usri1_home_dir;
    LPWSTR usri1_comment;
    DWORD usri1_flags;
    LPWSTR usri1_script_path;
} USER_INFO_1, *PUSER_INFO_1, *LPUSER_INFO_1;

typedef struct _USER_INFO_2 {
    LPWSTR usri2_name;
    LPWSTR usri2_password;
    DWORD usri2_password_age;
    DWORD usri2_priv;
    LPWSTR usri2_home_dir;
    LPWSTR usri2_comment;
    DWORD usri2_flags;
    LPWSTR usri2_script_path;
    DWORD usri2_auth_flags;
    LPWSTR usri2_full_name;
    LPWSTR usri2_usr_comment;
    LPWSTR usri2_parms;
    LPWSTR usri2_workstations;
    DWORD usri2_last_logon;
    DWORD usri2_last_logoff;
    DWORD usri2_acct_expires;
    DWORD usri2_max_storage;
    DWORD usri2_units_per_week;
    BYTE* usri2_logon_hours;
    DWORD usri2_bad_pw_count;
    DWORD usri2_num_logons;
    LPWSTR usri2_logon_server;
    DWORD usri2_country_code;
    DWORD usri2_code_page;
} USER_INFO_2, *PUSER_INFO_2, *LPUSER_INFO_2;

typedef struct _LOCALGROUP_INFO_0 {
    LPWSTR lgrpi0_name;
} LOCALGROUP_INFO_0, *PLOCALGROUP_INFO_0, *LPLOCALGROUP_INFO_0;

typedef struct _LOCALGROUP_INFO_1 {
    LPWSTR lgrpi1_name;
    LPWSTR lgrpi1_comment;
} LOCALGROUP_INFO_1, *PLOCALGROUP_INFO_1, *LPLOCALGROUP_INFO_1;

typedef struct _LOCALGROUP_MEMBERS_INFO_3 {
    LPWSTR lgrmi3_domainandname;
} LOCALGROUP_MEMBERS_INFO_3, *PLOCALGROUP_MEMBERS_INFO_3, *LPLOCALGROUP_MEMBERS_INFO_3;

// Local groups: levels 0 and 1.
NET_API_STATUS NetLocalGroupAdd(LPCWSTR server, DWORD level, LPBYTE buf, LPDWORD parmErr);
NET_API_STATUS NetLocalGroupDel(LPCWSTR server, LPCWSTR groupName);
// Members at level 3 ("COMPUTER\user" or "user"); all are added or none.
NET_API_STATUS NetLocalGroupAddMembers(LPCWSTR server, LPCWSTR groupName, DWORD level, LPBYTE buf, DWORD totalEntries);

// Users: NetUserAdd at level 1, NetUserGetInfo at levels 0, 1 and 2. The
// password is kept only as a salted hash; the info levels never return it.
NET_API_STATUS NetUserAdd(LPCWSTR server, DWORD level, LPBYTE buf, LPDWORD parmErr);
NET_API_STATUS NetUserDel(LPCWSTR server, LPCWSTR userName);
NET_API_STATUS NetUserGetInfo(LPCWSTR server, LPCWSTR userName, DWORD level, LPBYTE* buf);

NET_API_STATUS NetApiBufferFree(LPVOID buffer);
