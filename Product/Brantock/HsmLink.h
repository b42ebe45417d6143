// TCP to devices with the HSM message framing: a 2-byte big-endian length of
// what follows, a 4-character header echoed by the reply, a 2-character
// command or response code, then the data.
#pragma once

#include "Afx.h"
#include "WinSock2.h"

namespace HsmLink {

// A connected socket, or INVALID_SOCKET with the reason in error. A refused
// or unreachable port is a failure, also when the socket became writable.
SOCKET Connect(const CString& ipAddress, LONG port, DWORD timeoutMs, CString& error);
// All the bytes (zero bytes included) within the time.
bool SendAll(SOCKET s, const CByteArray& bytes, DWORD timeoutMs, CString& error);
// One framed reply: the two length bytes and exactly the length they give,
// returned with the length prefix. Fails on time-out or an early close.
bool ReadFrame(SOCKET s, DWORD timeoutMs, CByteArray& reply, CString& error);
// A command must carry a length field that counts the bytes after it.
bool IsFramed(const CByteArray& command);
// Connect, send, read the reply, close.
bool Exchange(const CString& ipAddress, LONG port, const CByteArray& command, DWORD timeoutMs, CByteArray& reply,
              CString& error);

} // namespace HsmLink
