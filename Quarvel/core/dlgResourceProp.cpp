/*
 * Edits which catalog devices are assigned to one resource, either a key reader or a cryptographic
 * one. The constructor copies the resource's kind, connection, mapping and assigned device names.
 * OnInitDialog fills two list states from the catalog, split by those names, and sets up the
 * mapping radios. Clicks, OnAssign and OnUnassign move rows between m_available and m_assigned and
 * refresh the detail fields of the clicked device; OnAssign first runs each device through the
 * Virtual Dedicated Reader rules. OnOK copies the assigned rows back into m_AssignedDevices, and
 * ApplyAssignment writes them into the document's assignment list.
 */
#include "dlgResourceProp.h"

#include <cstdlib>

#include "MswNet.h"
#include "MswString.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "dlgTestHSM.h"

namespace {

bool IsVirtualReader(const CString& resourceName)
{
    return resourceName == VIRTUAL_DEDICATED_READER;
}

void AppendJoined(CString& list, const CString& name)
{
    if (!list.IsEmpty())
        list += ", ";
    list += name;
}

} // namespace

std::vector<int> CdlgResourceProp::ListState::Selected() const
{
    // Indices come out ascending, which the bottom-up erasing in OnAssign and OnUnassign relies
    // on.
    std::vector<int> selected;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].selected)
            selected.push_back(static_cast<int>(i));
    return selected;
}

CdlgResourceProp::CdlgResourceProp(const CDevice* resource, int equipmentLevel, int configVersion,
                                   const CString& equipmentName, CQUARVELDoc* document, HWND)
    : CDialog(IDD),
      m_bEquipmentLevel(equipmentLevel),
      m_nConfigVersion(configVersion),
      m_strEquipmentName(equipmentName),
      m_pDocument(document)
{
    if (resource) {
        m_nKind = resource->GetKind();
        m_nConnection = resource->GetConnection();
        m_nMapping = resource->GetMapping();
        m_strResourceName = resource->GetName();
        m_strResourceTitle = m_strResourceName;
        m_AssignedDevices.Copy(resource->GetAssignedDevices());
    }
    if (CQUARVELApp* app = QuarvelApp())
        m_pDeviceCatalog = app->GetDeviceCatalog();
}

bool CdlgResourceProp::SetField(const char* name, const CString& value)
{
    const CString field(name);
    if (field == "assign" || field == "unassign") {
        // Selects exactly the rows whose device name equals value (none when nothing matches),
        // then runs the button's action on them.
        const bool assign = field == "assign";
        ListState& list = assign ? m_available : m_assigned;
        for (Row& row : list.rows)
            row.selected = row.deviceName == value;
        if (assign)
            OnAssign();
        else
            OnUnassign();
        return true;
    }
    if (field == "mapping") {
        if (value.CompareNoCase("global") == 0)
            OnGlobal();
        else if (value.CompareNoCase("local") == 0)
            OnLocal();
        else
            return false;
        return true;
    }
    return false;
}

BOOL CdlgResourceProp::OnInitDialog()
{
    // Version 1.0 configurations get no mapping radios.
    m_bMappingVisible = m_nConfigVersion != CONFIG_VERSION_1_0;

    m_available = ListState();
    m_assigned = ListState();
    if (IsKeyReaderResource()) {
        // Key reader lists get a type column and a name column; crypto lists get one untitled
        // column.
        for (ListState* list : {&m_available, &m_assigned})
            list->columns = {{"Type", 50}, {"Device Name", 150}};
        SetWindowText("Key Reader Resource Properties");
    } else {
        for (ListState* list : {&m_available, &m_assigned})
            list->columns = {{"", 185}};
        SetWindowText("Cryptographic Resource Properties");
    }
    FillLists();

    const bool global = m_nMapping == MAPPING_GLOBAL_FIXED;
    // The mapping radios work only at the global level, not for an equipment's resource.
    m_bGlobalEnabled = m_bLocalEnabled = !m_bEquipmentLevel;
    m_bGlobalChecked = global;
    m_bLocalChecked = !global;
    // An equipment's resource can be chosen unless it is mapped globally;
    // a global one only when it is.
    SetListsEnabled(m_bEquipmentLevel ? !global : global);

    m_bAssignEnabled = false;
    m_bUnassignEnabled = false;
    ClearDetails();

    // The virtual reader is always local, whatever mapping it was stored with.
    if (IsVirtualReader(m_strResourceName)) {
        m_nMapping = MAPPING_LOCAL_FIXED;
        m_bGlobalEnabled = m_bLocalEnabled = false;
        m_bGlobalChecked = false;
        m_bLocalChecked = true;
    }
    return TRUE;
}

