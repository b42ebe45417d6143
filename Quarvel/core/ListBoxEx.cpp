/*
 * Keeps the model of an editable list box: a vector of items plus selection, caret, edit, drag and
 * insertion indices, where -1 means none. An edit runs from BeginEdit through the in-place edit's
 * notifications in OnInPlaceNotify to EndEdit, which stores, restores or deletes the item. Enter
 * then runs CheckDirectory, which normalises the text and writes it into the item at the shared
 * remembered index, or reopens the edit through EditAgain. Flags in ListBoxExShared (a pending
 * edit and the remembered index) link the list with the button bar, and most state changes call
 * the m_onChanged hook so the window redraws.
 */
#include "ListBoxEx.h"

#include "FileApi.h"
#include "FolderBrowser.h"
#include "QUARVELApp.h"
#include "UiPort.h"

namespace {

// Most refusals show kInvalid; kIllegal is used only for a leading colon when dialogCheck is
// false.
const char kInvalid[] = "Invalid directory specified";
const char kIllegal[] = "Illegal directory specification";

bool IsFolder(const CString& path)
{
    // GetFileAttributes fails on a missing path, so only an existing directory counts as a folder.
    const DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Runs of the separator become one.
CString CollapseRuns(const CString& text, char separator)
{
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        // A separator is dropped when the next character is the same one, so the last of each run
        // survives: "a//b///c" with '/' gives "a/b/c".
        if (text[i] == separator && i + 1 < text.GetLength() && text[i + 1] == separator)
            continue;
        out += text[i];
    }
    return out;
}

} // namespace

CListBoxEx::CListBoxEx()
{
    // The list passes itself as the owner of both controls, which lets their notifications reach
    // OnInPlaceNotify.
    m_edit.Create(this);
    m_button.Create(this);
}

void CListBoxEx::Changed()
{
    if (m_onChanged)
        m_onChanged();
}

CString CListBoxEx::GetText(int index) const
{
    // An index out of range, including -1, gives an empty string.
    return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].text : CString();
}

int CListBoxEx::AddString(const CString& text)
{
    m_items.push_back({text, 0});
    Changed();
    // New items always go last, so the returned index is the count minus one.
    return GetCount() - 1;
}

void CListBoxEx::DeleteString(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    m_items.erase(m_items.begin() + index);
    // The selection and caret are clamped: deleting item 2 of 3 while it is selected leaves
    // selection 1, and deleting the only item leaves -1. The remembered old-text index is dropped
    // because it may now point at another item.
    if (m_nSelection >= GetCount())
        m_nSelection = GetCount() - 1;
    if (m_nCurrentItem >= GetCount())
        m_nCurrentItem = GetCount() - 1;
    m_nOldTextItem = -1;
    Changed();
}

void CListBoxEx::ResetContent()
{
    m_items.clear();
    m_nSelection = m_nCurrentItem = m_nEditItem = -1;
    Changed();
}

void CListBoxEx::SetCurSel(int index)
{
    // An index out of range clears the selection.
    m_nSelection = index >= 0 && index < GetCount() ? index : -1;
    Changed();
}

void CListBoxEx::SwapItems(int first, int second)
{
    if (first < 0 || second < 0 || first >= GetCount() || second >= GetCount())
        return;
    std::swap(m_items[static_cast<size_t>(first)], m_items[static_cast<size_t>(second)]);
    // After the swap the remembered old-text index could name the wrong item, so it is dropped.
    m_nOldTextItem = -1;
    Changed();
}

void CListBoxEx::SetEditText(const CString& text)
{
    // A browsed path is ignored unless an edit is open.
    if (!m_edit.IsVisible())
        return;
    m_edit.SetText(text);
    m_edit.SetFocus();
    Changed();
}

bool CListBoxEx::CanBeginEdit(int item)
{
    // Records the selection seen before the edit and always allows it.
    m_nSelectionAtEdit = GetCurSel();
    return true;
}

