// How the Kestrin client reaches the Zarn MORL service of another machine,
// and how that service answers. One call per connection: a request message,
// then a reply message. A message is a 32-bit little-endian length, then the
// body: a call code and fields, each a 32-bit little-endian length and its
// bytes. Every length read is checked against what arrived.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Afx.h"
#include "KestrinClient.h"
#include "MorlStatus.h"
#include "ProductPorts.h"

namespace KestrinRemote {

// The service's fixed port (127.0.0.1 on it is the prefix's own address).
constexpr int kServicePort = ProductPorts::kMorlService;
// A message longer than this is refused.
constexpr uint32_t kMaxMessage = 16u * 1024 * 1024;

enum Call : uint8_t {
    CALL_REPLY = 0,
    CALL_INITIALIZE = 1, // identity, client name
    CALL_TERMINATE = 2, // identity, client name
    CALL_GET_OBJECTS = 3, // identity, filter -> key objects
    CALL_GET_SETTING = 4, // identity, registry path, kind -> value
    CALL_SET_SETTING = 5, // identity, registry path, kind, value
};

struct Message {
    uint8_t call = CALL_REPLY;
    std::vector<std::string> fields;
};

// The body of a message, and back; Decode is false for a body whose lengths
// do not match what it holds or that holds more than maxFields fields.
std::string Encode(const Message& message);
bool Decode(const std::string& body, Message& message, size_t maxFields = 16);

// The caller's identity, a key object and a list of key objects as one
// field each: their members as the fields of a message body. The decoders
// are false for anything else.
std::string EncodeIdentity(const Kestrin::Identity& identity);
bool DecodeIdentity(const std::string& field, Kestrin::Identity& identity);
std::string EncodeKeyObject(const Kestrin::KeyObject& object);
bool DecodeKeyObject(const std::string& field, Kestrin::KeyObject& object);
std::string EncodeKeyObjects(const std::vector<Kestrin::KeyObject>& objects);
bool DecodeKeyObjects(const std::string& field, std::vector<Kestrin::KeyObject>& objects);

// One message over a connected socket, within the time limit.
bool Send(int fd, const Message& message, int timeoutMs);
bool Receive(int fd, Message& message, int timeoutMs);

// A reply: its status first, then the data.
Message Reply(MorlApiStatus status, std::vector<std::string> data = {});

// The address of a server name from the prefix's host map, hosts.ini:
//   [Hosts]
//   ZARNDB01=127.83.20.7
// Names compare ignoring case; only loopback addresses (127.x.y.z) are taken.
// False for a name the map does not hold.
bool ResolveHost(const CString& name, uint32_t* networkOrder);

// Sends one call to the service at the address and reads its reply status
// and data. MORL_SERVER_UNAVAILABLE when nothing answers there,
// MORL_CONNECTION_LOST when the reply is cut off or malformed.
MorlApiStatus Call(uint32_t networkOrder, const Message& request, std::vector<std::string>& data);

// Serves one connection of the service (the caller closes it): callers from
// outside 127.0.0.0/8 get no answer.
void ServeConnection(int fd);

} // namespace KestrinRemote
