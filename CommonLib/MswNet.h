// Network functions: Windows Sockets start-up, host and user names, host
// addresses and dotted IPv4 texts.
#pragma once

#include "Afx.h"
#include "WinSock2.h"

namespace MswNet {

// True only when exactly the requested version was granted; otherwise
// Windows Sockets is cleaned up again.
bool StartWinsock(WSADATA& data, BYTE major, BYTE minor);
CString GetHostName(bool upperCase);
// The effective user's name from the user database.
CString GetUserName(bool upperCase);
// "a.b.c.d" of the host (empty text: this machine), or "" when unresolved.
CString GetHostAddress(CString host);
// True for four numbers 0..255 joined by dots (trailing text allowed);
// only then are the four bytes written, in text order.
bool ParseIpAddress(BYTE bytes[4], const CString& text);

} // namespace MswNet
