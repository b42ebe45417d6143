/*
 * Holds a sheet's caption, its start page and the pages it was given, without owning them. DoModal
 * initialises each page and runs the sheet through the UI port, and OK and scripted fields pass to
 * the pages in order.
 */
#include "PropertySheet.h"

CPropertyPage::CPropertyPage(UINT templateId, const char* caption) : CDialog(templateId), m_strCaption(caption) {}

CPropertySheet::CPropertySheet(const char* caption, HWND, UINT selectPage)
    : m_strCaption(caption),
      m_nActivePage(selectPage)
{
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (page)
        m_pages.push_back(page);
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

int CPropertySheet::DoModal()
{
    // A start page past the last one falls back to the first, as does any start page when there
    // are no pages.
    if (m_nActivePage >= m_pages.size())
        m_nActivePage = 0;
    for (CPropertyPage* page : m_pages) {
        page->GotoDlgCtrl(0);
        page->OnInitDialog();
    }
    const int result = UiPort::Get().RunDialog(*this);
    // Any result from the port other than IDOK is reported as IDCANCEL.
    return result == IDOK ? IDOK : IDCANCEL;
}

bool CPropertySheet::OnOK()
{
    for (CPropertyPage* page : m_pages)
        if (!page->OnOK())
            return false;
    return true;
}

bool CPropertySheet::SetField(const char* name, const CString& value)
{
    for (CPropertyPage* page : m_pages)
        if (page->SetField(name, value))
            return true;
    return false;
}
