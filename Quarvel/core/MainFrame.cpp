/*
 * Runs the main window of a multi-document program and hands every platform step to an optional
 * host, which each call checks before using. It keeps the child frames, a z-order stack whose back
 * is the active child, and the menu, toolbar and check states that the host shows. Commands are
 * registered in a command map at construction and routed along a chain rebuilt on each use: the
 * active view, its document, the child, this frame, then the application. The menu follows the
 * active document's configuration version and the global count of open windows; closing first
 * closes children one by one, then lets the document manager save and close.
 */
#include "MainFrame.h"

#include <algorithm>

#include "AppState.h"
#include "ChildFrame.h"
#include "CommandIds.h"
#include "HtmlHelp.h"
#include "LeftView.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "ResourceTables.h"
#include "UiPort.h"

namespace {

// The version the menus go by: the Device Catalog window's document counts as 0.
int VersionOf(CQUARVELDoc* doc)
{
    // No document means version 0, which selects the frame's own menu.
    if (!doc)
        return 0;
    return doc->IsDeviceCatalog() ? 0 : doc->GetVersion();
}

} // namespace

CMainFrame::CMainFrame()
{
    // The chain is rebuilt on each use so it follows the current active child; with no view, the
    // child's active document is used instead.
    m_router.SetChain([this] {
        std::vector<CCmdTarget*> chain;
        if (CChildFrame* child = m_active) {
            CView* view = child->GetActiveView();
            chain.push_back(view);
            chain.push_back(view ? view->GetDocument() : child->GetActiveDocument());
            chain.push_back(child);
        }
        chain.push_back(this);
        chain.push_back(QuarvelApp());
        return chain;
    });
    RegisterCommands();
}

CMainFrame::~CMainFrame()
{
    if (m_host)
        m_host->RemoveWindowProperty(QuarvelApp() ? QuarvelApp()->GetExeName() : CString("Quarvel"));
    // Children that outlive the frame no longer call back into it through their destroy callback.
    for (CChildFrame* child : m_children)
        child->m_onDestroy = nullptr;
}

void CMainFrame::RegisterCommands()
{
    CCommandMap& map = Commands();
    map.On(ID_FILE_NEW_CONFIGURATION, [this] { OnNewConfiguration(); });
    // File > Open is the application's Open followed by the menu update.
    map.On(
        ID_FILE_OPEN_CONFIGURATION, [this] { OnOpenConfiguration(); },
        [this](CCmdUI& ui) { ui.Enable(m_router.HasHandler(ID_FILE_OPEN_DIRECT)); });
    map.On(ID_HELP_TOPICS, [this] { OnHelpTopics(); });
    map.On(ID_APP_EXIT, [this] { OnClose(); });
    // Window arrangements are enabled only while a child is active.
    const auto anyChild = [this](CCmdUI& ui) { ui.Enable(m_active != nullptr); };
    map.On(
        ID_WINDOW_CASCADE,
        [this] {
            if (m_host)
                m_host->CascadeChildren();
        },
        anyChild);
    map.On(
        ID_WINDOW_TILE_HORZ,
        [this] {
            if (m_host)
                m_host->TileChildren();
        },
        anyChild);
    map.On(
        ID_WINDOW_ARRANGE,
        [this] {
            if (m_host)
                m_host->ArrangeIcons();
        },
        anyChild);
    // Each bar command toggles its bar; with no host, the check shows cleared.
    for (UINT bar : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
        map.On(
            bar,
            [this, bar] {
                if (m_host)
                    m_host->ShowBar(bar, !m_host->IsBarVisible(bar));
            },
            [this, bar](CCmdUI& ui) { ui.SetCheck(m_host && m_host->IsBarVisible(bar) ? 1 : 0); });
    }
}

BOOL CMainFrame::LoadFrame(UINT resourceId, DWORD style)
{
    m_dwStyle = style;
    // The frame's own menu is the resource's; the bars come in OnCreate.
    m_menuId = resourceId;
    // Checks belong to the old menu, so they are cleared with it.
    m_checks.clear();
    if (m_host)
        m_host->MenuChanged(m_menuId);
    return OnCreate() == 0 ? TRUE : FALSE;
}

