/*
 * Builds the one-page property sheets for a configuration and runs the equipment page's combo
 * boxes. The page fills its name and port lists when it opens and keeps m_strComPort in step with
 * the port selection. Its OK reads back only the equipment name.
 */
#include "DocPropSheet.h"

#include "SerialPortList.h"

CDocPropSheet::CDocPropSheet(const char* caption, CPropertyPage* page, HWND parent, UINT selectPage)
    : CPropertySheet(caption, parent, selectPage),
      m_pPage(page)
{
    // A null page leaves the sheet with no pages.
    if (m_pPage) {
        // The page's Help flag is cleared before it is added, so the sheet shows no Help button.
        m_pPage->m_psp.dwFlags &= ~PSP_HASHELP;
        AddPage(m_pPage);
    }
}

CDocProp::CDocProp() : CPropertyPage(IDD, "General") {}

CTambletPropPage::CTambletPropPage() : CPropertyPage(IDD, "Equipment Properties") {}

bool CTambletPropPage::SetField(const char* name, const CString& value)
{
    if (CString(name) != "port")
        return false;
    // Only an exact match in the port list is accepted, and the handler then runs as it would for
    // a user's choice.
    const int index = m_cbComPort.FindStringExact(-1, value);
    if (index == CB_ERR)
        return false;
    m_cbComPort.SetCurSel(index);
    OnSelChangePort();
    return true;
}

BOOL CTambletPropPage::OnInitDialog()
{
    m_cbEquipmentName.ResetContent();
    // The name list holds only the current name, so the lookup below normally finds it at index 0.
    m_cbEquipmentName.AddString(m_strEquipmentName);
    const int found = m_cbEquipmentName.FindStringExact(-1, m_strEquipmentName);
    if (found == CB_ERR) {
        AfxMessageBox("This Pers Device is not registerd");
        m_cbEquipmentName.SetCurSel(0);
    } else {
        m_cbEquipmentName.SetCurSel(found);
    }

    m_cbComPort.ResetContent();
    const CStringList& ports = CSerialPortList::Instance().GetNames();
    for (POSITION pos = ports.GetHeadPosition(); pos;)
        m_cbComPort.AddString(ports.GetNext(pos));
    // A blank entry is added after the machine's ports to stand for no port.
    m_cbComPort.AddString(" ");

    int selected = CB_ERR;
    // An empty stored port, or one no longer present, selects entry 0.
    if (!m_strComPort.IsEmpty())
        for (int k = 0; k < m_cbComPort.GetCount() && selected == CB_ERR; ++k)
            if (m_cbComPort.GetLBText(k) == m_strComPort)
                selected = k;
    m_cbComPort.SetCurSel(selected == CB_ERR ? 0 : selected);
    return TRUE;
}

void CTambletPropPage::OnSelChangePort()
{
    const int selected = m_cbComPort.GetCurSel();
    // With no selection, entry 0 is read, so m_strComPort always takes some entry's text.
    m_strComPort = m_cbComPort.GetLBText(selected == CB_ERR ? 0 : selected);
}

bool CTambletPropPage::OnOK()
{
    m_strEquipmentName = m_cbEquipmentName.GetWindowText();
    return true;
}
