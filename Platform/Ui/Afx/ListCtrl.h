// The class library's report-style list control without a window: columns,
// rows of texts, single selection and the item-changed notifications in the
// class library's order (the old row deselected, then the new one selected).
// The Qt list mirrors it through the listener and reports clicks back.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Afx.h"

// Item states.
enum : UINT {
    LVIS_FOCUSED = 0x0001,
    LVIS_SELECTED = 0x0002,
};
enum : UINT {
    LVNI_ALL = 0x0000,
    LVNI_SELECTED = 0x0002,
};
enum : int {
    LVCFMT_LEFT = 0,
};
enum : DWORD {
    LVS_REPORT = 0x0001,
    LVS_SINGLESEL = 0x0004,
    LVS_EDITLABELS = 0x0200,
};

// The pixel width of a text in the list's font.
class ITextMetrics {
public:
    virtual ~ITextMetrics() = default;
    virtual int TextWidth(const CString& text) const = 0;
};

namespace TextMetrics {
// The metrics in use: until one is installed, a fixed width per character.
const ITextMetrics& Get();
std::shared_ptr<const ITextMetrics> Install(std::shared_ptr<const ITextMetrics> metrics);
constexpr int kFixedCharWidth = 6;
} // namespace TextMetrics

class IListCtrlListener {
public:
    virtual ~IListCtrlListener() = default;
    virtual void ColumnsChanged() {}
    virtual void RowsChanged() {} // rows inserted, deleted or their texts changed
    virtual void StateChanged(int row) {}
    virtual void StyleChanged() {}
    // EditLabel asks the window that shows the control to open its editor.
    virtual void EditLabelRequested(int row) {}
    // The control goes: nothing may be asked of it any more.
    virtual void ControlDestroyed() {}
};

class CListCtrl {
public:
    struct Column {
        CString text;
        int format = LVCFMT_LEFT;
        int width = 0;
    };
    // One item-changed notification: the row and its states before and after.
    struct ItemChange {
        int row;
        UINT oldState;
        UINT newState;
    };

    CListCtrl() = default;
    ~CListCtrl();
    CListCtrl(const CListCtrl&) = delete;
    CListCtrl& operator=(const CListCtrl&) = delete;

    int InsertColumn(int index, const CString& text, int format = LVCFMT_LEFT, int width = -1);
    bool DeleteColumn(int index);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    const Column& GetColumn(int index) const { return m_columns.at(index); }

    // Inserts a row before the index (clamped); returns its index.
    int InsertItem(int index, const CString& text, int image = -1);
    bool SetItemText(int row, int column, const CString& text);
    CString GetItemText(int row, int column) const;
    bool DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }

    // Sets the states under the mask; selecting a row of a single-selection
    // list deselects the one selected before, told first.
    bool SetItemState(int row, UINT state, UINT mask);
    // The first row after start (-1: from the top) with the flags.
    int GetNextItem(int start, UINT flags) const;
    int GetSelectedCount() const;

    // A click of the user: on a row (selects and focuses it) or, with -1, on
    // empty space (the selection goes, the focus stays).
    void ClickRow(int row);

    // Starts editing the row's label (LVS_EDITLABELS); the editor asks the
    // view whether it may start and tells it the end. False for no row.
    bool EditLabel(int row);
    int GetEditRow() const { return m_editRow; }

    int GetStringWidth(const CString& text) const { return TextMetrics::Get().TextWidth(text); }

    DWORD GetStyle() const { return m_style; }
    void ModifyStyle(DWORD remove, DWORD add);

    std::function<void(const ItemChange&)> m_onItemChanged;
    void AddListener(IListCtrlListener* listener);
    void RemoveListener(IListCtrlListener* listener);

private:
    struct Row {
        std::vector<CString> texts;
        int image = -1;
        UINT state = 0;
    };
    void ChangeState(int row, UINT state);
    template <typename F>
    void Tell(F&& f)
    {
        const std::vector<IListCtrlListener*> listeners = m_listeners;
        for (IListCtrlListener* l : listeners)
            f(*l);
    }

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    DWORD m_style = 0;
    int m_editRow = -1;
    std::vector<IListCtrlListener*> m_listeners;
};
