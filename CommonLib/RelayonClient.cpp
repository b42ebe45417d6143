/*
 * Talks to the communicator and to the controller of this machine. IsCommunicatorRunning only
 * tries a connect on the probe port. SendCommunicatorCommand sends one command to the controller
 * port and reads bytes until the four-byte terminator. StartCommunicator chains these: probe, send
 * kStartCommand, look for kSuccessMarker in the reply, wait, then probe again. The Internal
 * functions take a Settings of ports and timings, and the public wrappers pass Defaults(). Every
 * call opens and closes its own socket.
 */
#include "RelayonClient.h"

#include <chrono>
#include <thread>

#include "MswNet.h"
#include "MswString.h"
#include "UiPort.h"

namespace MswRelayon {

const CString g_strTerminator("\r\n\r\n");
const char* const kStartCommand =
    "<startCommunicator productionControlAddress=\"127.0.0.1:2200\"></startCommunicator>\r\n\r\n";
const char* const kSuccessMarker = "responseid=\"SUCCESS\"";

namespace {

void SleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Compares the last GetLength() bytes of the buffer with the terminator. A buffer shorter than the
// terminator, including an empty one, never matches.
bool EndsWithTerminator(const CByteArray& buffer)
{
    const int n = g_strTerminator.GetLength();
    const int size = static_cast<int>(buffer.GetSize());
    if (size < n)
        return false;
    for (int i = 0; i < n; ++i)
        if (buffer[size - n + i] != static_cast<BYTE>(g_strTerminator[i]))
            return false;
    return true;
}

// One byte at a time until the terminator. A peer that keeps sending without
// one is cut off by the size and total time caps.
SocketStatus ReadReply(CClientSocket& socket, CString& reply, const Internal::Settings& settings)
{
    CByteArray buffer;
    SocketStatus status = SocketOk;
    const auto start = std::chrono::steady_clock::now();
    // Each pass checks for the terminator first, then the size and time caps, then receives one
    // byte. The per-byte wait is shortened so it never runs past maxReplyMs: with the defaults at
    // 27000 ms elapsed, limit becomes 30000 - 27000 = 3000 instead of 5000.
    for (;;) {
        if (EndsWithTerminator(buffer))
            break;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (static_cast<size_t>(buffer.GetSize()) >= settings.maxReplyBytes || elapsed >= settings.maxReplyMs) {
            // A zero byte is appended on the cut-off and receive-failure paths, but not after the
            // terminator, before the buffer is turned into one line.
            buffer.Add(0);
            status = SocketTimeout;
            break;
        }
        int limit = settings.byteLimitMs;
        if (settings.maxReplyMs - elapsed < limit)
            limit = static_cast<int>(settings.maxReplyMs - elapsed);
        BYTE byte = 0;
        int received = 0;
        status = socket.Receive(&byte, 1, received, limit);
        // Any receive failure ends the read and its status is returned, yet the bytes received so
        // far still reach reply.
        if (status != SocketOk) {
            buffer.Add(0);
            break;
        }
        buffer.Add(byte);
    }
    CString text = MswString::ToOneLine(buffer.GetData(), static_cast<int>(buffer.GetSize()));
    // Because blanks are stripped here, markers searched for in the reply, such as kSuccessMarker,
    // must be written without spaces.
    reply = MswString::RemoveChar(text, ' ');
    return status;
}

// StartCommunicator passes SocketOk when the send succeeded but the reply was not accepted, so the
// dialog then shows the success text for the status and the reply is the only clue.
void ShowFailure(int status, const CString& reply)
{
    CString text = MswString::Format("Unable to start Relayon through its controller: %s\n\n%s",
                                     GetSocketStatusText(status).GetString(), reply.GetString());
    MessageBox(nullptr, text, "StartCommunicator", MB_SYSTEMMODAL | MB_ICONERROR);
}

} // namespace

namespace Internal {

Settings Defaults()
{
    return Settings();
}

bool IsCommunicatorRunning(const CString& host, const Settings& settings)
{
    ProductPorts::TellPlatform();
    CClientSocket socket;
    // Running means only that a connection on the probe port is accepted; nothing is sent or read.
    if (socket.Connect(host, settings.probePort) != SocketOk)
        return false;
    socket.Close();
    return true;
}

SocketStatus SendCommunicatorCommand(const CString& host, const CString& command, int sendTimeLimitMs, CString& reply,
                                     const Settings& settings)
{
    ProductPorts::TellPlatform();
    CClientSocket socket;
    // Whatever Connect reported, a failed connect becomes SocketCantCreate, and reply is left as
    // the caller passed it.
    if (socket.Connect(host, settings.controllerPort) != SocketOk)
        return SocketCantCreate;

    SocketStatus status = socket.Send(command, sendTimeLimitMs);
    if (status == SocketOk) {
        SleepMs(settings.replyDelayMs);
        status = ReadReply(socket, reply, settings);
    } else {
        ReadReply(socket, reply, settings);
    }
    socket.Close();
    return status;
}

bool StartCommunicator(const CString& host, bool showErrors, const Settings& settings)
{
    // When the first probe succeeds, the controller is never contacted.
    if (IsCommunicatorRunning(host, settings))
        return true;

    CString reply;
    // The controller is always the one of this machine.
    SocketStatus status =
        SendCommunicatorCommand("127.0.0.1", kStartCommand, settings.startSendLimitMs, reply, settings);
    if (status != SocketOk) {
        if (showErrors)
            ShowFailure(status, reply);
        return false;
    }
    // A reply without the marker, or a second probe that still fails after startSettleMs, falls
    // through to the failure dialog.
    if (reply.Find(kSuccessMarker) >= 0) {
        SleepMs(settings.startSettleMs);
        if (IsCommunicatorRunning(host, settings))
            return true;
    }
    if (showErrors)
        ShowFailure(SocketOk, reply);
    return false;
}

} // namespace Internal

// The public wrappers differ from the Internal functions only in using Defaults() for ports and
// timings.
bool IsCommunicatorRunning(const CString& host)
{
    return Internal::IsCommunicatorRunning(host, Internal::Defaults());
}

SocketStatus SendCommunicatorCommand(const CString& host, const CString& command, int sendTimeLimitMs, CString& reply)
{
    return Internal::SendCommunicatorCommand(host, command, sendTimeLimitMs, reply, Internal::Defaults());
}

bool StartCommunicator(const CString& host, bool showErrors)
{
    return Internal::StartCommunicator(host, showErrors, Internal::Defaults());
}

} // namespace MswRelayon
