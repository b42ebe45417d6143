// Device tests through Brantock: the LMK check value, key-reader tests and
// HSM commands against a fake HSM and closed ports on loopback, PC/SC against
// the virtual readers of pcscd, and every operation without the class.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Brantock.h"
#include "BrantockTestSeam.h"
#include "DeviceTests.h"
#include "FakeHsm.h"
#include "MswNet.h"
#include "PcscDaemon.h"
#include "RegistrySettingsStore.h"
#include "TestPrefix.h"
#include "WaitCursor.h"
#include "WinReg.h"
#include "dlgPing.h"

namespace {

using ztest::FakeHsm;
using Bytes = FakeHsm::Bytes;
using Texts = std::vector<CString>;

// Copies the bytes one at a time into the CByteArray that the device API takes.
CByteArray ArrayOf(const Bytes& b)
{
    CByteArray a;
    for (unsigned char c : b)
        a.Add(c);
    return a;
}

// Records the wait cursor's changes while it lives.
struct CursorWatch {
    // Each shown or hidden state the handler reported, in order. {true, false} means the cursor
    // was shown once and then hidden again.
    std::vector<bool> changes;
    CursorWatch()
    {
        // Replaces the process-wide wait-cursor handler, so only one watch should live at a time.
        // The destructor resets the handler to null.
        WaitCursor::SetHandler([this](bool shown) { changes.push_back(shown); });
    }
    ~CursorWatch() { WaitCursor::SetHandler(nullptr); }
    // True only when the last change left the cursor shown, which means an operation showed it and
    // never hid it.
    bool Shown() const { return !changes.empty() && changes.back(); }
};

class DeviceTestsTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // Registers the seam before each test. TearDown then checks that every reservation handed
        // out was released, bringing the count back to zero.
        ASSERT_EQ(BrantockTestSeam::Register(), S_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(BrantockTestSeam::Get().reservations.load(), 0u);
        PrefixTest::TearDown();
    }
};

TEST_F(DeviceTestsTest, LmkRequestIsTheNcCommand)
{
    CByteArray command;
    LmkCheck::BuildLmkCheckCommand(command);
    // The request is the six characters 1234NC behind a two-byte length of 00 06.
    EXPECT_EQ(Bytes(command.GetData(), command.GetData() + command.GetSize()),
              (Bytes{0x00, 0x06, '1', '2', '3', '4', 'N', 'C'}));
}

TEST_F(DeviceTestsTest, LmkReplyParsing)
{
    // Every reply is framed: 1234, a two-letter response code, a two-character error code, the
    // check value and a nine-character trailer.
    const std::string value = FakeHsm::kCheckValue;
    auto reply = [&](const std::string& code, const std::string& errorCode) {
        return FakeHsm::Frame("1234" + code + errorCode + value + "123456789");
    };
    struct Case {
        const char* name;
        Bytes reply;
        const char* error; // null: accepted
    };
    // Per the case names, the good reply is 35 bytes and its length field reads 00 21. badLength
    // changes the low byte to 0x22, while longer and shorter move the total to 36 and 34 bytes.
    Bytes badLength = reply("ND", "00");
    badLength[1] = 0x22;
    Bytes longer = reply("ND", "00");
    longer.push_back('x');
    Bytes shorter = reply("ND", "00");
    shorter.pop_back();
    const Case cases[] = {
        {"good", reply("ND", "00"), nullptr},
        {"bare error reply", FakeHsm::Frame("1234NC"), "Error in Response Length"},
        {"34 bytes", shorter, "Unknown Error in Response Data"},
        {"36 bytes", longer, "Unknown Error in Response Data"},
        {"empty", {}, "Unknown Error in Response Data"},
        {"length field not 00 21", badLength, "Unknown Error in Response Data"},
        {"response code", reply("NE", "00"), "Error in Response Code"},
        {"01", reply("ND", "01"), "Unknown Error in Error Code"},
        {"0X", reply("ND", "0X"), "Unknown Error in Error Code"},
        {"13", reply("ND", "13"), "Error in LMK Error Code"},
        {"40", reply("ND", "40"), "Error in Firmware PROM Error Code"},
        {"41", reply("ND", "41"), "Error in HW/SW Error Code"},
        {"42", reply("ND", "42"), "Error in DES Crypto-Propcessor Error Code"},
        {"99", reply("ND", "99"), "Unknown Error in Error Code"},
    };
    for (const Case& c : cases) {
        Ui().Clear();
        // A non-empty starting value shows that a rejected reply leaves the output untouched.
        CString stored = "previous value!!";
        // The parser returns true only for the good case. Every rejection shows exactly one
        // message: a fixed prefix followed by the case's error text.
        EXPECT_EQ(LmkCheck::ParseLmkCheckResponse(ArrayOf(c.reply), stored), c.error == nullptr) << c.name;
        if (c.error) {
            EXPECT_EQ(stored, "previous value!!") << c.name;
            EXPECT_EQ(Ui().Texts(),
                      Texts{CString("Error occuered while getting the LMK Value for the HSM - ") + c.error})
                << c.name;
        } else {
            EXPECT_EQ(stored, value.c_str()) << c.name;
            EXPECT_TRUE(Ui().Texts().empty()) << c.name;
        }
    }
}

