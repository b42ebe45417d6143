// The administrator test and DCOM enabling with its firewall exceptions.
#pragma once

#include "Afx.h"

namespace MswNet {

// True when the account's privilege level is USER_PRIV_ADMIN.
bool IsUserAdministrator(const CString& server, const CString& userName, bool showErrors);
// Whether the running process holds administrator rights on this machine: it
// runs as root, or its user belongs to the Administrators group. Another
// server cannot be asked (2351).
bool IsCurrentUserAdministrator(const CString& server, bool showErrors);

// Lets the Kestrin service in kestrinFolder take remote DCOM calls: the Ole
// values and two firewall exceptions. Results are not looked at; always true.
bool EnableDcom(const CString& kestrinFolder);

namespace Internal {
// The firewall command lines EnableDcom runs, in order; none for a folder
// that cannot be quoted.
void DcomFirewallCommands(const CString& kestrinFolder, CStringArray& commands);
} // namespace Internal

} // namespace MswNet
