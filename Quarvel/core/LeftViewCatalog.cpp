// The Device Catalog window's commands: add, delete, change and test a
// catalog device, carrying a change into the stored configurations.
#include <vector>

#include "AppState.h"
#include "CatalogStore.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "ConfigTypes.h"
#include "Device.h"
#include "DocumentCommands.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "QUARVELView.h"
#include "UiPort.h"
#include "dlgCatalogDevice.h"
#include "dlgTestHSM.h"

namespace {

const char kUnexpectedError[] = "An unexpected error occurred in the Zarn Application Configuration Utility.";
const char kReaderIdCorrupt[] = "Pcsc Reader Id - Value corrupt. Internal error occurred";
const char kReloadFailed[] = "Error loading application configuration.";

// Returns the application's device catalog, or null when there is no application object. Every
// command here gets out early on null.
CDeviceList* Catalog()
{
    CQUARVELApp* app = QuarvelApp();
    return app ? app->GetDeviceCatalog() : nullptr;
}

// The catalog device of the list pane's selected row; null when it is gone.
POSITION FindSelectedDevice(const CLeftView& tree)
{
    CDeviceList* catalog = Catalog();
    CQUARVELView* list = tree.GetListView();
    if (!catalog || !list)
        return nullptr;
    // The lookup goes by the row's text, so the list must show device names. A row with no
    // matching catalog entry gives a null position, and the callers then do nothing.
    return catalog->FindByDeviceName(list->GetSelectedText());
}

// The catalog device's properties, to be put back when a change is undone.
struct DeviceState {
    // Takes a snapshot of name, address, port and LMK check value only. Category and connection
    // are not captured, so an undo through ApplyTo leaves them as they are.
    explicit DeviceState(const CDevice& d)
        : name(d.GetDeviceName()),
          address(d.GetAddress()),
          port(d.GetPort()),
          lmk(d.GetLmkCheckValue())
    {
    }
    void ApplyTo(CDevice& d) const
    {
        d.SetDeviceName(name);
        d.SetAddress(address);
        d.SetPort(port);
        d.SetLmkCheckValue(lmk);
    }
    CString name;
    CString address;
    int port;
    CString lmk;
};

// Opens the configurations again in the order they were closed; false (with
// the message shown) at the first that does not load.
bool Reopen(CQUARVELApp& app, const CStringArray& names)
{
    // Stops at the first configuration that fails to load. Names after it in the array stay
    // closed, and the caller then shows its own error.
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        if (!app.OpenStoredConfiguration(names[i], kReloadFailed))
            return false;
    return true;
}

// Passes the document through only when it is the device catalog. Otherwise it returns null, which
// turns the catalog commands off for configuration windows.
CQUARVELDoc* CatalogDocument(CQUARVELDoc* doc)
{
    return doc && doc->IsDeviceCatalog() ? doc : nullptr;
}

CLeftView* CatalogTree(CQUARVELDoc* doc)
{
    return CatalogDocument(doc) ? dynamic_cast<CLeftView*>(doc->GetTreeView()) : nullptr;
}

} // namespace

void CLeftView::AddCatalogDevice()
{
    CQUARVELApp* app = QuarvelApp();
    CDeviceList* catalog = Catalog();
    if (!app || !catalog)
        return;
    // TRUE opens the dialog for a new device. The category is preset from the tree's current
    // category so the dialog starts in the right group.
    CdlgCatalogDevice dialog(TRUE);
    dialog.SetCategory(m_strCategory);
    if (dialog.DoModal() != IDOK)
        return;
    auto* device = new CDevice(dialog.m_strDeviceName, dialog.m_strCategory, dialog.m_strAddress, dialog.m_nPort,
                               dialog.m_strLmkCheckValue);
    // The device goes into the catalog before the save because SaveDeviceCatalog writes the
    // catalog as it is in memory.
    const POSITION at = catalog->AddTail(device);
    if (!app->SaveDeviceCatalog()) {
        // Not stored: the catalog in memory keeps what the registry holds.
        catalog->RemoveAt(at);
        delete device;
        return;
    }
    SelectCatalogCategory(*device);
}