TEST_F(DeviceTestsTest, LmkCheckValueFromTheHsm)
{
    FakeHsm hsm;
    CString value;
    CursorWatch cursor;
    EXPECT_TRUE(LmkCheck::GetLmkCheckValue("HSM1", "127.0.0.1", hsm.Port(), value));
    // Shown for the call and hidden once it returns.
    EXPECT_EQ(cursor.changes, (std::vector<bool>{true, false}));
    EXPECT_EQ(value, FakeHsm::kCheckValue);
    EXPECT_TRUE(Ui().Texts().empty());
    ASSERT_EQ(hsm.Requests().size(), 1u);
    // Exactly one request reached the fake, and it is byte for byte the command that
    // BuildLmkCheckCommand builds.
    EXPECT_EQ(hsm.Requests()[0], (Bytes{0x00, 0x06, '1', '2', '3', '4', 'N', 'C'}));
}

TEST_F(DeviceTestsTest, LmkCheckValueFailures)
{
    const char kTest[] = "Unable to Get LMK Check Value. Please Test the device.";
    struct Case {
        const char* name;
        FakeHsm::Script script;
        Texts texts;
    };
    // Wraps a fixed answer as a script that ignores the request it receives.
    auto with = [](FakeHsm::Answer a) { return [a](const Bytes&) { return a; }; };
    FakeHsm::Answer closed;
    // The fake closes the connection instead of replying.
    closed.closeInstead = true;
    FakeHsm::Answer late = FakeHsm::Standard(FakeHsm::Frame("1234NC"));
    // A 6500 ms delay makes the call fail with the same message as a closed connection.
    late.delayMs = 6500;
    FakeHsm::Answer split = FakeHsm::Standard(FakeHsm::Frame("1234NC"));
    // The reply arrives split ({1, 2, 20}) with 30 ms gaps. The case expects it to be read whole
    // and accepted.
    split.splits = {1, 2, 20};
    split.delayMs = 30;
    // A parse error shows two messages, the parser's and then the caller's. Transport failures
    // show only the generic one, and a split reply shows none.
    const Case cases[] = {
        {"error code 13",
         [](const Bytes& r) { return FakeHsm::Standard(r, "13"); },
         {"Error occuered while getting the LMK Value for the HSM - Error in LMK Error Code",
          "Unable to Get LMK Check Value. Parse HSM Response returned an error."}},
        {"closed before replying", with(closed), {kTest}},
        {"too late", with(late), {kTest}},
        {"split across segments", with(split), {}},
    };
    for (const Case& c : cases) {
        Ui().Clear();
        FakeHsm hsm(c.script);
        CString value = "unchanged";
        const bool ok = LmkCheck::GetLmkCheckValue("HSM1", "127.0.0.1", hsm.Port(), value);
        // A call succeeds exactly in the cases that expect no message.
        EXPECT_EQ(ok, c.texts.empty()) << c.name;
        EXPECT_EQ(Ui().Texts(), c.texts) << c.name;
        if (!ok) {
            EXPECT_EQ(value, "unchanged") << c.name;
        }
        // Released whatever the send did.
        EXPECT_EQ(BrantockTestSeam::Get().reservations.load(), 0u) << c.name;
    }

    // Nobody listening: the reservation fails and nothing is sent.
    Ui().Clear();
    // A port with nobody listening on it.
    ztest::ClosedPort port;
    CString value;
    EXPECT_FALSE(LmkCheck::GetLmkCheckValue("HSM1", "127.0.0.1", port.Port(), value));
    EXPECT_EQ(Ui().Texts(), Texts{kTest});
}

