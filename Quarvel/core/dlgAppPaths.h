// Application Paths: the user folders in which application DLLs are looked
// for, edited in place and saved on OK.
#pragma once

#include "Dialog.h"
#include "ListBoxEx.h"

class CdlgAppPaths : public CDialog {
public:
    enum { IDD = 102, IDC_DIRECTORY_LIST = 1000, IDC_BUTTON_BAR = 1009, IDI_DIALOG_ICON = 128 };

    explicit CdlgAppPaths(HWND parent = nullptr) : CDialog(IDD) {}

    const char* DialogName() const override { return "AppPaths"; }
    BOOL OnInitDialog() override;
    // Scripts: "add=FOLDER" appends an entry, "clear=1" empties the list.
    bool SetField(const char* name, const CString& value) override;
    bool OnOK() override;
    // The list's selection changed.
    void OnSelchangeList();
    // Checks the entry at the remembered index as the list checks a typed folder.
    bool ValidateCurrentDirectory();

    CDirectoryListBox& GetList() { return m_list; }
    CListBoxExButtonBar& GetButtonBar() { return m_bar; }
    static constexpr const char* kCaption = "Application Paths";
    static constexpr const char* kBarCaption = "Directories:";

private:
    class CCheckedList : public CDirectoryListBox {
    public:
        bool Check(const CString& text) { return CheckDirectory(text, true); }
    };
    CCheckedList m_list;
    CListBoxExButtonBar m_bar;
};