void CListBoxEx::BeginEdit(int index)
{
    // Only one edit can be open at a time.
    if (!m_bAllowEditing || IsEditOpen())
        return;
    bool appended = false;
    // -1 edits the caret item. Any index at or past the end appends an empty item: with 3 items,
    // BeginEdit(5) edits a new item 3.
    if (index == -1)
        index = m_nCurrentItem;
    else if (index >= GetCount()) {
        m_items.push_back({CString(), 0});
        index = GetCount() - 1;
        appended = true;
    }
    if (index < 0 || index >= GetCount())
        return;
    // When EditAgain reopens the item after a refused folder, the first edit's old text is kept,
    // so Escape still restores the original and not the refused text.
    if (!(m_bEditingAgain && index == m_nOldTextItem)) {
        // An appended item has no old text, so Escape removes it again.
        m_strOldText = appended ? CString() : GetText(index);
        m_nOldTextItem = index;
    }
    m_bEditingAgain = false;
    m_nSelection = index;
    m_nCurrentItem = index;
    m_nEditItem = index;
    m_edit.SetText(GetText(index));
    m_edit.Show();
    if (ShowsBrowseButton())
        m_button.Show();
    Changed();
}

void CListBoxEx::EndEdit(bool cancelled)
{
    m_edit.Hide();
    m_button.Hide();
    const int item = m_nEditItem;
    const CString text = m_edit.GetText();
    if (item >= 0 && item < GetCount()) {
        // Accepted non-empty text replaces the item and selects it.
        if (!cancelled && !text.IsEmpty()) {
            m_items[static_cast<size_t>(item)].text = text;
            m_nSelection = item;
        } else if (cancelled && item == m_nOldTextItem && !m_strOldText.IsEmpty()) {
            // Escape on an entry that had a text keeps that text.
            m_items[static_cast<size_t>(item)].text = m_strOldText;
            m_edit.SetText(CString());
            m_nSelection = item;
        } else {
            // Empty text, or a cancel with nothing to restore, removes the item. The edit index is
            // cleared first so the window sees no open edit when DeleteString reports the change.
            m_edit.SetText(CString());
            m_nEditItem = -1;
            DeleteString(item);
        }
    }
    m_nEditItem = -1;
    // The next drag notification is refused once and turns this back on.
    m_bDragAllowed = false;
    Changed();
}

void CListBoxEx::MoveUp(int index)
{
    if (index > 0 && index < GetCount()) {
        // The item moves with the selection and caret: MoveUp(2) swaps items 2 and 1 and puts both
        // on 1.
        SwapItems(index, index - 1);
        SetCurSel(index - 1);
        m_nCurrentItem = index - 1;
    }
    ListBoxExShared::s_bPendingEdit = false;
}

void CListBoxEx::MoveDown(int index)
{
    if (index >= 0 && index + 1 < GetCount()) {
        SwapItems(index, index + 1);
        SetCurSel(index + 1);
        m_nCurrentItem = index + 1;
    }
    ListBoxExShared::s_bPendingEdit = false;
}

void CListBoxEx::EditAgain()
{
    // The flag holds only during this BeginEdit, so the old text from the first edit is kept.
    m_bEditingAgain = true;
    BeginEdit(ListBoxExShared::s_nRememberedIndex);
    m_bEditingAgain = false;
}

bool CListBoxEx::ValidateDirectory(const CString& text)
{
    return CheckDirectory(text, false);
}

