/*
 * Backs the Add Device and Device Properties dialog of the device catalog. The constructors copy a
 * device's fields in, or keep the defaults for a new one. OnInitDialog turns those fields into the
 * control members (checked, enabled and text state), and the radio handlers keep kind, connection
 * and the enabled controls consistent. Validate copies the edit texts back into the device members
 * and checks name, address, port and duplicates in order; OnOK, OnTestDevice and
 * OnGetLmkCheckValue each run it first. m_bLmkCurrent records whether the stored LMK check value
 * still belongs to the current address and port, and OnOK offers to fetch it for an HSM when it
 * does not.
 */
#include "dlgCatalogDevice.h"

#include <cstdlib>
#include <mutex>

#include "AfxStringTable.h"
#include "DataExchange.h"
#include "DeviceTests.h"
#include "MswNet.h"
#include "QUARVELApp.h"
#include "dlgTestHSM.h"

namespace {

void AddCatalogDeviceStrings()
{
    // call_once registers the messages a single time, however many dialogs are built and from
    // whichever thread.
    static std::once_flag added;
    std::call_once(added, [] {
        // ';' joins device names in stored configurations, so it is refused too.
        AfxAddStrings(nullptr,
                      {{IDS_PCSC_READER_CORRUPT, "Pcsc Reader Id - Value corrupt. Internal error occurred"},
                       {IDS_INVALID_DEVICE_NAME,
                        "Enter a valid device name.  Name must not include invalid "
                        "characters such as \\ / : * ? \" < > | ;."},
                       {IDS_DEVICE_NAME_NOT_UNIQUE, "Device name should be unique. Please enter a different name."},
                       {IDS_INVALID_IP_ADDRESS, "Enter a valid IP Address"},
                       {IDS_INVALID_PORT, "Enter a valid port number - Port number should be between 1024 & 65535."},
                       {IDS_SELECT_PCSC_READER, "Select a PCSC Reader"},
                       {IDS_DUPLICATE_DEVICE, "Duplicate device. A device with same device parameters exists."},
                       {IDS_OBTAIN_LMK_QUESTION,
                        "It is required to obtain the LMK value for the HSM in order to do Key Transformations and "
                        "other operations.\nWould you like to obtain the LMK before saving?"}});
    });
}

// One field of the IP address control: 0..255, or -1 when blank or not a number.
int FieldValue(const CString& text)
{
    // Only one to three plain digits pass, so "", "1234", "-1" and " 5" give -1. Example: "256"
    // passes this test, atoi gives 256 and the range check returns -1; "007" gives 7.
    if (text.IsEmpty() || text.GetLength() > 3 || text.SpanIncluding("0123456789") != text)
        return -1;
    const int value = std::atoi(text);
    return value <= 255 ? value : -1;
}

} // namespace

// m_bAdd is stored as 1 or 0 whatever nonzero BOOL is passed.
CdlgCatalogDevice::CdlgCatalogDevice(BOOL add, HWND) : CDialog(IDD), m_bAdd(add ? 1 : 0)
{
    AddCatalogDeviceStrings();
}

CdlgCatalogDevice::CdlgCatalogDevice(const CDevice* device, HWND) : CDialog(IDD), m_bAdd(0)
{
    AddCatalogDeviceStrings();
    // A null device keeps the defaults, but m_bAdd is already 0, so the dialog still runs as
    // Device Properties.
    if (!device)
        return;
    m_strDeviceName = device->GetDeviceName();
    // m_posDevice is the device's own catalog entry, skipped by Validate's name and duplicate
    // checks; it stays null without a catalog or when the name is not found.
    if (CDeviceList* catalog = Catalog())
        m_posDevice = catalog->FindByDeviceName(m_strDeviceName);
    m_nKind = device->GetKind();
    m_nConnection = device->GetConnection();
    m_strAddress = device->GetAddress();
    m_nPort = device->GetPort();
    m_strLmkCheckValue = device->GetLmkCheckValue();
    // The stored check value counts as matching the stored address and port until Validate sees
    // either change.
    m_bLmkCurrent = 1;
}

CDeviceList* CdlgCatalogDevice::Catalog()
{
    CQUARVELApp* app = QuarvelApp();
    return app ? app->GetDeviceCatalog() : nullptr;
}

