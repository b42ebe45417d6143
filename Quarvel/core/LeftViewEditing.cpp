// The commands that edit a configuration in memory: add, remove, rename and
// the property dialogs of its equipment, devices and resources.
#include <memory>
#include <set>

#include "AppVersion.h"
#include "CommandIds.h"
#include "ConfigTypes.h"
#include "DocPropSheet.h"
#include "DocumentCommands.h"
#include "EquipmentDialogs.h"
#include "KeyNameCheck.h"
#include "LeftView.h"
#include "MswString.h"
#include "QUARVELDoc.h"
#include "QUARVELView.h"
#include "UiPort.h"
#include "dlgResourceProp.h"
#include "dlgWarningStatus.h"

namespace {

constexpr int kMaxDevices = 7;
constexpr int kListPane = 2;

// The question before a device or resource is deleted.
bool ConfirmResourceDeletion(const CString& name)
{
    // The same question serves devices and resources. Only a Yes answer continues.
    return AfxMessageBox("You are about to delete the Resource \n\r\"" + name + "\"\nDo you want to continue?",
                         MB_YESNO)
        == IDYES;
}

bool IsAsciiLetter(char c)
{
    // Accepts plain ASCII letters only, so a digit, symbol or non-ASCII first character fails.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

CString AlreadyExists(const CString& name)
{
    return "The Equipment name " + name + " Already Exists";
}

const char kStartWithLetter[] = "Please enter valid Equipment Name starting with an alphabet";

bool ListPaneActive(CQUARVELDoc* doc)
{
    return doc && doc->GetActivePane() == kListPane;
}

// The text of the list's selected row; false when no row is selected.
bool SelectedRowText(CQUARVELView* list, CString& text)
{
    if (!list)
        return false;
    const int row = list->GetListCtrl().GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return false;
    text = list->GetListCtrl().GetItemText(row, 0);
    return true;
}

CString IpText(DWORD ip)
{
    if (ip == 0)
        return CString();
    return FormatString("%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
}

// What dialog 201 hands back to a version-1 device or a resource.
void TakeDeviceValues(CDevice& device, const CdlgResourceProp& dialog)
{
    // Hands over connection, address and assigned devices only. Mapping is copied separately where
    // the caller needs it.
    device.SetConnection(dialog.m_nConnection);
    device.SetAddress(IpText(dialog.m_dwIpValue));
    device.SetAssignedDevices(dialog.m_AssignedDevices);
}

// The assignments follow the records: they decide the virtual reader rules of dialog 201.
template <typename Match>
void RemoveAssignments(CCDeviceAssignmentList& assignments, Match match)
{
    for (POSITION p = assignments.GetHeadPosition(); p;) {
        // The position is saved before GetNextAssignment moves p on, so the current entry can be
        // removed without losing the place in the walk.
        const POSITION at = p;
        CDeviceAssignment* a = assignments.GetNextAssignment(p);
        if (match(*a)) {
            assignments.RemoveAt(at);
            delete a;
        }
    }
}

void RenameAssignments(CCDeviceAssignmentList& assignments, const CString& oldName, const CString& newName)
{
    for (POSITION p = assignments.GetHeadPosition(); p;) {
        const POSITION at = p;
        CDeviceAssignment* a = assignments.GetNextAssignment(p);
        if (a->GetEquipmentName() != oldName)
            continue;
        // The old assignment is replaced in place by a new one under the new equipment name,
        // keeping its resource name and devices, then freed.
        assignments.SetAt(at, new CDeviceAssignment(newName, a->GetResourceName(), a->GetDevices()));
        delete a;
    }
}

// Lists every equipment name except `except`'s own. This lets a rename keep its current name, and
// passing null checks against all of them.
CStringArray OtherEquipmentNames(CTambletList& equipment, const CEquipment* except)
{
    CStringArray names;
    for (POSITION p = equipment.GetHeadPosition(); p;) {
        const CEquipment* e = equipment.GetNextEquipment(p);
        if (e != except)
            names.Add(e->GetName());
    }
    return names;
}

// The key-name rules for an equipment name; the message is shown when it fails.
bool EquipmentKeyNameOk(CTambletList& equipment, const CEquipment* except, const CString& name)
{
    CString message;
    if (CheckNewKeyName("equipment", name, OtherEquipmentNames(equipment, except), message))
        return true;
    AfxMessageBox(message, MB_OK);
    return false;
}

CLeftView* TreeOf(CQUARVELDoc* doc)
{
    return doc ? dynamic_cast<CLeftView*>(doc->GetTreeView()) : nullptr;
}

// Runs a command that another part of the document registers (the catalog's).
void RunDocumentCommand(CQUARVELDoc* doc, UINT id)
{
    if (const CCommandMap::Handler* handler = doc ? doc->Commands().FindHandler(id) : nullptr) {
        // Calls a copy of the registered handler. A document without one does nothing.
        const CCommandMap::Handler run = *handler;
        run();
    }
}

} // namespace

// The node a command takes. With the list pane active, some take the list's
// selected row instead: a null reference when that row is needed and none is selected.
namespace {

enum class Target { AddDevice, Equipment, Device, KeyReader };

// Outside the list pane the tree's selected node is always the target. Inside it, the list mode
// and selected row decide.
TreeItemRef CommandTarget(CLeftView& view, Target target)
{
    CTreeCtrl& tree = view.GetTreeCtrl();
    const TreeItemRef node = TreeItemRef::FromSelection(tree);
    CQUARVELDoc* doc = view.GetDocument();
    if (!ListPaneActive(doc))
        return node;
    CQUARVELView* list = view.GetListView();
    CString row;
    const bool hasRow = SelectedRowText(list, row);
    switch (target) {
    case Target::AddDevice:
        // In the equipment list, the row names a child of the root. In the device list, the tree
        // selection is a device, so its parent equipment is used.
        switch (list ? list->GetListMode() : LIST_NONE) {
        case LIST_EQUIPMENT:
            return hasRow ? node.FindRootChild(row) : TreeItemRef();
        case LIST_DEVICE:
            return node.GetParent();
        default:
            return node;
        }
    case Target::Equipment:
        if (node.GetImage() != NODE_ROOT)
            return node;
        // With the root selected, the list shows equipment, so the row's text picks the root child
        // of that name.
        return hasRow ? node.FindRootChild(row) : TreeItemRef();
    case Target::Device:
    case Target::KeyReader:
        if (node.GetImage() != NODE_EQUIPMENT)
            return node;
        // The list holds all five key readers, the tree only the stored
        // ones: the row is found by its text, not by its position.
        return hasRow ? node.FindChild(row) : TreeItemRef();
    }
    return node;
}

// The version-1 device node a command takes; null when there is none.
TreeItemRef DeviceTarget(CLeftView& view)
{
    CQUARVELDoc* doc = view.GetDocument();
    // Only a version-1 configuration has devices under equipment. The catalog and later versions
    // get a null reference.
    if (!doc || doc->IsDeviceCatalog() || doc->GetVersion() != 1)
        return TreeItemRef();
    const TreeItemRef target = CommandTarget(view, Target::Device);
    const int kind = target.GetImage();
    // Anything other than a key-reader or crypto node under an equipment is refused, so callers
    // can read the parent as the equipment.
    return kind == NODE_EQUIPMENT_KEY_READER || kind == NODE_EQUIPMENT_CRYPTO ? target : TreeItemRef();
}

} // namespace

// Returns true when there is nothing to report. Otherwise it shows the warnings and returns true
// only when the dialog is closed with OK.
bool CLeftView::CheckResourcesConfigured()
{
    CQUARVELDoc* doc = GetDocument();
    const TreeItemRef root = TreeItemRef::FromRoot(m_tree);
    if (!doc || root.IsNull())
        return true;
    CStringArray messages;
    for (TreeItemRef child = root.GetChild(); !child.IsNull(); child = child.GetNextSibling()) {
        const int kind = child.GetImage();
        // A global resource counts as unconfigured when its mapping is global-fixed and it has no
        // assigned devices. The virtual dedicated reader is never reported.
        if (kind == NODE_GLOBAL_CRYPTO || kind == NODE_KEY_READER) {
            const auto* resource = dynamic_cast<const CDevice*>(child.GetData());
            if (resource && resource->GetName() != VIRTUAL_DEDICATED_READER
                && resource->GetMapping() == MAPPING_GLOBAL_FIXED && resource->GetAssignedDevices().IsEmpty())
                messages.Add(FormatString("Resource \"%s\" is not configured", resource->GetName().GetString()));
        } else if (kind == NODE_EQUIPMENT) {
            // Each equipment's own resources are checked the same way, but against the local-fixed
            // mapping, and the message names the equipment.
            for (TreeItemRef r = child.GetChild(); !r.IsNull(); r = r.GetNextSibling()) {
                const auto* resource = dynamic_cast<const CDevice*>(r.GetData());
                if (resource && resource->GetName() != VIRTUAL_DEDICATED_READER
                    && resource->GetMapping() == MAPPING_LOCAL_FIXED && resource->GetAssignedDevices().IsEmpty())
                    messages.Add(FormatString("Resource \"%s\" for equipment \"%s\" is not configured",
                                              resource->GetName().GetString(), child.GetText().GetString()));
            }
        }
    }
    if (messages.IsEmpty())
        return true;
    CdlgWarningStatus dialog(messages, root.GetText(), doc->IsModified());
    return dialog.DoModal() == IDOK;
}

void CLeftView::CreateApplicationResources()
{
    CQUARVELDoc* doc = GetDocument();
    const TreeItemRef root = TreeItemRef::FromRoot(m_tree);
    if (!doc || root.IsNull() || doc->IsDeviceCatalog())
        return;
    // Only the resource layout keeps global resources: a version-1 save would
    // drop them. A new version-1 configuration is still a change to save.
    if (doc->GetVersion() < 2) {
        doc->SetModifiedFlag();
        Reselect();
        return;
    }
    // One sequence runs across both kinds. For example, 2 key-reader names and 3 crypto names give
    // key readers 1 and 2, then crypto 3, 4 and 5.
    int sequence = 1;
    const auto add = [&](const CStringArray& names, int kind) {
        for (INT_PTR i = 0; i < names.GetSize(); ++i) {
            auto* resource = new CDevice(names[i], kind, sequence++);
            // Each resource is put in the tree and appended to the document's resource list, so
            // both hold the same record.
            InsertResourceItem(resource, root, false, POSITION_APPEND);
            doc->GetResourceList().AddTail(resource);
        }
    };
    add(doc->GetKeyReaderResourceNames(), DEVICE_KIND_KEY_READER);
    add(doc->GetCryptoResourceNames(), DEVICE_KIND_CRYPTO);
    doc->SetModifiedFlag();
    m_tree.Expand(root.GetHandle());
    Reselect();
}

void CLeftView::AddEquipment()
{
    CQUARVELDoc* doc = GetDocument();
    const TreeItemRef root = TreeItemRef::FromRoot(m_tree);
    if (!doc || doc->IsDeviceCatalog() || root.IsNull())
        return;
    CTambletList& list = doc->GetEquipmentList();
    // First rejects a name already in the list, then applies the key-name rules against every
    // existing equipment.
    const auto nameIsFree = [&list](const CString& name) {
        if (list.FindByName(name)) {
            AfxMessageBox("Equipment " + name + " Already Exists", MB_OK);
            return false;
        }
        return EquipmentKeyNameOk(list, nullptr, name);
    };
    CEquipment* equipment = nullptr;
    if (doc->GetVersion() == 1) {
        CdlgAddEquipment dialog(doc);
        if (dialog.DoModal() != IDOK)
            return;
        const CString name = dialog.m_strEquipmentName;
        if (!nameIsFree(name))
            return;
        // The four key readers chosen in the dialog fill the first slots, and the virtual
        // dedicated reader is added after them.
        equipment =
            new CEquipment(name, dialog.m_strComPort, dialog.m_keyReaders[0], dialog.m_keyReaders[1],
                           dialog.m_keyReaders[2], dialog.m_keyReaders[3], CKeyReader(VIRTUAL_DEDICATED_READER));
        list.AddTail(equipment);
        // One assignment is recorded per dialog key-reader slot, carrying that reader's assigned
        // devices.
        for (int slot = 0; slot < CdlgAddEquipment::kKeyReaders; ++slot) {
            const CKeyReader* reader = equipment->GetKeyReader(slot);
            doc->GetAssignmentList().Add(name, reader->GetName(), reader->GetAssignedDevices());
        }
        InsertEquipmentItem(equipment, root);
    } else {
        CdlgPickEquipment dialog;
        if (dialog.DoModal() != IDOK)
            return;
        const CString name = dialog.m_strEquipmentName;
        if (!nameIsFree(name))
            return;
        // The port is fixed at "COM1". The third value is the current resource count as text; with
        // 4 resources it is "4".
        equipment =
            new CEquipment(name, "COM1", FormatString("%d", static_cast<int>(doc->GetResourceList().GetCount())));
        list.AddTail(equipment);
        InsertEquipmentWithResources(equipment, root);
        // The device list is read only after InsertEquipmentWithResources, so whatever that call
        // leaves in it gets an assignment.
        CDeviceList& copies = equipment->GetDeviceList();
        for (POSITION p = copies.GetHeadPosition(); p;) {
            const CDevice* copy = copies.GetNextDevice(p);
            doc->GetAssignmentList().Add(name, copy->GetName(), copy->GetAssignedDevices());
        }
    }
    doc->SetModifiedFlag();
    m_tree.Expand(root.GetHandle());
    Reselect();
}

void CLeftView::AddResource()
{
    CQUARVELDoc* doc = GetDocument();
    if (!doc)
        return;
    // In the catalog window this becomes the catalog's own Add Device command.
    if (doc->IsDeviceCatalog()) {
        RunDocumentCommand(doc, ID_DEVICE_ADD);
        return;
    }
    // The resource layout takes its resources from the application only.
    if (doc->GetVersion() != 1)
        return;
    const TreeItemRef target = CommandTarget(*this, Target::AddDevice);
    auto* equipment = dynamic_cast<CEquipment*>(target.GetData());
    if (target.GetImage() != NODE_EQUIPMENT || !equipment)
        return;
    CDeviceList& devices = equipment->GetDeviceList();
    const int count = static_cast<int>(devices.GetCount());
    // At 7 devices no more are added. The dialog is never opened in that case.
    if (count >= kMaxDevices) {
        AfxMessageBox("Cannot add any more devices", MB_OK);
        return;
    }
    CString name;
    // Picks the lowest free CryptoN name. For example, with Crypto1 and Crypto3 present, the loop
    // stops at Crypto2.
    for (int n = 1;; ++n) {
        name = FormatString("Crypto%d", n);
        bool used = false;
        for (POSITION p = devices.GetHeadPosition(); p && !used;)
            used = devices.GetNextDevice(p)->GetName() == name;
        if (!used)
            break;
    }
    // The new device gets sequence count + 1. It stays owned by the unique_ptr until it is in the
    // list.
    auto device = std::make_unique<CDevice>(name, DEVICE_KIND_CRYPTO, CONNECTION_TCPIP, MAPPING_LOCAL_FIXED, "", 0,
                                            count + 1, CStringArray());
    CdlgResourceProp dialog(device.get(), 1, doc->GetVersion(), equipment->GetName(), doc);
    if (dialog.DoModal() != IDOK)
        return; // the device goes with the pointer
    TakeDeviceValues(*device, dialog);
    dialog.ApplyAssignment();
    // The device count, tree node and list are updated only after OK. A cancelled dialog leaves
    // the equipment untouched.
    equipment->SetDeviceCount(count + 1);
    InsertResourceItem(device.get(), target, true, POSITION_APPEND);
    // Ownership passes to the equipment's list here, after the tree node that points at the device
    // has been made.
    devices.AddTail(device.release());
    doc->SetModifiedFlag();
    m_tree.Expand(target.GetHandle());
    Reselect();
}

void CLeftView::RemoveItem()
{
    CQUARVELDoc* doc = GetDocument();
    if (!doc || doc->IsDeviceCatalog())
        return;
    const int kind = TreeItemRef::FromSelection(m_tree).GetImage();
    // Version 1 deletes equipment or one of its devices. Any other selected kind does nothing.
    if (doc->GetVersion() == 1) {
        if (kind == NODE_EQUIPMENT)
            DeleteEquipment();
        else if (kind == NODE_EQUIPMENT_KEY_READER || kind == NODE_EQUIPMENT_CRYPTO)
            DeleteDevice();
        return;
    }
    // Later versions treat every kind from global crypto to equipment crypto as a resource.
    // Anything else goes to DeleteEquipment, which then checks the target itself.
    if (kind >= NODE_GLOBAL_CRYPTO && kind <= NODE_EQUIPMENT_CRYPTO)
        DeleteResource();
    else
        DeleteEquipment();
}

void CLeftView::DeleteEquipment(const CString& givenName)
{
    CQUARVELDoc* doc = GetDocument();
    const TreeItemRef root = TreeItemRef::FromRoot(m_tree);
    if (!doc || doc->IsDeviceCatalog() || root.IsNull())
        return;
    CTambletList& list = doc->GetEquipmentList();
    CString name = givenName;
    // With a name given, the target lookup and the confirmation question are skipped.
    if (name.IsEmpty()) {
        const TreeItemRef target = CommandTarget(*this, Target::Equipment);
        if (target.GetImage() != NODE_EQUIPMENT)
            return;
        name = target.GetText();
        const CString question = doc->GetVersion() == 1
            ? "Are you sure you want to delete \nthe Equipment" + name + "?"
            : "Are you sure you want to delete \nthe Equipment  " + name + "?";
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    // The node first: an equipment without one stays in the list.
    const TreeItemRef node = root.FindChild(name);
    const POSITION at = list.FindByName(name);
    if (node.IsNull() || !at) {
        AfxMessageBox("Equipment Not found \nThis is usually an internal Error", MB_OK);
        return;
    }
    CEquipment* equipment = list.GetEquipmentAt(at);
    list.RemoveAt(at);
    const CString equipmentName = equipment->GetName();
    // The assignments matching the equipment's name are removed before the record is freed in
    // RemoveDeletedNode.
    RemoveAssignments(doc->GetAssignmentList(),
                      [&](const CDeviceAssignment& a) { return a.GetEquipmentName() == equipmentName; });
    RemoveDeletedNode(node, root, equipment);
}

void CLeftView::DeleteDevice()
{
    CQUARVELDoc* doc = GetDocument();
    const TreeItemRef target = DeviceTarget(*this);
    auto* equipment = dynamic_cast<CEquipment*>(target.GetParent().GetData());
    auto* device = dynamic_cast<CDevice*>(target.GetData());
    if (!equipment || !device)
        return;
    const CString name = device->GetName();
    if (!ConfirmResourceDeletion(name))
        return;
    CDeviceList& devices = equipment->GetDeviceList();
    // The device is looked up by pointer in its equipment's list. The count then follows the
    // list's new size.
    const POSITION at = devices.Find(device);
    if (!at)
        return;
    devices.RemoveAt(at);
    equipment->SetDeviceCount(static_cast<int>(devices.GetCount()));
    const CString equipmentName = equipment->GetName();
    // Only the assignment for this equipment and this device name goes; the same name under other
    // equipment keeps its assignment.
    RemoveAssignments(doc->GetAssignmentList(), [&](const CDeviceAssignment& a) {
        return a.GetEquipmentName() == equipmentName && a.GetResourceName() == name;
    });
    RemoveDeletedNode(target, target.GetParent(), device);
}

void CLeftView::RemoveDeletedNode(const TreeItemRef& node, const TreeItemRef& instead, CObject* record)
{
    const TreeItemRef selected = TreeItemRef::FromSelection(m_tree);
    // When the selection is the node or one of its children, the selection moves to `instead`
    // before the node goes. This keeps the selection off a deleted item.
    if (selected == node || selected.GetParent() == node)
        m_tree.SelectItem(instead.GetHandle());
    m_tree.DeleteItem(node.GetHandle());
    // The record is freed only after its tree node is deleted, so no node is left holding the
    // pointer.
    delete record;
    GetDocument()->SetModifiedFlag();
    Reselect();
}

void CLeftView::DeleteResource()
{
    CQUARVELDoc* doc = GetDocument();
    const TreeItemRef root = TreeItemRef::FromRoot(m_tree);
    const TreeItemRef node = TreeItemRef::FromSelection(m_tree);
    // Deletes the resource of that name from the global list and from each equipment's own list.
    // It is not available in version 1 or in the catalog.
    if (!doc || doc->IsDeviceCatalog() || doc->GetVersion() == 1 || node.IsNull())
        return;
    const CString name = node.GetText();
    if (!ConfirmResourceDeletion(name))
        return;
    // The records go once no node points at them any more.
    std::vector<std::unique_ptr<CDevice>> owned;
    const auto take = [&](CDeviceList& list) {
        if (const POSITION at = list.FindByName(name)) {
            // Each removed record moves into a unique_ptr, which frees it when the function
            // returns, after the tree nodes below have gone.
            owned.emplace_back(list.GetDeviceAt(at));
            list.RemoveAt(at);
        }
    };
    take(doc->GetResourceList());
    CTambletList& equipment = doc->GetEquipmentList();
    for (POSITION p = equipment.GetHeadPosition(); p;)
        take(equipment.GetNextEquipment(p)->GetDeviceList());
    std::set<const CObject*> removed;
    for (const auto& d : owned)
        removed.insert(d.get());
    // Assignments are matched by resource name without regard to case, across all equipment.
    RemoveAssignments(doc->GetAssignmentList(),
                      [&](const CDeviceAssignment& a) { return a.GetResourceName().CompareNoCase(name) == 0; });
    // Every node of the resource: the top-level one and the one below each equipment.
    m_tree.SelectItem(root.GetHandle());
    // Handles are collected first and deleted afterwards, so the walk over siblings is not cut by
    // a deletion. Only the root's children and their children are searched.
    std::vector<HTREEITEM> nodes;
    for (TreeItemRef child = root.GetChild(); !child.IsNull(); child = child.GetNextSibling()) {
        if (removed.count(child.GetData()))
            nodes.push_back(child.GetHandle());
        for (TreeItemRef r = child.GetChild(); !r.IsNull(); r = r.GetNextSibling())
            if (removed.count(r.GetData()))
                nodes.push_back(r.GetHandle());
    }
    for (HTREEITEM item : nodes)
        m_tree.DeleteItem(item);
    doc->SetModifiedFlag();
    Reselect();
}

void CLeftView::RenameItem()
{
    CQUARVELDoc* doc = GetDocument();
    if (!doc || doc->IsDeviceCatalog())
        return;
    if (ListPaneActive(doc)) {
        CQUARVELView* list = GetListView();
        CString text;
        // In the list pane the selected row is edited in place unless its text is a reserved
        // resource name.
        if (SelectedRowText(list, text) && !IsReservedResourceName(text))
            list->GetListCtrl().EditLabel(list->GetListCtrl().GetNextItem(-1, LVNI_SELECTED));
        return;
    }
    const HTREEITEM node = m_tree.GetSelectedItem();
    if (OnBeginLabelEdit(node))
        m_tree.EditLabel(node);
}

bool CLeftView::OnBeginLabelEdit(HTREEITEM item)
{
    const int kind = TreeItemRef(item, &m_tree).GetImage();
    // Only equipment and global crypto nodes may be edited, and the item must still exist.
    return m_tree.ItemExists(item) && (kind == NODE_EQUIPMENT || kind == NODE_GLOBAL_CRYPTO);
}

bool CLeftView::OnEndLabelEdit(HTREEITEM item, const CString* text)
{
    const TreeItemRef node(item, &m_tree);
    // Only equipment nodes are renamed in the model. The false return is passed back for every
    // edit.
    if (text && m_tree.ItemExists(item) && node.GetImage() == NODE_EQUIPMENT)
        RenameEquipment(node.GetText(), *text);
    return false;
}

bool CLeftView::RenameEquipment(const CString& oldName, const CString& newName)
{
    CQUARVELDoc* doc = GetDocument();
    if (!doc || newName.IsEmpty())
        return false;
    CTambletList& list = doc->GetEquipmentList();
    const POSITION at = list.FindByName(oldName);
    CEquipment* equipment = at ? list.GetEquipmentAt(at) : nullptr;
    const POSITION other = list.FindByName(newName);
    // Renaming to the equipment's own current name passes this check, because the match found is
    // that same equipment.
    if (other && list.GetEquipmentAt(other) != equipment) {
        AfxMessageBox(AlreadyExists(newName), MB_OK);
        return false;
    }
    // The name is known to be non-empty here, so index 0 is a real character.
    if (!IsAsciiLetter(newName[0])) {
        AfxMessageBox(kStartWithLetter, MB_OK);
        return false;
    }
    // An old name that matches no equipment ends the rename here, after the message checks.
    if (!equipment || !EquipmentKeyNameOk(list, equipment, newName))
        return false;
    // The tree node is found by the old name, so it must be looked up before SetName changes it.
    const TreeItemRef node = TreeItemRef::FromRoot(m_tree).FindChild(oldName);
    equipment->SetName(newName);
    if (!node.IsNull())
        m_tree.SetItemText(node.GetHandle(), newName);
    RenameAssignments(doc->GetAssignmentList(), oldName, newName);
    doc->SetModifiedFlag();
    Reselect();
    return true;
}

void CLeftView::ShowItemProperties()
{
    CQUARVELDoc* doc = GetDocument();
    if (!doc || doc->IsDeviceCatalog())
        return;
    const int kind = TreeItemRef::FromSelection(m_tree).GetImage();
    if (kind == NODE_ROOT) {
        ShowDocumentProperties();
        return;
    }
    if (doc->GetVersion() != 1) {
        if (kind >= NODE_GLOBAL_CRYPTO && kind <= NODE_EQUIPMENT_CRYPTO)
            ShowResourceProperties();
        return;
    }
    switch (kind) {
    case NODE_EQUIPMENT: {
        // The list of an equipment's key readers and devices: the selected row's.
        CString row;
        // With an equipment selected and the list pane active, a reserved row name opens the key
        // reader dialog. Any other row opens the device dialog.
        if (ListPaneActive(doc) && SelectedRowText(GetListView(), row)) {
            if (IsReservedResourceName(row))
                ShowKeyReaderProperties();
            else
                ShowDeviceProperties();
            return;
        }
        ShowEquipmentProperties();
        return;
    }
    case NODE_KEY_READER:
        ShowKeyReaderProperties();
        return;
    case NODE_EQUIPMENT_KEY_READER:
    case NODE_EQUIPMENT_CRYPTO:
        ShowDeviceProperties();
        return;
    default:
        return;
    }
}

void CLeftView::ShowDocumentProperties()
{
    CQUARVELDoc* doc = GetDocument();
    if (!doc || doc->IsDeviceCatalog())
        return;
    CDocProp page;
    page.m_nEquipmentCount = static_cast<int>(doc->GetEquipmentList().GetCount());
    page.m_strFileName = doc->GetConfigName();
    page.m_strVersion = GetApplicationVersionName(doc->GetVersion());
    // A version with no name shows as "1.0".
    if (page.m_strVersion.IsEmpty())
        page.m_strVersion = "1.0";
    CDocPropSheet sheet("Document Properties", &page);
    sheet.DoModal();
}

void CLeftView::ShowEquipmentProperties()
{
    CQUARVELDoc* doc = GetDocument();
    if (!doc || doc->IsDeviceCatalog() || doc->GetVersion() != 1)
        return;
    const TreeItemRef target = CommandTarget(*this, Target::Equipment);
    auto* equipment = dynamic_cast<CEquipment*>(target.GetData());
    if (target.GetImage() != NODE_EQUIPMENT || !equipment)
        return;
    CTambletList& list = doc->GetEquipmentList();
    CTambletPropPage page;
    page.m_strEquipmentName = equipment->GetName();
    // The page's count is the equipment's device-list count plus five.
    page.m_nDeviceCount = static_cast<int>(equipment->GetDeviceList().GetCount()) + 5;
    page.m_strComPort = equipment->GetPort();
    // The sheet is shown again after any rejected name, with the page keeping what was entered.
    // Cancel leaves without changes.
    for (;;) {
        CDocPropSheet sheet("Equipment Properties", &page);
        if (sheet.DoModal() != IDOK)
            return;
        const CString name = page.m_strEquipmentName;
        // Unlike RenameEquipment, an empty name is caught here before its first character is read.
        if (name.IsEmpty() || !IsAsciiLetter(name[0])) {
            AfxMessageBox(kStartWithLetter, MB_OK);
            continue;
        }
        const POSITION other = list.FindByName(name);
        if (other && list.GetEquipmentAt(other) != equipment) {
            AfxMessageBox(AlreadyExists(name), MB_OK);
            continue;
        }
        if (!EquipmentKeyNameOk(list, equipment, name))
            continue;
        const CString oldName = equipment->GetName();
        equipment->SetName(name);
        equipment->SetPort(page.m_strComPort);
        m_tree.SetItemText(target.GetHandle(), name);
        RenameAssignments(doc->GetAssignmentList(), oldName, name);
        doc->SetModifiedFlag();
        Reselect();
        return;
    }
}

void CLeftView::ShowResourceProperties()
{
    CQUARVELDoc* doc = GetDocument();
    const TreeItemRef node = TreeItemRef::FromSelection(m_tree);
    const int kind = node.GetImage();
    auto* resource = dynamic_cast<CDevice*>(node.GetData());
    if (!doc || doc->IsDeviceCatalog() || doc->GetVersion() == 1 || !resource || kind < NODE_GLOBAL_CRYPTO
        || kind > NODE_EQUIPMENT_CRYPTO)
        return;
    // Global resources are the root-level crypto and key-reader nodes. Their dialog gets 0 and no
    // equipment name, while local ones get 1 and their parent equipment's name.
    const bool global = kind == NODE_GLOBAL_CRYPTO || kind == NODE_KEY_READER;
    const CString equipmentName = global ? CString() : node.GetParent().GetText();
    CdlgResourceProp dialog(resource, global ? 0 : 1, doc->GetVersion(), equipmentName, doc);
    if (dialog.DoModal() != IDOK)
        return;
    const auto take = [&](CDevice& r) {
        r.SetMapping(dialog.m_nMapping);
        TakeDeviceValues(r, dialog);
    };
    take(*resource);
    dialog.ApplyAssignment();
    // For a global resource, each equipment's copy with the same name gets the same mapping and
    // values. Its assignment is set to the dialog's devices.
    if (global) {
        // The local copies follow their global resource.
        CTambletList& equipment = doc->GetEquipmentList();
        for (POSITION p = equipment.GetHeadPosition(); p;) {
            CEquipment* e = equipment.GetNextEquipment(p);
            CDeviceList& copies = e->GetDeviceList();
            if (const POSITION at = copies.FindByName(resource->GetName())) {
                take(*copies.GetDeviceAt(at));
                doc->GetAssignmentList().SetAssignment(e->GetName(), copies.GetDeviceAt(at)->GetName(),
                                                       dialog.m_AssignedDevices);
            }
        }
    }
    doc->SetModifiedFlag();
    Reselect();
}

void CLeftView::ShowDeviceProperties()
{
    CQUARVELDoc* doc = GetDocument();
    const TreeItemRef target = DeviceTarget(*this);
    auto* device = dynamic_cast<CDevice*>(target.GetData());
    if (!device)
        return;
    CdlgResourceProp dialog(device, 1, doc->GetVersion(), target.GetParent().GetText(), doc);
    if (dialog.DoModal() != IDOK)
        return;
    // Unlike ShowResourceProperties, the mapping is not copied back here.
    TakeDeviceValues(*device, dialog);
    dialog.ApplyAssignment();
    doc->SetModifiedFlag();
    Reselect();
}

void CLeftView::ShowKeyReaderProperties()
{
    CQUARVELDoc* doc = GetDocument();
    if (!doc || doc->IsDeviceCatalog() || doc->GetVersion() != 1)
        return;
    const TreeItemRef target = CommandTarget(*this, Target::KeyReader);
    auto* keyReader = dynamic_cast<CKeyReader*>(target.GetData());
    if (target.GetImage() != NODE_KEY_READER || !keyReader)
        return;
    // A temporary CDevice carries the key reader's name and assigned devices into the dialog,
    // which is always opened as version 1.0.
    const CDevice resource(keyReader->GetName(), DEVICE_KIND_KEY_READER, CONNECTION_NONE, MAPPING_LOCAL_FIXED, "", 0, 0,
                           keyReader->GetAssignedDevices());
    CdlgResourceProp dialog(&resource, 1, CONFIG_VERSION_1_0, target.GetParent().GetText(), doc);
    if (dialog.DoModal() != IDOK)
        return;
    // Only the assigned devices are written back to the key reader. The list is then refilled from
    // it.
    keyReader->SetAssignedDevices(dialog.m_AssignedDevices);
    dialog.ApplyAssignment();
    if (CQUARVELView* list = GetListView())
        list->FillKeyReaderList(keyReader);
    doc->SetModifiedFlag();
}

void CLeftView::OnUpdateRemove(CCmdUI& ui)
{
    CQUARVELDoc* doc = GetDocument();
    const int kind = TreeItemRef::FromSelection(m_tree).GetImage();
    if (!doc || doc->IsDeviceCatalog())
        ui.Enable(FALSE);
    else if (doc->GetVersion() == 1)
        ui.Enable(kind != NODE_ROOT && kind != NODE_GLOBAL_CRYPTO && kind != NODE_KEY_READER);
    else
        ui.Enable(kind == NODE_EQUIPMENT);
}

void CLeftView::OnUpdateRename(CCmdUI& ui)
{
    CQUARVELDoc* doc = GetDocument();
    ui.Enable(doc && !doc->IsDeviceCatalog() && TreeItemRef::FromSelection(m_tree).GetImage() == NODE_EQUIPMENT);
}

void CLeftView::OnUpdateAddResource(CCmdUI& ui)
{
    CQUARVELDoc* doc = GetDocument();
    if (!doc)
        ui.Enable(FALSE);
    else if (doc->IsDeviceCatalog())
        ui.Enable(TRUE);
    else
        ui.Enable(doc->GetVersion() == 1 && TreeItemRef::FromSelection(m_tree).GetImage() == NODE_EQUIPMENT);
}

void RegisterTreeEditingCommands(CQUARVELDoc& doc)
{
    CQUARVELDoc* d = &doc;
    CCommandMap& map = doc.Commands();
    // Each command reaches the document's tree view as it is when the command runs.
    const auto onTree = [d](void (CLeftView::*action)()) {
        return [d, action] {
            if (CLeftView* tree = TreeOf(d))
                (tree->*action)();
        };
    };
    // Wraps a CLeftView update rule. Without a tree view the command is disabled.
    const auto treeRule = [d](void (CLeftView::*rule)(CCmdUI&)) {
        return [d, rule](CCmdUI& ui) {
            if (CLeftView* tree = TreeOf(d))
                (tree->*rule)(ui);
            else
                ui.Enable(FALSE);
        };
    };
    map.On(ID_OPERATIONS_ADD_EQUIPMENT, onTree(&CLeftView::AddEquipment),
           [d](CCmdUI& ui) { ui.Enable(!d->IsDeviceCatalog()); });
    map.On(ID_OPERATION_ADD_EQUIPMENT, onTree(&CLeftView::AddEquipment));
    map.On(ID_OPERATIONS_ADD_DEVICE, onTree(&CLeftView::AddResource), treeRule(&CLeftView::OnUpdateAddResource));
    map.On(ID_EQUIPMENT_ADD_DEVICE, onTree(&CLeftView::AddResource));
    map.On(ID_EQUIPMENT_REMOVE, [d] {
        if (CLeftView* tree = TreeOf(d))
            tree->DeleteEquipment();
    });
    map.On(ID_ASSIGNED_DEVICE_REMOVE, onTree(&CLeftView::DeleteDevice));
    map.On(
        ID_OPERATIONS_REMOVE,
        [d] {
            CLeftView* tree = TreeOf(d);
            // In the catalog window Remove deletes the selected catalog device.
            if (d->IsDeviceCatalog()) {
                RunDocumentCommand(d, ID_DEVICE_DELETE);
                return;
            }
            if (!tree)
                return;
            // From the tree pane the selected node decides through RemoveItem. From the list pane
            // the list mode decides, and other modes do nothing.
            if (!ListPaneActive(d)) {
                tree->RemoveItem();
                return;
            }
            CQUARVELView* list = tree->GetListView();
            const int mode = list ? list->GetListMode() : LIST_NONE;
            if (mode == LIST_EQUIPMENT)
                tree->DeleteEquipment();
            else if (mode == LIST_EQUIPMENT_RESOURCES || mode == LIST_DEVICE)
                tree->DeleteDevice();
        },
        treeRule(&CLeftView::OnUpdateRemove));
    map.On(ID_RESOURCE_REMOVE, onTree(&CLeftView::RemoveItem));
    map.On(ID_OPERATIONS_RENAME, onTree(&CLeftView::RenameItem), treeRule(&CLeftView::OnUpdateRename));
    map.On(ID_EQUIPMENT_RENAME, onTree(&CLeftView::RenameItem));
    map.On(ID_RESOURCE_RENAME, onTree(&CLeftView::RenameItem));
    map.On(
        ID_OPERATIONS_PROPERTIES,
        [d] {
            // For the catalog, this runs the catalog's properties command. ShowItemProperties is
            // still called afterwards, but it returns at once for the catalog.
            if (d->IsDeviceCatalog())
                RunDocumentCommand(d, ID_DEVICE_PROPERTIES);
            if (CLeftView* tree = TreeOf(d))
                tree->ShowItemProperties();
        },
        [d](CCmdUI& ui) { ui.Enable(!d->IsDeviceCatalog() || d->GetActivePane() == kListPane); });
    map.On(ID_RESOURCE_PROPERTIES, onTree(&CLeftView::ShowItemProperties));
    map.On(ID_EQUIPMENT_PROPERTIES, onTree(&CLeftView::ShowEquipmentProperties));
    map.On(ID_CONFIGURATION_PROPERTIES, onTree(&CLeftView::ShowDocumentProperties));
    map.On(ID_ASSIGNED_DEVICE_PROPERTIES, onTree(&CLeftView::ShowDeviceProperties));
}
