// One item of a document window's tree together with its control: what the
// views and the configuration loaders hand around. A null handle is no item.
#pragma once

#include "TreeCtrl.h"

// What an item is: its image index.
enum TreeNodeKind {
    NODE_ROOT = 0,
    NODE_EQUIPMENT = 1,
    NODE_GLOBAL_CRYPTO = 2, // resource layout
    NODE_KEY_READER = 3, // version 1: a key reader of an equipment; else a global key-reader resource
    NODE_EQUIPMENT_KEY_READER = 4, // version 1: a smart-card reader device of an equipment
    NODE_EQUIPMENT_CRYPTO = 5, // version 1: an HSM device of an equipment
};

class TreeItemRef {
public:
    TreeItemRef() = default;
    TreeItemRef(HTREEITEM item, CTreeCtrl* tree) : m_item(item), m_tree(tree) {}
    TreeItemRef(const TreeItemRef&) = default;
    TreeItemRef& operator=(const TreeItemRef&) = default;

    static TreeItemRef FromRoot(CTreeCtrl& tree);
    static TreeItemRef FromSelection(CTreeCtrl& tree);

    TreeItemRef GetChild() const;
    TreeItemRef GetNextSibling() const;
    TreeItemRef GetParent() const;
    HTREEITEM GetHandle() const { return m_item; }
    bool IsNull() const { return m_item == 0 || m_tree == nullptr; }
    // The node kind; -1 for no item or an item without image.
    int GetImage() const;
    CString GetText() const;
    CObject* GetData() const;
    void SetData(CObject* data) const;

    // A child with the text and image after the position (TVI_LAST, TVI_FIRST
    // or a child); image -1 shows none, any other is also the selected image.
    TreeItemRef InsertChild(const CString& text, int image, HTREEITEM after) const;
    TreeItemRef AppendChild(const CString& text, int image) const { return InsertChild(text, image, TVI_LAST); }
    // The first child of the root, or of this item, whose text equals the text
    // byte for byte; a null reference when none.
    TreeItemRef FindRootChild(const CString& text) const;
    TreeItemRef FindChild(const CString& text) const;

    bool operator==(const TreeItemRef& other) const { return m_item == other.m_item && m_tree == other.m_tree; }

private:
    HTREEITEM m_item = 0;
    CTreeCtrl* m_tree = nullptr;
};
