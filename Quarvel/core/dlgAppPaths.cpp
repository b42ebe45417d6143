/*
 * Edits the list of user folders searched for application DLLs. OnInitDialog loads them from a
 * CDllLocationList into the list box and hooks the button bar to it, and OnOK writes every entry
 * back through a new CDllLocationList. The pending-edit flag and remembered index live in
 * ListBoxExShared and are shared with the list box. An entry left pending must pass
 * ValidateCurrentDirectory before the flag clears or anything is saved. SetField lets scripts add
 * entries or empty the list.
 */
#include "dlgAppPaths.h"

#include "DllLocationList.h"

BOOL CdlgAppPaths::OnInitDialog()
{
    SetWindowText(kCaption);
    m_list.ResetContent();
    const CDllLocationList locations;
    for (const CString& folder : locations.GetUserFolders().vec())
        m_list.AddString(folder);
    // A selection change re-checks the entry left pending; the flag clears only once that entry
    // passes.
    m_list.m_onSelChange = [this] { OnSelchangeList(); };
    m_bar.SetListBox(&m_list);
    return TRUE;
}

bool CdlgAppPaths::SetField(const char* name, const CString& value)
{
    const CString field(name);
    if (field == "add") {
        m_list.AddString(value);
        return true;
    }
    if (field == "clear") {
        m_list.ResetContent();
        return true;
    }
    return false;
}

void CdlgAppPaths::OnSelchangeList()
{
    if (ListBoxExShared::s_bPendingEdit && ValidateCurrentDirectory())
        ListBoxExShared::s_bPendingEdit = false;
}

bool CdlgAppPaths::ValidateCurrentDirectory()
{
    const int at = ListBoxExShared::s_nRememberedIndex;
    // An empty list, or an entry deleted since, has nothing left to check.
    if (m_list.GetCount() == 0 || at < 0 || at >= m_list.GetCount())
        return true;
    return m_list.Check(m_list.GetText(at));
}

bool CdlgAppPaths::OnOK()
{
    // Closing an open edit first commits its text, and that can set the pending flag tested next.
    if (m_list.IsEditOpen())
        m_list.Edit().OnKillFocus(FocusTarget::Other);
    if (ListBoxExShared::s_bPendingEdit) {
        if (!ValidateCurrentDirectory())
            return false;
        ListBoxExShared::s_bPendingEdit = false;
    }
    CStringArray folders;
    for (int i = 0; i < m_list.GetCount(); ++i)
        folders.Add(m_list.GetText(i));
    CDllLocationList locations;
    if (!locations.SetFolders(folders)) {
        AfxMessageBox("The application paths could not be saved in the registry.", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}
