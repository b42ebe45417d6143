// The Kestrin client of one prefix against the Zarn MORL service of another:
// the service started by the real net on prefix A, the client on prefix B
// naming A through B's host map.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "KestrinRemote.h"
#include "KestrinTestSupport.h"
#include "MorlApi.h"
#include "PrefixAddress.h"
#include "PrefixTestSeam.h"
#include "QUARVELApp.h"
#include "RemoteSettingsStore.h"
#include "RegistrySettingsStore.h"
#include "SettingsCatalogue.h"
#include "StatusTexts.h"
#include "TestProgram.h"
#include "WinSvc.h"

using VantrellZarn::CZarnBinaryProperty;
using VantrellZarn::CZarnDwordProperty;
using VantrellZarn::CZarnStringProperty;

namespace {

namespace fs = std::filesystem;

// Two prefixes share one process. A is the fixture's own root and runs the service; B lives in a
// temporary folder and runs the client. InPrefix switches between them, and every switch returns
// to A.
class KestrinRemoteTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        InstallRegistrySettingsStore();
        AddMorlApiStatusTexts(nullptr);
        SetStatusTextModule(nullptr);
        // The client identity passed to each CMorlApi call.
        m_client.m_dwComponent = 26;
        m_client.m_strMachineName = "CLIENTB";
        m_a = ZarnPrefix::Root();
        m_b = m_other.path() + "/prefix";
    }
    void TearDown() override
    {
        // Calls MorlTerminate until it stops succeeding, which undoes every MorlInitialize a
        // failed test may have left open.
        while (CMorlApi::MorlTerminate("App Config") == MORL_SUCCESS) {
        }
        // The service was started in A, so it is stopped there.
        InPrefix(m_a, [] { Net("stop"); });
        // Drops the settings store installed in SetUp before the prefix is torn down.
        g_SettingsStore = CRCPtr<CSettingsStore>();
        PrefixTest::TearDown();
    }

    void InPrefix(const std::string& folder, const std::function<void()>& body)
    {
        // Both the in-process root and ZARN_PREFIX are switched, so programs started inside body
        // see the same prefix.
        ZarnPrefix::SetRoot(folder);
        ::setenv("ZARN_PREFIX", folder.c_str(), 1);
        ZarnPrefix::Root(); // laid out on first use
        body();
        ZarnPrefix::SetRoot(m_a);
        ::setenv("ZARN_PREFIX", m_a.c_str(), 1);
    }

    // Runs the net tool with a verb on ZarnMorlService and returns its exit code; callers expect 0
    // on success.
    static int Net(const char* verb) { return ztest::RunProgram({ZARN_NET_TOOL, verb, "ZarnMorlService"}).exitCode; }

    // Prefix A: the service, a product database with two personalization
    // devices, and one remote setting.
    void ServeA()
    {
        // Two rows are PERSO DEVICE and one is not, so the device filter below must return exactly
        // two.
        const std::string db = ztest::MakeSqliteDataSource("Stelmar20_SQL");
        ASSERT_EQ(ztest::RunSql(db, ztest::GeneralKeyTable()), "");
        ASSERT_EQ(ztest::RunSql(db,
                                "INSERT INTO GENERALKEY(KEYNUM, KEYIDENT, KEYGEN, KEYVER, ZARNVERSION, "
                                "RECORDVERSION) VALUES (3, 'PERSO DEVICE', 'Line A', '1', 2, 1),"
                                "(7, 'PERSO DEVICE', 'Line B', '1', 2, 1), (5, 'TRANSPORT KEY', 'TK', '1', 2, 1);"),
                  "");
        CRegistrySettingsStore installer;
        // The remote setting is written straight into A's registry; B later reads it over the
        // wire.
        ASSERT_TRUE(installer.WriteRegistryString(m_text, "written on A"));
        SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
        // The image path is quoted so that a path with spaces stays one argument.
        const std::string image = std::string("\"") + ZARN_MORL_SERVICE + "\"";
        SC_HANDLE service = CreateService(manager, "ZarnMorlService", "Zarn MORL Service", SERVICE_ALL_ACCESS,
                                          SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                          image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(service);
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        // Once started, the service is reached at A's loopback address, as Exchange below does on
        // kServicePort.
        ASSERT_EQ(0, Net("start"));
    }

    // Prefix B names A's server by a name its host map holds.
    void NameAFromB(const std::string& line)
    {
        // The host map is an INI file with a [Hosts] section of name = address lines. The server
        // name is then set to ZARNDB01, which is looked up in it.
        ztest::WriteFile(m_b + "/hosts.ini", "; the Kestrin servers\n[Hosts]\n" + line + "\n");
        ZarnSettings::morl.Set("ZARNDB01");
    }

    ztest::TempDir m_other;
    std::string m_a, m_b;
    CClientInfo m_client;
    // One setting of each type, with its default, used from both prefixes.
    CZarnStringProperty m_text{2, "RemoteText", true, "d"};
    CZarnDwordProperty m_number{2, "RemoteNumber", true, 1};
    CZarnBinaryProperty m_blob{2, "RemoteBlob", true, CByteArray()};
};

