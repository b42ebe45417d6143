// The device server against real peers: a fake HSM and closed ports on
// loopback, the virtual PC/SC readers of pcscd.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Brantock.h"
#include "BrantockTestSeam.h"
#include "FakeHsm.h"
#include "HsmLink.h"
#include "PcscDaemon.h"
#include "TestPrefix.h"
#include "WinReg.h"

namespace {

using ztest::FakeHsm;
using Bytes = FakeHsm::Bytes;

// Copies the fake HSM's byte vector into a CByteArray, one byte at a time.
CByteArray ToArray(const Bytes& b)
{
    CByteArray a;
    for (unsigned char c : b)
        a.Add(c);
    return a;
}

class BrantockTest : public PrefixTest {
protected:
    // Registers the class before each test so that CoCreateInstance can find it;
    // ClassIsCreatedOnlyWhileRegistered unregisters it itself.
    void SetUp() override
    {
        PrefixTest::SetUp();
        ASSERT_EQ(BrantockTestSeam::Register(), S_OK);
    }

    // Returns a new server, or nullptr with a recorded failure. The caller owns the reference and
    // must Release it.
    IBrantock* Create()
    {
        IBrantock* server = nullptr;
        EXPECT_EQ(
            CoCreateInstance(CLSID_Brantock, nullptr, CLSCTX_ALL, IID_IBrantock, reinterpret_cast<void**>(&server)),
            S_OK);
        return server;
    }

    // ExecuteHsmCommand: the result, the reply and the error text.
    LONG Execute(int port, const Bytes& command, Bytes& reply, CString& error)
    {
        IBrantock* server = Create();
        CByteArray bytes = ToArray(command);
        // A zero-based byte vector sized to the command. For an empty command the array is empty
        // and the copy is skipped.
        SAFEARRAY* in = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.GetSize()));
        void* data = nullptr;
        SafeArrayAccessData(in, &data);
        if (!command.empty())
            std::memcpy(data, command.data(), command.size());
        SafeArrayUnaccessData(in);
        SAFEARRAY* out = nullptr;
        BSTR text = nullptr;
        LONG result = -1;
        // Device name and address are fixed; only the port changes, and it points at the fake HSM.
        BSTR device = SysAllocStringFromText("HSM1"), ip = SysAllocStringFromText("127.0.0.1");
        EXPECT_EQ(server->ExecuteHsmCommand(device, ip, port, in, &out, &text, &result), S_OK);
        SysFreeString(device);
        SysFreeString(ip);
        error = TextFromBstr(text);
        SysFreeString(text);
        // The reply is cleared first, so a failed call leaves it empty even if the caller passed
        // bytes in.
        reply.clear();
        if (out) {
            LONG upper = -1;
            SafeArrayGetUBound(out, 1, &upper);
            SafeArrayAccessData(out, &data);
            // The upper bound is inclusive and zero-based, so upper + 1 bytes are copied; an
            // 8-byte reply has an upper bound of 7.
            reply.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + upper + 1);
            SafeArrayUnaccessData(out);
            SafeArrayDestroy(out);
        }
        SafeArrayDestroy(in);
        server->Release();
        // result is the method's own out value, 1 on success and 0 on failure, separate from the
        // HRESULT checked above.
        return result;
    }
};