bool CListBoxEx::CheckDirectory(const CString& typed, bool dialogCheck)
{
    // Empty text passes and changes nothing.
    if (typed.IsEmpty())
        return true;
    // A pattern or a file would pass a look-up as a folder: only folders are kept.
    if (typed.FindOneOf("*?") >= 0) {
        AfxMessageBox(kInvalid);
        EditAgain();
        return false;
    }
    CString text = typed;
    if (text[0] == '/') {
        // A native folder, taken as it is but for doubled and trailing slashes.
        text = CollapseRuns(text, '/');
        // A lone "/" keeps its slash; "/a//b/" becomes "/a/b".
        if (text.GetLength() > 1 && text[text.GetLength() - 1] == '/')
            text = text.Left(text.GetLength() - 1);
    } else {
        int colons = 0;
        for (int i = 0; i < text.GetLength(); ++i)
            colons += text[i] == ':' ? 1 : 0;
        // More than one colon cannot be a drive path.
        if (colons > 1) {
            AfxMessageBox(kInvalid);
            EditAgain();
            return false;
        }
        if (colons == 0) {
            // Without a colon only a network path starting with two backslashes is allowed;
            // "\\\\srv\\share\\" loses its trailing backslash.
            if (text.Left(2) != "\\\\") {
                AfxMessageBox(kInvalid);
                EditAgain();
                return false;
            }
            if (text.GetLength() > 2 && text[text.GetLength() - 1] == '\\')
                text = text.Left(text.GetLength() - 1);
        } else {
            const int colon = text.Find(':');
            // A colon with no drive letter before it is refused without reopening the edit.
            if (colon == 0) {
                AfxMessageBox(dialogCheck ? kInvalid : kIllegal);
                return false;
            }
            // One character before the colon is kept, then a backslash follows the colon: "x
            // C:foo" becomes "C:foo", then "C:\\foo"; "C:" becomes "C:\\". The trailing backslash
            // is removed except on a drive root of length 3.
            text = text.Mid(colon - 1);
            if (text.GetLength() == 2)
                text += '\\';
            if (text[2] != '\\')
                text.Insert(2, '\\');
            text = CollapseRuns(text, '\\');
            if (text.GetLength() > 3 && text[text.GetLength() - 1] == '\\')
                text = text.Left(text.GetLength() - 1);
        }
    }
    if (!IsFolder(text)) {
        AfxMessageBox(FormatString("The specified directory \"%s\" does not exist.", text.GetString()));
        EditAgain();
        return false;
    }
    // An accepted folder closes the edit and replaces the item at the remembered index with the
    // normalised text and zero data.
    m_edit.SetText(CString());
    m_edit.Hide();
    const int at = ListBoxExShared::s_nRememberedIndex;
    if (at >= 0 && at < GetCount())
        m_items[static_cast<size_t>(at)] = {text, 0};
    Changed();
    return true;
}

void CListBoxEx::OnKeyDown(UINT key)
{
    if (key == VK_F2) {
        if (m_nCurrentItem >= 0 && m_bAllowEditing && CanBeginEdit(m_nCurrentItem))
            BeginEdit(m_nCurrentItem);
    } else if (key == VK_DELETE) {
        // With no caret item (-1), DeleteString ignores the key.
        DeleteString(m_nCurrentItem);
    }
}

void CListBoxEx::OnSysKeyDown(UINT key)
{
    if (!m_bAllowMoving)
        return;
    if (key == VK_LEFT || key == VK_UP)
        MoveUp(GetCurSel());
    else if (key == VK_RIGHT || key == VK_DOWN)
        MoveDown(GetCurSel());
}

bool CListBoxEx::OnLButtonDown(int item)
{
    // A first click on another item only moves the caret and lets normal selection run. A click on
    // the caret item, or on no item, reopens a pending refused edit and skips selection.
    if (item >= 0 && item != m_nCurrentItem) {
        m_nCurrentItem = item;
        return true;
    }
    if (ListBoxExShared::s_bPendingEdit) {
        EditAgain();
        return false;
    }
    return true;
}

void CListBoxEx::OnLButtonDblClk(int item)
{
    if (!m_bAllowEditing)
        return;
    if (item >= 0) {
        if (CanBeginEdit(item))
            BeginEdit(item);
    } else if (ListBoxExShared::s_bPendingEdit) {
        EditAgain();
    }
}