void CdlgCatalogDevice::SetCategory(const CString& category)
{
    // Any other category, the empty string included, gives a TCP/IP key reader.
    if (category == CatalogCategory::PcScKeyReaders) {
        m_nKind = DEVICE_KIND_KEY_READER;
        m_nConnection = CONNECTION_PCSC;
    } else if (category == CatalogCategory::Crypto) {
        m_nKind = DEVICE_KIND_CRYPTO;
        m_nConnection = CONNECTION_TCPIP;
    } else {
        m_nKind = DEVICE_KIND_KEY_READER;
        m_nConnection = CONNECTION_TCPIP;
    }
}

void CdlgCatalogDevice::LoadReaderList(CStringArray& readers)
{
    if (CQUARVELApp* app = QuarvelApp())
        app->GetPcscReaderList(readers);
}

bool CdlgCatalogDevice::SetField(const char* name, const CString& value)
{
    const CString field(name);
    if (field == "name") {
        m_strNameEdit = value;
    } else if (field == "port") {
        m_strPortEdit = value;
    } else if (field == "ip") {
        // Splits on dots into four fields: missing fields become empty and text after a fourth dot
        // is dropped. Example: "10.0..5" gives "10", "0", "", "5"; "10.1" leaves the last two
        // blank.
        CString rest = value;
        for (int k = 0; k < 4; ++k) {
            const int dot = rest.Find('.');
            m_ipFields[k] = dot < 0 ? rest : rest.Left(dot);
            rest = dot < 0 ? CString() : rest.Mid(dot + 1);
        }
    } else if (field == "reader") {
        // The last matching reader wins; an unknown name leaves none selected, which Validate
        // refuses for PC/SC.
        m_nReader = -1;
        for (INT_PTR i = 0; i < m_Readers.GetSize(); ++i)
            if (m_Readers[i] == value)
                m_nReader = static_cast<int>(i);
    } else if (field == "kind") {
        if (value == "hsm")
            OnHsm();
        else if (value == "keyreader")
            OnKeyReader();
        else
            return false;
    } else if (field == "connection") {
        if (value == "tcpip")
            OnTcpip();
        else if (value == "pcsc")
            OnPcsc();
        else
            return false;
    } else {
        return false;
    }
    return true;
}

void CdlgCatalogDevice::ShowAddress(const CString& address)
{
    BYTE bytes[4] = {};
    const bool parsed = MswNet::ParseIpAddress(bytes, address);
    for (int k = 0; k < 4; ++k) {
        if (address.IsEmpty())
            m_ipFields[k].Empty();
        else
            m_ipFields[k].Format("%d", parsed ? bytes[k] : 0);
    }
}

int CdlgCatalogDevice::FilledIpFields() const
{
    // Counts fields holding 0..255; Validate needs all four.
    int filled = 0;
    for (const CString& field : m_ipFields)
        if (FieldValue(field) >= 0)
            ++filled;
    return filled;
}

BOOL CdlgCatalogDevice::OnInitDialog()
{
    SetWindowText("Add Device");
    m_bIpEnabled = false;

    m_Readers.RemoveAll();
    LoadReaderList(m_Readers);
    m_nReader = -1;
    // For PC/SC the stored address is the reader name, so the matching list entry becomes the
    // selection.
    if (m_nConnection == CONNECTION_PCSC && !m_strAddress.IsEmpty()) {
        for (INT_PTR i = 0; i < m_Readers.GetSize() && m_nReader < 0; ++i)
            if (m_Readers[i] == m_strAddress)
                m_nReader = static_cast<int>(i);
        // A reader not reported now stays choosable, so the device can be saved unchanged.
        if (m_nReader < 0 && !m_bAdd)
            m_nReader = static_cast<int>(m_Readers.Add(m_strAddress));
    }

    // The control texts are filled from the device members here; Validate copies them back.
    m_strNameEdit = m_strDeviceName;
    m_strPortEdit.Format("%d", m_nPort);
    const bool crypto = m_nKind == DEVICE_KIND_CRYPTO;
    m_bKeyReaderChecked = !crypto;
    m_bHsmChecked = crypto;
    m_bGetLmkEnabled = crypto;
    m_strLmkShown = crypto ? m_strLmkCheckValue : CString();

    const bool tcpip = m_nConnection == CONNECTION_TCPIP;
    m_bTcpipChecked = tcpip;
    m_bPcscChecked = !tcpip;
    m_bIpEnabled = m_bPortEnabled = tcpip;
    m_bReadersEnabled = !tcpip;
    // A PC/SC address is a reader name, so the IP fields stay blank for it.
    ShowAddress(tcpip ? m_strAddress : CString());

    // In Properties mode kind and connection are fixed; only name, address, port and reader can
    // change.
    m_bKindEnabled = m_bTcpipEnabled = m_bPcscEnabled = m_bAdd != 0;
    if (!m_bAdd) {
        SetWindowText("Device Properties");
        m_strOkCaption = "Save";
    }
    return TRUE;
}

