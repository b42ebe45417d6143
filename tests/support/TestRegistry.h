// Direct registry access for building and checking trees in tests: by open
// key, or by full path ("HKEY_LOCAL_MACHINE\SOFTWARE\...\Value").
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Afx.h"
#include "WinReg.h"

namespace ztest::reg {

// ---- by open key ----
LONG SetSz(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ);
LONG SetDword(HKEY key, const char* name, DWORD value);
// The value's bytes, or "<error N>".
std::string Get(HKEY key, const char* name, DWORD* type = nullptr);
// The key created (or opened) with all access; nullptr on failure.
HKEY Create(HKEY root, const char* path);
std::vector<std::string> Subkeys(HKEY key);
std::vector<std::string> ValueNames(HKEY key);

// ---- by full path: a root name, then the key path; for values the last part is the value name ----
bool Query(const CString& valuePath, DWORD& type, std::string& data);
bool Set(const CString& valuePath, DWORD type, const void* data, DWORD size);
// REG_DWORD, REG_SZ (without its terminating zero) and REG_BINARY values.
bool GetDword(DWORD& value, const CString& valuePath);
bool GetString(CString& text, const CString& valuePath);
bool GetBinary(CByteArray& bytes, const CString& valuePath);
CString GetStringValue(const CString& valuePath); // "" when missing
bool SetDword(const CString& valuePath, DWORD value);
bool SetString(const CString& valuePath, const CString& text, bool expand = false);
bool DeleteValue(const CString& valuePath);
bool CreateKey(const CString& keyPath);
bool DeleteKeyTree(const CString& keyPath);
bool KeyExists(const CString& keyPath);
bool ListSubkeys(CStringArray& names, const CString& keyPath);

} // namespace ztest::reg

namespace ztest {

// Enables or disables one privilege (SE_BACKUP_NAME...) of this process.
void EnablePrivilege(const char* name, bool enable);

// The rules of one firewall list as value name and text, e.g. of
// ("StandardProfile", "AuthorizedApplications"). Read on a thread of its own:
// a fresh registry connection sees what another process (netsh) wrote.
using FirewallRuleList = std::vector<std::pair<std::string, std::string>>;
FirewallRuleList FirewallRules(const char* profile, const char* list);

} // namespace ztest
