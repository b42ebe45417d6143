/*
 * Shows the document as a tree and fills the list pane for whichever node is selected. A device
 * catalog gets a blank root with three category nodes. A configuration gets a root with equipment
 * nodes: in version 1 these carry key reader and device children, and in other versions they
 * follow the global resource nodes. Each node's image index holds its kind, and its data holds its
 * record. FillListForNode and OnRightClick choose their case from that kind and the document
 * version, while catalog nodes are told apart by their text. m_current keeps the last node
 * selected or right-clicked, and RefillList fills the list again from it.
 */
#include "LeftView.h"

#include "ConfigTypes.h"
#include "Device.h"
#include "Equipment.h"
#include "KeyReader.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "QUARVELView.h"
#include "ResourceTables.h"
#include "UiPort.h"

namespace {

// CategoryOfNode matches node texts against these strings, so a node's text decides its category.
const char kCryptoNode[] = "Crypto Devices";
const char kPcScNode[] = "PC/SC Key Readers";
const char kIpNode[] = "Zarn Key Readers";

} // namespace

CLeftView::CLeftView()
{
    // The tree calls this lambda on each selection change, and the lambda captures this; the
    // destructor clears it.
    m_tree.m_onSelChanged = [this](HTREEITEM, HTREEITEM) { OnSelChanged(); };
}

CLeftView::~CLeftView()
{
    m_tree.m_onSelChanged = nullptr;
}

CQUARVELDoc* CLeftView::GetDocument() const
{
    return dynamic_cast<CQUARVELDoc*>(CView::GetDocument());
}

CQUARVELView* CLeftView::GetListView() const
{
    CQUARVELDoc* doc = GetDocument();
    return doc ? dynamic_cast<CQUARVELView*>(doc->GetListView()) : nullptr;
}

int CLeftView::OnCreate()
{
    // The Device Catalog window keeps the plain style and shows no pictures.
    CQUARVELApp* app = QuarvelApp();
    // Without an application object the full style and images are also used.
    if (!app || !app->IsCreatingDeviceCatalog()) {
        m_tree.ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS);
        m_tree.SetImageList(true);
    }
    if (CQUARVELDoc* doc = GetDocument())
        doc->SetTreeView(this);
    return 0;
}

CString CLeftView::CategoryOfNode(const CString& text)
{
    if (text == kCryptoNode)
        return CatalogCategory::Crypto;
    if (text == kIpNode)
        return CatalogCategory::IpKeyReaders;
    // Any other text, the blank catalog root included, maps to the PC/SC readers.
    return CatalogCategory::PcScKeyReaders;
}

void CLeftView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    // m_current is cleared along with the items, so RefillList cannot use a handle the delete made
    // stale.
    m_current = TreeItemRef();
    m_tree.DeleteAllItems();
    CQUARVELDoc* doc = GetDocument();
    if (!doc)
        return;
    if (doc->IsDeviceCatalog()) {
        BuildCatalogTree();
        return;
    }
    // The root's image is NODE_ROOT; every node's image is the kind the switches below read.
    const TreeItemRef root = TreeItemRef(0, &m_tree).AppendChild(doc->GetConfigName(), NODE_ROOT);
    CTambletList& equipment = doc->GetEquipmentList();
    if (equipment.IsEmpty())
        return; // the loaders or the new configuration's resources add the rest
    for (POSITION p = equipment.GetHeadPosition(); p;)
        InsertEquipmentItem(equipment.GetNextEquipment(p), root);
    if (CQUARVELView* list = GetListView())
        list->FillEquipmentList(&equipment);
    m_tree.Expand(root.GetHandle());
    m_tree.SelectItem(root.GetHandle());
}

void CLeftView::BuildCatalogTree()
{
    // Catalog nodes get image -1 and no kind; FillListForNode reads their text instead.
    const TreeItemRef root = TreeItemRef(0, &m_tree).AppendChild("", -1);
    const TreeItemRef crypto = root.AppendChild(kCryptoNode, -1);
    root.AppendChild(kPcScNode, -1);
    root.AppendChild(kIpNode, -1);
    m_tree.Expand(root.GetHandle());
    m_tree.SelectItem(crypto.GetHandle());
}

