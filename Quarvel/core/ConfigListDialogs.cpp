/*
 * Lists the configuration names under the layout root's AppConfig key and lets the user or a
 * script select entries by exact text. The selection then becomes one name for Open or a list of
 * names for Export.
 */
#include "ConfigListDialogs.h"

#include <algorithm>
#include <strings.h>

#include "ConfigLayout.h"

BOOL CConfigListDialog::OnInitDialog()
{
    m_entries.RemoveAll();
    m_selected.clear();
    const CString path = CString(ConfigLayout::ROOT) + "\\AppConfig";
    MswRegistry::CReadSnapshot snapshot; // the key and its list as of one moment
    // A missing key ends initialization without a message.
    if (!LayoutRegistry::KeyExists(path))
        return FALSE;
    CStringArray names;
    LayoutRegistry::ListSubkeys(names, path);
    // The list box sorts its entries as the system compares texts, ignoring case.
    std::vector<CString> sorted(names.vec().begin(), names.vec().end());
    // The sort ignores case and is stable: "beta", "Alpha" list as "Alpha", "beta", and names
    // equal but for case keep their registry order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CString& a, const CString& b) { return strcasecmp(a, b) < 0; });
    for (const CString& n : sorted)
        m_entries.Add(n);
    if (m_entries.IsEmpty()) {
        AfxMessageBox("There are No configurations");
        EndDialog(IDCANCEL);
        return FALSE;
    }
    SetWindowText(m_strCaption);
    return TRUE;
}

bool CConfigListDialog::Select(const CString& text)
{
    for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
        // The text must match exactly, including case, and in single mode a new selection replaces
        // the old one.
        if (m_entries[i] == text) {
            if (!m_multiple)
                m_selected.clear();
            if (std::find(m_selected.begin(), m_selected.end(), static_cast<int>(i)) == m_selected.end())
                m_selected.push_back(static_cast<int>(i));
            // The indexes are kept sorted, so selection order is list order and not click order.
            std::sort(m_selected.begin(), m_selected.end());
            return true;
        }
    }
    return false;
}

bool CConfigListDialog::SetField(const char* name, const CString& value)
{
    return CString(name) == "select" && Select(value);
}

bool CdlgOpenConfig::OnOK()
{
    if (m_selected.empty()) {
        AfxMessageBox("You need to select a configuration");
        return false;
    }
    // Only the first selected entry is used.
    m_strConfigName = m_entries[m_selected.front()];
    return true;
}

bool CdlgExportConfig::OnOK()
{
    if (m_selected.empty()) {
        AfxMessageBox("Please select atleast one configuration to export");
        return false;
    }
    for (int i : m_selected)
        m_configNames.AddTail(m_entries[i]);
    return true;
}
