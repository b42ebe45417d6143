/*
 * Sends one command to an HSM and shows the reply. The default command is kept as ready-made bytes
 * in m_CommandBytes, while a user-defined command is typed text that ParseCommandText turns into
 * bytes with a two-byte big-endian length prefix. OnTest first checks the time-out (1 to 120),
 * parses only user-defined commands, sends through CQUARVELApp::TestHsm and formats the reply for
 * the chosen HSM type. Choosing the custom type forces user-defined mode, and m_bDefaultCommand
 * decides whether reply bytes 6 and 7 are checked.
 */
#include "dlgTestHSM.h"

#include <cctype>

#include "DataExchange.h"
#include "QUARVELApp.h"
#include "MswBytes.h"
#include "WaitCursor.h"

// The text form of the bytes SetDefaultCommand builds: 0x12 is 18, the number of characters after
// the two escapes.
const char* const CdlgTestHSM::kDefaultCommandText = "\\x00\\x12SDFGJA123456789012";

namespace {

bool IsHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Two hex digits become one byte: only the first byte HexToBuffer writes is kept, and the count is
// ignored.
void AppendHexByte(CByteArray& bytes, const CString& twoDigits)
{
    BYTE b[2] = {};
    int count = 0;
    MswString::HexToBuffer(twoDigits, b, count);
    bytes.Add(b[0]);
}

// Printable bytes as they are, the others as \xHH.
void AppendShown(CString& text, BYTE b)
{
    // Non-printable bytes are shown as escapes, so 0x0A appears as \x0A.
    if (std::isprint(b))
        text += static_cast<char>(b);
    else
        text += FormatString("\\x%02X", b);
}

} // namespace

CdlgTestHSM::CdlgTestHSM(const char* deviceName, const char* ipAddress, int port, HWND)
    : CDialog(IDD),
      m_strDeviceName(deviceName),
      m_nPort(port),
      m_strIpAddress(ipAddress)
{
}

bool CdlgTestHSM::SetField(const char* name, const CString& value)
{
    // Only text is stored here; the time-out text is parsed later, by ReadTimeOut inside OnTest.
    const CString field(name);
    if (field == "command")
        m_strCommand = value;
    else if (field == "timeout")
        m_strTimeOutText = value;
    else
        return false;
    return true;
}

BOOL CdlgTestHSM::OnInitDialog()
{
    SetWindowText("Test HSM");
    // Starts with the default command already in m_CommandBytes, so Test can send it without
    // parsing.
    m_nHsmType = kThales;
    m_nCommandKind = kDefaultCommand;
    SetDefaultCommand();
    m_nTimeOut = 30;
    m_strTimeOutText = "30";
    return TRUE;
}

void CdlgTestHSM::SetDefaultCommand()
{
    m_bTestEnabled = true;
    m_bCommandEnabled = true;
    m_bCommandReadOnly = true;
    m_strCommand = kDefaultCommandText;
    m_strResponse.Empty();
    // Marks the bytes as the built-in command, which makes OnTest check reply bytes 6 and 7.
    m_bDefaultCommand = 1;
    m_CommandBytes.RemoveAll();
    BYTE length[2] = {};
    int count = 0;
    // "%04X" of 18 gives "0012", that is, bytes 0x00 and 0x12. With the 18 characters that follow,
    // that makes 20 bytes, the same bytes ParseCommandText makes from kDefaultCommandText.
    MswString::HexToBuffer(FormatString("%04X", 18), length, count);
    m_CommandBytes.Add(length[0]);
    m_CommandBytes.Add(length[1]);
    for (const char* p = "SDFG"
                         "JA"
                         "123456789012";
         *p; ++p)
        m_CommandBytes.Add(static_cast<BYTE>(*p));
}

void CdlgTestHSM::OnHsmTypeChanged(int index)
{
    m_nHsmType = index;
    // The custom type has no default command, so it forces user-defined mode with an empty,
    // editable command.
    if (index == kCustom) {
        m_bDefaultEnabled = false;
        m_bUserDefinedEnabled = true;
        m_nCommandKind = kUserDefined;
        m_bCommandReadOnly = false;
        m_bCommandEnabled = true;
        m_strCommand.Empty();
    } else {
        m_bDefaultEnabled = true;
        m_bUserDefinedEnabled = true;
        // Back on Thales the command kind is kept; the command is editable only when it is
        // user-defined.
        m_bCommandReadOnly = m_nCommandKind != kUserDefined;
        GotoDlgCtrl(IDC_COMMAND);
    }
    m_strResponse.Empty();
}

void CdlgTestHSM::OnUserDefined()
{
    m_nCommandKind = kUserDefined;
    m_bCommandEnabled = true;
    m_bCommandReadOnly = false;
    // m_CommandBytes still holds the old bytes until OnTest parses the new text.
    m_strCommand.Empty();
    m_strResponse.Empty();
    GotoDlgCtrl(IDC_COMMAND);
}

void CdlgTestHSM::OnCommandChanged(const CString& text)
{
    m_strCommand = text;
    m_bTestEnabled = !m_strCommand.IsEmpty();
}