void CLeftView::OnActivateView(BOOL activate, CView*, CView*)
{
    if (activate)
        if (CQUARVELDoc* doc = GetDocument())
            doc->SetActivePane(1);
}

void CLeftView::OnSelChanged()
{
    const TreeItemRef node = TreeItemRef::FromSelection(m_tree);
    // With no selection, m_current keeps the node it held before.
    if (node.IsNull())
        return;
    m_current = node;
    FillListForNode(node);
}

void CLeftView::FillListForNode(const TreeItemRef& node)
{
    CQUARVELDoc* doc = GetDocument();
    CQUARVELView* list = GetListView();
    if (!doc || !list)
        return;
    if (doc->IsDeviceCatalog()) {
        m_strCategory = CategoryOfNode(node.GetText());
        CQUARVELApp* app = QuarvelApp();
        // A catalog still to be read shows no rows yet.
        const CDeviceList none;
        // Also empty when there is no application object or no catalog.
        const bool loaded = app && !app->IsDeviceCatalogPending() && app->GetDeviceCatalog();
        list->FillCatalogList(loaded ? *app->GetDeviceCatalog() : none, m_strCategory);
        return;
    }
    // Version 1 fills the list from the record the node points at; other versions look records up
    // by node text in the document's lists.
    const bool v1 = doc->GetVersion() == 1;
    switch (node.GetImage()) {
    case NODE_ROOT:
        list->FillEquipmentList(&doc->GetEquipmentList());
        return;
    case NODE_EQUIPMENT: {
        CTambletList& equipment = doc->GetEquipmentList();
        // The node text must equal an equipment name; if none matches, the list is left as it was
        // after the message.
        const POSITION at = equipment.FindByName(node.GetText());
        if (!at) {
            AfxMessageBox("Equipment Not found \n This is usually an internal error", MB_OK);
            return;
        }
        list->FillEquipmentResourceList(equipment.GetEquipmentAt(at));
        return;
    }
    case NODE_GLOBAL_CRYPTO:
        list->FillResourceList(doc->GetResourceList(), node.GetText(), true);
        return;
    case NODE_KEY_READER:
        if (v1) {
            // Data that is not a CKeyReader leaves the list pane unchanged.
            if (auto* reader = dynamic_cast<CKeyReader*>(node.GetData()))
                list->FillKeyReaderList(reader);
        } else {
            list->FillResourceList(doc->GetResourceList(), node.GetText(), true);
        }
        return;
    case NODE_EQUIPMENT_KEY_READER:
    case NODE_EQUIPMENT_CRYPTO: {
        if (v1) {
            if (auto* device = dynamic_cast<CDevice*>(node.GetData()))
                list->FillDeviceList(device);
            return;
        }
        CTambletList& equipment = doc->GetEquipmentList();
        // Under an equipment node, the parent's text is the equipment name used for the lookup.
        const POSITION at = equipment.FindByName(node.GetParent().GetText());
        if (at)
            list->FillResourceList(equipment.GetEquipmentAt(at)->GetDeviceList(), node.GetText(), false);
        return;
    }
    default:
        return;
    }
}

std::optional<ContextMenu> CLeftView::OnRightClick(HTREEITEM hit)
{
    if (hit == 0 || !m_tree.ItemExists(hit))
        return std::nullopt;
    // The item becomes the selection and m_current even when no menu is returned below.
    m_tree.SelectItem(hit);
    m_current = TreeItemRef(hit, &m_tree);
    CQUARVELDoc* doc = GetDocument();
    if (!doc)
        return std::nullopt;
    // Every catalog node gets the same menu, whatever category it is.
    if (doc->IsDeviceCatalog())
        return MakeContextMenu(IDR_CONTEXT_DEVICE_CATALOG, {ID_DEVICE_DELETE, ID_DEVICE_PROPERTIES, ID_DEVICE_TEST});
    const int kind = m_current.GetImage();
    if (doc->GetVersion() == 1) {
        switch (kind) {
        case NODE_ROOT:
            return MakeContextMenu(IDR_CONTEXT_CONFIGURATION);
        case NODE_EQUIPMENT:
            return MakeContextMenu(IDR_CONTEXT_EQUIPMENT);
        case NODE_KEY_READER:
            return MakeContextMenu(IDR_CONTEXT_PROPERTIES);
        case NODE_EQUIPMENT_KEY_READER:
        case NODE_EQUIPMENT_CRYPTO:
            return MakeContextMenu(IDR_CONTEXT_ASSIGNED_DEVICE);
        default:
            return std::nullopt;
        }
    }
    // In the resource layout only equipment nodes get the resource menu; the root and every
    // resource kind share the properties menu.
    switch (kind) {
    case NODE_EQUIPMENT:
        return MakeContextMenu(IDR_CONTEXT_RESOURCE);
    case NODE_ROOT:
    case NODE_GLOBAL_CRYPTO:
    case NODE_KEY_READER:
    case NODE_EQUIPMENT_KEY_READER:
    case NODE_EQUIPMENT_CRYPTO:
        return MakeContextMenu(IDR_CONTEXT_RESOURCE_PROPERTIES);
    default:
        return std::nullopt;
    }
}

