/*
 * Implements the in-process Brantock COM server. CBrantock answers IBrantock by reaching HSMs and
 * key readers over TCP through HsmLink, and PC/SC readers through the smart-card calls.
 * Reservations sit in one process-wide map under a single mutex. AcquireResource opens and stores
 * a connection, SendResourceCommand exchanges framed messages on it, and ReleaseResource closes
 * it. Device outcomes return as BRANTOCK_ status codes or result flags, while the HRESULT reports
 * only bad pointers, bad arguments or memory.
 */
#include "Brantock.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "BrantockTestSeam.h"
#include "HsmLink.h"
#include "WinSCard.h"

const CLSID CLSID_Brantock = {0xD839D228, 0x0EC9, 0x4A0E, {0xAE, 0xB0, 0xCC, 0xF3, 0x1F, 0xE6, 0x8F, 0x9F}};
const IID IID_IBrantock = {0xF07D2025, 0x0758, 0x4C0C, {0x8B, 0xC7, 0xD7, 0x69, 0xDC, 0x12, 0x20, 0xF5}};

namespace {

// Reservations belong to the server, not to one instance.
struct Reservation {
    // The device name the reservation was taken for; later sends and releases must name it too,
    // compared without case.
    CString device;
    // The open connection to the HSM, closed when the reservation is released.
    SOCKET socket = INVALID_SOCKET;
};

std::mutex g_reservationLock;
// Keyed by ReservationKey, so any instance of the server finds a reservation another instance
// made.
std::map<CString, Reservation> g_reservations;

// Under the lock, after every change of the reservations.
void CountReservations()
{
    BrantockTestSeam::Get().reservations = g_reservations.size();
}

CString ReservationKey(BSTR machine, BSTR reservation)
{
    CString key = TextFromBstr(machine);
    key.MakeUpper();
    // Machine "host1" with reservation "R1" gives "HOST1\nR1". The machine is compared without
    // case, the reservation with it.
    return key + "\n" + TextFromBstr(reservation);
}

DWORD Milliseconds(LONG timeoutMs)
{
    // A negative time-out becomes 0 milliseconds rather than a huge unsigned wait.
    return timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs);
}

SAFEARRAY* NewByteArray(const CByteArray& bytes)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.GetSize()));
    // An empty answer still yields a zero-length array; only a non-empty one needs its data copied
    // in.
    if (array && bytes.GetSize() > 0) {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
            std::memcpy(data, bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
            SafeArrayUnaccessData(array);
        }
    }
    return array;
}

bool BytesOf(SAFEARRAY* array, CByteArray& bytes)
{
    bytes.RemoveAll();
    VARTYPE vt = VT_EMPTY;
    // Only a one-dimensional array of bytes is accepted; anything else makes the caller return
    // E_INVALIDARG.
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_UI1)
        return false;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    void* data = nullptr;
    // Bounds 0 to 3 copy 4 bytes. An empty array, where upper is below lower, succeeds with no
    // bytes.
    if (upper >= lower) {
        if (FAILED(SafeArrayAccessData(array, &data)))
            return false;
        bytes.SetSize(upper - lower + 1);
        std::memcpy(bytes.GetData(), data, static_cast<size_t>(upper - lower + 1));
        SafeArrayUnaccessData(array);
    }
    return true;
}

// The first text of a VARIANT array of texts (BSTR or VARIANT elements).
bool FirstText(const VARIANT& v, CString& text)
{
    // Only the lowest-indexed element is read; the array's other texts are ignored.
    if (!(v.vt & VT_ARRAY) || !v.parray)
        return false;
    LONG lower = 0;
    SafeArrayGetLBound(v.parray, 1, &lower);
    LONG upper = -1;
    SafeArrayGetUBound(v.parray, 1, &upper);
    if (upper < lower)
        return false;
    if ((v.vt & ~VT_ARRAY) == VT_BSTR) {
        BSTR s = nullptr;
        // SafeArrayGetElement hands back its own copy of the string, which is freed once it has
        // been converted.
        if (FAILED(SafeArrayGetElement(v.parray, &lower, &s)))
            return false;
        text = TextFromBstr(s);
        SysFreeString(s);
        return true;
    }
    if ((v.vt & ~VT_ARRAY) == VT_VARIANT) {
        VARIANT element;
        VariantInit(&element);
        if (FAILED(SafeArrayGetElement(v.parray, &lower, &element)))
            return false;
        const bool ok = element.vt == VT_BSTR;
        if (ok)
            text = TextFromBstr(element.bstrVal);
        // The copied VARIANT is cleared whether or not it held a string.
        VariantClear(&element);
        return ok;
    }
    return false;
}

