/*
 * Pairs a tree item handle with its control, so navigation can go on without passing the control
 * along. Every accessor checks IsNull first and on a null reference returns a null reference, -1,
 * an empty string or null instead of calling the control. Null results still carry the control
 * pointer, so InsertChild can still add a top-level item through them.
 */
#include "TreeItemRef.h"

TreeItemRef TreeItemRef::FromRoot(CTreeCtrl& tree)
{
    return TreeItemRef(tree.GetRootItem(), &tree);
}

TreeItemRef TreeItemRef::FromSelection(CTreeCtrl& tree)
{
    return TreeItemRef(tree.GetSelectedItem(), &tree);
}

TreeItemRef TreeItemRef::GetChild() const
{
    // The control pointer is kept even when the result is null.
    return IsNull() ? TreeItemRef(0, m_tree) : TreeItemRef(m_tree->GetChildItem(m_item), m_tree);
}

TreeItemRef TreeItemRef::GetNextSibling() const
{
    return IsNull() ? TreeItemRef(0, m_tree) : TreeItemRef(m_tree->GetNextSiblingItem(m_item), m_tree);
}

TreeItemRef TreeItemRef::GetParent() const
{
    return IsNull() ? TreeItemRef(0, m_tree) : TreeItemRef(m_tree->GetParentItem(m_item), m_tree);
}

int TreeItemRef::GetImage() const
{
    int image = -1;
    int selected = -1;
    // An item the control cannot report an image for also gives -1.
    if (IsNull() || !m_tree->GetItemImage(m_item, image, selected))
        return -1;
    return image;
}

CString TreeItemRef::GetText() const
{
    return IsNull() ? CString() : m_tree->GetItemText(m_item);
}

CObject* TreeItemRef::GetData() const
{
    return IsNull() ? nullptr : m_tree->GetItemData(m_item);
}

void TreeItemRef::SetData(CObject* data) const
{
    if (!IsNull())
        m_tree->SetItemData(m_item, data);
}

TreeItemRef TreeItemRef::InsertChild(const CString& text, int image, HTREEITEM after) const
{
    // Only a reference with no control at all fails here, giving a default null reference.
    if (!m_tree)
        return TreeItemRef();
    // A null reference stands for the control itself: the new item is top-level.
    const HTREEITEM parent = m_item ? m_item : TVI_ROOT;
    return TreeItemRef(m_tree->InsertItem(text, image, image, parent, after), m_tree);
}

TreeItemRef TreeItemRef::FindRootChild(const CString& text) const
{
    if (!m_tree)
        return TreeItemRef();
    // Searches the children of the control's root item, not every top-level item.
    return FromRoot(*m_tree).FindChild(text);
}

TreeItemRef TreeItemRef::FindChild(const CString& text) const
{
    // Walks the siblings in order; the first exact text match wins.
    for (TreeItemRef child = GetChild(); !child.IsNull(); child = child.GetNextSibling())
        if (child.GetText() == text)
            return child;
    return TreeItemRef(0, m_tree);
}