TEST_F(KestrinRemoteTest, BReadsAndWritesAsSettingsAndListsItsDevices)
{
    ServeA();
    // Taken while still in A, because the loopback address belongs to the current prefix.
    const std::string addressA = ZarnPrefix::LoopbackAddressText();
    CMorlApi api;
    InPrefix(m_b, [&] {
        InstallRegistrySettingsStore();
        // Lower case and spaces around '=' still match ZARNDB01.
        NameAFromB("zarndb01 = " + addressA);
        ASSERT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
        CString text;
        EXPECT_EQ(api.GetStringPropertyValue(m_client, m_text, text), MORL_SUCCESS);
        EXPECT_STREQ(text.GetString(), "written on A");
        // 0xFFFFFFFF checks that the full unsigned 32-bit range crosses the wire.
        EXPECT_EQ(api.SetDwordPropertyValue(m_client, m_number, 0xFFFFFFFFul), MORL_SUCCESS);
        CByteArray bytes;
        // Each byte value from 0 to 255 once, zero included, so any change on the way would show.
        for (int i = 0; i < 256; ++i)
            bytes.Add(static_cast<BYTE>(i));
        EXPECT_EQ(api.SetBinaryPropertyValue(m_client, m_blob, bytes), MORL_SUCCESS);
        unsigned long dw = 0;
        EXPECT_EQ(api.GetDwordPropertyValue(m_client, m_number, dw), MORL_SUCCESS);
        EXPECT_EQ(dw, 0xFFFFFFFFul);
        CByteArray back;
        EXPECT_EQ(api.GetBinaryPropertyValue(m_client, m_blob, back), MORL_SUCCESS);
        EXPECT_EQ(back.vec(), bytes.vec());
        CZarnStringProperty missing(2, "NotThere", true, "");
        EXPECT_EQ(api.GetStringPropertyValue(m_client, missing, text), MORL_SETTING_MISSING);

        CGeneralObj filter;
        filter.Clear();
        filter.KEYIDENT = "PERSO DEVICE";
        CComPackageArray<CGeneralObj, 7, 0> devices;
        ASSERT_EQ(api.ObjGeneralGetObjects(m_client, filter, false, devices), MORL_SUCCESS);
        ASSERT_EQ(devices.GetSize(), 2);
        EXPECT_STREQ(devices.GetAt(0).KEYGEN.GetString(), "Line A");
        EXPECT_STREQ(devices.GetAt(1).KEYGEN.GetString(), "Line B");
        EXPECT_FALSE(fs::exists(m_b + "/odbc/Stelmar20_SQL.db")) << "B has no database of its own";
        EXPECT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
    });
    // What B wrote is in A's registry.
    CRegistrySettingsStore installer;
    // Back in A: the number that B wrote is read from A's own registry.
    DWORD inA = 0;
    EXPECT_TRUE(installer.ReadRegistryDword(m_number, inA));
    EXPECT_EQ(inA, 0xFFFFFFFFu);
}

TEST_F(KestrinRemoteTest, AnUnknownOrSilentServerIsUnavailable)
{
    ServeA();
    const std::string addressA = ZarnPrefix::LoopbackAddressText();
    CMorlApi api;
    InPrefix(m_b, [&] {
        InstallRegistrySettingsStore();
        // Each line fails in its own way: a name other than ZARNDB01, an address where nothing
        // answers, text that is not an address, and a loopback address that is not A's.
        for (const std::string& line : {std::string("OTHERNAME=") + addressA, std::string("ZARNDB01=192.0.2.10"),
                                        std::string("ZARNDB01=not an address"), std::string("ZARNDB01=127.1.2.3")}) {
            SCOPED_TRACE(line);
            NameAFromB(line);
            EXPECT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SERVER_UNAVAILABLE);
        }
        NameAFromB("ZARNDB01=" + addressA);
        ASSERT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
    });
    // With the service stopped after a successful initialize, calls report the server unavailable,
    // termination still succeeds, and a new initialize fails.
    ASSERT_EQ(0, Net("stop"));
    InPrefix(m_b, [&] {
        CString text;
        EXPECT_EQ(api.GetStringPropertyValue(m_client, m_text, text), MORL_SERVER_UNAVAILABLE);
        EXPECT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
        EXPECT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SERVER_UNAVAILABLE);
    });
}

