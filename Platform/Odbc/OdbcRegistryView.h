// HKLM\SOFTWARE\ODBC as a view of the prefix's ini files: ODBC.INI holds a key
// per section of odbc.ini (plus "ODBC Data Sources", data source to driver),
// ODBCINST.INI one per section of odbcinst.ini (plus "ODBC Drivers"); the
// entries are the keys' string values. The ini files stay the truth: the
// subtree is rebuilt from them whenever they changed, before a key there is
// opened, so registry writes below SOFTWARE\ODBC do not last.
#pragma once

namespace OdbcRegistryView {

void Install();
// Rebuilds the subtree now when the ini files changed since the last time.
void Refresh();

} // namespace OdbcRegistryView
