// Registry access by one text, the full registry path: the hive name, the key
// names and (for values) the value name, separated by single backslashes.
// "HKEY_LOCAL_MACHINE\Software\Vantrell\Zarn\BinDir" is the value BinDir of
// the key Software\Vantrell\Zarn. Every call opens what it needs and closes it
// again; results are nonzero for success.
//
// Below the path functions sits the layer they are made of, for callers that
// walk a tree: a key opened once (CRegKeyHandle), typed reads and writes of its
// values, and its subkeys and values listed.
#pragma once

#include "Afx.h"
#include "RegKey.h"
#include "RegSubkeyRead.h"
#include "RegTransaction.h"

namespace MswRegistry {

BOOL KeyExists(CString keyPath);
BOOL GetDword(DWORD& value, CString valuePath);
DWORD GetDwordValue(CString valuePath);
BOOL GetString(CString& text, CString valuePath);
CString GetStringValue(CString valuePath);
BOOL GetBinary(CByteArray& bytes, CString valuePath);
BOOL ListValues(CStringArray& names, CString keyPath);
BOOL ListSubkeys(CStringArray& names, CString keyPath);
BOOL DeleteValue(CString valuePath);
BOOL SetDword(CString valuePath, DWORD value);
BOOL SetString(CString valuePath, CString text, bool expand = false);
BOOL SetBinary(CString valuePath, const CByteArray& bytes);
BOOL CreateKey(CString keyPath);
BOOL DeleteKeyTree(CString keyPath);

// Opens (KEY_READ) or creates (every missing level, KEY_WRITE | KEY_READ) a key
// below an open one; an empty subkey opens the parent again.
bool OpenKey(HKEY parent, const CString& subKey, CRegKeyHandle& key, REGSAM access = KEY_READ);
bool CreateKey(HKEY parent, const CString& subKey, CRegKeyHandle& key);
// Deletes a subkey with everything below it; never the parent itself.
bool DeleteKeyTree(HKEY parent, const CString& subKey);

// A REG_DWORD of exactly four bytes; the output is written only on success.
bool ReadDword(HKEY key, const CString& name, DWORD& value);
// The stored bytes less the terminating zero, whatever the type.
bool ReadString(HKEY key, const CString& name, CString& text);
// One value of ReadValues: a REG_DWORD of exactly four bytes into dword, or
// (as ReadString reads it) any value into text.
struct ValueRead {
    const char* name;
    DWORD* dword;
    CString* text;
};
// The values of one key in one call; false, with no output written, when
// any of them is missing or not as asked.
bool ReadValues(HKEY key, const ValueRead* reads, size_t count);
bool WriteDword(HKEY key, const CString& name, DWORD value);
bool WriteString(HKEY key, const CString& name, const CString& text, bool expand = false);

// Names of the key's subkeys (sorted as the registry lists them) or values (in
// creation order). When the key's information cannot be read the array stays
// as it was; a failing step of the enumeration leaves the names read so far.
bool ListSubkeys(HKEY key, CStringArray& names);
bool ListValues(HKEY key, CStringArray& names);
// The key's subkeys, each with its values, at once and as one state: what
// ListSubkeys, ListValues and a read of every value would give. False, with
// the output cleared, when the read failed: the caller then walks the keys.
bool ReadSubkeysWithValues(HKEY key, CRegSubkeyValues& subkeys);

// Every write of the calling thread from construction until Commit lands
// together or not at all; destroyed without a Commit, it drops them.
class CTransaction {
public:
    CTransaction() = default;
    CTransaction(const CTransaction&) = delete;
    CTransaction& operator=(const CTransaction&) = delete;

    bool IsOpen() const { return m_open; }
    bool Commit();

private:
    CRegTransaction m_transaction;
    bool m_open = m_transaction.Status() == ERROR_SUCCESS;
};

// Every read of the calling thread for the scope's length sees the registry
// as it was at one moment, whatever other processes write meanwhile. Reads
// work without it, so one that cannot be taken is no error.
class CReadSnapshot {
public:
    CReadSnapshot();
    CReadSnapshot(const CReadSnapshot&) = delete;
    CReadSnapshot& operator=(const CReadSnapshot&) = delete;

private:
    CRegReadTransaction m_snapshot;
};

} // namespace MswRegistry

// Gives all users read, write and delete access to the key tree named in the
// form of the named-security calls ("MACHINE\Software\Vantrell\Zarn"),
// inherited by its subkeys; the key's other entries stay, and only
// administrators and the system may change permissions or the owner.
BOOL GiveAllUserRightstToRegistryTree(CString keyName, bool showErrors);