int CListBoxEx::OnDragNotify(DragNotify notify, int index)
{
    // Editing, disabled moving or the one-time block after an edit refuse the notification; the
    // block is lifted here.
    if (IsEditOpen() || !m_bAllowMoving || !m_bDragAllowed) {
        m_bDragAllowed = true;
        return 0;
    }
    switch (notify) {
    case BEGIN_DRAG:
        m_nDragItem = index;
        return TRUE;
    case DRAGGING:
        // A redraw happens only when the insertion mark actually moves.
        if (index != m_nInsertionMark) {
            m_nInsertionMark = index;
            Changed();
        }
        return 0;
    case DROPPED: {
        const int from = m_nDragItem;
        m_nDragItem = m_nInsertionMark = -1;
        // The index is an insertion point from 0 to the count; from and from+1 would leave the
        // item where it is. With 4 items, dragging 0 to insertion 3 erases it, so it lands at 2,
        // between the old items 2 and 3.
        if (from >= 0 && from < GetCount() && index >= 0 && index <= GetCount() && index != from && index != from + 1) {
            const Item moved = m_items[static_cast<size_t>(from)];
            m_items.erase(m_items.begin() + from);
            const int to = index > from ? index - 1 : index;
            m_items.insert(m_items.begin() + to, moved);
            m_nSelection = m_nCurrentItem = to;
            m_nOldTextItem = -1;
        }
        Changed();
        return 0;
    }
    case CANCEL_DRAG:
        m_nDragItem = m_nInsertionMark = -1;
        Changed();
        return 0;
    }
    return 0;
}

int CListBoxEx::OnInPlaceNotify(const InPlaceNotify& notify)
{
    switch (notify.code) {
    case IPN_ESCAPE:
        // Escape tells the hook about the cancel, restores or removes the item, and drops any
        // pending edit.
        AcceptEdit(m_nEditItem, true);
        EndEdit(true);
        ListBoxExShared::s_bPendingEdit = false;
        return 1;
    case IPN_BROWSE:
        OnBrowse(m_nEditItem);
        return 0;
    case IPN_END_EDIT: {
        // Remembered for CheckDirectory and EditAgain, which act on this index later.
        ListBoxExShared::s_nRememberedIndex = GetCurSel();
        // Focus moving to the edit or its button leaves the edit open.
        if (notify.focus == FocusTarget::Edit || notify.focus == FocusTarget::Button)
            return 0;
        const CString text = m_edit.GetText();
        // A hook that refuses the text is treated as a cancel.
        EndEdit(!AcceptEdit(m_nEditItem, false));
        // 13 is the carriage-return code, so only Enter validates the folder; a refused folder has
        // already reopened the edit, and 0 is returned.
        if (notify.value == 13) {
            if (!ValidateDirectory(text))
                return 0;
            SetCurSel(ListBoxExShared::s_nRememberedIndex);
        }
        return 1;
    }
    default:
        return 1;
    }
}

void CListBoxEx::NotifySelChange()
{
    if (m_onSelChange)
        m_onSelChange();
}

void CDirectoryListBox::OnBrowse(int item)
{
    CQUARVELApp* app = QuarvelApp();
    CFolderBrowser* browser = app ? app->GetFolderBrowser() : nullptr;
    // Only a folder the user picks goes into the open edit.
    if (browser && browser->Browse())
        SetEditText(browser->GetPath());
}

const char* CListBoxExButtonBar::ToolTipText(int toolId)
{
    static const char* const texts[] = {"New", "Delete", "Move Up", "Move Down"};
    // Tool ids 1 to 4 map to the four texts; any other id gets an empty string.
    return toolId >= 1 && toolId <= 4 ? texts[toolId - 1] : "";
}

void CListBoxExButtonBar::OnButton(Button button)
{
    CListBoxEx* list = m_pList;
    if (!list)
        return;
    // A click on the bar takes the focus from an open edit.
    if (list->IsEditOpen())
        list->Edit().OnKillFocus(FocusTarget::Other);
    const int selected = list->GetCurSel();
    switch (button) {
    case NEW:
        // New opens an edit on an appended item unless a pending edit's selected text is refused
        // as a folder.
        if (selected < 0 || !ListBoxExShared::s_bPendingEdit || list->ValidateDirectory(list->GetText(selected)))
            list->BeginEdit(list->GetCount());
        break;
    case DELETE_ITEM:
        list->DeleteString(selected);
        ListBoxExShared::s_bPendingEdit = false;
        break;
    case MOVE_UP:
    case MOVE_DOWN:
        if (selected < 0)
            break;
        // A pending edit must pass the folder check before its item may move.
        if (ListBoxExShared::s_bPendingEdit && !list->ValidateDirectory(list->GetText(selected)))
            break;
        if (button == MOVE_UP)
            list->MoveUp(selected);
        else
            list->MoveDown(selected);
        break;
    case NONE:
        break;
    }
}