void CdlgResourceProp::FillLists()
{
    if (!m_pDeviceCatalog)
        return;
    const bool keyReader = IsKeyReaderResource();
    POSITION pos = m_pDeviceCatalog->GetHeadPosition();
    while (pos) {
        const CDevice* device = m_pDeviceCatalog->GetNextDevice(pos);
        const CString category = device->GetCategory();
        const bool crypto = category == CatalogCategory::Crypto;
        const bool pcsc = category == CatalogCategory::PcScKeyReaders;
        // A key reader resource lists only non-crypto devices, a crypto resource only crypto ones.
        if (keyReader == crypto)
            continue;
        // Version 1.0 configurations leave PC/SC key readers out.
        if (keyReader && pcsc && m_nConfigVersion == CONFIG_VERSION_1_0)
            continue;

        Row row;
        // Crypto rows keep an empty type, matching their single column.
        if (keyReader)
            row.type = pcsc ? "PC/SC" : "Zarn";
        row.deviceName = device->GetDeviceName();
        bool assigned = false;
        // A device lands in the assigned list when its name is among the resource's names. Names
        // with no catalog device appear in neither list, so OnOK drops them when it rebuilds the
        // names.
        for (INT_PTR i = 0; i < m_AssignedDevices.GetSize() && !assigned; ++i)
            assigned = m_AssignedDevices[i] == row.deviceName;
        (assigned ? m_assigned : m_available).rows.push_back(row);
    }
}

void CdlgResourceProp::SelectRows(UINT listId, const std::vector<int>& rows)
{
    ListState& list = List(listId);
    for (Row& row : list.rows)
        row.selected = false;
    // Replaces the selection rather than adding to it; out-of-range indices are ignored.
    for (int index : rows)
        if (index >= 0 && index < static_cast<int>(list.rows.size()))
            list.rows[static_cast<size_t>(index)].selected = true;
}

void CdlgResourceProp::OnClickAvailable(int hitRow)
{
    m_nClickedRow = hitRow;
    // A click on no row (-1) disables Assign; the other list's button goes off either way.
    m_bAssignEnabled = hitRow >= 0;
    m_bUnassignEnabled = false;
    UpdateDetails(IDC_AVAILABLE);
}

void CdlgResourceProp::OnClickAssigned(int hitRow)
{
    m_nClickedRow = hitRow;
    m_bUnassignEnabled = hitRow >= 0;
    m_bAssignEnabled = false;
    UpdateDetails(IDC_ASSIGNED);
}

void CdlgResourceProp::UpdateDetails(UINT listId)
{
    const ListState& list = List(listId);
    const CDevice* device = nullptr;
    // Details appear only with exactly one row selected. The device is found by the clicked row's
    // name, which is not necessarily the selected row.
    if (list.Selected().size() == 1) {
        m_bTestEnabled = true;
        if (m_pDeviceCatalog && m_nClickedRow >= 0 && m_nClickedRow < static_cast<int>(list.rows.size())) {
            POSITION pos = m_pDeviceCatalog->FindByDeviceName(list.rows[static_cast<size_t>(m_nClickedRow)].deviceName);
            if (pos)
                device = m_pDeviceCatalog->GetDeviceAt(pos);
        }
    }
    if (!device) {
        ClearDetails();
        return;
    }

    // m_nKind and m_nConnection now follow the shown device, and ClearDetails and OnTestDevice
    // read them later.
    m_nKind = device->GetKind();
    m_nConnection = device->GetConnection();
    if (m_nConnection == CONNECTION_TCPIP) {
        m_strIpDetails = device->GetAddress();
        m_strPortDetails.Format("%d", device->GetPort());
        BYTE bytes[4] = {};
        m_dwIpValue = MswNet::ParseIpAddress(bytes, device->GetAddress())
            ? (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3]
            : 0;
        m_strIpLabel = "IP Number";
        m_strPortLabel = "Port Number";
    } else {
        CStringArray parts;
        // A PC/SC address "host:id" splits into host name and PC/SC ID; a missing part shows
        // empty.
        MswString::Split(parts, device->GetAddress(), ':');
        m_strIpDetails = parts.GetSize() > 0 ? parts[0] : CString();
        m_strPortDetails = parts.GetSize() > 1 ? parts[1] : CString();
        m_strIpLabel = "Host Name";
        m_strPortLabel = "PC/SC ID";
    }
}