// What Quarvel on B does with them: Add Equipment's personalization devices
// and the remote settings are A's.
TEST_F(KestrinRemoteTest, QuarvelOnBListsAsDevicesAndReadsAsSettings)
{
    ServeA();
    // Adds a device row with KEYBLOB and KEYHOLD set. Only this row yields names below; the two
    // rows added in ServeA yield none.
    const std::string db = m_a + "/odbc/Stelmar20_SQL.db";
    ASSERT_EQ(ztest::RunSql(db,
                            "INSERT INTO GENERALKEY(KEYNUM, KEYIDENT, KEYGEN, KEYVER, KEYBLOB, KEYHOLD, "
                            "ZARNVERSION, RECORDVERSION) VALUES (9, 'PERSO DEVICE', 'Press', '1', "
                            "CAST('PRESS-A' AS BLOB), '020104', 2, 1)"),
              "");
    const std::string addressA = ZarnPrefix::LoopbackAddressText();
    InPrefix(m_b, [&] {
        InstallRegistrySettingsStore();
        NameAFromB("ZARNDB01=" + addressA);
        CQUARVELApp app;
        ASSERT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
        CStringArray names;
        ASSERT_TRUE(app.GetPersoDeviceNames(names))
            << (Ui().Records().empty() ? "" : Ui().Records()[0].text.GetString());
        ASSERT_EQ(names.GetSize(), 2);
        // Both names come from the one row's KEYBLOB text, each with its own suffix.
        EXPECT_STREQ(names[0].GetString(), "PRESS-A_1");
        EXPECT_STREQ(names[1].GetString(), "PRESS-A_4");

        CClientInfo client;
        client.m_strMachineName = "CLIENTB";
        // From here on the settings store is the remote one, so Reload and Set go through the
        // client to A.
        InstallRemoteSettingsStore(client);
        EXPECT_STREQ(m_text.Reload().GetString(), "written on A");
        m_number.Set(42);
        EXPECT_EQ(CMorlApi::MorlTerminate("App Config"), MORL_SUCCESS);
    });
    CRegistrySettingsStore installer;
    DWORD inA = 0;
    EXPECT_TRUE(installer.ReadRegistryDword(m_number, inA));
    EXPECT_EQ(inA, 42u);
}

// Sends raw bytes to A's service; returns what came back before it closed.
std::string Exchange(const std::string& address, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(KestrinRemote::kServicePort);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buf[4096];
        // Reads until the peer closes, recv fails, or 12 s pass with nothing to read. A failed
        // connect returns an empty reply.
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 12000) <= 0)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            reply.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

// Puts a four-byte little-endian length before the body: a 3-byte body gets 03 00 00 00 first.
std::string Frame(const std::string& body)
{
    std::string f;
    for (int i = 0; i < 4; ++i)
        f += static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    return f + body;
}