TEST_F(DeviceTestsTest, TcpKeyReaderTestThroughBrantock)
{
    CursorWatch cursor;
    FakeHsm listening;
    ztest::ClosedPort closed;
    // One call to a listening port and one to a closed port. Each call shows exactly one message
    // box, in call order.
    DeviceTests::TestTcpipDevice("KR1", "127.0.0.1", listening.Port());
    DeviceTests::TestTcpipDevice("KR1", "127.0.0.1", closed.Port());
    const auto records = Ui().Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text,
              FormatString("Successfully tested connection to key reader at 127.0.0.1 & %d", listening.Port()));
    // Success uses the information icon. The failure below is a plain MB_OK box with no icon bits
    // set.
    EXPECT_EQ(records[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(records[1].text,
              FormatString("Connection test failed for key reader at 127.0.0.1 & %d. due to the following error - "
                           "Connection refused",
                           closed.Port()));
    EXPECT_EQ(records[1].type, MB_OK);
    // The cursor ends hidden after both calls.
    EXPECT_FALSE(cursor.Shown());
}

TEST_F(DeviceTestsTest, HsmCommandThroughTheApplication)
{
    FakeHsm hsm;
    CByteArray reply;
    const CByteArray command = ArrayOf(FakeHsm::Frame("SDFGJA123456789012"));
    EXPECT_TRUE(DeviceTests::TestHsm("HSM1", "127.0.0.1", hsm.Port(), command, reply));
    // The fake answers the framed command with its own framed reply, which TestHsm hands back
    // unchanged.
    EXPECT_EQ(Bytes(reply.GetData(), reply.GetData() + reply.GetSize()), FakeHsm::Frame("SDFGJB00"));
    ztest::ClosedPort closed;
    EXPECT_FALSE(DeviceTests::TestHsm("HSM1", "127.0.0.1", closed.Port(), command, reply));
    // On failure the reply buffer is emptied rather than left holding the previous reply.
    EXPECT_EQ(reply.GetSize(), 0);
    EXPECT_TRUE(Ui().Texts().empty()); // the caller shows the outcome
}

TEST_F(DeviceTestsTest, EveryOperationWithoutTheClassShowsItsMessage)
{
    CursorWatch cursor;
    // With the seam unregistered, every operation below fails and shows its own message, in the
    // order the calls are made.
    ASSERT_EQ(BrantockTestSeam::Unregister(), S_OK);
    CStringArray readers;
    DeviceTests::GetPcscReaderList(readers);
    EXPECT_EQ(readers.GetSize(), 0);
    DeviceTests::TestTcpipDevice("KR1", "10.0.0.9", 1500);
    DeviceTests::TestPCSCKeyReader("KR2", "host1", "Reader 0");
    CByteArray reply;
    // The HSM message ends at "is " with an empty error detail.
    EXPECT_FALSE(DeviceTests::TestHsm("HSM1", "10.0.0.8", 1501, CByteArray(), reply));
    CString value = "unchanged";
    EXPECT_FALSE(LmkCheck::GetLmkCheckValue("HSM1", "10.0.0.8", 1501, value));
    EXPECT_EQ(value, "unchanged");
    EXPECT_EQ(Ui().Texts(),
              (Texts{"Error occurred while obtaining PCSC reader list.\nThe Brantock service may not be running.",
                     "Exception occurred in TestTcpipDevice. The Brantock Service may not be running.\nDevice "
                     "Name=KR1 IP=10.0.0.9",
                     "An Exception occurred in TestPCSCKeyReader.\nDevice Name=KR2 Host Name=host1 PCSC ID=Reader "
                     "0.\nVerify that Brantock and PC/SC key reader services are running",
                     "Error occurred while testing HSM HSM1 with Ip 10.0.0.8 and Port Number 1501. The error detail "
                     "returned from Resource is ",
                     "Unable to Get LMK Check Value. Please Test the device."}));
    // No failing operation leaves the wait cursor shown.
    EXPECT_FALSE(cursor.Shown());
}

// The product mode is read once per process: the case runs in a child of its own.
TEST_F(DeviceTestsTest, ModesOneAndThreeOpenThePingDialog)
{
    // The threadsafe style re-executes the test binary for each child. The mode, read once per
    // process, is therefore read after the registry value written inside that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (DWORD mode : {1u, 3u}) {
        EXPECT_EXIT(
            {
                InstallRegistrySettingsStore();
                HKEY key = nullptr;
                RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vantrell\\Zarn", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               &key, nullptr);
                RegSetValueEx(key, "ZarnMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof mode);
                RegCloseKey(key);
                CString shown;
                Ui().QueueDialog([&](CUiDialog& d) {
                    // The cast throws if the queued dialog is not the ping dialog, and the child
                    // then fails to print the expected line.
                    auto& ping = dynamic_cast<CdlgPing&>(d);
                    // Records the ping command line and whether it was already running when the
                    // dialog was shown.
                    shown = ping.CommandLine() + (ping.IsRunning() ? " running" : "");
                    return IDOK;
                });
                ztest::ClosedPort closed;
                DeviceTests::TestTcpipDevice("KR1", "127.0.0.1", closed.Port());
                std::fprintf(stderr, "[%s|%zu]\n", shown.GetString(), Ui().Texts().size());
                std::fflush(stderr);
                std::error_code ec;
                std::filesystem::remove_all(PrefixDir(), ec);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "\\[ping -c 4 127.0.0.1 running\\|0\\]");
    }
}

class DeviceTestsPcscTest : public DeviceTestsTest {
protected:
    void SetUp() override
    {
        // Set up first: TearDown runs after a skip too.
        DeviceTestsTest::SetUp();
        // Skips when the shared pcscd instance is not ready, and prints the reason it gives.
        if (!ztest::PcscDaemon::Shared().Ready())
            GTEST_SKIP() << "PC/SC: " << ztest::PcscDaemon::Shared().Reason();
    }
};

TEST_F(DeviceTestsPcscTest, VirtualReadersAreListedAndTested)
{
    CStringArray readers;
    DeviceTests::GetPcscReaderList(readers);
    // Readers are listed as host:reader under the local host name.
    const CString host = MswNet::GetHostName(false);
    std::vector<std::string> list;
    for (INT_PTR k = 0; k < readers.GetSize(); ++k)
        list.push_back(readers[k].str());
    // Only checks that reader 0 is present, since other virtual readers may be listed too.
    ASSERT_NE(std::find(list.begin(), list.end(), (host + ":" + ztest::PcscDaemon::kReader0).str()), list.end());

    // A known reader, an unknown reader on this host, and a known reader on another host. Only the
    // first succeeds, and the third fails because remote readers are refused.
    DeviceTests::TestPCSCKeyReader("KR2", host, ztest::PcscDaemon::kReader0);
    DeviceTests::TestPCSCKeyReader("KR3", host, "No Such Reader");
    DeviceTests::TestPCSCKeyReader("KR4", "elsewhere", ztest::PcscDaemon::kReader0);
    EXPECT_EQ(Ui().Texts(),
              (Texts{"Successfully tested connection to key reader at " + host + " : " + ztest::PcscDaemon::kReader0,
                     "Connection test failed for key reader at " + host
                         + " : No Such Reader. due to the following error - Unknown reader specified..\nVerify that "
                           "Brantock and PC/SC key reader services are running",
                     CString("Connection test failed for key reader at elsewhere : ") + ztest::PcscDaemon::kReader0
                         + ". due to the following error - remote PC/SC readers are not supported.\nVerify that "
                           "Brantock and PC/SC key reader services are running"}));
}

} // namespace
