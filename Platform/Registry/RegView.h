// Subtrees of HKEY_LOCAL_MACHINE whose truth is kept outside the registry (the
// ODBC ini files under SOFTWARE\ODBC). Before a key there is opened or
// created from HKEY_LOCAL_MACHINE, the owner is asked to bring the subtree up
// to date.
#pragma once

namespace RegView {

using RefreshFunction = void (*)();

// Registers the owner of HKLM\SOFTWARE\ODBC; nullptr removes it.
void SetOdbcRefresh(RefreshFunction refresh);

// Called by the registry before it opens or creates subKey below key.
void BeforeAccess(const void* key, const char* subKey);

} // namespace RegView
