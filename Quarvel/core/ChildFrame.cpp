/*
 * Builds one document window as a tree pane and a list pane, registers it with the main frame when
 * it loads and removes it when it is destroyed. Closing runs a resource check for configurations
 * of version 2 or later. It also keeps the shared open-window count in step with whether the
 * window really went away.
 */
#include "ChildFrame.h"

#include "AppState.h"
#include "CommandIds.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "QUARVELView.h"

// Default factory for the list pane; replacing it changes the list view class only for frames
// created afterwards.
std::function<CView*()> CChildFrame::s_listViewClass = [] { return new CQUARVELView; };

CChildFrame::CChildFrame()
{
    // F6 and Shift+F6 move between the two panes.
    Commands().On(ID_NEXT_PANE, [this] { ActivatePane(GetActivePane() == 0 ? 1 : 0); });
    Commands().On(ID_PREV_PANE, [this] { ActivatePane(GetActivePane() == 0 ? 1 : 0); });
}

CMainFrame* CChildFrame::MainFrame() const
{
    CQUARVELApp* app = QuarvelApp();
    return app ? app->GetMainFrame() : nullptr;
}

BOOL CChildFrame::LoadFrame(UINT resourceId, CCreateContext* context)
{
    if (!CFrameWnd::LoadFrame(resourceId, context))
        return FALSE;
    if (CMainFrame* main = MainFrame())
        main->AddChild(this);
    return TRUE;
}

BOOL CChildFrame::OnCreateClient(CCreateContext* context)
{
    // Pane (0,0): the template's view, the tree; pane (0,1): the list.
    m_panes[0] = Pane{CreateView(context), 200, 100};
    // The list pane is made only when the tree pane was, and a CQUARVELDoc is then told about both
    // views.
    m_panes[1] = Pane{m_panes[0].view ? CreateView(context, s_listViewClass) : nullptr, 0, 0};
    if (!m_panes[0].view || !m_panes[1].view)
        return FALSE;
    if (auto* doc = dynamic_cast<CQUARVELDoc*>(context ? context->m_pCurrentDoc : nullptr)) {
        doc->SetTreeView(m_panes[0].view);
        doc->SetListView(m_panes[1].view);
    }
    return TRUE;
}

void CChildFrame::InitialUpdateFrame(CDocument* doc, BOOL makeVisible)
{
    CFrameWnd::InitialUpdateFrame(doc, makeVisible);
    if (CMainFrame* main = MainFrame())
        main->MDIActivate(this);
}

void CChildFrame::DestroyWindow()
{
    if (m_pDestroyed)
        *m_pDestroyed = true;
    if (CMainFrame* main = MainFrame())
        main->RemoveChild(this);
    CFrameWnd::DestroyWindow();
}

void CChildFrame::OnMDIActivate(bool activate)
{
    if (!activate)
        return;
    CMainFrame* main = MainFrame();
    if (!main)
        return;
    main->UpdateMenu();
    // While the main frame reports a catalog toggle in progress, the check mark is left as it is.
    if (!main->IsTogglingDeviceCatalog())
        main->UpdateDeviceCatalogCheck();
}

void CChildFrame::OnClose()
{
    CQUARVELDoc* doc = GetDocument();
    // Only configurations of version 2 or later, not the Device Catalog, get the resource check;
    // when it fails, g_bCloseAccepted drops to 0 and nothing else changes.
    if (doc && !doc->IsDeviceCatalog() && doc->GetVersion() >= 2) {
        CLeftView* tree = GetTreeView();
        if (tree && !tree->CheckResourcesConfigured()) {
            g_bCloseAccepted = 0;
            return;
        }
    }
    // The main frame is fetched before closing, since the close may destroy this frame.
    CMainFrame* main = MainFrame();
    --g_nOpenWindows;
    g_bCloseAccepted = 1;
    const int counted = g_nOpenWindows;
    bool destroyed = false;
    // DestroyWindow sets this stack flag, which tells the code below whether the close destroyed
    // the frame.
    m_pDestroyed = &destroyed;
    CFrameWnd::OnClose();
    // If the frame survives and nothing else changed the count meanwhile, the decrement is undone.
    if (!destroyed) {
        m_pDestroyed = nullptr;
        // A window that stays open (its save failed) still counts.
        if (g_nOpenWindows == counted)
            ++g_nOpenWindows;
    }
    if (main)
        main->UpdateDeviceCatalogCheck();
}

void CChildFrame::CloseNow()
{
    --g_nOpenWindows;
    CFrameWnd::OnClose();
}

CQUARVELDoc* CChildFrame::GetDocument() const
{
    CDocument* doc = GetActiveDocument();
    // With no active document, the first view's document is used.
    if (!doc && !GetViews().empty())
        doc = GetViews().front()->GetDocument();
    return dynamic_cast<CQUARVELDoc*>(doc);
}

CLeftView* CChildFrame::GetTreeView() const
{
    return dynamic_cast<CLeftView*>(m_panes[0].view);
}

int CChildFrame::GetActivePane() const
{
    // Returns 0 unless the list pane is the active view, including when no view is active.
    return GetActiveView() && GetActiveView() == m_panes[1].view ? 1 : 0;
}

void CChildFrame::ActivatePane(int column)
{
    if (column < 0 || column > 1 || !m_panes[column].view)
        return;
    // The views tell the document which pane is active.
    SetActiveView(m_panes[column].view);
    if (CMainFrame* main = MainFrame())
        if (main->GetHost())
            main->GetHost()->PaneActivated(this, column);
}
