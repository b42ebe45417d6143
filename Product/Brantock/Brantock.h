// Brantock, the product's device server, as its callers see it: the class
// and its dual interface IBrantock, created through COM. This server runs in
// the caller's process and really reaches the devices: TCP to key readers and
// HSMs with the HSM message framing, PC/SC readers through the smart-card
// resource manager.
#pragma once

#include "ComObject.h"

extern const CLSID CLSID_Brantock; // {D839D228-0EC9-4A0E-AEB0-CCF31FE68F9F}
extern const IID IID_IBrantock; // {F07D2025-0758-4C0C-8BC7-D769DC1220F5}

// Status of the reservation calls.
#define BRANTOCK_OK 1000
#define BRANTOCK_E_DESCRIPTION 1001 // the device description is not "hsm\t<name>\t<ip>\t<port>"
#define BRANTOCK_E_CONNECT 1002 // the device did not accept a connection in time
#define BRANTOCK_E_RESERVATION 1003 // no such reservation (or not for that device)
#define BRANTOCK_E_SEND 1004 // the command could not be sent
#define BRANTOCK_E_REPLY 1005 // no whole reply in time
#define BRANTOCK_E_COMMAND 1006 // the command is not a framed message

// The methods the utility calls, in interface order. Results come back
// through the last argument; the HRESULT reports a failed call.
struct IBrantock : public IUnknown {
    virtual HRESULT AcquireResource(BSTR machine, BSTR reservation, BSTR device, LONG reserved, VARIANT descriptions,
                                    BSTR reservedText, LONG timeoutMs, LONG* status) = 0;
    virtual HRESULT ReleaseResource(BSTR machine, BSTR reservation, BSTR device, LONG* status) = 0;
    virtual HRESULT SendResourceCommand(BSTR machine, BSTR reservation, BSTR request, BSTR device, SAFEARRAY* command,
                                        LONG timeoutMs, SAFEARRAY** reply, LONG* status) = 0;
    virtual HRESULT TestTcpipKeyReader(BSTR device, BSTR ipAddress, LONG port, BSTR* error, LONG* result) = 0;
    virtual HRESULT TestPcscKeyReader(BSTR device, BSTR host, BSTR readerId, BSTR* error, LONG* result) = 0;
    // A VARIANT holding an array of BSTR: "<host>:<reader>" each.
    virtual HRESULT GetPcscReaders(VARIANT* readers) = 0;
    virtual HRESULT ExecuteHsmCommand(BSTR device, BSTR ipAddress, LONG port, SAFEARRAY* command, SAFEARRAY** reply,
                                      BSTR* error, LONG* result) = 0;
};

namespace Brantock {

// How long ExecuteHsmCommand waits for a reply, and every connect at most.
constexpr DWORD kHsmReplyTimeoutMs = 5000;
constexpr DWORD kConnectTimeoutMs = 5000;

} // namespace Brantock