// "hsm\t<name>\t<ip address>\t<port>"
bool ParseDescription(const CString& description, CString& ip, LONG& port)
{
    CStringArray parts;
    int start = 0;
    for (;;) {
        const int tab = description.Find('\t', start);
        if (tab < 0) {
            parts.Add(description.Mid(start));
            break;
        }
        parts.Add(description.Mid(start, tab - start));
        start = tab + 1;
    }
    // Digits only and at most five of them, so atol cannot overflow. The range test below still
    // rejects 0 or 99999. The ip is checked later, when HsmLink::Connect parses it.
    if (parts.GetSize() != 4 || parts[0].CompareNoCase("hsm") != 0 || parts[3].IsEmpty()
        || parts[3].SpanIncluding("0123456789") != parts[3] || parts[3].GetLength() > 5)
        return false;
    ip = parts[2];
    port = std::atol(parts[3]);
    return port > 0 && port <= 65535;
}

CString LocalHostName()
{
    char name[256] = {};
    // One byte is held back from the zeroed buffer, so the name stays terminated even if
    // gethostname truncates it.
    if (gethostname(name, sizeof name - 1) != 0)
        return CString();
    return CString(name);
}

bool IsThisHost(const CString& host)
{
    return host.CompareNoCase(LocalHostName()) == 0 || host.CompareNoCase("localhost") == 0 || host == "127.0.0.1"
        || host == ".";
}

class CBrantock : public IBrantock {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IBrantock) {
            *object = static_cast<IBrantock*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    // The count is read from the decrement itself, so exactly one caller sees zero and deletes.
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT AcquireResource(BSTR machine, BSTR reservation, BSTR device, LONG, VARIANT descriptions, BSTR,
                            LONG timeoutMs, LONG* status) override
    {
        if (!status)
            return E_POINTER;
        CString description, ip;
        LONG port = 0;
        if (!FirstText(descriptions, description) || !ParseDescription(description, ip, port)) {
            *status = BRANTOCK_E_DESCRIPTION;
            return S_OK;
        }
        const CString key = ReservationKey(machine, reservation);
        {
            std::lock_guard<std::mutex> guard(g_reservationLock);
            // Refusing a held key here avoids opening a connection for nothing. The lock is not
            // held during the connect, though, so the insert below checks again.
            if (g_reservations.count(key)) {
                *status = BRANTOCK_E_RESERVATION;
                return S_OK;
            }
        }
        CString error;
        const SOCKET s = HsmLink::Connect(ip, port, Milliseconds(timeoutMs), error);
        if (s == INVALID_SOCKET) {
            *status = BRANTOCK_E_CONNECT;
            return S_OK;
        }
        std::lock_guard<std::mutex> guard(g_reservationLock);
        // If another acquire took the key while this one connected, the newer socket is closed and
        // the earlier reservation stays.
        auto [it, added] = g_reservations.try_emplace(key, Reservation{TextFromBstr(device), s});
        if (!added)
            closesocket(s);
        CountReservations();
        *status = added ? BRANTOCK_OK : BRANTOCK_E_RESERVATION;
        return S_OK;
    }

    HRESULT ReleaseResource(BSTR machine, BSTR reservation, BSTR device, LONG* status) override
    {
        if (!status)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(g_reservationLock);
        auto it = g_reservations.find(ReservationKey(machine, reservation));
        // Releasing needs both the key and the same device name; otherwise the reservation stays
        // untouched.
        if (it == g_reservations.end() || it->second.device.CompareNoCase(TextFromBstr(device)) != 0) {
            *status = BRANTOCK_E_RESERVATION;
            return S_OK;
        }
        if (it->second.socket != INVALID_SOCKET)
            closesocket(it->second.socket);
        g_reservations.erase(it);
        CountReservations();
        *status = BRANTOCK_OK;
        return S_OK;
    }

