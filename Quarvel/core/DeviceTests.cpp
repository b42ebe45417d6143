/*
 * Runs device tests and HSM exchanges against the Brantock COM server, creating a fresh server
 * instance for each operation and reporting the outcome in a message box. Small owner classes for
 * the server, BSTRs and SAFEARRAYs free their resources whether an operation returns or throws.
 * Check turns a failed HRESULT into a _com_error, and each operation catches that to show its own
 * failure text. The CQUARVELApp members at the end only forward to the DeviceTests functions.
 */
#include "DeviceTests.h"

#include "Brantock.h"
#include "MswCom.h"
#include "MswNet.h"
#include "QUARVELApp.h"
#include "SettingsCatalogue.h"
#include "UiPort.h"
#include "WaitCursor.h"
#include "dlgPing.h"

namespace {

// Every COM call made through Check ends the operation in its catch block on failure.
void Check(HRESULT hr)
{
    if (FAILED(hr))
        throw _com_error(hr);
}

// One server instance, released when the operation ends.
class CBrantockInstance {
public:
    CBrantockInstance()
    {
        IUnknown* unknown = nullptr;
        Check(CoCreateInstance(CLSID_Brantock, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)));
        // OleRun puts the created object into its running state before the IBrantock interface is
        // asked for.
        HRESULT hr = OleRun(unknown);
        if (SUCCEEDED(hr))
            hr = unknown->QueryInterface(IID_IBrantock, reinterpret_cast<void**>(&m_server));
        // The IUnknown reference is released on both paths; m_server holds its own reference from
        // QueryInterface.
        unknown->Release();
        // E_NOINTERFACE is not thrown here because it leaves m_server null, which the next check
        // reports as E_POINTER.
        if (FAILED(hr) && hr != E_NOINTERFACE)
            throw _com_error(hr);
        if (!m_server)
            throw _com_error(E_POINTER);
    }
    // Safe only because the constructor throws whenever m_server would stay null.
    ~CBrantockInstance() { m_server->Release(); }
    CBrantockInstance(const CBrantockInstance&) = delete;
    CBrantockInstance& operator=(const CBrantockInstance&) = delete;
    IBrantock* operator->() const { return m_server; }

private:
    IBrantock* m_server = nullptr;
};

// Owns a BSTR made from a text.
class CBstr {
public:
    explicit CBstr(const char* text) : m_b(SysAllocStringFromText(CString(text))) {}
    explicit CBstr(const CString& text) : m_b(SysAllocStringFromText(text)) {}
    CBstr() = default;
    ~CBstr() { SysFreeString(m_b); }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    operator BSTR() const { return m_b; }
    // Lets an out-parameter BSTR be written straight into the owner, so a returned error text is
    // freed with it.
    BSTR* operator&() { return &m_b; }
    // A null BSTR, which is what an error text stays when the server never set it, reads as an
    // empty string.
    CString Text() const { return m_b ? TextFromBstr(m_b) : CString(); }

private:
    BSTR m_b = nullptr;
};

class CSafeArrayHolder {
public:
    explicit CSafeArrayHolder(SAFEARRAY* array = nullptr) : m_a(array) {}
    ~CSafeArrayHolder()
    {
        if (m_a)
            SafeArrayDestroy(m_a);
    }
    CSafeArrayHolder(const CSafeArrayHolder&) = delete;
    CSafeArrayHolder& operator=(const CSafeArrayHolder&) = delete;
    SAFEARRAY* Get() const { return m_a; }
    // Hands out the address so a call can fill an empty holder; the holder then destroys whatever
    // array it received.
    SAFEARRAY** operator&() { return &m_a; }

private:
    SAFEARRAY* m_a;
};

// One text shared by every failure path of GetLmkCheckValue except a parse failure.
const char kLmkFailed[] = "Unable to Get LMK Check Value. Please Test the device.";
const LONG kStatusOk = BRANTOCK_OK;

} // namespace

