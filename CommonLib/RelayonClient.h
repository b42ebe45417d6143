// Client of Relayon and its controller: probes whether Relayon runs and has
// the controller of this machine start it.
#pragma once

#include <cstddef>

#include "Afx.h"
#include "ClientSocket.h"
#include "ProductPorts.h"

namespace MswRelayon {

// Relayon accepts connections on this port while it runs; nothing is sent.
constexpr int kRunningProbePort = ProductPorts::kRelayon;
// The controller takes one command text per connection and answers one reply.
constexpr int kControllerPort = ProductPorts::kRelayonController;

// Ends every command and every reply.
extern const CString g_strTerminator;
// The command that has the controller start Relayon.
extern const char* const kStartCommand;
// What an accepted reply contains once its blanks are removed.
extern const char* const kSuccessMarker;

bool IsCommunicatorRunning(const CString& host);
// Sends one command to the controller of host and reads its reply (blanks
// removed). SocketCantCreate when the controller cannot be reached.
SocketStatus SendCommunicatorCommand(const CString& host, const CString& command, int sendTimeLimitMs, CString& reply);
// True when Relayon runs already or runs after the controller accepted the start.
bool StartCommunicator(const CString& host, bool showErrors);

namespace Internal {

// Ports and timings; Defaults() holds the product's own.
struct Settings {
    int probePort = kRunningProbePort;
    int controllerPort = kControllerPort;
    int startSendLimitMs = 10000; // send limit of the start command
    int replyDelayMs = 1000; // pause between a sent command and its reply
    int byteLimitMs = 5000; // limit for each byte of a reply
    int startSettleMs = 3000; // pause before probing again after an accepted start
    size_t maxReplyBytes = 64 * 1024; // a longer reply is cut off with SocketTimeout
    int maxReplyMs = 30000; // a reply taking longer is cut off with SocketTimeout
};

Settings Defaults();

bool IsCommunicatorRunning(const CString& host, const Settings& settings);
SocketStatus SendCommunicatorCommand(const CString& host, const CString& command, int sendTimeLimitMs, CString& reply,
                                     const Settings& settings);
bool StartCommunicator(const CString& host, bool showErrors, const Settings& settings);

} // namespace Internal
} // namespace MswRelayon
