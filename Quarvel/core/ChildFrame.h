// The frame of one document window (the Device Catalog window or one
// configuration): a static splitter of one row and two columns, the tree pane
// then the list pane.
#pragma once

#include <functional>

#include "DocView.h"

class CLeftView;
class CQUARVELView;
class CQUARVELDoc;
class CMainFrame;

class CChildFrame : public CFrameWnd {
public:
    struct Pane {
        CView* view = nullptr;
        int cx = 0;
        int cy = 0;
    };

    CChildFrame();

    BOOL LoadFrame(UINT resourceId, CCreateContext* context) override;
    BOOL OnCreateClient(CCreateContext* context) override;
    void InitialUpdateFrame(CDocument* doc, BOOL makeVisible) override;
    void DestroyWindow() override;

    // Activation by the MDI client (the main frame tells us).
    virtual void OnMDIActivate(bool activate);
    // Close with the resource check (the close box, File > Close, the exit loop).
    void OnClose() override;
    // Close without the resource check.
    void CloseNow();

    CQUARVELDoc* GetDocument() const;
    CLeftView* GetTreeView() const;
    // The splitter's panes, column by column.
    const Pane& GetPane(int column) const { return m_panes[column]; }
    int GetActivePane() const;
    void ActivatePane(int column);

    // The list pane's class (the template names only the tree pane's).
    static std::function<CView*()> s_listViewClass;

private:
    CMainFrame* MainFrame() const;
    Pane m_panes[2];
    bool* m_pDestroyed = nullptr;
};
