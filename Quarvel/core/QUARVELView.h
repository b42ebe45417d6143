// The list pane of a document window: a report-style list of the details of
// the node selected in the tree, filled by the fillers below. It has its own
// context menus and label editing, and while it is the active pane it decides
// which of the edit commands are enabled.
#pragma once

#include <optional>

#include "ContextMenu.h"
#include "DocView.h"
#include "ListCtrl.h"

class CQUARVELDoc;
class CLeftView;
class CTambletList;
class CEquipment;
class CDeviceList;
class CDevice;
class CKeyReader;

// What the list shows.
enum ListMode {
    LIST_NONE = 0, // nothing filled yet; the Device Catalog window's list keeps it
    LIST_EQUIPMENT = 1,
    LIST_EQUIPMENT_RESOURCES = 3,
    LIST_DEVICE = 4,
    LIST_KEY_READER = 5,
    LIST_RESOURCE = 6,
};

// A column of the text's width + 15 pixels, left-aligned.
int InsertListColumn(CListCtrl& list, const CString& text, int column);
// Column 0 inserts the row, the others set its texts.
void SetListCell(CListCtrl& list, int row, int column, const CString& text, int image = -1);

class CQUARVELView : public CView {
public:
    CQUARVELView();
    ~CQUARVELView() override;

    CQUARVELDoc* GetDocument() const;
    CLeftView* GetTreeView() const;
    CListCtrl& GetListCtrl() { return m_list; }

    int OnCreate() override;
    void OnInitialUpdate() override {}
    void OnActivateView(BOOL activate, CView* activeView, CView* deactiveView) override;

    int GetListMode() const { return m_nListMode; }
    // Column 0 of the row last reported as changed.
    CString GetSelectedText() const { return m_strSelected; }
    int GetLastChangedRow() const { return m_nLastRow; }

    void FillEquipmentList(CTambletList* equipment);
    void FillEquipmentResourceList(CEquipment* equipment);
    // The rows of the catalog devices of the category (compared exactly).
    void FillCatalogList(const CDeviceList& catalog, const CString& category);
    // The resource of that name in the list; global for the document's list,
    // else one of an equipment.
    void FillResourceList(CDeviceList& resources, const CString& name, bool global);
    void FillDeviceList(CDevice* device);
    void FillKeyReaderList(CKeyReader* keyReader);

    // A right click on a row (-1: on empty space).
    std::optional<ContextMenu> OnRightClick(int hitRow);
    // Whether the row's label may be edited.
    bool OnBeginLabelEdit(int row);
    // The edit ended with the text (null when cancelled); the label itself is
    // never changed by it, so this always answers false.
    bool OnEndLabelEdit(int row, const CString* text);

private:
    void Clear();
    void SelectFirstRow();
    // Version 1: one row per assigned device, until one is not in the catalog.
    void FillAssignedList(int mode, const char* firstColumn, const CString& name, const CStringArray& assigned);
    void RegisterCommands();
    void TreeRule(UINT id, CCmdUI& ui) const;
    bool IsCatalog() const;
    int Version() const;

    CListCtrl m_list;
    int m_nListMode = LIST_NONE;
    CString m_strSelected;
    int m_nLastRow = -1;
    CTambletList* m_pEquipment = nullptr;
};
