/*
 * Keeps a combo box's items and selected index in memory. AddString inserts in case-insensitive
 * order when sorted and shifts the selection to keep pointing at the same item; the searches wrap
 * around from just after a start index.
 */
#include "ComboBox.h"

int CComboBox::AddString(const CString& text)
{
    size_t at = m_items.size();
    if (m_bSorted) {
        at = 0;
        // Goes past items comparing equal, so equal texts keep insertion order.
        while (at < m_items.size() && m_items[at].CompareNoCase(text) <= 0)
            ++at;
    }
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), text);
    const int index = static_cast<int>(at);
    // Inserting at or before the selection moves it: selected 2, insert at 1, selection becomes 3.
    if (m_nCurSel != CB_ERR && m_nCurSel >= index)
        ++m_nCurSel;
    return index;
}

void CComboBox::ResetContent()
{
    m_items.clear();
    m_nCurSel = CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    if (index < 0 || index >= GetCount()) {
        m_nCurSel = CB_ERR;
        return CB_ERR;
    }
    m_nCurSel = index;
    return index;
}

CString CComboBox::GetLBText(int index) const
{
    if (index < 0 || index >= GetCount())
        return CString();
    return m_items[static_cast<size_t>(index)];
}

int CComboBox::FindStringExact(int start, const CString& text) const
{
    const int count = GetCount();
    if (count == 0)
        return CB_ERR;
    // A start of -1 or out of range searches from the first item; otherwise from start+1, wrapping
    // so start is checked last.
    const int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int k = 0; k < count; ++k) {
        const int index = (first + k) % count;
        if (m_items[static_cast<size_t>(index)].CompareNoCase(text) == 0)
            return index;
    }
    return CB_ERR;
}

int CComboBox::SelectString(int start, const CString& text)
{
    const int count = GetCount();
    const int first = (start < 0 || start >= count) ? 0 : start + 1;
    for (int k = 0; k < count; ++k) {
        const int index = (first + k) % count;
        const CString& item = m_items[static_cast<size_t>(index)];
        // Prefix match ignoring case; an empty text matches the first item checked.
        if (item.GetLength() >= text.GetLength() && item.Left(text.GetLength()).CompareNoCase(text) == 0)
            return SetCurSel(index);
    }
    return CB_ERR;
}

CString CComboBox::GetWindowText() const
{
    return GetLBText(m_nCurSel);
}
