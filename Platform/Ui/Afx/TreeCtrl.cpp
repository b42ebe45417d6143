/*
 * Keeps the tree as a map from handle to item, with each item holding its parent and its ordered
 * children, and the top-level items in a list of their own. Handles come from a counter that
 * starts at 1, so 0 can mean no item. Every change is told to a copy of the listener list.
 * Insertions and deletions are told before and after they happen, and a selection change goes to
 * the listeners and then to m_onSelChanged.
 */
#include "TreeCtrl.h"

#include <algorithm>

CTreeCtrl::~CTreeCtrl()
{
    m_onSelChanged = nullptr;
    Tell([](ITreeCtrlListener& l) { l.ControlDestroyed(); });
}

std::vector<HTREEITEM>& CTreeCtrl::ChildrenOf(HTREEITEM parent)
{
    // at() throws for a handle that is no item, so callers check ItemExists first.
    return parent == TVI_ROOT ? m_top : m_items.at(parent).children;
}

const std::vector<HTREEITEM>* CTreeCtrl::ChildrenOf(HTREEITEM parent) const
{
    // The const lookup gives nullptr instead of throwing, so the getters can answer 0 for unknown
    // handles.
    if (parent == TVI_ROOT)
        return &m_top;
    auto it = m_items.find(parent);
    return it == m_items.end() ? nullptr : &it->second.children;
}

HTREEITEM CTreeCtrl::InsertItem(const CString& text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after)
{
    // A parent of 0 means the top level, as TVI_ROOT does.
    if (parent == 0)
        parent = TVI_ROOT;
    if (parent != TVI_ROOT && !ItemExists(parent))
        return 0;
    std::vector<HTREEITEM>& siblings = ChildrenOf(parent);
    auto at = siblings.end();
    // An after of 0 is taken as TVI_LAST, and any other handle must be one of this parent's
    // children or nothing is inserted. With siblings [4, 7] and after 4, the new item goes in at
    // index 1.
    if (after == TVI_FIRST) {
        at = siblings.begin();
    } else if (after != TVI_LAST && after != 0) {
        auto found = std::find(siblings.begin(), siblings.end(), after);
        if (found == siblings.end())
            return 0;
        at = found + 1;
    }
    const int index = static_cast<int>(at - siblings.begin());
    Tell([&](ITreeCtrlListener& l) { l.ItemInserting(parent == TVI_ROOT ? 0 : parent, index); });
    // The counter only grows, so a deleted item's handle does not come back as a new item.
    const HTREEITEM handle = m_next++;
    Item item;
    item.text = text;
    item.image = image;
    item.selectedImage = selectedImage;
    item.parent = parent;
    m_items.emplace(handle, std::move(item));
    // The listeners may not change the control: the position still holds.
    ChildrenOf(parent).insert(ChildrenOf(parent).begin() + index, handle);
    Tell([&](ITreeCtrlListener& l) { l.ItemInserted(handle); });
    return handle;
}

void CTreeCtrl::Forget(HTREEITEM item)
{
    // Works from a copy of the child list and erases depth-first, each descendant before its
    // parent.
    const std::vector<HTREEITEM> children = m_items.at(item).children;
    for (HTREEITEM child : children)
        Forget(child);
    m_items.erase(item);
}