namespace DeviceTests {

void GetPcscReaderList(CStringArray& readers)
{
    try {
        CBrantockInstance server;
        VARIANT list;
        VariantInit(&list);
        Check(server->GetPcscReaders(&list));
        // Only an array variant with a non-null array is converted; any other result leaves
        // readers as it was.
        if ((list.vt & VT_ARRAY) && list.parray)
            MswCom::SafeArrayToStrings(readers, list.parray);
        // Clearing the variant frees the array the server returned. It is skipped only when Check
        // has already thrown.
        VariantClear(&list);
    } catch (const _com_error&) {
        AfxMessageBox("Error occurred while obtaining PCSC reader list.\nThe Brantock service may not be running.",
                      MB_OK);
    }
}

void TestTcpipDevice(const CString& deviceName, const CString& ipAddress, int port)
{
    CWaitCursor wait;
    try {
        // In other modes the Brantock server is not used at all, so no COM failure can reach the
        // catch block.
        if (IsZarnMode0Or2()) {
            CBrantockInstance server;
            CBstr name(deviceName), ip(ipAddress), error;
            LONG result = 0;
            Check(server->TestTcpipKeyReader(name, ip, port, &error, &result));
            // A nonzero result means success. The error text is read only on the failure branch.
            if (result != 0)
                AfxMessageBox("Successfully tested connection to key reader at " + ipAddress + " & "
                                  + FormatString("%d", port),
                              MB_ICONINFORMATION);
            else
                AfxMessageBox("Connection test failed for key reader at "
                                  + FormatString("%s & %d. due to the following error - %s", ipAddress.GetString(),
                                                 port, error.Text().GetString()),
                              MB_OK);
        } else {
            CdlgPing dlg(ipAddress, port);
            dlg.DoModal();
        }
    } catch (const _com_error&) {
        AfxMessageBox("Exception occurred in TestTcpipDevice. The Brantock Service may not be running.\nDevice Name="
                          + deviceName + " IP=" + ipAddress,
                      MB_OK);
    }
}

void TestPCSCKeyReader(const CString& deviceName, const CString& hostName, const CString& readerId)
{
    CWaitCursor wait;
    try {
        CBrantockInstance server;
        CBstr name(deviceName), host(hostName), reader(readerId), error;
        LONG result = 0;
        Check(server->TestPcscKeyReader(name, host, reader, &error, &result));
        if (result != 0)
            AfxMessageBox("Successfully tested connection to key reader at " + hostName + " : " + readerId,
                          MB_ICONINFORMATION);
        else
            AfxMessageBox("Connection test failed for key reader at "
                              + FormatString("%s : %s. due to the following error - %s", hostName.GetString(),
                                             readerId.GetString(), error.Text().GetString())
                              + ".\nVerify that Brantock and PC/SC key reader services are running",
                          MB_OK);
    } catch (const _com_error&) {
        AfxMessageBox("An Exception occurred in TestPCSCKeyReader.\nDevice Name=" + deviceName
                          + " Host Name=" + hostName + " PCSC ID=" + readerId
                          + ".\nVerify that Brantock and PC/SC key reader services are running",
                      MB_OK);
    }
}

bool TestHsm(const CString& deviceName, const CString& ipAddress, int port, const CByteArray& command,
             CByteArray& reply)
{
    CWaitCursor wait;
    // Cleared first so that every early exit leaves an empty reply.
    reply.RemoveAll();
    // Declared outside the try block so the catch can still show whatever error text the server
    // returned.
    CBstr error;
    try {
        CBrantockInstance server;
        CBstr name(deviceName), ip(ipAddress);
        CSafeArrayHolder commandArray(MswCom::BytesToSafeArray(command));
        CSafeArrayHolder replyArray;
        LONG result = 0;
        // A null array from the conversion is treated as out of memory, which takes the same catch
        // path as a COM failure.
        if (!commandArray.Get())
            throw _com_error(E_OUTOFMEMORY);
        Check(server->ExecuteHsmCommand(name, ip, port, commandArray.Get(), &replyArray, &error, &result));
        if (replyArray.Get())
            MswCom::SafeArrayToBytes(replyArray.Get(), reply);
        // The reply bytes are kept even when result is 0, so a failed test can still show what the
        // HSM sent back.
        return result != 0;
    } catch (const _com_error&) {
        // Clears anything a partial conversion may have added before the exception.
        reply.RemoveAll();
        AfxMessageBox(
            "Error occurred while testing HSM "
                + FormatString("%s with Ip %s and Port Number %d. The error detail returned from Resource is %s",
                               deviceName.GetString(), ipAddress.GetString(), port, error.Text().GetString()),
            MB_OK);
        return false;
    }
}

} // namespace DeviceTests

