// A small TCP client on a non-blocking socket; every step has a time limit.
#pragma once

#include "Afx.h"
#include "WinSock2.h"

enum SocketStatus {
    SocketOk = 0,
    SocketCantCreate = 1,
    SocketTimeout = 2,
    SocketServerNotResponding = 3,
    SocketClosed = 4,
};

// "Name (n)"; numbers outside the enumeration get a text of their own.
CString GetSocketStatusText(int status);

class CClientSocket {
public:
    // How long Connect waits for the connection to be accepted.
    static const int kConnectTimeoutMs = 1000;

    CClientSocket() = default;
    ~CClientSocket();
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;

    // Address: dotted IPv4 text only; a host name never connects.
    SocketStatus Connect(const CString& address, UINT port);
    // Sends the text's characters without the terminating zero.
    SocketStatus Send(CString text, int timeoutMs);
    // Reads exactly count bytes within the time limit. The received count is
    // written on SocketOk and when the peer closed early (SocketClosed).
    SocketStatus Receive(void* buffer, int count, int& received, int timeoutMs);
    // Shuts down and closes; the close result, or -1 when nothing was held.
    int Close();

    bool IsOpen() const { return m_socket != INVALID_SOCKET; }
    SOCKET GetSocket() const { return m_socket; }

private:
    enum WaitResult { WaitReady, WaitTimedOut, WaitFailed };
    WaitResult Wait(bool forWriting, int timeoutMs) const;

    SOCKET m_socket = INVALID_SOCKET;
};
