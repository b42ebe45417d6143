// The Test HSM dialog: command parsing, the reply shown, and a real exchange
// with a fake HSM on loopback through Brantock.
#include <gtest/gtest.h>

#include <vector>

#include "Brantock.h"
#include "BrantockTestSeam.h"
#include "FakeHsm.h"
#include "TestPrefix.h"
#include "dlgTestHSM.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies a byte array into a vector, so that EXPECT_EQ can compare it and print it on failure.
Bytes Of(const CByteArray& a)
{
    return Bytes(a.GetData(), a.GetData() + a.GetSize());
}

// Takes the characters of a string as bytes, with no terminator added.
Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

class TestHsmDialogTest : public PrefixTest {
protected:
    void SetUp() override
    {
        PrefixTest::SetUp();
        // The Brantock test seam is registered before each test. The ASSERT stops the test if
        // registration fails, so no exchange runs without it.
        ASSERT_EQ(BrantockTestSeam::Register(), S_OK);
    }
};

TEST_F(TestHsmDialogTest, OpensWithTheDefaultCommand)
{
    // The arguments are the device name, the address and the port that OnTest connects to.
    CdlgTestHSM dlg("HSM1", "127.0.0.1", 1500);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.GetWindowCaption(), "Test HSM");
    EXPECT_EQ(dlg.m_nHsmType, CdlgTestHSM::kThales);
    EXPECT_EQ(dlg.m_nCommandKind, CdlgTestHSM::kDefaultCommand);
    // The default command text holds two escaped length bytes, 0x00 and 0x12 (18), followed by 18
    // characters. OnInitDialog already parses it into m_CommandBytes.
    EXPECT_EQ(dlg.m_strCommand, "\\x00\\x12SDFGJA123456789012");
    EXPECT_TRUE(dlg.m_bCommandEnabled);
    EXPECT_TRUE(dlg.m_bCommandReadOnly);
    EXPECT_TRUE(dlg.m_bTestEnabled);
    EXPECT_TRUE(dlg.m_strResponse.IsEmpty());
    EXPECT_EQ(dlg.m_nTimeOut, 30u);
    Bytes expected{0x00, 0x12};
    const Bytes body = Text("SDFGJA123456789012");
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(Of(dlg.m_CommandBytes), expected);
}

