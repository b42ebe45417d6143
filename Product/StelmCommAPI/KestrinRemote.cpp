/*
 * Frames, encodes and carries the service's request and reply messages over loopback TCP, and
 * dispatches incoming requests to the local handlers. On the client side, ResolveHost maps a
 * server name to a loopback address, and Call connects, sends one request and reads one reply. On
 * the service side, ServeConnection takes one request from a loopback peer and answers it through
 * Dispatch. Identities and key objects travel as nested message bodies inside single fields, so
 * the same Encode and Decode check every length at each level.
 */
#include "KestrinRemote.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "AfxText.h"
#include "KestrinLocal.h"
#include "ZarnPrefix.h"

namespace KestrinRemote {
namespace {

// Limits in milliseconds: for completing a connect, for each send or receive of a client call, and
// for each send or receive while serving.
constexpr int kConnectMs = 3000;
constexpr int kCallMs = 30000;
constexpr int kServeMs = 10000;

// Least significant byte first: 260 becomes the bytes 4, 1, 0, 0.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const char* p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Clamped at zero because poll waits forever on a negative timeout; once the deadline has passed,
// poll checks once and returns.
int LeftMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// An interrupted poll retries with the time still left. Error or hang-up events count as ready, so
// the following send or recv reports the failure; an invalid descriptor, a timeout or a poll error
// give false.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, LeftMs(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && !(p.revents & POLLNVAL);
    }
}

