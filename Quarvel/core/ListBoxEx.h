// A list box whose entries are edited in place (with a "..." browse button),
// reordered by dragging, by Alt with an arrow key or by a button bar, and
// checked as existing folders. The model holds the items, the selection and
// the editing state; a window shows it and forwards the user's input.
#pragma once

#include <functional>
#include <vector>

#include "InPlaceEdit.h"

class CListBoxEx : public IInPlaceOwner {
public:
    // The edit style bit that also shows the "..." button.
    enum : DWORD { EDIT_STYLE_BROWSE = 0x4000 };
    // Drag-list notifications.
    enum DragNotify { BEGIN_DRAG, DRAGGING, DROPPED, CANCEL_DRAG };

    CListBoxEx();
    ~CListBoxEx() override = default;
    CListBoxEx(const CListBoxEx&) = delete;
    CListBoxEx& operator=(const CListBoxEx&) = delete;

    // Items.
    int GetCount() const { return static_cast<int>(m_items.size()); }
    CString GetText(int index) const;
    int AddString(const CString& text);
    void DeleteString(int index);
    void ResetContent();
    int GetCurSel() const { return m_nSelection; }
    void SetCurSel(int index);
    // Swaps two items' texts and data.
    void SwapItems(int first, int second);
    // Puts the text into the open in-place edit and gives it the focus.
    void SetEditText(const CString& text);

    // Editing.
    void BeginEdit(int index);
    void EndEdit(bool cancelled);
    bool IsEditOpen() const { return m_nEditItem >= 0; }
    int GetEditItem() const { return m_nEditItem; }
    int GetCurrentItem() const { return m_nCurrentItem; }
    // The keyboard moved the caret to the item.
    void SetCurrentItem(int index) { m_nCurrentItem = index >= 0 && index < GetCount() ? index : -1; }
    void MoveUp(int index);
    void MoveDown(int index);
    // True when the text may be kept; a folder that is accepted replaces the
    // item at the remembered index in its normalised form.
    bool ValidateDirectory(const CString& text);
    bool ShowsBrowseButton() const { return (m_dwEditStyle & EDIT_STYLE_BROWSE) != 0; }

    // Hooks of derived lists.
    virtual bool CanBeginEdit(int item);
    virtual bool AcceptEdit(int item, bool cancelled) { return true; }
    virtual void OnBrowse(int item) {}

    // Input, after the window's normal processing unless said otherwise.
    void OnKeyDown(UINT key);
    // Alt with a key, before the normal processing.
    void OnSysKeyDown(UINT key);
    // The item under the cursor, -1 for none. False: the normal processing
    // (selecting that item) is skipped.
    bool OnLButtonDown(int item);
    void OnLButtonDblClk(int item);
    // The answer to a drag-list notification; index is the insertion index
    // for DRAGGING and DROPPED, the dragged item for BEGIN_DRAG.
    int OnDragNotify(DragNotify notify, int index);
    int GetDragItem() const { return m_nDragItem; }
    int GetInsertionMark() const { return m_nInsertionMark; }

    int OnInPlaceNotify(const InPlaceNotify& notify) override;
    CInPlaceEdit& Edit() { return m_edit; }
    CInPlaceButton& Button() { return m_button; }

    // The user changed the selection (the list's selection-change notification).
    void NotifySelChange();
    std::function<void()> m_onSelChange;
    // Anything the window shows has changed.
    std::function<void()> m_onChanged;

    bool m_bAllowEditing = true;
    bool m_bAllowMoving = true;
    DWORD m_dwEditStyle = EDIT_STYLE_BROWSE;

protected:
    // The directory rules; dialogCheck gives the dialog's message for a
    // leading ':'.
    bool CheckDirectory(const CString& text, bool dialogCheck);
    void Changed();

private:
    struct Item {
        CString text;
        ULONG_PTR data = 0;
    };
    void EditAgain();

    std::vector<Item> m_items;
    int m_nSelection = -1;
    int m_nSelectionAtEdit = -1; // the selection the may-begin-edit hook saw
    bool m_bDragAllowed = true;
    CInPlaceEdit m_edit;
    CInPlaceButton m_button;
    int m_nCurrentItem = -1;
    int m_nEditItem = -1;
    // Escape puts back the text the item had before it was first edited (an
    // item that had none goes); kept over the new edits a refused folder opens.
    CString m_strOldText;
    int m_nOldTextItem = -1;
    bool m_bEditingAgain = false;
    int m_nDragItem = -1;
    int m_nInsertionMark = -1;
};

// The list whose "..." button opens the folder chooser.
class CDirectoryListBox : public CListBoxEx {
public:
    void OnBrowse(int item) override;
};

// Four buttons over the list: New, Delete, Move Up, Move Down.
class CListBoxExButtonBar {
public:
    enum Button { NEW, DELETE_ITEM, MOVE_UP, MOVE_DOWN, NONE };
    void SetListBox(CListBoxEx* list) { m_pList = list; }
    static const char* ToolTipText(int toolId); // ids 1-4
    void OnButton(Button button);

private:
    CListBoxEx* m_pList = nullptr;
};
