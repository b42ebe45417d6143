// Registry access by one text, the full registry path: the hive name, the key
// names and (for values) the value name, separated by single backslashes.
// "HKEY_LOCAL_MACHINE\Software\Vantrell\Zarn\BinDir" is the value BinDir of
// the key Software\Vantrell\Zarn. Every call opens what it needs and closes it
// again; results are nonzero for success.
#pragma once

#include "Afx.h"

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

} // namespace MswRegistry

// Gives all users read and write access to the key tree named in the form of
// the named-security calls ("MACHINE\Software\Vantrell\Zarn"), inherited by
// its subkeys; the key's other entries stay.
BOOL GiveAllUserRightstToRegistryTree(CString keyName, bool showErrors);
