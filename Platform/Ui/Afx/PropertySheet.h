// A modal property sheet and its pages as models. Each page is a dialog of
// its own template; the sheet initialises its pages, is shown through the UI
// port, and OK passes only when every page's OK rules pass.
#pragma once

#include <vector>

#include "Dialog.h"

#define PSP_HASHELP 0x00000020u

class CPropertyPage : public CDialog {
public:
    CPropertyPage(UINT templateId, const char* caption);

    // Pages are shown inside their sheet, never on their own.
    const char* DialogName() const override { return "PropertyPage"; }

    const CString& GetCaption() const { return m_strCaption; }

    struct PageHeader {
        DWORD dwFlags = PSP_HASHELP;
    } m_psp;

private:
    CString m_strCaption;
};

class CPropertySheet : public CUiDialog {
public:
    CPropertySheet(const char* caption, HWND parent = nullptr, UINT selectPage = 0);

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const { return GetPage(static_cast<int>(m_nActivePage)); }
    const CString& GetCaption() const { return m_strCaption; }

    // Initialises the pages, then shows the sheet; IDOK or IDCANCEL.
    virtual int DoModal();
    // Every page's OK rules, in page order.
    bool OnOK() override;
    // Scripts fill the pages' members: the first page that knows the name takes it.
    bool SetField(const char* name, const CString& value) override;

private:
    CString m_strCaption;
    UINT m_nActivePage;
    std::vector<CPropertyPage*> m_pages; // not owned
};