void CLeftView::Reselect()
{
    const HTREEITEM before = m_tree.GetSelectedItem();
    const HTREEITEM root = m_tree.GetRootItem();
    // Selecting the already selected item changes nothing, so the selection goes through another
    // item first: the root's first child when the root is selected, otherwise the root.
    if (before == root) {
        m_tree.SelectItem(m_tree.GetChildItem(root));
        m_tree.SelectItem(root);
        return;
    }
    m_tree.SelectItem(root);
    m_tree.SelectItem(before);
}

void CLeftView::RefillList()
{
    if (!m_current.IsNull())
        FillListForNode(m_current);
}

void CLeftView::SetRootText(const CString& text)
{
    m_tree.SetItemText(m_tree.GetRootItem(), text);
}

TreeItemRef CLeftView::InsertKeyReaderItem(CKeyReader* keyReader, const TreeItemRef& equipmentItem)
{
    const TreeItemRef item = equipmentItem.AppendChild(keyReader->GetName(), NODE_KEY_READER);
    // FillListForNode in version 1 reads this pointer back as a CKeyReader.
    item.SetData(keyReader);
    return item;
}

TreeItemRef CLeftView::InsertEquipmentItem(CEquipment* equipment, const TreeItemRef& parent)
{
    const TreeItemRef item = parent.AppendChild(equipment->GetName(), NODE_EQUIPMENT);
    item.SetData(equipment);
    // A slot the stored configuration did not hold is neither shown nor saved.
    for (int slot = 0; slot < CEquipment::SLOT_COUNT; ++slot)
        if (equipment->GetKeyReader(slot)->IsStored())
            InsertKeyReaderItem(equipment->GetKeyReader(slot), item);
    // Device nodes follow the key reader nodes under the same equipment node.
    CDeviceList& devices = equipment->GetDeviceList();
    for (POSITION p = devices.GetHeadPosition(); p;)
        InsertResourceItem(devices.GetNextDevice(p), item, true, POSITION_APPEND);
    return item;
}

TreeItemRef CLeftView::InsertEquipmentWithResources(CEquipment* equipment, const TreeItemRef& root)
{
    const TreeItemRef item = root.AppendChild(equipment->GetName(), NODE_EQUIPMENT);
    item.SetData(equipment);
    CQUARVELDoc* doc = GetDocument();
    if (!doc)
        return item;
    CTambletList& list = doc->GetEquipmentList();
    // The copies go into the document's equipment of the same name when there is one, else into
    // the equipment passed; the node's data is still the equipment passed.
    const POSITION at = list.FindByName(equipment->GetName());
    CEquipment* owner = at ? list.GetEquipmentAt(at) : equipment;
    CDeviceList& resources = doc->GetResourceList();
    for (POSITION p = resources.GetHeadPosition(); p;) {
        const CDevice* global = resources.GetNextDevice(p);
        // Each global resource is copied field by field; the copy is linked into owner's device
        // list and its child node points at it.
        auto* copy =
            new CDevice(global->GetName(), global->GetKind(), global->GetConnection(), global->GetMapping(),
                        global->GetAddress(), global->GetPort(), global->GetSequence(), global->GetAssignedDevices());
        owner->GetDeviceList().AddTail(copy);
        const TreeItemRef child = item.AppendChild(copy->GetName(),
                                                   copy->GetKind() == DEVICE_KIND_KEY_READER ? NODE_EQUIPMENT_KEY_READER
                                                                                             : NODE_EQUIPMENT_CRYPTO);
        child.SetData(copy);
    }
    return item;
}

