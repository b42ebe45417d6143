// The state of a drop-down list as a dialog model holds it: the entries, kept
// in order ignoring case when the list sorts, and the selected entry. The
// toolkit's window only shows it and reports the user's choice.
#pragma once

#include <vector>

#include "Afx.h"

#define CB_ERR (-1)

class CComboBox {
public:
    explicit CComboBox(bool sorted = true) : m_bSorted(sorted) {}

    // Inserts the entry (before the first that sorts after it, when sorted;
    // at the end otherwise) and returns its index.
    int AddString(const CString& text);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_items.size()); }

    int GetCurSel() const { return m_nCurSel; }
    // Selects the entry (CB_ERR clears the selection); CB_ERR when out of range.
    int SetCurSel(int index);
    CString GetLBText(int index) const;
    void GetLBText(int index, CString& text) const { text = GetLBText(index); }
    // The first entry from start + 1 on (wrapping) that equals the text,
    // ignoring case as the class library does; CB_ERR when none.
    int FindStringExact(int start, const CString& text) const;
    // Selects the first entry that starts with the text ignoring case; CB_ERR when none.
    int SelectString(int start, const CString& text);
    // The text of the selected entry, empty when none (what the class
    // library's exchange reads from a drop-down list).
    CString GetWindowText() const;

    const std::vector<CString>& Items() const { return m_items; }

private:
    bool m_bSorted;
    std::vector<CString> m_items;
    int m_nCurSel = CB_ERR;
};