TEST_F(KestrinRemoteTest, TheServiceChecksEveryLengthAndKeepsServing)
{
    ServeA();
    const std::string address = ZarnPrefix::LoopbackAddressText();
    // A length of 0xFFFFFFFF, far beyond any limit.
    const std::string huge("\xFF\xFF\xFF\xFF", 4);
    KestrinRemote::Message badClient;
    badClient.call = KestrinRemote::CALL_GET_SETTING;
    badClient.fields = {"not a package", "HKEY_LOCAL_MACHINE\\x", std::string(1, '\1')};
    // Each bad frame must be closed with no reply. Only the well-formed frame with invalid client
    // fields is answered, and the answer is MORL_PACKAGE_INVALID.
    const struct {
        const char* what;
        std::string bytes;
        bool answered;
    } cases[] = {
        {"a length over the limit", huge + "x", false},
        {"a field longer than its message", Frame(std::string("\4\x10\0\0\0abc", 8)), false},
        {"a cut-off length", Frame(std::string("\4\1\0", 3)), false},
        {"an empty message", Frame(""), false},
        {"nothing at all", "", false},
        {"a malformed client", Frame(KestrinRemote::Encode(badClient)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reply = Exchange(address, c.bytes);
        if (!c.answered) {
            EXPECT_EQ(reply, "");
            continue;
        }
        KestrinRemote::Message m;
        // A reply starts with its four-byte length, which is skipped before decoding.
        ASSERT_GE(reply.size(), 4u);
        ASSERT_TRUE(KestrinRemote::Decode(reply.substr(4), m));
        ASSERT_EQ(m.fields.size(), 1u);
        EXPECT_EQ(m.fields[0], KestrinRemote::Reply(MORL_PACKAGE_INVALID).fields[0]);
    }
    // Still serving.
    InPrefix(m_b, [&] {
        InstallRegistrySettingsStore();
        NameAFromB("ZARNDB01=" + address);
        EXPECT_EQ(CMorlApi::MorlInitialize("App Config"), MORL_SUCCESS);
    });
}

TEST(KestrinRemoteWire, DecodeTakesOnlyWholeFields)
{
    KestrinRemote::Message m;
    m.call = KestrinRemote::CALL_SET_SETTING;
    // The fields are an empty one, one with a zero byte inside, and one longer than 255 bytes,
    // which checks lengths wider than one byte.
    m.fields = {"", std::string("a\0b", 3), std::string(300, 'x')};
    KestrinRemote::Message back;
    ASSERT_TRUE(KestrinRemote::Decode(KestrinRemote::Encode(m), back));
    EXPECT_EQ(back.call, m.call);
    EXPECT_EQ(back.fields, m.fields);
    const std::string whole = KestrinRemote::Encode(m);
    // Cut 1 ends the call byte. Cut 5 adds the empty field's 4-byte length, and cut 12 adds 4 + 3
    // for "a\0b"; every other cut falls inside a length or a body.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        KestrinRemote::Message part;
        const bool ok = KestrinRemote::Decode(whole.substr(0, cut), part);
        // Only the ends of whole fields decode.
        EXPECT_EQ(ok, cut == 1 || cut == 5 || cut == 12) << cut;
    }
    // A call byte followed by 17 zero lengths, that is 17 empty fields, is more fields than Decode
    // takes.
    EXPECT_FALSE(KestrinRemote::Decode(std::string("\1", 1) + std::string(17 * 4, '\0'), back)) << "too many fields";
}

TEST(KestrinRemoteWire, IdentitiesAndKeyObjectsTravelWhole)
{
    Kestrin::Identity who;
    who.component = 26;
    who.machineName = "ZARNB";
    who.machineIp = "127.0.0.2";
    // The zero byte inside the name checks that strings travel by length and not up to a
    // terminator.
    who.userName = std::string("op\0erator", 9);
    Kestrin::Identity back;
    ASSERT_TRUE(KestrinRemote::DecodeIdentity(KestrinRemote::EncodeIdentity(who), back));
    EXPECT_EQ(back.component, 26u);
    EXPECT_EQ(back.machineName, who.machineName);
    EXPECT_EQ(back.machineIp, who.machineIp);
    EXPECT_EQ(back.userName, who.userName);

    std::vector<Kestrin::KeyObject> objects(3);
    // A key number beyond 32 bits and the top of the unsigned range check the integer widths.
    objects[0].keyNum = -5000000000LL;
    objects[0].keyBlob = std::string("\0\xFF", 2);
    objects[0].zarnVersion = 3;
    objects[0].recordVersion = 0xFFFFFFFFu;
    objects[1].keyIdent = "PERSO DEVICE";
    objects[1].query = std::string(1, char(Kestrin::SELECT_KEYPATH));
    objects[2].keyPath = "c:\\keys";
    const std::string field = KestrinRemote::EncodeKeyObjects(objects);
    std::vector<Kestrin::KeyObject> got;
    ASSERT_TRUE(KestrinRemote::DecodeKeyObjects(field, got));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].keyNum, -5000000000LL);
    EXPECT_EQ(got[0].keyBlob, objects[0].keyBlob);
    EXPECT_EQ(got[0].zarnVersion, 3u);
    EXPECT_EQ(got[0].recordVersion, 0xFFFFFFFFu);
    EXPECT_EQ(got[1].keyIdent, "PERSO DEVICE");
    EXPECT_EQ(got[1].query, objects[1].query);
    EXPECT_EQ(got[2].keyPath, "c:\\keys");
    // An empty list comes back as an empty vector.
    ASSERT_TRUE(KestrinRemote::DecodeKeyObjects(KestrinRemote::EncodeKeyObjects({}), got));
    EXPECT_TRUE(got.empty());

    // Anything cut off, or a field of another shape, is refused whole.
    for (size_t cut = 1; cut < field.size(); cut += 7) {
        // A cut may still decode as a shorter list, so only a decode that yields all three objects
        // would mean a cut-off field was taken.
        EXPECT_FALSE(KestrinRemote::DecodeKeyObjects(field.substr(0, cut), got) && got.size() == 3) << cut;
    }
    // Each decoder refuses the other's encoding; got is empty after the refusal.
    EXPECT_FALSE(KestrinRemote::DecodeIdentity(KestrinRemote::EncodeKeyObject(objects[0]), back));
    EXPECT_FALSE(KestrinRemote::DecodeKeyObjects(KestrinRemote::EncodeIdentity(who), got));
    EXPECT_TRUE(got.empty());
}

} // namespace
