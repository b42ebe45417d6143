/*
 * Fills the list pane of a configuration window with rows for what the tree selects: the equipment
 * list, one equipment's resources, a catalog category, a resource, a device or a key reader. Each
 * fill clears rows and columns, resets m_pEquipment and selects the first row; all but the catalog
 * fill record their mode in m_nListMode. Only the equipment fill keeps m_pEquipment, so a rename
 * can refill it. The mode and the clicked or selected row's first-column text then decide
 * right-click menus, label editing and command enabling. Update rules the view lacks are taken
 * from the tree view, then the document, through TreeRule.
 */
#include "QUARVELView.h"

#include <charconv>

#include "CommandIds.h"
#include "ConfigTypes.h"
#include "Device.h"
#include "Equipment.h"
#include "KeyReader.h"
#include "LeftView.h"
#include "MswString.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "TambletList.h"
#include "UiPort.h"

namespace {

// Shown in place of a missing device name or address.
const char kNotAssigned[] = "Not Assigned";

CString OrNotAssigned(const CString& text)
{
    // Only empty text is replaced; a lone space stays as it is.
    return text.IsEmpty() ? CString(kNotAssigned) : text;
}

// A port number as the catalog list shows it: thousands of rows, where a
// formatted print cost more than the rest of the row.
CString PortText(int port)
{
    // 16 bytes hold any 32-bit int, whose longest text is -2147483648 at 11 characters, so the
    // conversion always completes: 1500 gives 1500.
    char text[16];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, port);
    return CString(text, static_cast<int>(end.ptr - text));
}

CString MappingText(int mapping)
{
    // Only the two fixed mappings have names; every other value shows as Not Assigned.
    switch (mapping) {
    case MAPPING_LOCAL_FIXED:
        return "Local Fixed";
    case MAPPING_GLOBAL_FIXED:
        return "Global Fixed";
    default:
        return kNotAssigned;
    }
}

// The catalog device of an assigned name; null after the message when the
// catalog does not hold it.
const CDevice* CatalogDevice(const CString& name)
{
    // A missing application or catalog gets the same message as a name the catalog does not hold.
    CQUARVELApp* app = QuarvelApp();
    CDeviceList* catalog = app ? app->GetDeviceCatalog() : nullptr;
    const POSITION at = catalog ? catalog->FindByDeviceName(name) : nullptr;
    if (!at) {
        AfxMessageBox("Unable to find device '" + name + "' in device catalog.", MB_OK);
        return nullptr;
    }
    return catalog->GetDeviceAt(at);
}

} // namespace

int InsertListColumn(CListCtrl& list, const CString& text, int column)
{
    // The width is the header text's width plus 15 pixels, so the column fits its heading; the
    // return value is the inserted column's index.
    return list.InsertColumn(column, text, LVCFMT_LEFT, list.GetStringWidth(text) + 15);
}

void SetListCell(CListCtrl& list, int row, int column, const CString& text, int image)
{
    // Column 0 inserts the row and the other columns fill it, so each row's column 0 must be
    // written first.
    if (column == 0)
        list.InsertItem(row, text, image);
    else
        list.SetItemText(row, column, text);
}

CQUARVELView::CQUARVELView()
{
    // Every selection change records the row and its first-column text. The destructor clears this
    // callback so the list cannot call into a destroyed view.
    m_list.m_onItemChanged = [this](const CListCtrl::ItemChange& change) {
        m_nLastRow = change.row;
        m_strSelected = m_list.GetItemText(change.row, 0);
    };
    RegisterCommands();
}

CQUARVELView::~CQUARVELView()
{
    m_list.m_onItemChanged = nullptr;
}

CQUARVELDoc* CQUARVELView::GetDocument() const
{
    return dynamic_cast<CQUARVELDoc*>(CView::GetDocument());
}

CLeftView* CQUARVELView::GetTreeView() const
{
    CQUARVELDoc* doc = GetDocument();
    return doc ? dynamic_cast<CLeftView*>(doc->GetTreeView()) : nullptr;
}

int CQUARVELView::OnCreate()
{
    // Registers this view with the document as its list view.
    if (CQUARVELDoc* doc = GetDocument())
        doc->SetListView(this);
    // Report style, label editing and single selection, so the first selected row that the remove
    // rule reads is the only one.
    m_list.ModifyStyle(0, LVS_REPORT | LVS_EDITLABELS | LVS_SINGLESEL);
    return 0;
}