int CMainFrame::OnCreate()
{
    // Configurations above version 1 use the layout toolbar; creation fails with -1 when the
    // resource tables lack the chosen id.
    LoadToolbar(g_nConfigVersion > 1 ? IDR_RESOURCE_LAYOUT_TOOLBAR : IDR_MAINFRAME);
    if (!ResourceTables::FindToolbar(m_toolbarId))
        return -1;
    m_indicators = ResourceTables::StatusIndicators();
    if (m_host)
        m_host->SetWindowProperty(QuarvelApp() ? QuarvelApp()->GetExeName() : CString("Quarvel"));
    return 0;
}

void CMainFrame::ShowWindow()
{
    if (m_host)
        m_host->ShowWindow();
}

UINT CMainFrame::MenuForVersion(int version, int openWindows)
{
    // Version 2 with a window open gives the layout menu, version 1 gives the document menu, and
    // no open windows or version 0 give the frame menu.
    if (version >= 2 && openWindows > 0)
        return IDR_RESOURCE_LAYOUT_MENU;
    if (version == 1 && openWindows > 0)
        return IDR_QUARVELTYPE;
    return IDR_MAINFRAME;
}

void CMainFrame::UpdateMenu()
{
    SetMenu(MenuForVersion(VersionOf(GetActiveDocument()), g_nOpenWindows));
}

void CMainFrame::SetMenu(UINT menuId)
{
    m_menuId = menuId;
    m_checks.clear();
    if (m_host)
        m_host->MenuChanged(menuId);
}

void CMainFrame::LoadToolbar(UINT toolbarId)
{
    m_toolbarId = toolbarId;
    if (m_host)
        m_host->ToolbarChanged(toolbarId);
}

bool CMainFrame::IsMenuChecked(UINT id) const
{
    // An id never set reads as unchecked.
    auto it = m_checks.find(id);
    return it != m_checks.end() && it->second;
}

void CMainFrame::UpdateDeviceCatalogCheck()
{
    // Only the first "&Window" popup decides; if it has no Device Catalog item, nothing is
    // checked.
    const MenuResource* menu = ResourceTables::FindMenu(m_menuId);
    if (!menu)
        return;
    for (const MenuPopup& popup : menu->popups) {
        if (CString(popup.title) != "&Window")
            continue;
        bool hasItem = false;
        for (const MenuItem& item : popup.items)
            hasItem = hasItem || item.id == ID_WINDOW_DEVICE_CATALOG;
        if (!hasItem)
            return;
        CQUARVELApp* app = QuarvelApp();
        const bool open = app && app->FindOpenDocument("Device Catalog");
        m_checks[ID_WINDOW_DEVICE_CATALOG] = open;
        if (m_host)
            m_host->MenuCheckChanged(ID_WINDOW_DEVICE_CATALOG, open);
        return;
    }
}

void CMainFrame::AddChild(CChildFrame* child)
{
    m_children.push_back(child);
    if (m_host)
        m_host->ChildCreated(child);
}

void CMainFrame::RemoveChild(CChildFrame* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    m_children.erase(it);
    m_zOrder.erase(std::remove(m_zOrder.begin(), m_zOrder.end(), child), m_zOrder.end());
    if (m_host)
        m_host->ChildDestroyed(child);
    // Closing a background child leaves the active one in place.
    if (m_active != child)
        return;
    // The window below it in the stack comes to the front.
    m_active = nullptr;
    // The most recently activated remaining child takes over; with none left, the menu falls back,
    // unless the frame is already being destroyed.
    if (!m_zOrder.empty())
        MDIActivate(m_zOrder.back());
    else if (!m_bDestroyed)
        UpdateMenu();
}

void CMainFrame::MDIActivate(CChildFrame* child)
{
    if (child == m_active)
        return;
    // Only a known child, or null, may be activated; null just deactivates the old one.
    if (child && std::find(m_children.begin(), m_children.end(), child) == m_children.end())
        return;
    CChildFrame* old = m_active;
    m_active = child;
    if (child) {
        m_zOrder.erase(std::remove(m_zOrder.begin(), m_zOrder.end(), child), m_zOrder.end());
        m_zOrder.push_back(child);
    }
    // The old child is deactivated before the host and the new child hear of the activation.
    if (old)
        old->OnMDIActivate(false);
    if (m_host && child)
        m_host->ChildActivated(child);
    if (child)
        child->OnMDIActivate(true);
}

