// The smart-card resource manager calls the product uses, with their Win32
// shapes, over pcsclite. pcsclite's own header has other widths for BOOL and
// friends, so it stays inside the implementation.
#pragma once

#include "Afx.h"

typedef ULONG_PTR SCARDCONTEXT;
typedef SCARDCONTEXT* LPSCARDCONTEXT;
typedef ULONG_PTR SCARDHANDLE;
typedef SCARDHANDLE* LPSCARDHANDLE;

#define SCARD_S_SUCCESS 0x00000000L
#define SCARD_E_INVALID_HANDLE static_cast<LONG>(0x80100003u)
#define SCARD_E_NO_MEMORY static_cast<LONG>(0x80100006u)
#define SCARD_E_INSUFFICIENT_BUFFER static_cast<LONG>(0x80100008u)
#define SCARD_E_UNKNOWN_READER static_cast<LONG>(0x80100009u)
#define SCARD_E_NO_SERVICE static_cast<LONG>(0x8010001Du)
#define SCARD_E_SERVICE_STOPPED static_cast<LONG>(0x8010001Eu)
#define SCARD_E_NO_READERS_AVAILABLE static_cast<LONG>(0x8010002Eu)
#define SCARD_AUTOALLOCATE static_cast<DWORD>(-1)

#define SCARD_SCOPE_USER 0x0000
#define SCARD_SCOPE_TERMINAL 0x0001
#define SCARD_SCOPE_SYSTEM 0x0002

#define SCARD_SHARE_EXCLUSIVE 0x0001
#define SCARD_SHARE_SHARED 0x0002
#define SCARD_SHARE_DIRECT 0x0003

#define SCARD_LEAVE_CARD 0x0000

LONG SCardEstablishContext(DWORD scope, LPCVOID reserved1, LPCVOID reserved2, LPSCARDCONTEXT context);
LONG SCardReleaseContext(SCARDCONTEXT context);
// The reader names as a multi-string (each name ends with a zero byte, a
// second zero ends the list). No group filter.
LONG SCardListReaders(SCARDCONTEXT context, LPCSTR groups, LPSTR readers, LPDWORD length);
LONG SCardConnect(SCARDCONTEXT context, LPCSTR reader, DWORD shareMode, DWORD preferredProtocols, LPSCARDHANDLE card,
                  LPDWORD activeProtocol);
LONG SCardDisconnect(SCARDHANDLE card, DWORD disposition);

// pcsclite's own text for a result code.
CString SCardErrorText(LONG result);
// The reader names, in the order the service lists them.
LONG SCardListReaderNames(SCARDCONTEXT context, CStringArray& names);