    HRESULT SendResourceCommand(BSTR machine, BSTR reservation, BSTR, BSTR device, SAFEARRAY* command, LONG timeoutMs,
                                SAFEARRAY** reply, LONG* status) override
    {
        if (!reply || !status)
            return E_POINTER;
        *reply = nullptr;
        CByteArray bytes, answer;
        if (!BytesOf(command, bytes))
            return E_INVALIDARG;
        *status =
            Send(ReservationKey(machine, reservation), TextFromBstr(device), bytes, Milliseconds(timeoutMs), answer);
        *reply = NewByteArray(answer);
        // A reply array, possibly empty, comes back whatever the status, and E_OUTOFMEMORY only
        // when that array could not be made.
        return *reply ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT TestTcpipKeyReader(BSTR, BSTR ipAddress, LONG port, BSTR* error, LONG* result) override
    {
        if (!error || !result)
            return E_POINTER;
        CString text;
        // The connection is only probed and closed at once; any connect error text is returned to
        // the caller.
        const SOCKET s = HsmLink::Connect(TextFromBstr(ipAddress), port, Brantock::kConnectTimeoutMs, text);
        if (s != INVALID_SOCKET)
            closesocket(s);
        *result = s != INVALID_SOCKET ? 1 : 0;
        *error = SysAllocStringFromText(text);
        return S_OK;
    }

    HRESULT TestPcscKeyReader(BSTR, BSTR host, BSTR readerId, BSTR* error, LONG* result) override
    {
        if (!error || !result)
            return E_POINTER;
        CString text;
        *result = 0;
        // Any other host name fails with the text below, without touching the resource manager.
        if (!IsThisHost(TextFromBstr(host))) {
            text = "remote PC/SC readers are not supported";
        } else {
            SCARDCONTEXT context = 0;
            LONG rc = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
            if (rc == SCARD_S_SUCCESS) {
                SCARDHANDLE card = 0;
                DWORD protocol = 0;
                // Direct: the reader answers whether or not a card is in it.
                rc = SCardConnect(context, TextFromBstr(readerId), SCARD_SHARE_DIRECT, 0, &card, &protocol);
                if (rc == SCARD_S_SUCCESS)
                    SCardDisconnect(card, SCARD_LEAVE_CARD);
                SCardReleaseContext(context);
            }
            // rc holds whichever step failed last, either establishing the context or connecting
            // to the reader.
            if (rc == SCARD_S_SUCCESS)
                *result = 1;
            else
                text = SCardErrorText(rc);
        }
        *error = SysAllocStringFromText(text);
        return S_OK;
    }

    HRESULT GetPcscReaders(VARIANT* readers) override
    {
        if (!readers)
            return E_POINTER;
        VariantInit(readers);
        // No resource manager, or no reader: the list is empty.
        CStringArray names;
        SCARDCONTEXT context = 0;
        if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) == SCARD_S_SUCCESS) {
            SCardListReaderNames(context, names);
            SCardReleaseContext(context);
        }
        // With no resource manager or no readers, this is a zero-length array rather than a
        // failure.
        SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.GetSize()));
        if (!array)
            return E_OUTOFMEMORY;
        const CString host = LocalHostName();
        for (LONG k = 0; k < static_cast<LONG>(names.GetSize()); ++k) {
            BSTR text = SysAllocStringFromText(host + ":" + names[k]);
            // SafeArrayPutElement stores its own copy of the string, so the local one is freed.
            SafeArrayPutElement(array, &k, text);
            SysFreeString(text);
        }
        readers->vt = VT_ARRAY | VT_BSTR;
        readers->parray = array;
        return S_OK;
    }

    HRESULT ExecuteHsmCommand(BSTR, BSTR ipAddress, LONG port, SAFEARRAY* command, SAFEARRAY** reply, BSTR* error,
                              LONG* result) override
    {
        if (!reply || !error || !result)
            return E_POINTER;
        *reply = nullptr;
        CByteArray bytes, answer;
        if (!BytesOf(command, bytes))
            return E_INVALIDARG;
        CString text;
        // Connects, sends and reads a single reply, then closes; no reservation is involved.
        const bool ok =
            HsmLink::Exchange(TextFromBstr(ipAddress), port, bytes, Brantock::kHsmReplyTimeoutMs, answer, text);
        *result = ok ? 1 : 0;
        *reply = NewByteArray(answer);
        *error = SysAllocStringFromText(text);
        return *reply ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~CBrantock() override = default;

    static LONG Send(const CString& key, const CString& device, const CByteArray& command, DWORD timeoutMs,
                     CByteArray& reply)
    {
        // Unframed bytes are refused before the reservation lookup, so they never reach the
        // socket.
        if (!HsmLink::IsFramed(command))
            return BRANTOCK_E_COMMAND;
        SOCKET s = INVALID_SOCKET;
        {
            // The lock covers only the lookup; the send and the read run without it, so a slow
            // device does not block other reservations.
            std::lock_guard<std::mutex> guard(g_reservationLock);
            auto it = g_reservations.find(key);
            if (it == g_reservations.end() || it->second.device.CompareNoCase(device) != 0)
                return BRANTOCK_E_RESERVATION;
            s = it->second.socket;
        }
        if (s == INVALID_SOCKET)
            return BRANTOCK_E_SEND;
        CString error;
        if (!HsmLink::SendAll(s, command, timeoutMs, error))
            return BRANTOCK_E_SEND;
        if (!HsmLink::ReadFrame(s, timeoutMs, reply, error)) {
            // A partial reply is discarded, so the caller gets an empty array with
            // BRANTOCK_E_REPLY.
            reply.RemoveAll();
            return BRANTOCK_E_REPLY;
        }
        return BRANTOCK_OK;
    }

    // Starts at 1 for the creator, whose reference CreateBrantock drops once QueryInterface has
    // added the caller's.
    std::atomic<ULONG> m_refs{1};
};

HRESULT CreateBrantock(REFIID riid, void** object)
{
    auto* server = new CBrantock;
    const HRESULT hr = server->QueryInterface(riid, object);
    // If QueryInterface failed, this release brings the count to zero and deletes the object.
    server->Release();
    return hr;
}

// The server's code is present wherever this file is linked in.
const bool g_creatorSet = (CoSetClassCreator(CLSID_Brantock, CreateBrantock), true);

} // namespace

BrantockTestSeam& BrantockTestSeam::Get()
{
    static BrantockTestSeam seam;
    return seam;
}