void CLeftView::DeleteCatalogDevice()
{
    if (AfxMessageBox("Are you sure you want to delete the device?", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CDeviceList* catalog = Catalog();
    const POSITION at = FindSelectedDevice(*this);
    if (!catalog || !at)
        return;
    CDevice* removed = catalog->GetDeviceAt(at);
    // The next position is taken before RemoveAt, which makes `at` unusable. If the reload fails,
    // the device goes back before `next`, or at the tail when it was last, so it keeps its place
    // in the list.
    POSITION next = at;
    catalog->GetNext(next);
    catalog->RemoveAt(at);

    // A device with empty name, address and LMK value and port 0, in the removed device's
    // category. It is the replacement handed to the stored configurations for the old name.
    const CDevice replacement("", removed->GetCategory(), "", 0, "");
    if (!ReloadAfterCatalogChange(removed->GetDeviceName(), replacement)) {
        if (next)
            catalog->InsertBefore(next, removed);
        else
            catalog->AddTail(removed);
        return;
    }
    // Selecting comes before the delete because SelectCatalogCategory reads the removed device's
    // category.
    SelectCatalogCategory(*removed);
    delete removed;
}

void CLeftView::ShowCatalogDeviceProperties()
{
    CDeviceList* catalog = Catalog();
    const POSITION at = FindSelectedDevice(*this);
    if (!catalog || !at)
        return;
    CDevice* device = catalog->GetDeviceAt(at);
    CdlgCatalogDevice dialog(device);
    if (dialog.DoModal() != IDOK)
        return;
    if (AfxMessageBox("You are about to change the properties of the device.\nDo you want to continue?",
                      MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    // The new values go into the catalog entry before the reload, which receives the whole
    // catalog. The snapshot lets a failed reload put the old values back.
    const DeviceState before(*device);
    device->SetDeviceName(dialog.m_strDeviceName);
    device->SetAddress(dialog.m_strAddress);
    device->SetPort(dialog.m_nPort);
    device->SetLmkCheckValue(dialog.m_strLmkCheckValue);

    const CDevice replacement(dialog.m_strDeviceName, dialog.m_strCategory, dialog.m_strAddress, dialog.m_nPort,
                              dialog.m_strLmkCheckValue);
    // The old name is passed so the stored configurations can find what they held under it, even
    // when the dialog renamed the device.
    if (!ReloadAfterCatalogChange(before.name, replacement)) {
        before.ApplyTo(*device);
        return;
    }
    SelectCatalogCategory(*device);
}

void CLeftView::TestCatalogDevice()
{
    CQUARVELApp* app = QuarvelApp();
    CDeviceList* catalog = Catalog();
    const POSITION at = FindSelectedDevice(*this);
    if (!app || !catalog || !at) {
        AfxMessageBox(kReaderIdCorrupt, MB_OK);
        return;
    }
    const CDevice* device = catalog->GetDeviceAt(at);
    // TCP/IP devices outside the IP key reader category are tested through the HSM dialog. IP key
    // readers go to the application's TCP/IP test instead.
    if (device->GetConnection() == CONNECTION_TCPIP) {
        if (device->GetCategory() != CatalogCategory::IpKeyReaders) {
            CdlgTestHSM dialog(device->GetDeviceName(), device->GetAddress(), device->GetPort());
            dialog.DoModal();
        } else {
            app->TestTcpipDevice(device->GetDeviceName(), device->GetAddress(), device->GetPort());
        }
        return;
    }
    // A PC/SC address is split at the first colon into the reader part and the part after it. For
    // example, "R1:2" gives "R1" and "2". A colon at index 0 (empty reader part) or no colon at
    // all (-1) is rejected as corrupt.
    const CString address = device->GetAddress();
    const int colon = address.Find(':');
    if (colon < 1) {
        AfxMessageBox(kReaderIdCorrupt, MB_OK);
        return;
    }
    app->TestPCSCKeyReader(device->GetDeviceName(), address.Left(colon), address.Mid(colon + 1));
}

void CLeftView::SelectCatalogCategory(const CDevice& device)
{
    const CString category = device.GetCategory();
    // Maps the category to the tree's node text. Any category other than Crypto and IP key readers
    // falls to "PC/SC Key Readers".
    const char* text = category == CatalogCategory::Crypto ? "Crypto Devices"
        : category == CatalogCategory::IpKeyReaders        ? "Zarn Key Readers"
                                                           : "PC/SC Key Readers";
    const HTREEITEM root = m_tree.GetRootItem();
    if (!root)
        return;
    // The selection must change for the list pane to be filled again.
    const HTREEITEM selected = m_tree.GetSelectedItem();
    // When the target node is already selected, selecting it again would not change anything. So
    // the selection moves first to the next sibling, or wraps to the first child when it is last.
    if (selected && m_tree.GetItemText(selected) == text) {
        HTREEITEM other = m_tree.GetNextSiblingItem(selected);
        if (!other)
            other = m_tree.GetChildItem(root);
        m_tree.SelectItem(other);
    }
    HTREEITEM node = m_tree.GetChildItem(root);
    // Only the first three children of the root are searched for the node with the category's
    // text.
    for (int i = 0; i < 3 && node; ++i, node = m_tree.GetNextSiblingItem(node)) {
        if (m_tree.GetItemText(node) == text) {
            m_tree.SelectItem(node);
            return;
        }
    }
}

// Closes every open configuration, applies the catalog change to the stored configurations, then
// reopens those it closed. It returns whether the change was stored; on false, each caller undoes
// its in-memory change.
bool CLeftView::ReloadAfterCatalogChange(const CString& oldName, const CDevice& replacement)
{
    CQUARVELApp* app = QuarvelApp();
    CDeviceList* catalog = Catalog();
    CDocTemplate* docTemplate = app ? app->GetDocTemplate() : nullptr;
    if (!app || !catalog || !docTemplate) {
        AfxMessageBox(kUnexpectedError, MB_OK);
        return false;
    }
    // Closing changes the template's list: take the documents first.
    std::vector<CQUARVELDoc*> open;
    // The catalog window itself is skipped, so only configuration documents are closed and
    // reopened.
    for (POSITION p = docTemplate->GetFirstDocPosition(); p;)
        if (auto* doc = dynamic_cast<CQUARVELDoc*>(docTemplate->GetNextDoc(p)); doc && !doc->IsDeviceCatalog())
            open.push_back(doc);

    CStringArray closed;
    bool stopped = false;
    for (CQUARVELDoc* doc : open) {
        if (doc->IsModified()) {
            const int answer =
                AfxMessageBox("Application configuration '" + doc->GetConfigName() + "' has been opened and modified.\n"
                                  + "Do you wish to save it before reloading?",
                              MB_YESNOCANCEL);
            // Cancel stops the loop. Documents closed before it are still reopened below, and the
            // change is not applied.
            if (answer == IDCANCEL) {
                stopped = true;
                break;
            }
            if (answer == IDYES) {
                // A new configuration may be asked a name of its own first.
                g_bSaveSucceeded = 1;
                doc->OnSave();
                if (g_bSaveSucceeded != 1 || doc->IsModified()) {
                    stopped = true;
                    break;
                }
            }
        }
        // A configuration that was never stored cannot be opened again.
        const CString name = doc->GetConfigName();
        if (CQUARVELDoc::ConfigurationExists(name))
            closed.Add(name);
        doc->OnCloseDocument();
        // Each closed document is taken off the global open-window count.
        --g_nOpenWindows;
    }

    bool stored = false;
    if (!stopped) {
        CString message;
        // The store is given the old name, the replacement and the catalog. Its message is shown
        // only when it reports failure.
        stored = CatalogStore::ApplyCatalogChange(oldName, replacement, *catalog, message);
        if (!stored)
            AfxMessageBox(message, MB_OK | MB_ICONERROR);
    }
    // Reopening happens whether or not the change was stored, so the user gets back the
    // configurations that were open.
    const bool reopened = Reopen(*app, closed);
    if (!stored || !reopened)
        AfxMessageBox(kUnexpectedError, MB_OK);
    // The catalog window stays the one the user works in.
    CMainFrame* main = app->GetMainFrame();
    if (auto* frame = dynamic_cast<CChildFrame*>(GetParentFrame()); main && frame)
        main->MDIActivate(frame);
    return stored;
}

void RegisterCatalogCommands(CQUARVELDoc& doc)
{
    CQUARVELDoc* d = &doc;
    // The device commands are the catalog window's; a configuration has none of them.
    const auto onCatalog = [d](void (CLeftView::*command)()) {
        return [d, command] {
            if (CLeftView* tree = CatalogTree(d))
                (tree->*command)();
        };
    };
    doc.Commands().On(ID_DEVICE_ADD, onCatalog(&CLeftView::AddCatalogDevice),
                      [d](CCmdUI& ui) { ui.Enable(CatalogDocument(d) != nullptr); });
    // While the list pane is active its own rule decides; from the tree pane they stay off.
    const auto onSelectedRow = [d](CCmdUI& ui) {
        CLeftView* tree = CatalogTree(d);
        CQUARVELView* list = tree ? tree->GetListView() : nullptr;
        // Enabled only when a list row is selected and the active pane is not pane 1.
        ui.Enable(list && d->GetActivePane() != 1 && list->GetListCtrl().GetSelectedCount() > 0);
    };
    doc.Commands().On(ID_DEVICE_DELETE, onCatalog(&CLeftView::DeleteCatalogDevice), onSelectedRow);
    doc.Commands().On(ID_DEVICE_PROPERTIES, onCatalog(&CLeftView::ShowCatalogDeviceProperties), onSelectedRow);
    doc.Commands().On(ID_DEVICE_TEST, onCatalog(&CLeftView::TestCatalogDevice), onSelectedRow);
}