void CdlgCatalogDevice::OnKeyReader()
{
    m_bPcscEnabled = true;
    // The reader list comes back only if PC/SC is already the checked connection.
    if (m_bPcscChecked)
        m_bReadersEnabled = true;
    m_bGetLmkEnabled = false;
    m_strLmkShown.Empty();
    m_bKeyReaderChecked = true;
    m_bHsmChecked = false;
    m_nKind = DEVICE_KIND_KEY_READER;
}

void CdlgCatalogDevice::OnHsm()
{
    m_bPcscEnabled = false;
    m_bReadersEnabled = false;
    m_bPcscChecked = false;
    m_bTcpipChecked = true;
    m_bIpEnabled = m_bPortEnabled = true;
    m_bGetLmkEnabled = true;
    // The stored check value is shown again, whether or not it is current.
    m_strLmkShown = m_strLmkCheckValue;
    m_bHsmChecked = true;
    m_bKeyReaderChecked = false;
    m_nKind = DEVICE_KIND_CRYPTO;
    // An HSM is reached over TCP/IP only: the connection follows the radio it checks.
    m_nConnection = CONNECTION_TCPIP;
}

void CdlgCatalogDevice::OnTcpip()
{
    m_bReadersEnabled = false;
    m_bIpEnabled = m_bPortEnabled = true;
    m_bTcpipChecked = true;
    m_bPcscChecked = false;
    m_nConnection = CONNECTION_TCPIP;
}

void CdlgCatalogDevice::OnPcsc()
{
    m_bReadersEnabled = true;
    m_bIpEnabled = m_bPortEnabled = false;
    m_bPcscChecked = true;
    m_bTcpipChecked = false;
    m_nConnection = CONNECTION_PCSC;
}

bool CdlgCatalogDevice::Validate(bool checkName, bool checkDuplicates)
{
    // The earlier port and address tell, at the end of this call, whether the LMK check value is
    // still current.
    const int previousPort = m_nPort;
    const CString previousAddress = m_strAddress;

    if (!DataExchange::MaxChars(*this, IDC_DEVICE_NAME, m_strNameEdit, kMaxNameLength))
        return false;
    m_strDeviceName = m_strNameEdit;
    // If TextToInt refuses the port text, validation stops here even for a PC/SC device.
    if (!DataExchange::TextToInt(*this, IDC_PORT, m_strPortEdit, m_nPort))
        return false;

    CDeviceList* catalog = Catalog();
    if (checkName) {
        // An empty name, or one holding any of these characters, is refused; they are the
        // characters the IDS_INVALID_DEVICE_NAME message lists.
        if (m_strDeviceName.IsEmpty() || m_strDeviceName.FindOneOf("\\/:*?\"<>|;") >= 0) {
            AfxMessageBox(IDS_INVALID_DEVICE_NAME);
            GotoDlgCtrl(IDC_DEVICE_NAME);
            return false;
        }
        // A match on the dialog's own entry is not a clash, so keeping the same name passes.
        POSITION found = catalog ? catalog->FindByDeviceName(m_strDeviceName) : nullptr;
        if (found && found != m_posDevice) {
            AfxMessageBox(IDS_DEVICE_NAME_NOT_UNIQUE);
            GotoDlgCtrl(IDC_DEVICE_NAME);
            return false;
        }
    }

    if (m_nConnection == CONNECTION_TCPIP) {
        // Any blank or out-of-range field fails, and the shown LMK value is cleared with it.
        if (FilledIpFields() < 4) {
            m_strLmkShown.Empty();
            AfxMessageBox(IDS_INVALID_IP_ADDRESS);
            GotoDlgCtrl(IDC_IPADDRESS);
            return false;
        }
        // Checked for TCP/IP only. Example: 80 fails, the default 1500 passes.
        if (m_nPort < kMinPort || m_nPort > kMaxPort) {
            AfxMessageBox(IDS_INVALID_PORT);
            GotoDlgCtrl(IDC_PORT);
            return false;
        }
        // The address is rebuilt from the parsed fields, so a field typed "010" is stored as "10".
        m_strAddress.Format("%d.%d.%d.%d", FieldValue(m_ipFields[0]), FieldValue(m_ipFields[1]),
                            FieldValue(m_ipFields[2]), FieldValue(m_ipFields[3]));
        // A changed address or port marks the check value stale; for an HSM, OnOK then asks about
        // fetching it.
        if (m_strAddress != previousAddress || m_nPort != previousPort)
            m_bLmkCurrent = 0;
    } else {
        // An unset or out-of-range reader index gives an empty address, which is refused.
        m_strAddress = m_nReader >= 0 && m_nReader < m_Readers.GetSize() ? m_Readers[m_nReader] : CString();
        if (m_strAddress.IsEmpty()) {
            AfxMessageBox(IDS_SELECT_PCSC_READER);
            GotoDlgCtrl(IDC_READERS);
            return false;
        }
    }

    if (checkDuplicates && catalog) {
        POSITION pos = catalog->GetHeadPosition();
        while (pos) {
            const POSITION at = pos;
            // at holds the position before GetNextDevice advances pos, so it can be compared with
            // m_posDevice.
            const CDevice* device = catalog->GetNextDevice(pos);
            if (at == m_posDevice || device->GetAddress() != m_strAddress)
                continue;
            if (m_nConnection == CONNECTION_PCSC || device->GetPort() == m_nPort) {
                AfxMessageBox(IDS_DUPLICATE_DEVICE);
                return false;
            }
        }
    }
    return true;
}

