#include "EquipmentDialogs.h"

#include "ConfigTypes.h"
#include "Device.h"
#include "QUARVELApp.h"
#include "SerialPortList.h"
#include "dlgResourceProp.h"

namespace {

// Fills the name list with the registered personalization devices and
// selects the first; ends the dialog as cancelled when there are none.
void FillEquipmentNames(CDialog& dialog, CComboBox& list)
{
    CStringArray names;
    CQUARVELApp* app = QuarvelApp();
    if (!app || !app->GetPersoDeviceNames(names)) {
        // The fetch has told the user why.
        dialog.EndDialog(IDCANCEL);
        return;
    }
    if (names.GetSize() == 0) {
        AfxMessageBox("There are no registered Pers Devices available");
        dialog.EndDialog(IDCANCEL);
        return;
    }
    for (INT_PTR k = 0; k < names.GetSize(); ++k)
        list.AddString(names[k]);
    list.SetCurSel(0);
}

bool ChooseEntry(CComboBox& list, const CString& text)
{
    const int index = list.FindStringExact(-1, text);
    if (index == CB_ERR)
        return false;
    list.SetCurSel(index);
    return true;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

CdlgAddEquipment::CdlgAddEquipment(CQUARVELDoc* document, HWND) : CDialog(IDD), m_pDoc(document) {}

bool CdlgAddEquipment::SetField(const char* name, const CString& value)
{
    const CString field(name);
    if (field == "name")
        return ChooseEntry(m_cbEquipmentName, value);
    if (field == "port")
        return ChooseEntry(m_cbComPort, value);
    return false;
}

BOOL CdlgAddEquipment::OnInitDialog()
{
    // The template's own port entries are not used: the machine's ports,
    // and a blank entry for none, which sorts first and is selected.
    m_cbComPort.ResetContent();
    const CStringList& ports = CSerialPortList::Instance().GetNames();
    for (POSITION pos = ports.GetHeadPosition(); pos;)
        m_cbComPort.AddString(ports.GetNext(pos));
    m_cbComPort.AddString(" ");
    m_cbComPort.SetCurSel(0);

    m_cbEquipmentName.ResetContent();
    FillEquipmentNames(*this, m_cbEquipmentName);
    return TRUE;
}

void CdlgAddEquipment::OnKeyReader(int slot)
{
    if (slot < 0 || slot >= kKeyReaders)
        return;
    static const char* const kNames[kKeyReaders] = {"KEYA", "KEYB", "KEYC", "KEYD"};
    CKeyReader& keyReader = m_keyReaders[slot];
    keyReader.SetName(kNames[slot]);
    const CDevice resource(keyReader.GetName(), DEVICE_KIND_KEY_READER, CONNECTION_TCPIP, MAPPING_LOCAL_FIXED, "", 0, 0,
                           keyReader.GetAssignedDevices());
    // The equipment has no name yet (the controls are read by Add only). The
    // names come back to this dialog alone: the Add Equipment command
    // assigns them once the equipment exists.
    CdlgResourceProp devices(&resource, 1, CONFIG_VERSION_1_0, m_strEquipmentName, m_pDoc);
    if (devices.DoModal() == IDOK)
        keyReader.SetAssignedDevices(devices.m_AssignedDevices);
}

bool CdlgAddEquipment::OnOK()
{
    m_strEquipmentName = m_cbEquipmentName.GetWindowText();
    m_strEquipmentName.Trim();
    if (m_strEquipmentName.IsEmpty()) {
        AfxMessageBox("Please enter valid Equipment Name");
        GotoDlgCtrl(IDC_EQUIPMENT_NAME);
        return false;
    }
    if (!IsAsciiLetter(m_strEquipmentName[0])) {
        AfxMessageBox("Please enter valid Equipment Name starting with an alphabet");
        GotoDlgCtrl(IDC_EQUIPMENT_NAME);
        return false;
    }
    m_strComPort.Empty();
    if (m_cbComPort.GetCurSel() != CB_ERR) {
        m_strComPort = m_cbComPort.GetWindowText();
        m_strComPort.TrimLeft();
    }
    return true;
}

CdlgPickEquipment::CdlgPickEquipment(HWND) : CDialog(IDD) {}

bool CdlgPickEquipment::SetField(const char* name, const CString& value)
{
    if (CString(name) != "name")
        return false;
    return ChooseEntry(m_cbEquipmentName, value);
}

BOOL CdlgPickEquipment::OnInitDialog()
{
    m_cbEquipmentName.ResetContent();
    FillEquipmentNames(*this, m_cbEquipmentName);
    return TRUE;
}

bool CdlgPickEquipment::OnOK()
{
    m_strEquipmentName = m_cbEquipmentName.GetWindowText();
    return true;
}