TEST_F(TestHsmDialogTest, ParsingTypedCommands)
{
    // message is the one text the parser shows itself. Every other invalid command is refused
    // silently.
    struct Case {
        const char* text;
        bool valid;
        Bytes bytes;
        const char* message; // shown by the parser itself
    };
    Bytes defaultBytes{0x00, 0x12};
    for (char c : std::string("SDFGJA123456789012"))
        defaultBytes.push_back(static_cast<unsigned char>(c));
    // \X or \x escapes need two hex digits. The decimal form starts with two digits that become a
    // two-byte length, and its letters are upper-cased, so "06abcdnc" sends ABCDNC. "18" matches
    // the 18-character body, and the same body under "17" is refused. "06AB" is short and is the
    // only case that shows "Invalid HSM Command".
    const Case cases[] = {
        {"\\X00\\X06ABCDNC", true, {0x00, 0x06, 'A', 'B', 'C', 'D', 'N', 'C'}, nullptr},
        {"06ABCDNC", true, {0x00, 0x06, 'A', 'B', 'C', 'D', 'N', 'C'}, nullptr},
        {"06abcdnc", true, {0x00, 0x06, 'A', 'B', 'C', 'D', 'N', 'C'}, nullptr},
        {"\\x00\\x12SDFGJA123456789012", true, defaultBytes, nullptr},
        {"18SDFGJA123456789012", true, defaultBytes, nullptr},
        {"17SDFGJA123456789012", false, {}, nullptr},
        {"\\X00\\X02\\X4E\\X43", true, {0x00, 0x02, 0x4E, 0x43}, nullptr},
        {"\\X00\\X02\\Q1", false, {}, nullptr},
        {"06AB", false, {}, "Invalid HSM Command"},
        {"06ABCXNC", false, {}, nullptr}, // the decimal form may not have X sixth
        // A sign or blank would write a longer length field.
        {"-5ABCDE", false, {}, nullptr},
        {" 6ABCDEF", false, {}, nullptr},
        {"6ABCDEF", false, {}, nullptr},
        // \X needs two hex digits inside the text.
        {"03AB\\XZZ", false, {}, nullptr},
        {"03ABC\\X", false, {}, nullptr},
        {"03ABC\\X4", false, {}, nullptr},
        {"\\XG0\\X06ABCDNC", false, {}, nullptr},
        {"\\X00\\X00", true, {0x00, 0x00}, nullptr},
    };
    for (const Case& c : cases) {
        Ui().Clear();
        CdlgTestHSM dlg("HSM1", "127.0.0.1", 1500);
        dlg.m_strCommand = c.text;
        // ParseCommandText reads m_strCommand. m_CommandBytes is compared only when the parse
        // succeeds.
        EXPECT_EQ(dlg.ParseCommandText(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(Of(dlg.m_CommandBytes), c.bytes) << c.text;
        }
        if (c.message) {
            EXPECT_EQ(Ui().Texts(), std::vector<CString>{c.message}) << c.text;
        } else {
            EXPECT_TRUE(Ui().Texts().empty()) << c.text;
        }
    }
}

TEST_F(TestHsmDialogTest, RepliesAreShownAsText)
{
    CdlgTestHSM dlg("HSM1", "127.0.0.1", 1500);
    CString text;
    // An empty reply returns false and shows "Test Failed.".
    EXPECT_FALSE(dlg.FormatThalesResponse(CByteArray(), text));
    EXPECT_EQ(text, "Test Failed.");
    CByteArray reply;
    for (BYTE b : {BYTE(0x00), BYTE(0x41), BYTE('S'), BYTE(0x07), BYTE(0xC3), BYTE('J')})
        reply.Add(b);
    EXPECT_TRUE(dlg.FormatThalesResponse(reply, text));
    // The first two bytes are always escaped as hex, even 0x41. After them, printable bytes appear
    // as themselves and other bytes as \x with upper-case hex. The custom format escapes only
    // non-printable bytes, so 0x41 shows as "A".
    EXPECT_EQ(text, "\\x00\\x41S\\x07\\xC3J");
    EXPECT_EQ(CdlgTestHSM::FormatCustomResponse(reply), "\\x00AS\\x07\\xC3J");
    EXPECT_EQ(CdlgTestHSM::FormatCustomResponse(CByteArray()), "Test Failed.");
    CByteArray one;
    one.Add('A');
    EXPECT_TRUE(dlg.FormatThalesResponse(one, text));
    // A one-byte reply is escaped in full, because it falls inside the two-byte length prefix.
    EXPECT_EQ(text, "\\x41");
}

TEST_F(TestHsmDialogTest, TestSendsTheDefaultCommandAndShowsTheReply)
{
    ztest::FakeHsm hsm;
    CdlgTestHSM dlg("HSM1", "127.0.0.1", hsm.Port());
    dlg.OnInitDialog();
    dlg.OnTest();
    // One request reaches the fake HSM, identical byte for byte to the parsed default command.
    ASSERT_EQ(hsm.Requests().size(), 1u);
    EXPECT_EQ(hsm.Requests()[0], Of(dlg.m_CommandBytes));
    EXPECT_EQ(dlg.m_strResponse, "\\x00\\x08SDFGJB00");
    EXPECT_TRUE(dlg.m_bResponseEnabled);
    EXPECT_TRUE(dlg.m_bResponseReadOnly);
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(TestHsmDialogTest, DefaultCommandWithoutJBIsAnInvalidResponse)
{
    // The handler answers with a framed reply. The shown text below begins \x00\x08, which is the
    // 8-character body's length.
    ztest::FakeHsm hsm([](const Bytes&) {
        ztest::FakeHsm::Answer a;
        a.reply = ztest::FakeHsm::Frame("SDFGJZ15");
        return a;
    });
    CdlgTestHSM dlg("HSM1", "127.0.0.1", hsm.Port());
    dlg.OnInitDialog();
    dlg.OnTest();
    EXPECT_EQ(dlg.m_strResponse, "\\x00\\x08SDFGJZ15");
    // The reply is still shown, and the message comes on top of it.
    EXPECT_EQ(Ui().Texts(), std::vector<CString>{"An invalid response was received from the HSM."});
}

TEST_F(TestHsmDialogTest, NoHsmGivesTestFailedWithoutTheInvalidResponseBox)
{
    // ClosedPort supplies a port with no listener, so the connection fails.
    ztest::ClosedPort closed;
    CdlgTestHSM dlg("HSM1", "127.0.0.1", closed.Port());
    dlg.OnInitDialog();
    dlg.OnTest();
    EXPECT_EQ(dlg.m_strResponse, "Test Failed.");
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(TestHsmDialogTest, TimeOutMustBeBetweenOneAndOneHundredTwenty)
{
    ztest::FakeHsm hsm;
    const struct {
        const char* text;
        bool sent;
    } cases[] = {{"0", false}, {"1", true}, {"120", true}, {"121", false}};
    size_t sent = 0;
    for (const auto& c : cases) {
        Ui().Clear();
        CdlgTestHSM dlg("HSM1", "127.0.0.1", hsm.Port());
        dlg.OnInitDialog();
        dlg.m_strTimeOutText = c.text;
        dlg.OnTest();
        if (c.sent) {
            ++sent;
            EXPECT_TRUE(Ui().Texts().empty()) << c.text;
        } else {
            EXPECT_EQ(Ui().Texts(),
                      std::vector<CString>{"Time-out value should be between 1 and 120. Please enter correct value"})
                << c.text;
            // A refused time-out puts the focus on the time-out field.
            EXPECT_EQ(dlg.GetFocusControl(), static_cast<UINT>(CdlgTestHSM::IDC_TIMEOUT)) << c.text;
        }
        EXPECT_EQ(hsm.Requests().size(), sent) << c.text;
    }
}

TEST_F(TestHsmDialogTest, InvalidUserCommands)
{
    ztest::FakeHsm hsm;
    CdlgTestHSM dlg("HSM1", "127.0.0.1", hsm.Port());
    dlg.OnInitDialog();
    // User Defined empties the command, makes it editable and focuses it.
    dlg.OnUserDefined();
    EXPECT_FALSE(dlg.m_bCommandReadOnly);
    EXPECT_TRUE(dlg.m_strCommand.IsEmpty());
    EXPECT_EQ(dlg.GetFocusControl(), static_cast<UINT>(CdlgTestHSM::IDC_COMMAND));
    // Test is enabled by any non-empty text. The invalid "17" command is caught only when OnTest
    // runs.
    dlg.OnCommandChanged("");
    EXPECT_FALSE(dlg.m_bTestEnabled);
    dlg.OnCommandChanged("17SDFGJA123456789012");
    EXPECT_TRUE(dlg.m_bTestEnabled);
    dlg.OnTest();
    EXPECT_EQ(Ui().Texts(), std::vector<CString>{"The command is not in a valid format"});

    // Custom: no message, the response is emptied.
    Ui().Clear();
    // The Custom type disables the Default radio and forces User Defined.
    dlg.OnHsmTypeChanged(CdlgTestHSM::kCustom);
    EXPECT_FALSE(dlg.m_bDefaultEnabled);
    EXPECT_EQ(dlg.m_nCommandKind, CdlgTestHSM::kUserDefined);
    dlg.m_strResponse = "old";
    dlg.OnCommandChanged("\\X00\\X02\\Q1");
    dlg.OnTest();
    // With the Custom type, an invalid command empties the response, shows no message and sends
    // nothing.
    EXPECT_TRUE(dlg.m_strResponse.IsEmpty());
    EXPECT_TRUE(Ui().Texts().empty());
    EXPECT_TRUE(hsm.Requests().empty());

    // A valid custom command goes out and comes back as text.
    dlg.OnCommandChanged("06abcdxy");
    dlg.OnTest();
    ASSERT_EQ(hsm.Requests().size(), 1u);
    // The lower-case letters are upper-cased before the command is sent.
    EXPECT_EQ(hsm.Requests()[0], (Bytes{0x00, 0x06, 'A', 'B', 'C', 'D', 'X', 'Y'}));
    EXPECT_EQ(dlg.m_strResponse, "\\x00\\x08ABCDXZ68");

    // Back to Thales: User Defined and the typed text stay.
    dlg.OnHsmTypeChanged(CdlgTestHSM::kThales);
    // Switching back to kThales keeps the command kind and the typed text, and enables the Default
    // radio again.
    EXPECT_EQ(dlg.m_nCommandKind, CdlgTestHSM::kUserDefined);
    EXPECT_EQ(dlg.m_strCommand, "06abcdxy");
    EXPECT_FALSE(dlg.m_bCommandReadOnly);
    EXPECT_TRUE(dlg.m_bDefaultEnabled);
}

} // namespace
