// Local groups and user accounts of MswNet, through network management.
// Each function returns the NET_API_STATUS (0 = success); the statuses that
// mean "already done" count as success. A failure shows a message box only
// when showErrors is set.
#pragma once

#include "Afx.h"
#include "LmAccess.h"

namespace MswNet {

// Longest texts taken, in characters; a longer one is refused with
// ERROR_INVALID_PARAMETER.
constexpr int kMaxServer = 259; // with its "\\" prefix
constexpr int kMaxName = 255; // group name, comment, user name of the group and user functions
constexpr int kMaxNewUser = 511; // user name and password of a new account
constexpr int kMaxHomeFolder = 259;
constexpr int kMaxMemberName = 511; // account and group of a membership

// An existing group (2223, 1379) counts as done.
NET_API_STATUS AddLocalGroup(const CString& server, const CString& groupName, const CString& comment, bool showErrors);
// A missing group (2220, 1376) counts as done.
NET_API_STATUS DeleteLocalGroup(const CString& server, const CString& groupName, bool showErrors);
// An existing account (2224) counts as done.
NET_API_STATUS AddUser(const CString& server, const CString& userName, const CString& password, const CString& comment,
                       bool showErrors, DWORD flags, DWORD privilege, const CString& homeFolder);
// A missing account (2221) counts as done.
NET_API_STATUS DeleteUser(const CString& server, const CString& userName, bool showErrors);
// Adds COMPUTER\user to the group (the computer is the server given, else this
// machine's name in upper case). 1378 (already a member) is returned as it is.
NET_API_STATUS AddUserToLocalGroup(const CString& server, const CString& userName, const CString& groupName,
                                   bool showErrors);

namespace Internal {
// The server as the calls and the messages take it: "" or "\\" + server.
CString PrefixedServer(const CString& server);
} // namespace Internal

} // namespace MswNet