TEST_F(BrantockTest, ClassIsCreatedOnlyWhileRegistered)
{
    IBrantock* server = Create();
    ASSERT_NE(server, nullptr);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(server->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    server->Release();

    ASSERT_EQ(BrantockTestSeam::Unregister(), S_OK);
    // object starts non-null so the check below sees CoCreateInstance clear it on failure.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_Brantock, nullptr, CLSCTX_ALL, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // _com_error turns the HRESULT into its message text.
    EXPECT_STREQ(_com_error(REGDB_E_CLASSNOTREG).ErrorMessage(), "Class not registered");
}

TEST_F(BrantockTest, RegistrationIsTheClassKeyOfTheClassesRoot)
{
    EXPECT_EQ(GuidToRegistryText(CLSID_Brantock), "{D839D228-0EC9-4A0E-AEB0-CCF31FE68F9F}");
    EXPECT_EQ(GuidToRegistryText(IID_IBrantock), "{F07D2025-0758-4C0C-8BC7-D769DC1220F5}");
    // The machine's classes, where the service step writes the class, are the classes root.
    HKEY key = nullptr;
    // LocalServer32 is the subkey for a server run in its own process; opening it shows that the
    // registration in SetUp wrote the class under HKEY_CLASSES_ROOT.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{D839D228-0EC9-4A0E-AEB0-CCF31FE68F9F}\\LocalServer32", 0, KEY_READ,
                           &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(BrantockTest, HsmExchangeReturnsTheWholeFramedReply)
{
    FakeHsm hsm;
    Bytes reply;
    CString error;
    // Frame puts a two-byte big-endian length before the body. The fake records the whole frame,
    // header included, so the request is compared with it as sent.
    const Bytes command = FakeHsm::Frame(std::string("SDFGJA123456789012"));
    // Success is a result of 1; the error text is printed only when the check fails.
    EXPECT_EQ(Execute(hsm.Port(), command, reply, error), 1) << error.GetString();
    EXPECT_EQ(reply, FakeHsm::Frame("SDFGJB00"));
    ASSERT_EQ(hsm.Requests().size(), 1u);
    EXPECT_EQ(hsm.Requests()[0], command);
}

TEST_F(BrantockTest, CommandsWithZeroBytesAreSentWhole)
{
    FakeHsm hsm([](const Bytes& r) {
        FakeHsm::Answer a;
        a.reply = r; // echoes the frame
        return a;
    });
    // The length field 0x0008 matches the eight body bytes, three of which are zero, so the
    // command has to be sent by its length and not cut at the first zero.
    const Bytes command{0x00, 0x08, 'A', 'B', 'C', 'D', 0x00, 0x00, 0x01, 0x00};
    Bytes reply;
    CString error;
    EXPECT_EQ(Execute(hsm.Port(), command, reply, error), 1) << error.GetString();
    EXPECT_EQ(reply, command);
}

// Replies that break the framing or the time limits fail with a reason and no bytes.
TEST_F(BrantockTest, BrokenRepliesFail)
{
    struct Case {
        const char* name;
        FakeHsm::Answer answer;
        bool ok;
    };
    const Bytes whole = FakeHsm::Frame("SDFGJB00");
    FakeHsm::Answer split;
    split.reply = whole;
    // The good reply arrives in pieces, cut at offsets 1 and 5, with delays between them; the
    // server must put it back together.
    split.splits = {1, 5};
    split.delayMs = 50;
    FakeHsm::Answer shortReply;
    // The header 0x00 0x10 says 16 body bytes follow.
    shortReply.reply = Bytes{0x00, 0x10, 'S', 'D'}; // says 16, sends 2, then closes
    shortReply.closeAfter = true;
    FakeHsm::Answer late;
    late.reply = whole;
    // Arrives 1.5 s after the reply timeout, so the server must already have given up.
    late.delayMs = static_cast<int>(Brantock::kHsmReplyTimeoutMs) + 1500;
    FakeHsm::Answer closed;
    closed.closeInstead = true;
    FakeHsm::Answer oneByte;
    // A lone byte cannot hold the two-byte length header.
    oneByte.reply = Bytes{0x00};
    oneByte.closeAfter = true;
    const Case cases[] = {
        {"split across segments", split, true},
        {"shorter than its length", shortReply, false},
        {"too late", late, false},
        {"closed before replying", closed, false},
        {"one byte", oneByte, false},
    };
    for (const Case& c : cases) {
        FakeHsm::Answer answer = c.answer;
        FakeHsm hsm([answer](const Bytes&) { return answer; });
        Bytes reply;
        CString error;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Execute(hsm.Port(), FakeHsm::Frame("SDFGJA"), reply, error), c.ok ? 1 : 0) << c.name;
        const auto took = std::chrono::steady_clock::now() - started;
        if (c.ok) {
            EXPECT_EQ(reply, whole) << c.name;
        } else {
            EXPECT_TRUE(reply.empty()) << c.name;
            EXPECT_FALSE(error.IsEmpty()) << c.name;
            // Each failure must end within the reply timeout plus one second, so the server does
            // not wait past its limit on a short or closed reply.
            EXPECT_LT(took, std::chrono::milliseconds(Brantock::kHsmReplyTimeoutMs + 1000)) << c.name;
        }
    }
}

TEST_F(BrantockTest, CommandWhoseLengthFieldIsWrongIsNotSent)
{
    FakeHsm hsm;
    Bytes reply;
    CString error;
    // The header says 9 body bytes but only six follow. The command is refused before any
    // connection is made, which Connections() == 0 shows.
    EXPECT_EQ(Execute(hsm.Port(), Bytes{0x00, 0x09, 'S', 'D', 'F', 'G', 'J', 'A'}, reply, error), 0);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(hsm.Connections(), 0);
}

TEST_F(BrantockTest, TcpTestTellsAListeningPortFromARefusedOne)
{
    FakeHsm listening;
    ztest::ClosedPort closed;
    IBrantock* server = Create();
    BSTR device = SysAllocStringFromText("KR1"), ip = SysAllocStringFromText("127.0.0.1");
    for (int round = 0; round < 2; ++round) {
        // Round 0 targets a listening fake HSM and expects 1. Round 1 targets a closed port and
        // expects 0 with the refusal text.
        const int port = round == 0 ? listening.Port() : closed.Port();
        BSTR error = nullptr;
        LONG result = -1;
        ASSERT_EQ(server->TestTcpipKeyReader(device, ip, port, &error, &result), S_OK);
        if (round == 0) {
            EXPECT_EQ(result, 1);
        } else {
            EXPECT_EQ(result, 0);
            // The error carries the system's text for a refused connection.
            EXPECT_EQ(TextFromBstr(error), "Connection refused");
        }
        SysFreeString(error);
    }
    SysFreeString(device);
    SysFreeString(ip);
    server->Release();
}

TEST_F(BrantockTest, ReservationsAcquireSendRelease)
{
    FakeHsm hsm;
    IBrantock* server = Create();
    BSTR machine = SysAllocStringFromText("host"), reservation = SysAllocStringFromText("r-1"),
         device = SysAllocStringFromText("HSM1"), empty = SysAllocStringFromText(""),
         request = SysAllocStringFromText("q-1");
    CStringArray texts;
    // A description is tab-separated: the kind, an empty field, the address and the port.
    texts.Add(FormatString("hsm\t\t127.0.0.1\t%d", hsm.Port()));
    SAFEARRAY* list = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG index = 0;
    BSTR text = SysAllocStringFromText(texts[0]);
    SafeArrayPutElement(list, &index, text);
    SysFreeString(text);
    VARIANT descriptions;
    // The VARIANT borrows list and is never cleared; list is destroyed once, at the end.
    descriptions.vt = VT_ARRAY | VT_BSTR;
    descriptions.parray = list;

    LONG status = 0;
    // Reserves the HSM for this machine, reservation and device; the status reports the outcome
    // while the HRESULT stays S_OK.
    ASSERT_EQ(server->AcquireResource(machine, reservation, device, 0, descriptions, empty, 8000, &status), S_OK);
    EXPECT_EQ(status, BRANTOCK_OK);
    // The seam's counter tracks the reservations the server holds.
    EXPECT_EQ(BrantockTestSeam::Get().reservations.load(), 1u);
    // The same reservation twice is refused.
    ASSERT_EQ(server->AcquireResource(machine, reservation, device, 0, descriptions, empty, 8000, &status), S_OK);
    EXPECT_EQ(status, BRANTOCK_E_RESERVATION);

    // The length field 6 matches the six body bytes that follow.
    const Bytes nc{0x00, 0x06, '1', '2', '3', '4', 'N', 'C'};
    SAFEARRAY* command = SafeArrayCreateVector(VT_UI1, 0, 8);
    void* data = nullptr;
    SafeArrayAccessData(command, &data);
    std::memcpy(data, nc.data(), nc.size());
    SafeArrayUnaccessData(command);
    SAFEARRAY* reply = nullptr;
    ASSERT_EQ(server->SendResourceCommand(machine, reservation, request, device, command, 5000, &reply, &status), S_OK);
    EXPECT_EQ(status, BRANTOCK_OK);
    LONG upper = -1;
    SafeArrayGetUBound(reply, 1, &upper);
    // The reply array holds 35 bytes in total.
    EXPECT_EQ(upper + 1, 35);
    SafeArrayDestroy(reply);

    ASSERT_EQ(server->ReleaseResource(machine, reservation, device, &status), S_OK);
    EXPECT_EQ(status, BRANTOCK_OK);
    EXPECT_EQ(BrantockTestSeam::Get().reservations.load(), 0u);
    // Sending on a released reservation fails.
    ASSERT_EQ(server->SendResourceCommand(machine, reservation, request, device, command, 5000, &reply, &status), S_OK);
    EXPECT_EQ(status, BRANTOCK_E_RESERVATION);
    SafeArrayDestroy(reply);

    // A description that is not an HSM's, and a refused port.
    ztest::ClosedPort closed;
    // Each bad description in turn replaces element 0: one with no port, one that is not an HSM,
    // and one with a negative port. All are refused as description errors.
    const char* const bad[] = {"hsm\t\t127.0.0.1", "key\t\t127.0.0.1\t1500", "hsm\t\t127.0.0.1\t-5"};
    for (const char* d : bad) {
        BSTR t = SysAllocStringFromText(d);
        SafeArrayPutElement(list, &index, t);
        SysFreeString(t);
        ASSERT_EQ(server->AcquireResource(machine, reservation, device, 0, descriptions, empty, 8000, &status), S_OK);
        EXPECT_EQ(status, BRANTOCK_E_DESCRIPTION) << d;
    }
    // A well-formed description whose port refuses connections fails at connect, and no
    // reservation is left counted.
    BSTR t = SysAllocStringFromText(FormatString("hsm\t\t127.0.0.1\t%d", closed.Port()));
    SafeArrayPutElement(list, &index, t);
    SysFreeString(t);
    ASSERT_EQ(server->AcquireResource(machine, reservation, device, 0, descriptions, empty, 8000, &status), S_OK);
    EXPECT_EQ(status, BRANTOCK_E_CONNECT);
    EXPECT_EQ(BrantockTestSeam::Get().reservations.load(), 0u);

    SafeArrayDestroy(command);
    SafeArrayDestroy(list);
    for (BSTR b : {machine, reservation, device, empty, request})
        SysFreeString(b);
    server->Release();
}

class BrantockPcscTest : public BrantockTest {
protected:
    // One pcscd serves the whole suite; SetUp skips each test if it did not start.
    static void SetUpTestSuite() { s_daemon = new ztest::PcscDaemon; }
    static void TearDownTestSuite()
    {
        delete s_daemon;
        s_daemon = nullptr;
    }
    void SetUp() override
    {
        // The skip comes before BrantockTest::SetUp, so a skipped test registers nothing.
        if (!s_daemon->Ready())
            GTEST_SKIP() << "PC/SC: " << s_daemon->Reason();
        BrantockTest::SetUp();
    }
    static CString HostName()
    {
        // gethostname may leave a truncated name unterminated, so the buffer starts zeroed and one
        // byte is held back.
        char name[256] = {};
        gethostname(name, sizeof name - 1);
        return CString(name);
    }
    static ztest::PcscDaemon* s_daemon;
};
ztest::PcscDaemon* BrantockPcscTest::s_daemon = nullptr;

TEST_F(BrantockPcscTest, ReadersAreListedWithThisHost)
{
    IBrantock* server = Create();
    VARIANT readers;
    ASSERT_EQ(server->GetPcscReaders(&readers), S_OK);
    ASSERT_EQ(readers.vt, VT_ARRAY | VT_BSTR);
    std::vector<std::string> texts;
    LONG upper = -1;
    SafeArrayGetUBound(readers.parray, 1, &upper);
    for (LONG k = 0; k <= upper; ++k) {
        BSTR s = nullptr;
        SafeArrayGetElement(readers.parray, &k, &s);
        texts.push_back(TextFromBstr(s).str());
        SysFreeString(s);
    }
    VariantClear(&readers);
    server->Release();
    const std::string host = HostName().str();
    // Each reader is listed as host:reader, using this machine's host name.
    EXPECT_NE(std::find(texts.begin(), texts.end(), host + ":" + ztest::PcscDaemon::kReader0), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), host + ":" + ztest::PcscDaemon::kReader1), texts.end());
}

