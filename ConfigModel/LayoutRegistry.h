// The configuration and catalog stores' registry calls by full registry path
// ("HKEY_LOCAL_MACHINE\..."), made of MswRegistry's key layer. A key path
// here always names a key below a hive, never the hive itself.
#pragma once

#include "Afx.h"
#include "MswRegistry.h"
#include "RegKey.h"

namespace LayoutRegistry {

bool OpenKey(const CString& keyPath, CRegKeyHandle& key);
// Creates every missing level; the key is open for reading and writing.
bool CreateKey(const CString& keyPath, CRegKeyHandle& key);
bool CreateKey(const CString& keyPath);
bool KeyExists(const CString& keyPath);
bool ListSubkeys(CStringArray& names, const CString& keyPath);
// Value names in creation order.
bool ListValues(CStringArray& names, const CString& keyPath);
bool GetDword(DWORD& value, const CString& valuePath);
bool GetString(CString& text, const CString& valuePath);
// Never a key reached through an empty last part ("...\Key\").
bool DeleteKeyTree(const CString& keyPath);
// Create the value's key when it is missing.
bool SetDword(const CString& valuePath, DWORD value);
bool SetString(const CString& valuePath, const CString& text);

} // namespace LayoutRegistry

// Runs the writes in one registry transaction. True when they and the commit
// succeeded; otherwise nothing of them stays and the message is the writes'
// own, beginFailed when no transaction could be started, or commitFailed when
// the commit failed.
template <class Writes>
bool SaveInTransaction(CString& message, const CString& beginFailed, const CString& commitFailed, Writes&& writes)
{
    MswRegistry::CTransaction transaction;
    if (!transaction.IsOpen()) {
        message = beginFailed;
        return false;
    }
    message.Empty();
    if (!writes(message))
        return false;
    if (!transaction.Commit()) {
        message = commitFailed;
        return false;
    }
    message.Empty();
    return true;
}