bool CTreeCtrl::DeleteItem(HTREEITEM item)
{
    if (item == TVI_ROOT)
        return DeleteAllItems();
    if (!ItemExists(item))
        return false;
    Tell([&](ITreeCtrlListener& l) { l.ItemDeleting(item); });
    // A selected item that goes takes the selection with it.
    bool selectedGoes = false;
    // Walks up from the selected item through its parents. If the item being deleted is the
    // selection or one of its ancestors, the selection is cleared before anything is removed: with
    // 3 selected under 2 under 1, deleting 1 clears it.
    for (HTREEITEM s = m_selected; s && s != TVI_ROOT; s = m_items.at(s).parent)
        if (s == item)
            selectedGoes = true;
    if (selectedGoes) {
        const HTREEITEM old = m_selected;
        m_selected = 0;
        Tell([&](ITreeCtrlListener& l) { l.SelectionChanged(0); });
        if (m_onSelChanged)
            m_onSelChanged(old, 0);
    }
    // The item is unlinked from its parent's list before Forget erases it and its descendants from
    // the map.
    std::vector<HTREEITEM>& siblings = ChildrenOf(m_items.at(item).parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    Forget(item);
    Tell([&](ITreeCtrlListener& l) { l.ItemDeleted(item); });
    return true;
}

bool CTreeCtrl::DeleteAllItems()
{
    // The class library clears the selection quietly here.
    Tell([](ITreeCtrlListener& l) { l.ItemDeleting(TVI_ROOT); });
    m_selected = 0;
    m_top.clear();
    m_items.clear();
    Tell([](ITreeCtrlListener& l) { l.ItemDeleted(TVI_ROOT); });
    return true;
}

bool CTreeCtrl::EditLabel(HTREEITEM item)
{
    if (!ItemExists(item) || (m_style & TVS_EDITLABELS) == 0)
        return false;
    // Recorded even when no listener opens an editor. GetEditItem answers 0 once the item has been
    // deleted.
    m_editItem = item;
    Tell([&](ITreeCtrlListener& l) { l.EditLabelRequested(item); });
    return true;
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    return m_top.empty() ? 0 : m_top.front();
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const
{
    const std::vector<HTREEITEM>* children = ChildrenOf(item);
    return children && !children->empty() ? children->front() : 0;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return 0;
    // The item exists, so its parent's list exists too. With siblings [5, 7, 9], item 7 gives 9
    // and item 9 gives 0.
    const std::vector<HTREEITEM>* siblings = ChildrenOf(it->second.parent);
    auto at = std::find(siblings->begin(), siblings->end(), item);
    return at != siblings->end() && at + 1 != siblings->end() ? *(at + 1) : 0;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const
{
    auto it = m_items.find(item);
    // Top-level items report 0 rather than TVI_ROOT, which ends upward walks such as the one in
    // SelectItem.
    return it == m_items.end() || it->second.parent == TVI_ROOT ? 0 : it->second.parent;
}

int CTreeCtrl::GetChildCount(HTREEITEM parent) const
{
    const std::vector<HTREEITEM>* children = ChildrenOf(parent ? parent : TVI_ROOT);
    return children ? static_cast<int>(children->size()) : 0;
}

HTREEITEM CTreeCtrl::GetChildAt(HTREEITEM parent, int index) const
{
    const std::vector<HTREEITEM>* children = ChildrenOf(parent ? parent : TVI_ROOT);
    return children && index >= 0 && index < static_cast<int>(children->size()) ? (*children)[index] : 0;
}

int CTreeCtrl::GetIndexOf(HTREEITEM item) const
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return -1;
    const std::vector<HTREEITEM>* siblings = ChildrenOf(it->second.parent);
    // The item exists, so it is found in its parent's list and the index is in range.
    return static_cast<int>(std::find(siblings->begin(), siblings->end(), item) - siblings->begin());
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const
{
    auto it = m_items.find(item);
    return it == m_items.end() ? CString() : it->second.text;
}

bool CTreeCtrl::SetItemText(HTREEITEM item, const CString& text)
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return false;
    it->second.text = text;
    Tell([&](ITreeCtrlListener& l) { l.ItemChanged(item); });
    return true;
}

bool CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return false;
    image = it->second.image;
    selectedImage = it->second.selectedImage;
    return true;
}

CObject* CTreeCtrl::GetItemData(HTREEITEM item) const
{
    auto it = m_items.find(item);
    return it == m_items.end() ? nullptr : it->second.data;
}

bool CTreeCtrl::SetItemData(HTREEITEM item, CObject* data)
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return false;
    it->second.data = data;
    return true;
}

bool CTreeCtrl::IsExpanded(HTREEITEM item) const
{
    auto it = m_items.find(item);
    return it != m_items.end() && it->second.expanded;
}

bool CTreeCtrl::Expand(HTREEITEM item, bool expand)
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return false;
    it->second.expanded = expand;
    Tell([&](ITreeCtrlListener& l) { l.ItemExpanded(item, expand); });
    return true;
}

bool CTreeCtrl::SelectItem(HTREEITEM item)
{
    if (item != 0 && !ItemExists(item))
        return false;
    // Reselecting the current item tells nobody, and an item of 0 clears the selection.
    if (item == m_selected)
        return true;
    const HTREEITEM old = m_selected;
    m_selected = item;
    // A selected item is shown: its parents open.
    for (HTREEITEM p = GetParentItem(item); p; p = GetParentItem(p))
        if (!IsExpanded(p))
            Expand(p, true);
    Tell([&](ITreeCtrlListener& l) { l.SelectionChanged(item); });
    if (m_onSelChanged)
        m_onSelChanged(old, item);
    return true;
}

void CTreeCtrl::ModifyStyle(DWORD remove, DWORD add)
{
    // The bits in remove are cleared before the bits in add are set: style 0x3 with remove 0x2 and
    // add 0x8 becomes 0x9.
    m_style = (m_style & ~remove) | add;
    Tell([&](ITreeCtrlListener& l) { l.StyleChanged(); });
}

void CTreeCtrl::SetImageList(bool images)
{
    m_imageList = images;
    Tell([&](ITreeCtrlListener& l) { l.StyleChanged(); });
}

void CTreeCtrl::AddListener(ITreeCtrlListener* listener)
{
    // Adding the same listener twice keeps one entry, so it is told only once.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CTreeCtrl::RemoveListener(ITreeCtrlListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}
