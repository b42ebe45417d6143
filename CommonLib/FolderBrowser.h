// Letting the user choose a folder in the shell's folder dialog.
#pragma once

#include "Afx.h"

class CFolderBrowser {
public:
    CFolderBrowser(HWND owner, const char* title);
    CFolderBrowser(const CFolderBrowser&) = default;
    CFolderBrowser& operator=(const CFolderBrowser&) = default;

    // True when the user chose a file-system folder; its path is then GetPath().
    // A cancel leaves the earlier choice in place.
    bool Browse(const char* initialFolder = nullptr);
    CString GetPath() const { return m_path; }
    CString GetTitle() const { return m_title; }
    CString GetDisplayName() const { return m_displayName; }

private:
    HWND m_owner;
    CString m_title;
    CString m_displayName;
    CString m_path;
};

namespace MswFile {
// The chosen folder's path, or "" when the user cancels.
CString BrowseForFolder(const CString& initialFolder, const CString& title, HWND owner);
} // namespace MswFile