TEST_F(BrantockPcscTest, ReaderTestConnectsDirectlyAndReportsPcscliteText)
{
    IBrantock* server = Create();
    struct Case {
        CString host;
        const char* reader;
        LONG result;
        const char* error;
    };
    // This host's name and localhost both reach the local daemon and succeed with empty text. An
    // unknown reader gets pcsc-lite's error text, and any other host is refused as remote.
    const Case cases[] = {
        {HostName(), ztest::PcscDaemon::kReader0, 1, ""},
        {"localhost", ztest::PcscDaemon::kReader1, 1, ""},
        {HostName(), "No Such Reader 00 00", 0, "Unknown reader specified."},
        {"elsewhere", ztest::PcscDaemon::kReader0, 0, "remote PC/SC readers are not supported"},
    };
    for (const Case& c : cases) {
        BSTR device = SysAllocStringFromText("KR"), host = SysAllocStringFromText(c.host),
             reader = SysAllocStringFromText(c.reader), error = nullptr;
        LONG result = -1;
        ASSERT_EQ(server->TestPcscKeyReader(device, host, reader, &error, &result), S_OK);
        EXPECT_EQ(result, c.result) << c.reader;
        EXPECT_EQ(TextFromBstr(error), c.error) << c.reader;
        for (BSTR b : {device, host, reader, error})
            SysFreeString(b);
    }
    server->Release();
}

} // namespace
