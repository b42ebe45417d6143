// The shell's folder dialog and the common file-open dialog as dialog models
// that go through the UI port.
#pragma once

#include "UiPort.h"

// File dialog flags the system uses.
#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXTENSIONDIFFERENT 0x00000400u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_NOLONGNAMES 0x00040000u

// The shell's "browse for folder" dialog. The answer is a Windows-form path.
class CShellFolderDialog : public CUiDialog {
public:
    const char* DialogName() const override { return "BrowseForFolder"; }
    bool SetField(const char* name, const CString& value) override;
    // Only an existing file-system folder can be chosen.
    bool OnOK() override;

    CString m_title; // instruction text
    CString m_initialFolder; // selected when the dialog opens ("" for none)
    bool m_fileSystemOnly = false;
    CString m_chosenPath; // the answer
    CString m_displayName; // the last folder's display name
};

// The common file-open (or save) dialog.
class CFileDialog : public CUiDialog {
public:
    CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr);

    const char* DialogName() const override { return "FileDialog"; }
    bool SetField(const char* name, const CString& value) override;
    // Enforces the must-exist flags.
    bool OnOK() override;

    // The class library's call: IDOK or IDCANCEL, through the port.
    int DoModal();
    CString GetPathName() const { return m_pathName; }
    CString GetFileName() const; // name with extension
    CString GetFileExt() const;

    BOOL m_bOpenFileDialog;
    CString m_title;
    CString m_initialDir;
    CString m_defaultExt;
    CString m_filter; // "Name (*.x)|*.x||"
    DWORD m_flags;
    CString m_pathName; // the answer
};