bool ReadExactly(int fd, char* out, size_t count, std::chrono::steady_clock::time_point deadline)
{
    size_t got = 0;
    while (got < count) {
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t n = recv(fd, out + got, count - got, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A recv of 0 means the peer closed before count bytes arrived.
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

int32_t ToStatusField(const std::string& field, bool* ok)
{
    *ok = field.size() == 4;
    // A status travels as its 32-bit two's complement, so a negative status such as -234 comes
    // back unchanged from Reply.
    return *ok ? static_cast<int32_t>(GetU32(field.data())) : 0;
}

bool IsLoopback(uint32_t networkOrder)
{
    return (ntohl(networkOrder) >> 24) == 127;
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// ---- the service's side ----

bool ReadKind(const std::string& field, KestrinSettings::Kind* kind)
{
    if (field.size() != 1 || static_cast<unsigned char>(field[0]) > KestrinSettings::KIND_BINARY)
        return false;
    *kind = static_cast<KestrinSettings::Kind>(field[0]);
    return true;
}

Message Dispatch(const Message& request)
{
    const std::vector<std::string>& f = request.fields;
    Kestrin::Identity caller;
    // Every request starts with the caller's identity; it must decode, but Dispatch does not use
    // it further.
    if (f.empty() || !DecodeIdentity(f[0], caller))
        return Reply(MORL_PACKAGE_INVALID);
    KestrinSettings::Kind kind{};
    switch (request.call) {
    case CALL_INITIALIZE:
        // Initialize needs a non-empty client name as its second field.
        return f.size() == 2 && !f[1].empty() ? Reply(KestrinLocal::Initialize()) : Reply(MORL_CLIENT_NAME_INVALID);
    case CALL_TERMINATE:
        // Terminate only checks its field count.
        return Reply(f.size() == 2 ? MORL_SUCCESS : MORL_PARAMETER_INVALID);
    case CALL_GET_OBJECTS: {
        if (f.size() != 2)
            return Reply(MORL_PARAMETER_INVALID);
        Kestrin::KeyObject filter;
        if (!DecodeKeyObject(f[1], filter))
            return Reply(MORL_PACKAGE_INVALID);
        std::vector<Kestrin::KeyObject> objects;
        const MorlApiStatus status = KestrinLocal::GetObjects(filter, objects);
        if (status != MORL_SUCCESS)
            return Reply(status);
        return Reply(MORL_SUCCESS, {EncodeKeyObjects(objects)});
    }
    case CALL_GET_SETTING: {
        // The path must be valid UTF-8 before it reaches the registry handlers.
        if (f.size() != 3 || !ReadKind(f[2], &kind) || !AfxText::IsUtf8(f[1].c_str()))
            return Reply(MORL_PARAMETER_INVALID);
        std::string value;
        const MorlApiStatus status = KestrinLocal::GetSetting(f[1], kind, value);
        // A value is sent back only with a successful status.
        return status == MORL_SUCCESS ? Reply(status, {value}) : Reply(status);
    }
    case CALL_SET_SETTING:
        if (f.size() != 4 || !ReadKind(f[2], &kind) || !AfxText::IsUtf8(f[1].c_str()))
            return Reply(MORL_PARAMETER_INVALID);
        return Reply(KestrinLocal::SetSetting(f[1], kind, f[3]));
    default:
        return Reply(MORL_PARAMETER_INVALID);
    }
}

} // namespace

std::string Encode(const Message& message)
{
    // A call byte, then each field as its length and bytes: call 3 with the fields "ab" and an
    // empty one encodes to 1 + 4 + 2 + 4 = 11 bytes.
    std::string body(1, static_cast<char>(message.call));
    for (const std::string& f : message.fields) {
        PutU32(body, static_cast<uint32_t>(f.size()));
        body += f;
    }
    return body;
}

bool Decode(const std::string& body, Message& message, size_t maxFields)
{
    message = Message();
    if (body.empty())
        return false;
    message.call = static_cast<uint8_t>(body[0]);
    size_t at = 1;
    while (at < body.size()) {
        // A length needs four bytes, and a field beyond maxFields is refused before it is read.
        if (body.size() - at < 4 || message.fields.size() >= maxFields)
            return false;
        const uint32_t n = GetU32(body.data() + at);
        at += 4;
        // Comparing n with the bytes left, rather than adding it to at, keeps a huge length from
        // overflowing.
        if (n > body.size() - at)
            return false;
        message.fields.emplace_back(body, at, n);
        at += n;
    }
    return true;
}

namespace {

std::string U32Field(uint32_t v)
{
    std::string s;
    PutU32(s, v);
    return s;
}

bool FromU32Field(const std::string& field, uint32_t* v)
{
    if (field.size() != 4)
        return false;
    *v = GetU32(field.data());
    return true;
}

// Nested bodies carry the default call code CALL_REPLY, which FieldsIn requires.
std::string FieldsOf(std::vector<std::string> fields)
{
    Message m;
    m.fields = std::move(fields);
    return Encode(m);
}

bool FieldsIn(const std::string& field, size_t count, std::vector<std::string>& fields)
{
    Message m;
    // The exact count is also the limit passed to Decode, so extra fields fail early.
    if (!Decode(field, m, count) || m.call != CALL_REPLY || m.fields.size() != count)
        return false;
    fields = std::move(m.fields);
    return true;
}

constexpr size_t kKeyObjectFields = 17;

} // namespace

std::string EncodeIdentity(const Kestrin::Identity& identity)
{
    return FieldsOf({U32Field(identity.component), identity.machineName, identity.machineIp, identity.userName});
}

bool DecodeIdentity(const std::string& field, Kestrin::Identity& identity)
{
    std::vector<std::string> f;
    if (!FieldsIn(field, 4, f) || !FromU32Field(f[0], &identity.component))
        return false;
    identity.machineName = f[1];
    identity.machineIp = f[2];
    identity.userName = f[3];
    return true;
}

std::string EncodeKeyObject(const Kestrin::KeyObject& o)
{
    const uint64_t keyNum = static_cast<uint64_t>(o.keyNum);
    // The key number is split into low and high 32-bit halves, so 4294967298 travels as 2 and 1;
    // the two version numbers share one 8-byte field.
    return FieldsOf({U32Field(static_cast<uint32_t>(keyNum)), U32Field(static_cast<uint32_t>(keyNum >> 32)),
                     o.keyInj, o.keyChk, o.keyBlob, o.keyHold, o.keyGen, o.entDate, o.keyVer, o.expDate, o.comment,
                     o.keyIdent, o.keyXform, U32Field(o.zarnVersion) + U32Field(o.recordVersion), o.kekcv,
                     o.keyPath, o.query});
}

bool DecodeKeyObject(const std::string& field, Kestrin::KeyObject& o)
{
    std::vector<std::string> f;
    uint32_t low = 0, high = 0;
    if (!FieldsIn(field, kKeyObjectFields, f) || !FromU32Field(f[0], &low) || !FromU32Field(f[1], &high)
        || f[13].size() != 8)
        return false;
    // Going through uint64_t lets a negative key number come back unchanged.
    o.keyNum = static_cast<long long>((static_cast<uint64_t>(high) << 32) | low);
    o.keyInj = f[2];
    o.keyChk = f[3];
    o.keyBlob = f[4];
    o.keyHold = f[5];
    o.keyGen = f[6];
    o.entDate = f[7];
    o.keyVer = f[8];
    o.expDate = f[9];
    o.comment = f[10];
    o.keyIdent = f[11];
    o.keyXform = f[12];
    o.zarnVersion = GetU32(f[13].data());
    o.recordVersion = GetU32(f[13].data() + 4);
    o.kekcv = f[14];
    o.keyPath = f[15];
    o.query = f[16];
    return true;
}

std::string EncodeKeyObjects(const std::vector<Kestrin::KeyObject>& objects)
{
    std::vector<std::string> fields;
    fields.reserve(objects.size());
    for (const Kestrin::KeyObject& o : objects)
        fields.push_back(EncodeKeyObject(o));
    return FieldsOf(std::move(fields));
}

bool DecodeKeyObjects(const std::string& field, std::vector<Kestrin::KeyObject>& objects)
{
    objects.clear();
    Message m;
    // Each object takes at least the lengths of its fields.
    if (!Decode(field, m, field.size() / (4 * kKeyObjectFields) + 1) || m.call != CALL_REPLY)
        return false;
    objects.resize(m.fields.size());
    for (size_t i = 0; i < m.fields.size(); ++i)
        if (!DecodeKeyObject(m.fields[i], objects[i])) {
            // One bad object empties the whole list rather than leaving it partly filled.
            objects.clear();
            return false;
        }
    return true;
}

bool Send(int fd, const Message& message, int timeoutMs)
{
    const std::string body = Encode(message);
    // This is the same limit Receive enforces, so the peer would refuse anything larger.
    if (body.size() > kMaxMessage)
        return false;
    std::string frame;
    PutU32(frame, static_cast<uint32_t>(body.size()));
    frame += body;
    // One deadline covers all partial writes of the frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t sent = 0;
    while (sent < frame.size()) {
        if (!WaitFor(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool Receive(int fd, Message& message, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char head[4];
    if (!ReadExactly(fd, head, sizeof head, deadline))
        return false;
    const uint32_t length = GetU32(head);
    // A body always has at least its call byte, so a zero length is malformed.
    if (length == 0 || length > kMaxMessage)
        return false;
    std::string body(length, '\0');
    // Decode's default limit of 16 fields bounds every received message.
    return ReadExactly(fd, body.data(), length, deadline) && Decode(body, message);
}

Message Reply(MorlApiStatus status, std::vector<std::string> data)
{
    Message m;
    std::string s;
    PutU32(s, static_cast<uint32_t>(static_cast<int32_t>(status)));
    m.fields.push_back(s);
    for (std::string& d : data)
        m.fields.push_back(std::move(d));
    return m;
}

bool ResolveHost(const CString& name, uint32_t* networkOrder)
{
    CString wanted = name;
    wanted.Trim();
    // Leading backslashes are dropped, so a name written with them matches the bare entry.
    while (wanted.Left(1) == "\\")
        wanted = wanted.Mid(1);
    if (wanted.IsEmpty())
        return false;
    std::ifstream in(ZarnPrefix::Root() + "/hosts.ini");
    std::string line;
    bool inHosts = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // A section header turns matching on only inside [Hosts], whatever its case.
        if (line[0] == '[') {
            inHosts = AfxText::EqualNoCase(line.c_str(), "[Hosts]");
            continue;
        }
        const size_t eq = line.find('=');
        if (!inHosts || eq == std::string::npos)
            continue;
        if (!AfxText::EqualNoCase(Trim(line.substr(0, eq)).c_str(), wanted.GetString()))
            continue;
        in_addr a{};
        const std::string address = Trim(line.substr(eq + 1));
        // The first entry with the name decides: an unparsable or non-loopback address fails
        // without looking further.
        if (inet_pton(AF_INET, address.c_str(), &a) != 1 || !IsLoopback(a.s_addr))
            return false;
        *networkOrder = a.s_addr;
        return true;
    }
    // A missing or unreadable hosts.ini also ends here.
    return false;
}

MorlApiStatus Call(uint32_t networkOrder, const Message& request, std::vector<std::string>& data)
{
    data.clear();
    ProductPorts::TellPlatform();
    // The socket is non-blocking, so the connect and every transfer can be bounded by poll.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return MORL_SERVER_UNAVAILABLE;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(kServicePort);
    peer.sin_addr.s_addr = networkOrder;
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    // A pending connect is complete when the socket turns writable; SO_ERROR then tells success
    // from a refused connect.
    if (!connected && errno == EINPROGRESS
        && WaitFor(fd, POLLOUT, std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectMs))) {
        int error = 0;
        socklen_t length = sizeof error;
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!connected) {
        close(fd);
        return MORL_SERVER_UNAVAILABLE;
    }
    Message reply;
    // Send and receive each get their own 30-second limit; the socket is closed before the reply
    // is examined.
    const bool answered = Send(fd, request, kCallMs) && Receive(fd, reply, kCallMs);
    close(fd);
    bool ok = false;
    const int32_t status =
        answered && reply.call == CALL_REPLY && !reply.fields.empty() ? ToStatusField(reply.fields[0], &ok) : 0;
    if (!ok)
        return MORL_CONNECTION_LOST;
    data.assign(reply.fields.begin() + 1, reply.fields.end());
    // Data is every field after the status; the status value is passed on as received.
    return static_cast<MorlApiStatus>(status);
}

void ServeConnection(int fd)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // The peer's address is read from the accepted socket itself, and a non-IPv4 peer is dropped
    // as well.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET
        || !IsLoopback(peer.sin_addr.s_addr))
        return;
    Message request;
    if (!Receive(fd, request, kServeMs))
        return;
    // A reply that fails to send is not reported; only one request is served per connection.
    Send(fd, Dispatch(request), kServeMs);
}

} // namespace KestrinRemote
