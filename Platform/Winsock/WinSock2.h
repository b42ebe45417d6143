// Windows Sockets call shapes over BSD sockets. The BSD calls themselves
// (socket, bind, connect, send, recv, select, shutdown) keep their names;
// connect and bind of every program that links this library are wrapped at
// link time (--wrap, see CMakeLists.txt) by MachineAddress.cpp, which maps
// the machine ports below.
#pragma once

#include <arpa/inet.h>
#include <cstddef>
#include <netinet/in.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>

#include "WinError.h"
#include "WinTypes.h"

typedef int SOCKET;
typedef unsigned long u_long;
typedef unsigned short u_short;

#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#define SD_RECEIVE SHUT_RD
#define SD_SEND SHUT_WR
#define SD_BOTH SHUT_RDWR

#ifndef FIONBIO
#define FIONBIO 0x5421
#endif

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

// The highest version this stand-in grants.
#define WINSOCK_HIGHEST_VERSION MAKEWORD(2, 2)

// Grants the lower of the requested version and the highest one.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
// The calling thread's last socket error as a WSA code.
int WSAGetLastError();
void WSASetLastError(int error);
// The WSA code for an errno value.
int WsaErrorFromErrno(int err);

// A host's addresses as Windows Sockets hands them: h_addr_list holds IPv4
// addresses in network order, ended by a null pointer. (A translation unit
// that includes this header does not include <netdb.h>.)
struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
typedef hostent HOSTENT;

// IPv4 only. The result belongs to the calling thread and holds until its
// next call; nullptr (with WSAHOST_NOT_FOUND) when the name does not resolve.
hostent* gethostbyname(const char* name);

// The wait of Windows Sockets on several sockets: POLLIN, POLLOUT, POLLERR,
// POLLHUP and POLLNVAL as Windows names them. A negative time-out waits
// without end; a signal does not end the wait early. The count of ready
// entries, 0 when the time ran out, SOCKET_ERROR on a failure.
typedef pollfd WSAPOLLFD;
typedef WSAPOLLFD* LPWSAPOLLFD;
int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout);

int closesocket(SOCKET s);
int ioctlsocket(SOCKET s, long command, u_long* argument);

// The machine ports: fixed ports on which the programs of a prefix listen for
// themselves and their peers. connect and bind to 127.0.0.1 on one of them
// reach the prefix's own loopback address instead, so that the listeners of
// two prefixes never meet; every other address and port is left as it is.
// None is known until a program tells it, before it listens on or connects to
// it; a port told again changes nothing. False (nothing added) for port 0 or
// when the list would outgrow its 16 places.
bool ZarnAddMachinePorts(const u_short* ports, size_t count);
bool ZarnIsMachinePort(u_short port);