bool CdlgCatalogDevice::GetLmkCheckValue()
{
    // Uses the name, address and port Validate has just stored, so callers validate first.
    return LmkCheck::GetLmkCheckValue(m_strDeviceName, m_strAddress, m_nPort, m_strLmkCheckValue);
}

void CdlgCatalogDevice::OnTestDevice()
{
    // No name or duplicate checks, so an unsaved or clashing device can still be tested.
    if (!Validate(false, false))
        return;
    CQUARVELApp* app = QuarvelApp();
    if (m_nConnection == CONNECTION_PCSC) {
        // A PC/SC address is "host:id", split at the first colon. No colon, or one at the start,
        // means no host and is reported as corrupt.
        const int colon = m_strAddress.Find(':');
        if (colon <= 0) {
            AfxMessageBox(IDS_PCSC_READER_CORRUPT);
            return;
        }
        if (app)
            app->TestPCSCKeyReader(m_strDeviceName, m_strAddress.Left(colon), m_strAddress.Mid(colon + 1));
    } else if (m_nKind == DEVICE_KIND_KEY_READER) {
        if (app)
            app->TestTcpipDevice(m_strDeviceName, m_strAddress, m_nPort);
    } else {
        // An HSM over TCP/IP is tested in its own dialog, not through the application.
        CdlgTestHSM dialog(m_strDeviceName, m_strAddress, m_nPort);
        dialog.DoModal();
    }
}

void CdlgCatalogDevice::OnGetLmkCheckValue()
{
    if (!Validate(false, false))
        return;
    // Display and m_bLmkCurrent change only when the fetch succeeds.
    if (GetLmkCheckValue()) {
        m_strLmkShown = m_strLmkCheckValue;
        m_bLmkCurrent = 1;
    }
}

bool CdlgCatalogDevice::OnOK()
{
    if (!Validate(true, true))
        return false;
    // The category picks the catalog group; crypto takes precedence over the connection.
    if (m_nKind == DEVICE_KIND_CRYPTO)
        m_strCategory = CatalogCategory::Crypto;
    else if (m_nConnection == CONNECTION_PCSC)
        m_strCategory = CatalogCategory::PcScKeyReaders;
    else
        m_strCategory = CatalogCategory::IpKeyReaders;

    // Declining still saves but drops the check value; a failed fetch returns false and keeps the
    // dialog open.
    if (m_nKind == DEVICE_KIND_CRYPTO && !m_bLmkCurrent) {
        if (AfxMessageBox(IDS_OBTAIN_LMK_QUESTION, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            if (!GetLmkCheckValue())
                return false;
            m_strLmkShown = m_strLmkCheckValue;
            m_bLmkCurrent = 1;
        } else {
            m_strLmkCheckValue.Empty();
            m_strLmkShown.Empty();
        }
    }
    return true;
}
