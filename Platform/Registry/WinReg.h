// The Win32 registry API over the prefix's registry (registry.db). Names are
// compared without case and keep their case; values enumerate in creation
// order, subkeys sorted by upper-cased name; results are Win32 error codes.
#pragma once

#include "AfxString.h"
#include "WinError.h"
#include "WinSecurity.h"
#include "WinTypes.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000005u)))

// Value types
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u
#define REG_FULL_RESOURCE_DESCRIPTOR 9u
#define REG_RESOURCE_REQUIREMENTS_LIST 10u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

// Key access rights
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_WOW64_RES 0x0300u
#define KEY_READ ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE)
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE)
#define KEY_EXECUTE (KEY_READ & ~SYNCHRONIZE)
#define KEY_ALL_ACCESS                                                                                                 \
    ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY \
      | KEY_CREATE_LINK)                                                                                               \
     & ~SYNCHRONIZE)

// RegCreateKeyEx options and dispositions
#define REG_OPTION_RESERVED 0x00000000u
#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_OPTION_CREATE_LINK 0x00000002u
#define REG_OPTION_BACKUP_RESTORE 0x00000004u
#define REG_OPTION_OPEN_LINK 0x00000008u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

// RegRestoreKey flags
#define REG_WHOLE_HIVE_VOLATILE 0x00000001u
#define REG_REFRESH_HIVE 0x00000002u
#define REG_NO_LAZY_FLUSH 0x00000004u
#define REG_FORCE_RESTORE 0x00000008u

// Longest key name and value name, in characters.
#define ZARN_REG_MAX_KEY_NAME 255
#define ZARN_REG_MAX_VALUE_NAME 16383

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                    const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LONG RegCloseKey(HKEY key);

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
LONG RegDeleteValue(HKEY key, LPCSTR valueName);

// The wide calls: names in WCHAR text, and string data as Windows keeps it
// (UTF-16LE), byte for byte, where the calls above give and take it as UTF-8
// text. Bytes that are not UTF-16 text (an odd length, 8-bit text) are kept
// as they are given, and the byte calls read those bytes unchanged.
LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD cbData);
LONG RegSetValueExW(HKEY key, const WCHAR* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);

// Several values of one key in one call: each entry names a value and gets
// its type, length and a pointer to its data in valueBuf, laid one after the
// other. A missing value fails the call (ERROR_FILE_NOT_FOUND); a buffer too
// small (or null, with *totalSize 0) gives ERROR_MORE_DATA with the size
// needed in *totalSize, which on success holds the bytes copied.
typedef struct value_entA {
    LPSTR ve_valuename;
    DWORD ve_valuelen;
    DWORD_PTR ve_valueptr;
    DWORD ve_type;
} VALENTA, *PVALENTA;
typedef VALENTA VALENT;
typedef PVALENTA PVALENT;
LONG RegQueryMultipleValues(HKEY key, PVALENT valList, DWORD numVals, LPSTR valueBuf, LPDWORD totalSize);

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved, LPSTR keyClass,
                  LPDWORD cchClass, PFILETIME lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, LPSTR valueName, LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD cbData);
LONG RegQueryInfoKey(HKEY key, LPSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                     LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                     LPDWORD maxValueLen, LPDWORD cbSecurityDescriptor, PFILETIME lastWriteTime);

// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKey(HKEY key, LPCSTR subKey);
// Deletes the key with its whole subtree (subKey null: the content of key).
LONG RegDeleteTree(HKEY key, LPCSTR subKey);
DWORD SHDeleteKey(HKEY key, LPCSTR subKey);

// Hive files. RegSaveKey needs SeBackupPrivilege enabled and refuses an
// existing file (ERROR_ALREADY_EXISTS); RegRestoreKey needs SeRestorePrivilege
// and replaces the key's content with the file's root key.
LONG RegSaveKey(HKEY key, LPCSTR file, const SECURITY_ATTRIBUTES* security);
LONG RegRestoreKey(HKEY key, LPCSTR file, DWORD flags);

LONG RegGetKeySecurity(HKEY key, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR sd, LPDWORD cbSd);

// The same calls for names held in a CString, whose length the registry then
// knows: a zero byte inside a key path is refused (ERROR_BAD_PATHNAME), inside
// a value name too (ERROR_INVALID_PARAMETER), instead of the name being cut
// there.
LONG RegOpenKeyEx(HKEY key, const CString& subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegCreateKeyEx(HKEY key, const CString& subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                    const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LONG RegQueryValueEx(HKEY key, const CString& valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
LONG RegSetValueEx(HKEY key, const CString& valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
LONG RegDeleteValue(HKEY key, const CString& valueName);
LONG RegDeleteKey(HKEY key, const CString& subKey);
LONG RegDeleteTree(HKEY key, const CString& subKey);
DWORD SHDeleteKey(HKEY key, const CString& subKey);

#define RegOpenKeyExA RegOpenKeyEx
#define RegOpenKeyA RegOpenKey
#define RegCreateKeyExA RegCreateKeyEx
#define RegCreateKeyA RegCreateKey
#define RegQueryValueExA RegQueryValueEx
#define RegQueryMultipleValuesA RegQueryMultipleValues
#define RegSetValueExA RegSetValueEx
#define RegDeleteValueA RegDeleteValue
#define RegEnumKeyExA RegEnumKeyEx
#define RegEnumKeyA RegEnumKey
#define RegEnumValueA RegEnumValue
#define RegQueryInfoKeyA RegQueryInfoKey
#define RegDeleteKeyA RegDeleteKey
#define RegDeleteTreeA RegDeleteTree
#define SHDeleteKeyA SHDeleteKey
#define RegSaveKeyA RegSaveKey
#define RegRestoreKeyA RegRestoreKey