void CdlgResourceProp::ClearDetails()
{
    m_bTestEnabled = false;
    m_strIpLabel.Empty();
    m_strPortLabel.Empty();
    m_strIpDetails.Empty();
    m_strPortDetails.Empty();
    // A PC/SC key reader keeps the address of the device shown before.
    if (m_nConnection == CONNECTION_TCPIP || !IsKeyReaderResource())
        m_dwIpValue = 0;
}

void CdlgResourceProp::SetListsEnabled(bool enabled)
{
    m_available.enabled = enabled;
    m_assigned.enabled = enabled;
}

bool CdlgResourceProp::CheckVirtualReaderRule(const CString& deviceName)
{
    // Without a document there are no assignments to check, so every device passes.
    if (!m_pDocument)
        return true;
    const CCDeviceAssignmentList& assignments = m_pDocument->GetAssignmentList();
    // Global assignments (no equipment name) and this dialog's equipment count for the first two
    // rules.
    auto inScope = [this](const CDeviceAssignment& a) {
        return a.GetEquipmentName().IsEmpty() || a.GetEquipmentName() == m_strEquipmentName;
    };

    // A device already on another in-scope resource cannot join the virtual reader.
    if (IsVirtualReader(m_strResourceName)) {
        POSITION pos = assignments.GetHeadPosition();
        while (pos) {
            const CDeviceAssignment* a = assignments.GetNextAssignment(pos);
            if (inScope(*a) && a->GetResourceName() != m_strResourceName && a->HasDevice(deviceName)) {
                m_strMessageSuffix = " are currently assigned to other key reader resources and cannot also be "
                                     "assigned to the Virtual Dedicated Reader.";
                return false;
            }
        }
        return true;
    }

    // For an equipment's local resource, a device already on an in-scope virtual reader is
    // refused.
    if (!m_strEquipmentName.IsEmpty() && m_nMapping == MAPPING_LOCAL_FIXED) {
        POSITION pos = assignments.GetHeadPosition();
        while (pos) {
            const CDeviceAssignment* a = assignments.GetNextAssignment(pos);
            if (inScope(*a) && IsVirtualReader(a->GetResourceName()) && a->HasDevice(deviceName)) {
                m_strMessageSuffix = "are currently assigned to the Virtual Dedicated Reader and cannot also be "
                                     "assigned to this resource.";
                return false;
            }
        }
        return true;
    }

    // For a global resource, each equipment whose virtual reader holds the device is added to
    // m_strRuleEquipment. The list grows across all devices of one OnAssign call.
    if (m_strEquipmentName.IsEmpty() && m_nMapping == MAPPING_GLOBAL_FIXED) {
        bool refused = false;
        POSITION pos = assignments.GetHeadPosition();
        while (pos) {
            const CDeviceAssignment* a = assignments.GetNextAssignment(pos);
            if (a->GetResourceName() == m_strResourceName || a->GetEquipmentName().IsEmpty()
                || !IsVirtualReader(a->GetResourceName()))
                continue;
            if (a->HasDevice(deviceName)) {
                AppendJoined(m_strRuleEquipment, a->GetEquipmentName());
                refused = true;
            }
        }
        if (refused)
            m_strMessageSuffix = "are currently assigned to the Virtual Dedicated Reader for equipment "
                + m_strRuleEquipment + " and cannot also be assigned to this resource.";
        return !refused;
    }
    return true;
}

