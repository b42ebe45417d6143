// The tree pane of a document window: one configuration as a tree (the root,
// its equipment, their resources or devices, the global resources), or the
// three categories of the device catalog. Selecting a node fills the list
// pane; a right click answers with the node's context menu. The items point
// at the document's records and own nothing.
#pragma once

#include <optional>

#include "ContextMenu.h"
#include "DocView.h"
#include "TreeItemRef.h"

class CQUARVELDoc;
class CQUARVELView;
class CEquipment;
class CKeyReader;
class CDevice;

class CLeftView : public CView {
public:
    // Where InsertResourceItem puts a top-level resource.
    enum PositionMode {
        POSITION_APPEND = 0, // the tree is built in order: last child of the root
        POSITION_BEFORE_EQUIPMENT = 1, // after the global resources, before the equipment
    };

    CLeftView();
    ~CLeftView() override;

    CQUARVELDoc* GetDocument() const;
    CQUARVELView* GetListView() const;
    CTreeCtrl& GetTreeCtrl() { return m_tree; }
    TreeItemRef GetCurrentItem() const { return m_current; }
    CString GetCatalogCategory() const { return m_strCategory; }

    int OnCreate() override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL activate, CView* activeView, CView* deactiveView) override;
    // Fills the list pane for the selected node.
    void OnSelChanged();
    // A right click on an item (0: on empty space): selects it and answers
    // with its context menu; none on empty space.
    std::optional<ContextMenu> OnRightClick(HTREEITEM hit);
    // Selects the root, then the node selected before again, so that the list
    // pane is filled anew.
    void Reselect();
    // Fills the list pane anew for the selected node.
    void RefillList();
    void SetRootText(const CString& text);

    // Version 1: an equipment node under the parent with its key readers
    // (the slots that belong to the configuration), then its devices.
    TreeItemRef InsertEquipmentItem(CEquipment* equipment, const TreeItemRef& parent);
    TreeItemRef InsertKeyReaderItem(CKeyReader* keyReader, const TreeItemRef& equipmentItem);
    // Resource layout: a new equipment node; the equipment gets a copy of every
    // global resource, each with its node.
    TreeItemRef InsertEquipmentWithResources(CEquipment* equipment, const TreeItemRef& root);
    TreeItemRef InsertResourceItem(CDevice* resource, const TreeItemRef& parent, bool underEquipment, int positionMode);
    // The tree of the document's configuration as its layout's load orders it,
    // made from the records; the root is then selected.
    void BuildConfigurationTree();

    // The catalog category of a catalog node's text.
    static CString CategoryOfNode(const CString& text);

    // Editing a configuration (LeftViewEditing.cpp). Every change marks the
    // document modified and ends with Reselect; nothing is saved.
    // Asked before a resource-layout configuration's window closes; false keeps it open.
    virtual bool CheckResourcesConfigured();
    // Creates a new configuration's resources from the names its document kept.
    virtual void CreateApplicationResources();
    virtual void AddEquipment();
    // Version 1: a device of the target equipment; in the catalog, a catalog device.
    virtual void AddResource();
    // By the selected node's kind.
    void RemoveItem();
    // Version 1: the named equipment, or (no name) the target after a question.
    void DeleteEquipment(const CString& name = CString());
    void DeleteDevice();
    void DeleteResource();
    // Starts the label edit of the list's selected row or of the selected node.
    void RenameItem();
    // The tree's label edit: it may start on equipment and global crypto nodes;
    // its end (text null when cancelled) renames an equipment. The label itself
    // is changed by the rename only, so the end always answers false.
    bool OnBeginLabelEdit(HTREEITEM item);
    bool OnEndLabelEdit(HTREEITEM item, const CString* text);
    // True when the equipment took the new name (its node and assignments too).
    virtual bool RenameEquipment(const CString& oldName, const CString& newName);
    void ShowItemProperties();
    void ShowDocumentProperties();
    void ShowEquipmentProperties();
    void ShowResourceProperties();
    void ShowDeviceProperties();
    void ShowKeyReaderProperties();
    // The update rules while the tree pane is active.
    void OnUpdateRemove(CCmdUI& ui);
    void OnUpdateRename(CCmdUI& ui);
    void OnUpdateAddResource(CCmdUI& ui);
    // End of the editing commands.

    // The device catalog's commands (LeftViewCatalog.cpp). Each works on
    // the list pane's selected row, looked up in the catalog by device name.
    void AddCatalogDevice();
    void DeleteCatalogDevice();
    void ShowCatalogDeviceProperties();
    void TestCatalogDevice();
    // Selects the device's category node so that the list pane is filled again.
    void SelectCatalogCategory(const CDevice& device);
    // Closes the open configurations (asking to save the modified ones),
    // carries the change into the stored configurations together with the
    // save of the catalog in memory, and opens them again in their order.
    // False when nothing was stored (a Cancel or a failure): the windows
    // closed so far are open again and the caller undoes its change.
    bool ReloadAfterCatalogChange(const CString& oldName, const CDevice& replacement);
    // End of the catalog commands.

private:
    void BuildCatalogTree();
    void FillListForNode(const TreeItemRef& node);
    // The end of a delete: the node leaves the tree (the selection moves to
    // instead when it was on the node or below it), the record is freed and
    // the document marked modified.
    void RemoveDeletedNode(const TreeItemRef& node, const TreeItemRef& instead, CObject* record);

    CTreeCtrl m_tree;
    TreeItemRef m_current;
    CString m_strCategory;
};