void CQUARVELView::OnActivateView(BOOL activate, CView*, CView*)
{
    // Pane 2 marks the list as active; the device command rules require the active pane not to be
    // 1.
    if (activate)
        if (CQUARVELDoc* doc = GetDocument())
            doc->SetActivePane(2);
}

bool CQUARVELView::IsCatalog() const
{
    CQUARVELDoc* doc = GetDocument();
    return doc && doc->IsDeviceCatalog();
}

int CQUARVELView::Version() const
{
    CQUARVELDoc* doc = GetDocument();
    // Without a document, version 1 is assumed.
    return doc ? doc->GetVersion() : 1;
}

void CQUARVELView::Clear()
{
    m_list.DeleteAllItems();
    // Column 0 is deleted until none remain, because indices shift down after each deletion.
    while (m_list.GetColumnCount() > 0)
        m_list.DeleteColumn(0);
}

void CQUARVELView::SelectFirstRow()
{
    m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CQUARVELView::FillEquipmentList(CTambletList* equipment)
{
    // The pointer is kept for the refill after a rename in OnEndLabelEdit.
    m_nListMode = LIST_EQUIPMENT;
    m_pEquipment = equipment;
    Clear();
    CQUARVELDoc* doc = GetDocument();
    const bool v1 = Version() == 1;
    m_list.InsertColumn(0, "Equipment Name", LVCFMT_LEFT, 190);
    m_list.InsertColumn(1, v1 ? "No of Devices" : "No of Resources", LVCFMT_LEFT, 100);
    if (v1)
        m_list.InsertColumn(2, "Controller", LVCFMT_LEFT, 100);
    // In non-V1 rows every equipment shows the same number: the document-wide resource count.
    const int globals = doc ? static_cast<int>(doc->GetResourceList().GetCount()) : 0;
    int row = 0;
    for (POSITION p = equipment ? equipment->GetHeadPosition() : nullptr; p; ++row) {
        CEquipment* e = equipment->GetNextEquipment(p);
        SetListCell(m_list, row, 0, e->GetName());
        if (v1) {
            SetListCell(m_list, row, 1, FormatString(" %d", static_cast<int>(e->GetDeviceList().GetCount()) + 5));
            CString port = e->GetPort();
            port.Trim();
            // A port made only of blanks shows as Not assigned.
            SetListCell(m_list, row, 2, port.IsEmpty() ? CString("Not assigned") : port);
        } else {
            SetListCell(m_list, row, 1, FormatString(" %d", globals));
        }
    }
    SelectFirstRow();
}

void CQUARVELView::FillEquipmentResourceList(CEquipment* equipment)
{
    m_nListMode = LIST_EQUIPMENT_RESOURCES;
    m_pEquipment = nullptr;
    Clear();
    m_list.InsertColumn(0, "Resources", LVCFMT_LEFT, 150);
    int row = 0;
    // Version 1 lists every key reader slot first and then the devices, numbering rows on from
    // there, so with n slots the devices start at row n.
    if (Version() == 1)
        for (int slot = 0; slot < CEquipment::SLOT_COUNT; ++slot)
            SetListCell(m_list, row++, 0, equipment->GetKeyReader(slot)->GetName());
    CDeviceList& devices = equipment->GetDeviceList();
    for (POSITION p = devices.GetHeadPosition(); p;)
        SetListCell(m_list, row++, 0, devices.GetNextDevice(p)->GetName());
    SelectFirstRow();
}

void CQUARVELView::FillCatalogList(const CDeviceList& catalog, const CString& category)
{
    // m_nListMode keeps its previous value here; only m_pEquipment and the rows change.
    m_pEquipment = nullptr;
    Clear();
    const bool pcsc = category == CatalogCategory::PcScKeyReaders;
    if (pcsc) {
        m_list.InsertColumn(0, "PC/SC Reader Name", LVCFMT_LEFT, 120);
        m_list.InsertColumn(1, "Hostname", LVCFMT_LEFT, 100);
        m_list.InsertColumn(2, "PC/SC Reader ID", LVCFMT_LEFT, 100);
    } else {
        m_list.InsertColumn(0, category == CatalogCategory::Crypto ? "Crypto Name" : "Key Reader Name", LVCFMT_LEFT,
                            100);
        m_list.InsertColumn(1, "IP Address", LVCFMT_LEFT, 100);
        m_list.InsertColumn(2, "Port Number", LVCFMT_LEFT, 100);
    }
    int row = 0;
    for (POSITION p = catalog.GetHeadPosition(); p;) {
        const CDevice* device = catalog.GetNextDevice(p);
        // Only devices of the requested category become rows, so row numbers count matches, not
        // catalog positions.
        if (device->GetCategory() != category)
            continue;
        SetListCell(m_list, row, 0, device->GetDeviceName());
        const CString address = device->GetAddress();
        if (pcsc) {
            // PC/SC addresses are split at the first colon: ws1:2 gives ws1 and 2. With no colon,
            // both cells stay blank.
            const int colon = address.Find(':');
            SetListCell(m_list, row, 1, colon >= 0 ? address.Left(colon) : CString());
            SetListCell(m_list, row, 2, colon >= 0 ? address.Mid(colon + 1) : CString());
        } else {
            SetListCell(m_list, row, 1, address);
            SetListCell(m_list, row, 2, PortText(device->GetPort()));
        }
        ++row;
    }
    SelectFirstRow();
}

void CQUARVELView::FillResourceList(CDeviceList& resources, const CString& name, bool global)
{
    m_nListMode = LIST_RESOURCE;
    m_pEquipment = nullptr;
    Clear();
    const POSITION at = resources.FindByName(name);
    // An unknown name leaves the list with no columns or rows.
    if (!at)
        return;
    const CDevice* resource = resources.GetDeviceAt(at);
    InsertListColumn(m_list, resource->GetKind() == DEVICE_KIND_KEY_READER ? "Key Reader Name" : "Crypto Name", 0);
    // A global resource shows the device columns only with the global fixed mapping; other
    // resources always show them. Without them the mapping column is 1; with them it is 3.
    const bool withDevices = !global || resource->GetMapping() == MAPPING_GLOBAL_FIXED;
    int mappingColumn = 1;
    if (withDevices) {
        InsertListColumn(m_list, "Device Name", 1);
        InsertListColumn(m_list, "Resource Address", 2);
        mappingColumn = 3;
    }
    m_list.InsertColumn(mappingColumn, "Resource Mapping", LVCFMT_LEFT, 200);
    const CString mapping = MappingText(resource->GetMapping());
    const CStringArray& assigned = resource->GetAssignedDevices();
    if (assigned.IsEmpty()) {
        SetListCell(m_list, 0, 0, resource->GetName());
        if (withDevices) {
            CString address = global ? CString() : resource->GetAddress();
            // A single space counts as no address and shows as Not Assigned; a global resource
            // never shows its own address here.
            if (address == " ")
                address.Empty();
            SetListCell(m_list, 0, 1, kNotAssigned);
            SetListCell(m_list, 0, 2, OrNotAssigned(address));
        }
        SetListCell(m_list, 0, mappingColumn, mapping);
        SelectFirstRow();
        return;
    }
    // Each assigned name gets a row filled from its catalog device. The first name missing from
    // the catalog stops the rows after its message.
    for (int row = 0; row < assigned.GetSize(); ++row) {
        const CDevice* device = CatalogDevice(assigned[row]);
        if (!device)
            break; // the rows so far stay
        SetListCell(m_list, row, 0, resource->GetName());
        if (withDevices) {
            SetListCell(m_list, row, 1, OrNotAssigned(device->GetDeviceName()));
            SetListCell(m_list, row, 2, OrNotAssigned(device->GetAddress()));
        }
        SetListCell(m_list, row, mappingColumn, mapping);
    }
    SelectFirstRow();
}

void CQUARVELView::FillAssignedList(int mode, const char* firstColumn, const CString& name,
                                    const CStringArray& assigned)
{
    m_nListMode = mode;
    m_pEquipment = nullptr;
    Clear();
    m_list.InsertColumn(0, firstColumn, LVCFMT_LEFT, 100);
    m_list.InsertColumn(1, "Device Name", LVCFMT_LEFT, 100);
    m_list.InsertColumn(2, "Resource Address", LVCFMT_LEFT, 200);
    // With nothing assigned, one placeholder row is shown and the loop below adds nothing.
    if (assigned.IsEmpty()) {
        SetListCell(m_list, 0, 0, name);
        SetListCell(m_list, 0, 1, kNotAssigned);
        SetListCell(m_list, 0, 2, kNotAssigned);
    }
    for (int row = 0; row < assigned.GetSize(); ++row) {
        const CDevice* device = CatalogDevice(assigned[row]);
        if (!device)
            break; // the rows so far stay
        SetListCell(m_list, row, 0, name);
        SetListCell(m_list, row, 1, OrNotAssigned(device->GetDeviceName()));
        SetListCell(m_list, row, 2, OrNotAssigned(device->GetAddress()));
    }
    SelectFirstRow();
}

void CQUARVELView::FillDeviceList(CDevice* device)
{
    // Devices of the crypto kind head the column with Crypto Name; every other kind uses Key
    // Reader Name.
    FillAssignedList(LIST_DEVICE, device->GetKind() == DEVICE_KIND_CRYPTO ? "Crypto Name" : "Key Reader Name",
                     device->GetName(), device->GetAssignedDevices());
}

void CQUARVELView::FillKeyReaderList(CKeyReader* keyReader)
{
    FillAssignedList(LIST_KEY_READER, "Key Reader Name", keyReader->GetName(), keyReader->GetAssignedDevices());
}

std::optional<ContextMenu> CQUARVELView::OnRightClick(int hitRow)
{
    // hit is true only for a row index within the list.
    const bool hit = hitRow >= 0 && hitRow < m_list.GetItemCount();
    if (IsCatalog()) {
        // The catalog ignores hit and checks the selection instead. Without a selection, the menu
        // is built with the delete, properties and test commands as its extra argument.
        if (m_list.GetSelectedCount() > 0)
            return MakeContextMenu(IDR_CONTEXT_DEVICE_CATALOG);
        return MakeContextMenu(IDR_CONTEXT_DEVICE_CATALOG, {ID_DEVICE_DELETE, ID_DEVICE_PROPERTIES, ID_DEVICE_TEST});
    }
    if (!GetDocument())
        return std::nullopt;
    // Non-V1 windows offer menus only in the equipment and resource modes, whether a row was hit
    // or not.
    if (Version() != 1) {
        if (m_nListMode == LIST_EQUIPMENT)
            return MakeContextMenu(IDR_CONTEXT_RESOURCE);
        if (m_nListMode == LIST_RESOURCE)
            return MakeContextMenu(IDR_CONTEXT_RESOURCE_PROPERTIES);
        return std::nullopt;
    }
    if (hit) {
        switch (m_nListMode) {
        case LIST_EQUIPMENT:
            return MakeContextMenu(IDR_CONTEXT_EQUIPMENT);
        case LIST_EQUIPMENT_RESOURCES:
        case LIST_DEVICE:
            // Rows with a reserved name get the properties menu instead of the assigned-device
            // menu.
            return MakeContextMenu(IsReservedResourceName(m_list.GetItemText(hitRow, 0)) ? IDR_CONTEXT_PROPERTIES
                                                                                         : IDR_CONTEXT_ASSIGNED_DEVICE);
        case LIST_KEY_READER:
            return MakeContextMenu(IDR_CONTEXT_PROPERTIES);
        default:
            return std::nullopt;
        }
    }
    // A click below the rows gives the list-level menus.
    switch (m_nListMode) {
    case LIST_EQUIPMENT:
        return MakeContextMenu(IDR_CONTEXT_LIST_EQUIPMENT);
    case LIST_EQUIPMENT_RESOURCES:
    case LIST_DEVICE:
    case LIST_KEY_READER:
        return MakeContextMenu(IDR_CONTEXT_LIST_DEVICE);
    default:
        return std::nullopt;
    }
}

bool CQUARVELView::OnBeginLabelEdit(int row)
{
    // True only for an in-range row of the equipment list whose name is not reserved.
    if (m_nListMode != LIST_EQUIPMENT || row < 0 || row >= m_list.GetItemCount())
        return false;
    return !IsReservedResourceName(m_list.GetItemText(row, 0));
}

bool CQUARVELView::OnEndLabelEdit(int row, const CString* text)
{
    CLeftView* tree = GetTreeView();
    if (!tree || row < 0 || row >= m_list.GetItemCount())
        return false;
    CTreeCtrl& control = tree->GetTreeCtrl();
    // Renames apply only while the tree's root item is selected.
    if (control.GetSelectedItem() == 0 || control.GetSelectedItem() != control.GetRootItem())
        return false;
    const CString oldName = m_list.GetItemText(row, 0);
    // A cancelled edit is an empty name, which the rename refuses.
    const CString newName = text ? *text : CString();
    // The result is false on every path. After a successful rename in equipment mode, the list is
    // refilled from m_pEquipment so it shows the name the tree now holds.
    if (tree->RenameEquipment(oldName, newName) && m_nListMode == LIST_EQUIPMENT)
        FillEquipmentList(m_pEquipment);
    return false;
}

void CQUARVELView::TreeRule(UINT id, CCmdUI& ui) const
{
    // What the tree pane would decide: its rule, else the document's, else
    // whether the command is handled there at all.
    CLeftView* tree = GetTreeView();
    CQUARVELDoc* doc = GetDocument();
    // The tree is asked before the document; the first update rule found decides alone.
    for (CCmdTarget* target : {static_cast<CCmdTarget*>(tree), static_cast<CCmdTarget*>(doc)})
        if (target)
            if (const CCommandMap::UpdateRule* rule = target->Commands().FindUpdate(id)) {
                (*rule)(ui);
                return;
            }
    // With no rule, the command is enabled only if the tree or the document has a handler for it.
    bool handled = false;
    for (CCmdTarget* target : {static_cast<CCmdTarget*>(tree), static_cast<CCmdTarget*>(doc)})
        handled = handled || (target && target->Commands().FindHandler(id));
    ui.Enable(handled);
}

void CQUARVELView::RegisterCommands()
{
    CCommandMap& map = Commands();
    map.On(
        ID_LIST_ADD_DEVICE,
        [this] {
            if (CLeftView* tree = GetTreeView())
                tree->AddResource();
        },
        [this](CCmdUI& ui) {
            // The same action as the menu's Add Device: there while the tree has it.
            CLeftView* tree = GetTreeView();
            CQUARVELDoc* doc = GetDocument();
            const bool handled = (tree && tree->Commands().FindHandler(ID_OPERATIONS_ADD_DEVICE))
                || (doc && doc->Commands().FindHandler(ID_OPERATIONS_ADD_DEVICE));
            ui.Enable(handled);
        });
    // With no selection, the tree decides. With a selection, a reserved name or a selected
    // equipment node disables the command, the root node enables it, and anything else goes to the
    // tree.
    map.OnUpdate(ID_OPERATIONS_REMOVE, [this](CCmdUI& ui) {
        if (m_list.GetSelectedCount() == 0) {
            TreeRule(ui.m_nID, ui);
            return;
        }
        const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
        CLeftView* tree = GetTreeView();
        const TreeItemRef node = tree ? TreeItemRef::FromSelection(tree->GetTreeCtrl()) : TreeItemRef();
        if (IsReservedResourceName(m_list.GetItemText(row, 0)) || node.GetImage() == NODE_EQUIPMENT)
            ui.Enable(FALSE);
        else if (!node.IsNull() && node.GetImage() == NODE_ROOT)
            ui.Enable(TRUE);
        else
            TreeRule(ui.m_nID, ui);
    });
    // The catalog never allows renaming; the equipment list always does.
    map.OnUpdate(ID_OPERATIONS_RENAME, [this](CCmdUI& ui) {
        if (IsCatalog())
            ui.Enable(FALSE);
        else if (m_nListMode == LIST_EQUIPMENT)
            ui.Enable(TRUE);
        // Other modes leave the state alone: enabled where the command is handled.
    });
    // The catalog always allows adding; a configuration allows it only in version 1 while the
    // equipment list is shown.
    map.OnUpdate(ID_OPERATIONS_ADD_DEVICE, [this](CCmdUI& ui) {
        if (IsCatalog())
            ui.Enable(TRUE);
        else
            ui.Enable(Version() == 1 && m_nListMode == LIST_EQUIPMENT);
    });
    // Delete, properties and test need a document, an active pane other than 1 and a selected row.
    for (UINT id : {ID_DEVICE_DELETE, ID_DEVICE_PROPERTIES, ID_DEVICE_TEST})
        map.OnUpdate(id, [this](CCmdUI& ui) {
            CQUARVELDoc* doc = GetDocument();
            ui.Enable(doc && doc->GetActivePane() != 1 && m_list.GetSelectedCount() > 0);
        });
}