void CdlgResourceProp::OnAssign()
{
    // Cleared once per Assign, so the equipment names cover only this call's devices.
    m_strRuleEquipment.Empty();
    const std::vector<int> selected = m_available.Selected();
    CString refused;
    // Every selected device is checked before any row moves; a single refusal cancels the whole
    // assign and names all refused devices.
    for (int index : selected) {
        const CString& name = m_available.rows[static_cast<size_t>(index)].deviceName;
        if (!CheckVirtualReaderRule(name))
            AppendJoined(refused, name);
    }
    if (!refused.IsEmpty()) {
        AfxMessageBox("The key reader(s) " + refused + m_strMessageSuffix);
        return;
    }

    // From the bottom up, so that the indices stay valid; appended in list order.
    std::vector<Row> moved;
    // Example: with rows A, B, C, D and B, D selected, D (index 3) is erased before B (index 1),
    // and B then D are appended.
    for (int index : selected)
        moved.push_back(m_available.rows[static_cast<size_t>(index)]);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_available.rows.erase(m_available.rows.begin() + *it);
    for (Row& row : moved) {
        // Moved rows arrive unselected, so a later Selected() on the target list does not pick
        // them up.
        row.selected = false;
        m_assigned.rows.push_back(row);
    }
    m_bAssignEnabled = false;
    ClearDetails();
}

void CdlgResourceProp::OnUnassign()
{
    const std::vector<int> selected = m_assigned.Selected();
    std::vector<Row> moved;
    for (int index : selected)
        moved.push_back(m_assigned.rows[static_cast<size_t>(index)]);
    // Same steps as OnAssign; unassigning has no rules to pass.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_assigned.rows.erase(m_assigned.rows.begin() + *it);
    for (Row& row : moved) {
        row.selected = false;
        m_available.rows.push_back(row);
    }
    m_bUnassignEnabled = false;
    ClearDetails();
}

void CdlgResourceProp::OnGlobal()
{
    m_bGlobalChecked = true;
    m_bLocalChecked = false;
    // A global mapping enables both lists at either level.
    SetListsEnabled(true);
    m_nMapping = MAPPING_GLOBAL_FIXED;
}

void CdlgResourceProp::OnLocal()
{
    m_bLocalChecked = true;
    m_bGlobalChecked = false;
    m_strIpDetails.Empty();
    m_strPortDetails.Empty();
    m_nMapping = MAPPING_LOCAL_FIXED;
    // At the global level a local mapping locks the lists and clears the details; an equipment's
    // resource keeps them usable.
    if (m_bEquipmentLevel) {
        SetListsEnabled(true);
    } else {
        SetListsEnabled(false);
        ClearDetails();
    }
}

void CdlgResourceProp::OnTestDevice()
{
    CQUARVELApp* app = QuarvelApp();
    // The shown port text gives 0 when empty or not a number; the PC/SC test uses the text itself
    // instead.
    const int port = std::atoi(m_strPortDetails);
    // The resource's own name goes with the last details shown, which may have been cleared.
    if (!IsKeyReaderResource()) {
        CdlgTestHSM dialog(m_strResourceName, m_strIpDetails, port);
        dialog.DoModal();
    } else if (!app) {
        return;
    } else if (m_nConnection == CONNECTION_TCPIP) {
        app->TestTcpipDevice(m_strResourceName, m_strIpDetails, port);
    } else {
        app->TestPCSCKeyReader(m_strResourceName, m_strIpDetails, m_strPortDetails);
    }
}

bool CdlgResourceProp::OnOK()
{
    // The names are rebuilt from the assigned rows in list order.
    m_AssignedDevices.RemoveAll();
    for (const Row& row : m_assigned.rows)
        m_AssignedDevices.Add(row.deviceName);
    return true;
}

void CdlgResourceProp::ApplyAssignment() const
{
    // Without a document nothing is written; OnOK must run first for the names to hold the edits.
    if (m_pDocument)
        m_pDocument->GetAssignmentList().SetAssignment(m_strEquipmentName, m_strResourceName, m_AssignedDevices);
}
