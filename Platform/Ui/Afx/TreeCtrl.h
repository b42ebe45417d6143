// The class library's tree control without a window: items by handle, in
// insert-after order, with text, image, selected image and item data; one
// selected item whose change is told at once, while SelectItem runs. The Qt
// tree mirrors it through the listener and reports clicks back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "Afx.h"

using HTREEITEM = std::uintptr_t;

// Insert-after positions and the invisible parent of the top-level items.
constexpr HTREEITEM TVI_ROOT = static_cast<HTREEITEM>(-0x10000);
constexpr HTREEITEM TVI_FIRST = static_cast<HTREEITEM>(-0x0FFFF);
constexpr HTREEITEM TVI_LAST = static_cast<HTREEITEM>(-0x0FFFE);

// Styles of the control.
enum : DWORD {
    TVS_HASBUTTONS = 0x0001,
    TVS_HASLINES = 0x0002,
    TVS_LINESATROOT = 0x0004,
    TVS_EDITLABELS = 0x0008,
};

class ITreeCtrlListener {
public:
    virtual ~ITreeCtrlListener() = default;
    // Before an item goes in at the position among the parent's children (0: top level).
    virtual void ItemInserting(HTREEITEM parent, int index) {}
    virtual void ItemInserted(HTREEITEM item) {}
    // Before the item (and its children) go; TVI_ROOT: every item goes.
    virtual void ItemDeleting(HTREEITEM item) {}
    // Once they have gone (the handle is no item any more).
    virtual void ItemDeleted(HTREEITEM item) {}
    virtual void ItemChanged(HTREEITEM item) {}
    virtual void SelectionChanged(HTREEITEM item) {}
    virtual void ItemExpanded(HTREEITEM item, bool expanded) {}
    virtual void StyleChanged() {}
    // EditLabel asks the window that shows the control to open its editor.
    virtual void EditLabelRequested(HTREEITEM item) {}
    // The control goes: nothing may be asked of it any more.
    virtual void ControlDestroyed() {}
};

class CTreeCtrl {
public:
    CTreeCtrl() = default;
    ~CTreeCtrl();
    CTreeCtrl(const CTreeCtrl&) = delete;
    CTreeCtrl& operator=(const CTreeCtrl&) = delete;

    // An image of -1 shows none; parent TVI_ROOT for a top-level item; after
    // TVI_FIRST, TVI_LAST or a child of the parent. 0 when the parent or the
    // position is not an item of the control.
    HTREEITEM InsertItem(const CString& text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    bool DeleteItem(HTREEITEM item);
    bool DeleteAllItems();

    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    // The children of an item (TVI_ROOT or 0: the top-level items) by position.
    int GetChildCount(HTREEITEM parent) const;
    HTREEITEM GetChildAt(HTREEITEM parent, int index) const;
    // The item's position among its siblings; -1 for no item.
    int GetIndexOf(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const { return m_selected; }
    bool ItemExists(HTREEITEM item) const { return m_items.count(item) != 0; }
    int GetCount() const { return static_cast<int>(m_items.size()); }

    CString GetItemText(HTREEITEM item) const;
    bool SetItemText(HTREEITEM item, const CString& text);
    // The image index (-1 without one) and the selected image.
    bool GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    CObject* GetItemData(HTREEITEM item) const;
    bool SetItemData(HTREEITEM item, CObject* data);
    bool IsExpanded(HTREEITEM item) const;
    bool Expand(HTREEITEM item, bool expand = true);

    // Selects the item (0: none); the change is told before this returns. The
    // same item again tells nothing.
    bool SelectItem(HTREEITEM item);

    // Starts editing the item's label (TVS_EDITLABELS); the editor's end is
    // told to the view. False for no item or without the style.
    bool EditLabel(HTREEITEM item);
    // The item last asked to be edited, while it exists.
    HTREEITEM GetEditItem() const { return ItemExists(m_editItem) ? m_editItem : 0; }

    DWORD GetStyle() const { return m_style; }
    void ModifyStyle(DWORD remove, DWORD add);
    // The normal image list: the node-kind pictures.
    bool HasImageList() const { return m_imageList; }
    void SetImageList(bool images);

    // Told of every change of the selection: old item, new item.
    std::function<void(HTREEITEM oldItem, HTREEITEM newItem)> m_onSelChanged;
    void AddListener(ITreeCtrlListener* listener);
    void RemoveListener(ITreeCtrlListener* listener);

private:
    struct Item {
        CString text;
        int image = -1;
        int selectedImage = -1;
        CObject* data = nullptr;
        HTREEITEM parent = TVI_ROOT;
        std::vector<HTREEITEM> children;
        bool expanded = false;
    };
    std::vector<HTREEITEM>& ChildrenOf(HTREEITEM parent);
    const std::vector<HTREEITEM>* ChildrenOf(HTREEITEM parent) const;
    void Forget(HTREEITEM item);
    template <typename F>
    void Tell(F&& f)
    {
        const std::vector<ITreeCtrlListener*> listeners = m_listeners;
        for (ITreeCtrlListener* l : listeners)
            f(*l);
    }

    std::map<HTREEITEM, Item> m_items;
    std::vector<HTREEITEM> m_top;
    HTREEITEM m_next = 1;
    HTREEITEM m_selected = 0;
    HTREEITEM m_editItem = 0;
    DWORD m_style = 0;
    bool m_imageList = false;
    std::vector<ITreeCtrlListener*> m_listeners;
};
