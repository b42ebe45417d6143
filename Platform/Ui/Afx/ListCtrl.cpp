/*
 * Keeps a list control's columns, rows and per-row states as plain data, and tells registered
 * listeners of each change so that a toolkit view can follow. Each row stores its texts by column
 * index, and a missing column reads as empty. SetItemState and ChangeState enforce focus and
 * selection and feed the item-changed callback. Text widths come from a replaceable global metrics
 * object, which counts a fixed width per character until another is installed.
 */
#include "ListCtrl.h"

#include <algorithm>

namespace {

class FixedMetrics : public ITextMetrics {
public:
    int TextWidth(const CString& text) const override { return text.GetLength() * TextMetrics::kFixedCharWidth; }
};

std::shared_ptr<const ITextMetrics>& Current()
{
    // Made on first use, so Get works before anything is installed.
    static std::shared_ptr<const ITextMetrics> metrics = std::make_shared<FixedMetrics>();
    return metrics;
}

} // namespace

namespace TextMetrics {

const ITextMetrics& Get()
{
    return *Current();
}

std::shared_ptr<const ITextMetrics> Install(std::shared_ptr<const ITextMetrics> metrics)
{
    std::shared_ptr<const ITextMetrics> old = Current();
    // A null install falls back to fixed metrics so that Get always has an object; the previous
    // metrics are returned so the caller can restore them.
    Current() = metrics ? std::move(metrics) : std::make_shared<FixedMetrics>();
    return old;
}

} // namespace TextMetrics

CListCtrl::~CListCtrl()
{
    // Cleared first, so no item change is reported while the control is being destroyed.
    m_onItemChanged = nullptr;
    Tell([](IListCtrlListener& l) { l.ControlDestroyed(); });
}

int CListCtrl::InsertColumn(int index, const CString& text, int format, int width)
{
    // Out-of-range positions are clamped: inserting at 9 with 2 columns gives position 2. A
    // negative width becomes the header text's width.
    index = std::clamp(index, 0, GetColumnCount());
    m_columns.insert(m_columns.begin() + index, Column{text, format, width < 0 ? GetStringWidth(text) : width});
    // Only rows with texts beyond the new position get an empty text inserted; column 0, the item
    // label, is never shifted.
    for (Row& row : m_rows)
        if (index > 0 && static_cast<int>(row.texts.size()) > index)
            row.texts.insert(row.texts.begin() + index, CString());
    Tell([](IListCtrlListener& l) { l.ColumnsChanged(); });
    return index;
}

bool CListCtrl::DeleteColumn(int index)
{
    if (index < 0 || index >= GetColumnCount())
        return false;
    m_columns.erase(m_columns.begin() + index);
    for (Row& row : m_rows)
        if (static_cast<int>(row.texts.size()) > index)
            row.texts.erase(row.texts.begin() + index);
    Tell([](IListCtrlListener& l) { l.ColumnsChanged(); });
    return true;
}

int CListCtrl::InsertItem(int index, const CString& text, int image)
{
    index = std::clamp(index, 0, GetItemCount());
    Row row;
    row.texts.push_back(text);
    row.image = image;
    m_rows.insert(m_rows.begin() + index, std::move(row));
    Tell([](IListCtrlListener& l) { l.RowsChanged(); });
    return index;
}

bool CListCtrl::SetItemText(int row, int column, const CString& text)
{
    // Column 0 is accepted even when there are no columns. Texts grow on demand: setting column 3
    // on a row with one text pads columns 1 and 2 with empty texts.
    if (row < 0 || row >= GetItemCount() || column < 0 || (column > 0 && column >= GetColumnCount()))
        return false;
    std::vector<CString>& texts = m_rows[row].texts;
    if (static_cast<int>(texts.size()) <= column)
        texts.resize(column + 1);
    texts[column] = text;
    Tell([](IListCtrlListener& l) { l.RowsChanged(); });
    return true;
}

CString CListCtrl::GetItemText(int row, int column) const
{
    if (row < 0 || row >= GetItemCount() || column < 0)
        return CString();
    const std::vector<CString>& texts = m_rows[row].texts;
    return column < static_cast<int>(texts.size()) ? texts[column] : CString();
}

bool CListCtrl::EditLabel(int row)
{
    // Requires LVS_EDITLABELS. m_editRow remembers the row, and the listeners are asked to start
    // editing it.
    if (row < 0 || row >= GetItemCount() || (m_style & LVS_EDITLABELS) == 0)
        return false;
    m_editRow = row;
    Tell([&](IListCtrlListener& l) { l.EditLabelRequested(row); });
    return true;
}

bool CListCtrl::DeleteAllItems()
{
    // Rows that go tell no item change.
    m_rows.clear();
    m_editRow = -1;
    Tell([](IListCtrlListener& l) { l.RowsChanged(); });
    return true;
}

void CListCtrl::ChangeState(int row, UINT state)
{
    // Callers check the row range first; an unchanged state sends nothing.
    const UINT old = m_rows[row].state;
    if (old == state)
        return;
    m_rows[row].state = state;
    Tell([row](IListCtrlListener& l) { l.StateChanged(row); });
    if (m_onItemChanged)
        m_onItemChanged(ItemChange{row, old, state});
}

bool CListCtrl::SetItemState(int row, UINT state, UINT mask)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    // Only the bits in mask change: state 0 with mask LVIS_FOCUSED clears the focus and keeps the
    // selection.
    const UINT wanted = (m_rows[row].state & ~mask) | (state & mask);
    // One selected and one focused row at most: the others lose it first.
    const UINT taken = wanted & (LVIS_SELECTED | LVIS_FOCUSED) & ~m_rows[row].state;
    if (taken)
        for (int other = 0; other < GetItemCount(); ++other) {
            if (other == row)
                continue;
            // Focus is always taken from the other rows; selection is taken only with
            // LVS_SINGLESEL, so multi-select lists keep their other selections.
            UINT clear = taken & LVIS_FOCUSED;
            if (m_style & LVS_SINGLESEL)
                clear |= taken & LVIS_SELECTED;
            if (m_rows[other].state & clear)
                ChangeState(other, m_rows[other].state & ~clear);
        }
    // The other rows change first, so listeners see the old holder lose a state before this row
    // gains it.
    ChangeState(row, wanted);
    return true;
}

int CListCtrl::GetNextItem(int start, UINT flags) const
{
    // The search begins after start, so -1 searches from row 0. Every flag must be set, and flags
    // 0 matches any row.
    for (int row = start + 1; row < GetItemCount(); ++row)
        if ((m_rows[row].state & flags) == flags)
            return row;
    return -1;
}

int CListCtrl::GetSelectedCount() const
{
    return static_cast<int>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; }));
}

void CListCtrl::ClickRow(int row)
{
    if (row >= 0 && row < GetItemCount()) {
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        return;
    }
    // A click outside the rows clears every selection but leaves the focus where it is.
    for (int r = 0; r < GetItemCount(); ++r)
        if (m_rows[r].state & LVIS_SELECTED)
            ChangeState(r, m_rows[r].state & ~LVIS_SELECTED);
}

void CListCtrl::ModifyStyle(DWORD remove, DWORD add)
{
    m_style = (m_style & ~remove) | add;
    Tell([](IListCtrlListener& l) { l.StyleChanged(); });
}

void CListCtrl::AddListener(IListCtrlListener* listener)
{
    // Adding a listener twice has no effect, and the control does not own its listeners.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CListCtrl::RemoveListener(IListCtrlListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}