TreeItemRef CLeftView::InsertResourceItem(CDevice* resource, const TreeItemRef& parent, bool underEquipment,
                                          int positionMode)
{
    const bool keyReader = resource->GetKind() == DEVICE_KIND_KEY_READER;
    TreeItemRef item;
    if (underEquipment) {
        item = parent.AppendChild(resource->GetName(), keyReader ? NODE_EQUIPMENT_KEY_READER : NODE_EQUIPMENT_CRYPTO);
    } else {
        const int kind = keyReader ? NODE_KEY_READER : NODE_GLOBAL_CRYPTO;
        HTREEITEM after = TVI_LAST;
        // For example, with 2 global resources already counted, the loop takes 1 step from the
        // first child to the second, and the new node goes after it as the third. With no
        // document, globals is 1, so it goes after the first child. Short sibling runs stop the
        // walk at the last child.
        if (positionMode == POSITION_BEFORE_EQUIPMENT) {
            const TreeItemRef first = parent.GetChild();
            // No children, or equipment first, means there are no global nodes to skip, so the new
            // node goes first.
            if (first.IsNull() || first.GetImage() == NODE_EQUIPMENT) {
                after = TVI_FIRST;
            } else {
                // After the last global resource node: the new resource is not counted yet.
                CQUARVELDoc* doc = GetDocument();
                const int globals = doc ? static_cast<int>(doc->GetResourceList().GetCount()) : 1;
                TreeItemRef reached = first;
                for (int i = 0; i < globals - 1; ++i) {
                    const TreeItemRef next = reached.GetNextSibling();
                    if (next.IsNull())
                        break;
                    reached = next;
                }
                after = reached.GetHandle();
            }
        }
        item = parent.InsertChild(resource->GetName(), kind, after);
    }
    item.SetData(resource);
    return item;
}

void CLeftView::BuildConfigurationTree()
{
    CQUARVELDoc* doc = GetDocument();
    if (!doc)
        return;
    TreeItemRef root = TreeItemRef::FromRoot(m_tree);
    // A missing root is created; an existing one is reused and its children are removed.
    if (root.IsNull())
        root = TreeItemRef(0, &m_tree).AppendChild(doc->GetConfigName(), NODE_ROOT);
    // A tree built before goes: the records are what the tree shows.
    for (TreeItemRef child = root.GetChild(); !child.IsNull(); child = root.GetChild())
        m_tree.DeleteItem(child.GetHandle());
    // A reused root may still show an older name.
    SetRootText(doc->GetConfigName());
    CTambletList& equipment = doc->GetEquipmentList();
    if (doc->GetVersion() == 1) {
        for (POSITION p = equipment.GetHeadPosition(); p;)
            InsertEquipmentItem(equipment.GetNextEquipment(p), root);
    } else {
        // Global resources are appended first, then equipment, so the globals lie before the
        // equipment as POSITION_BEFORE_EQUIPMENT expects.
        CDeviceList& globals = doc->GetResourceList();
        for (POSITION p = globals.GetHeadPosition(); p;)
            InsertResourceItem(globals.GetNextDevice(p), root, false, POSITION_APPEND);
        for (POSITION p = equipment.GetHeadPosition(); p;) {
            CEquipment* e = equipment.GetNextEquipment(p);
            // Unlike InsertEquipmentWithResources, this makes no copies: it only shows the devices
            // the equipment already holds.
            const TreeItemRef item = root.AppendChild(e->GetName(), NODE_EQUIPMENT);
            item.SetData(e);
            CDeviceList& resources = e->GetDeviceList();
            for (POSITION r = resources.GetHeadPosition(); r;)
                InsertResourceItem(resources.GetNextDevice(r), item, true, POSITION_APPEND);
        }
    }
    m_tree.Expand(root.GetHandle());
    // The control selects its first item when it is shown; the list then shows the equipment.
    if (m_tree.GetSelectedItem() == root.GetHandle())
        Reselect();
    else
        m_tree.SelectItem(root.GetHandle());
}