void CMainFrame::CloseActiveChild()
{
    if (m_active)
        m_active->OnClose();
}

void CMainFrame::CloseActiveChildNow()
{
    if (m_active)
        m_active->CloseNow();
}

CQUARVELDoc* CMainFrame::GetActiveDocument() const
{
    return m_active ? m_active->GetDocument() : nullptr;
}

CString CMainFrame::GetTitle() const
{
    const CString application = AfxGetAppName();
    // The document title is added only with FWS_ADDTOTITLE and a non-empty title, as in "App -
    // Doc".
    CDocument* doc = m_active && (m_dwStyle & FWS_ADDTOTITLE) ? m_active->GetDocument() : nullptr;
    if (!doc || doc->GetTitle().IsEmpty())
        return application;
    return application + " - " + doc->GetTitle();
}

CString CMainFrame::GetActiveDocumentName() const
{
    CQUARVELDoc* doc = GetActiveDocument();
    return doc ? doc->GetConfigName() : CString(" ");
}

void CMainFrame::OnClose()
{
    // Only a save that fails while this close runs may stop it.
    g_bSaveSucceeded = 1;
    // Up to the open-window count plus one passes each close the active child. A child's close
    // that sets either global flag to 0 stops the loop, and then the frame stays open.
    for (int pass = 0; pass < g_nOpenWindows + 1; ++pass) {
        g_bCloseAccepted = 1;
        if (CChildFrame* child = m_active) {
            if (g_bSaveSucceeded == 0) {
                g_bCloseAccepted = 0;
                break;
            }
            child->OnClose();
        }
        if (g_bCloseAccepted == 0)
            break;
    }
    if (g_bCloseAccepted != 1)
        return;
    // The class library's frame close: every document still modified is
    // asked about, then the windows and the program end.
    CQUARVELApp* app = QuarvelApp();
    if (app) {
        // Declining a save prompt stops the close.
        if (!app->GetDocManager().SaveAllModified())
            return;
        app->GetDocManager().CloseAllDocuments(FALSE);
    }
    // Set before teardown so children removed during it do not rebuild the menu.
    m_bDestroyed = true;
    if (m_host)
        m_host->DestroyMainWindow();
}

void CMainFrame::OnNewConfiguration()
{
    CQUARVELApp* app = QuarvelApp();
    if (!app)
        return;
    app->NewConfiguration();
    // When no configuration was created, the menu stays as it is.
    if (g_bNewCreated == 0)
        return;
    // Versions below 2 get the document menu, the others the layout menu; the new document's tree
    // view then creates its resources.
    SetMenu(g_nConfigVersion < 2 ? IDR_QUARVELTYPE : IDR_RESOURCE_LAYOUT_MENU);
    CQUARVELDoc* doc = GetActiveDocument();
    if (auto* tree = doc ? dynamic_cast<CLeftView*>(doc->GetTreeView()) : nullptr)
        tree->CreateApplicationResources();
}

void CMainFrame::OnOpenConfiguration()
{
    CQUARVELApp* app = QuarvelApp();
    // Opening needs a handler registered for the direct open.
    if (!app || !app->Commands().FindHandler(ID_FILE_OPEN_DIRECT))
        return;
    app->OpenConfiguration();
    // A version 0 result leaves the menu and toolbar unchanged.
    if (g_nConfigVersion >= 2)
        SetMenu(IDR_RESOURCE_LAYOUT_MENU);
    else if (g_nConfigVersion == 1)
        SetMenu(IDR_QUARVELTYPE);
    else
        return;
    LoadToolbar(IDR_MAINFRAME);
}

void CMainFrame::OnHelpTopics()
{
    CQUARVELApp* app = QuarvelApp();
    const CString installDir = app ? app->GetInstallDir() : CString();
    HtmlHelp::DisplayTopic(true, installDir + "\\Zarn2_help.chm", "Zarn_App_Config/About_App_Config.htm");
}

void CMainFrame::OnHelpInfo(bool modifierDown)
{
    OnHelpTopics();
    // With a modifier held, only the help topic opens; otherwise ID_HELP is also routed.
    if (!modifierDown)
        m_router.Execute(ID_HELP);
}