namespace LmkCheck {

void BuildLmkCheckCommand(CByteArray& command)
{
    command.RemoveAll();
    // The command is always these exact eight bytes.
    for (BYTE b : {BYTE(0x00), BYTE(0x06), BYTE('1'), BYTE('2'), BYTE('3'), BYTE('4'), BYTE('N'), BYTE('C')})
        command.Add(b);
}

bool ParseLmkCheckResponse(const CByteArray& reply, CString& value)
{
    const char* error = nullptr;
    // Each check runs only if the previous one passed. A length of 8 has its own message, and any
    // length other than 35 is unknown.
    if (reply.GetSize() == 8)
        error = "Error in Response Length";
    else if (reply.GetSize() != 35)
        error = "Unknown Error in Response Data";
    else if (reply[0] != 0x00 || reply[1] != 0x21)
        error = "Unknown Error in Response Data";
    else if (reply[6] != 'N' || reply[7] != 'D')
        error = "Error in Response Code";
    else {
        const char code[3] = {static_cast<char>(reply[8]), static_cast<char>(reply[9]), '\0'};
        const CString c(code);
        if (c == "00") {
            // The value is the 16 bytes from offset 10, copied as characters with no check of
            // their content.
            value = CString(reinterpret_cast<const char*>(reply.GetData()) + 10, 16);
            return true;
        }
        // A code starting with '0' other than "00" is unknown. Of the rest, only "13", "40", "41"
        // and "42" have their own text.
        if (c[0] == '0')
            error = "Unknown Error in Error Code";
        else if (c == "13")
            error = "Error in LMK Error Code";
        else if (c == "40")
            error = "Error in Firmware PROM Error Code";
        else if (c == "41")
            error = "Error in HW/SW Error Code";
        else if (c == "42")
            error = "Error in DES Crypto-Propcessor Error Code";
        else
            error = "Unknown Error in Error Code";
    }
    // Every failure branch ends here with one box; the caller then shows a second box of its own.
    AfxMessageBox(CString("Error occuered while getting the LMK Value for the HSM - ") + error, MB_OK);
    return false;
}

bool GetLmkCheckValue(const CString& deviceName, const CString& ipAddress, int port, CString& value)
{
    CWaitCursor wait;
    try {
        CBrantockInstance server;
        // A new UUID names the reservation. The same machine, reservation and device strings are
        // used for the acquire, the send and the release.
        CBstr machine(MswNet::GetHostName(false)), reservation(MswCom::NewUuidString()), device(deviceName), empty("");
        CStringArray descriptions;
        // One description line of tab-separated fields: the kind "hsm", an empty field, the
        // address and the port.
        descriptions.Add(FormatString("hsm\t%s\t%s\t%d", "", ipAddress.GetString(), port));
        VARIANT list;
        VariantInit(&list);
        // The variant is marked as a BSTR array so VariantClear frees the array built from the
        // descriptions.
        list.vt = VT_ARRAY | VT_BSTR;
        list.parray = MswCom::StringsToSafeArray(descriptions);
        LONG status = 0;
        const HRESULT acquired = server->AcquireResource(machine, reservation, device, 0, list, empty, 8000, &status);
        // The description array is freed before the result is checked, so a failed acquire does
        // not leak it.
        VariantClear(&list);
        Check(acquired);
        // The call itself succeeded but the server refused the reservation; the box is shown and
        // nothing is sent.
        if (status != kStatusOk) {
            AfxMessageBox(kLmkFailed, MB_OK);
            return false;
        }

        CByteArray command, reply;
        BuildLmkCheckCommand(command);
        CBstr request(MswCom::NewUuidString());
        CSafeArrayHolder commandArray(MswCom::BytesToSafeArray(command));
        CSafeArrayHolder replyArray;
        LONG sent = 0;
        // If the command array could not be built, nothing is sent, and the out-of-memory result
        // is raised only after the release.
        const HRESULT sendResult = commandArray.Get()
            ? server->SendResourceCommand(machine, reservation, request, device, commandArray.Get(), 5000, &replyArray,
                                          &sent)
            : E_OUTOFMEMORY;
        // Released whatever the send did.
        LONG released = 0;
        // The release runs before either result is checked, so a failed send still releases the
        // reservation.
        const HRESULT releaseResult = server->ReleaseResource(machine, reservation, device, &released);
        // The send's failure is raised before the release's, so a send failure is the one that
        // reaches the catch.
        Check(sendResult);
        Check(releaseResult);
        if (sent != kStatusOk) {
            AfxMessageBox(kLmkFailed, MB_OK);
            return false;
        }
        // A missing reply array leaves reply empty, which the parser rejects as an unknown
        // response.
        if (replyArray.Get())
            MswCom::SafeArrayToBytes(replyArray.Get(), reply);
        if (!ParseLmkCheckResponse(reply, value)) {
            AfxMessageBox("Unable to Get LMK Check Value. Parse HSM Response returned an error.", MB_OK);
            return false;
        }
        return true;
    } catch (const _com_error&) {
        AfxMessageBox(kLmkFailed, MB_OK);
        return false;
    }
}

} // namespace LmkCheck

// The application object's device tests.
void CQUARVELApp::GetPcscReaderList(CStringArray& readers)
{
    DeviceTests::GetPcscReaderList(readers);
}

void CQUARVELApp::TestTcpipDevice(const CString& deviceName, const CString& ipAddress, int port)
{
    DeviceTests::TestTcpipDevice(deviceName, ipAddress, port);
}

void CQUARVELApp::TestPCSCKeyReader(const CString& deviceName, const CString& hostName, const CString& readerId)
{
    DeviceTests::TestPCSCKeyReader(deviceName, hostName, readerId);
}

bool CQUARVELApp::TestHsm(const CString& deviceName, const CString& ipAddress, int port, const CByteArray& command,
                          CByteArray& reply)
{
    return DeviceTests::TestHsm(deviceName, ipAddress, port, command, reply);
}
