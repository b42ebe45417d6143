// Device tests and HSM exchange: key-reader tests, the PC/SC reader list,
// HSM commands and the LMK check value, all through the Brantock server, one
// server instance per operation. Each operation reports its own failures.
#pragma once

#include "Afx.h"

namespace DeviceTests {

// The readers as "<host>:<reader id>".
void GetPcscReaderList(CStringArray& readers);
// Through Brantock in product modes 0 and 2, else the Ping dialog.
void TestTcpipDevice(const CString& deviceName, const CString& ipAddress, int port);
void TestPCSCKeyReader(const CString& deviceName, const CString& hostName, const CString& readerId);
// The reply bytes (empty when the exchange failed); true when the HSM answered.
bool TestHsm(const CString& deviceName, const CString& ipAddress, int port, const CByteArray& command,
             CByteArray& reply);

} // namespace DeviceTests

// The check value of an HSM's local master key.
namespace LmkCheck {

// 00 06 "1234" "NC".
void BuildLmkCheckCommand(CByteArray& command);
// A 35-byte "ND" reply with error code "00": the 16 characters into value.
// Otherwise shows why, leaves value as it was and returns false.
bool ParseLmkCheckResponse(const CByteArray& reply, CString& value);
// Reserves the HSM, asks it, always releases it, parses the reply.
bool GetLmkCheckValue(const CString& deviceName, const CString& ipAddress, int port, CString& value);

} // namespace LmkCheck