bool CdlgTestHSM::ParseCommandText()
{
    CString text = m_strCommand;
    // Upper-casing lets "\x" and hex digits match in either case, so every typed letter is also
    // sent in upper case.
    text.MakeUpper();
    m_CommandBytes.RemoveAll();
    const int n = text.GetLength();
    // At least six characters, because the prefix tests below read text[0] to text[5].
    if (n < 6) {
        AfxMessageBox("Invalid HSM Command");
        return false;
    }
    int declared = 0;
    int at = 0;
    // Escaped prefix: "\X00\X12..." gives bytes 0x00 and 0x12, so declared is 0x0012 = 18 and the
    // body starts at index 8.
    if (text[0] == '\\' && text[1] == 'X' && text[4] == '\\' && text[5] == 'X') {
        if (n < 8 || !IsHexDigit(text[2]) || !IsHexDigit(text[3]) || !IsHexDigit(text[6]) || !IsHexDigit(text[7]))
            return false;
        AppendHexByte(m_CommandBytes, text.Mid(2, 2));
        AppendHexByte(m_CommandBytes, text.Mid(6, 2));
        declared = (m_CommandBytes[0] << 8) | m_CommandBytes[1];
        at = 8;
    } else if (text[0] != '\\' && text[1] != 'X' && text[4] != '\\' && text[5] != 'X') {
        // Two decimal digits: a sign or a blank would make a longer length field.
        if (!IsDigit(text[0]) || !IsDigit(text[1]))
            return false;
        // Decimal prefix: "05HELLO" gives declared 5, then bytes 0x00 0x05, and the body starts at
        // index 2.
        declared = (text[0] - '0') * 10 + (text[1] - '0');
        BYTE length[2] = {};
        int count = 0;
        MswString::HexToBuffer(FormatString("%04X", declared), length, count);
        m_CommandBytes.Add(length[0]);
        m_CommandBytes.Add(length[1]);
        at = 2;
    } else {
        return false;
    }
    // In the body each "\XHH" becomes one byte and any other character becomes its own code.
    while (at < n) {
        if (text[at] == '\\') {
            if (at + 1 >= n || text[at + 1] != 'X')
                return false;
            // Two hex digits must follow, inside the text.
            if (at + 3 >= n || !IsHexDigit(text[at + 2]) || !IsHexDigit(text[at + 3]))
                return false;
            AppendHexByte(m_CommandBytes, text.Mid(at + 2, 2));
            at += 4;
        } else {
            m_CommandBytes.Add(static_cast<BYTE>(text[at]));
            ++at;
        }
    }
    // Valid only when the body has exactly the declared length: "05HELLO" gives 2 + 5 = 7 bytes
    // and passes, while "05HELLOS" gives 8 bytes and fails.
    return m_CommandBytes.GetSize() == declared + 2;
}

bool CdlgTestHSM::FormatThalesResponse(const CByteArray& reply, CString& text) const
{
    text.Empty();
    if (reply.GetSize() == 0) {
        text = "Test Failed.";
        return false;
    }
    for (INT_PTR k = 0; k < reply.GetSize(); ++k) {
        // The first two reply bytes are always shown as \xHH escapes; the rest go through
        // AppendShown.
        if (k < 2)
            text += FormatString("\\x%02X", reply[k]);
        else
            AppendShown(text, reply[k]);
    }
    return true;
}

CString CdlgTestHSM::FormatCustomResponse(const CByteArray& reply)
{
    // Every byte goes through AppendShown, including the first two.
    if (reply.GetSize() == 0)
        return "Test Failed.";
    CString text;
    for (INT_PTR k = 0; k < reply.GetSize(); ++k)
        AppendShown(text, reply[k]);
    return text;
}

bool CdlgTestHSM::ReadTimeOut()
{
    const CString t = m_strTimeOutText;
    // Digits only and at most nine of them, so atol cannot overflow and the value fits a UINT.
    // Zero passes here; OnTest rejects it.
    if (t.IsEmpty() || t.SpanIncluding("0123456789") != t || t.GetLength() > 9) {
        DataExchange::Fail(*this, IDC_TIMEOUT, DataExchange::kParseUInt);
        return false;
    }
    m_nTimeOut = static_cast<UINT>(std::atol(t));
    return true;
}

void CdlgTestHSM::OnTest()
{
    if (!ReadTimeOut())
        return;
    if (m_nTimeOut == 0 || m_nTimeOut > 120) {
        AfxMessageBox("Time-out value should be between 1 and 120. Please enter correct value");
        GotoDlgCtrl(IDC_TIMEOUT);
        return;
    }
    if (m_nCommandKind == kUserDefined) {
        // A typed command turns off the reply-byte check below.
        m_bDefaultCommand = 0;
        if (!ParseCommandText()) {
            // For the custom type a parse failure only clears the response, although
            // ParseCommandText itself may already have shown "Invalid HSM Command".
            if (m_nHsmType == kCustom)
                m_strResponse.Empty();
            else
                AfxMessageBox("The command is not in a valid format");
            return;
        }
    }
    // Shows the wait cursor while TestHsm runs.
    CWaitCursor wait;
    CByteArray reply;
    CQUARVELApp::TestHsm(m_strDeviceName, m_strIpAddress, m_nPort, m_CommandBytes, reply);
    bool formatted = true;
    if (m_nHsmType == kCustom)
        m_strResponse = FormatCustomResponse(reply);
    else
        formatted = FormatThalesResponse(reply, m_strResponse);
    m_bResponseEnabled = true;
    m_bResponseReadOnly = true;
    // Only the default command gets this check, and only when the reply formatted. A reply shorter
    // than 8 bytes, or one whose bytes 6 and 7 are not 'J' and 'B', is reported. An empty Thales
    // reply already reads "Test Failed." and has formatted false.
    if (m_bDefaultCommand && formatted && (reply.GetSize() < 8 || reply[6] != 'J' || reply[7] != 'B'))
        AfxMessageBox("An invalid response was received from the HSM.", MB_OK | MB_ICONERROR);
}
