// The main window of the utility without any toolkit: the menu bar chosen by
// the version rule, the toolbar, the status bar, the document windows it
// holds (in activation order), the exit loop and the command routing. The Qt
// layer shows what this holds and reports activation and input back.
#pragma once

#include <map>
#include <vector>

#include "CommandRouter.h"
#include "DocView.h"

class CChildFrame;
class CQUARVELDoc;

// What the main frame asks of the window that shows it. Every call is a
// notice; a host that shows nothing (tests) needs none of them.
class IMainFrameHost {
public:
    virtual ~IMainFrameHost() = default;
    virtual void MenuChanged(UINT menuId) {}
    virtual void ToolbarChanged(UINT toolbarId) {}
    virtual void MenuCheckChanged(UINT id, bool checked) {}
    virtual void ChildCreated(CChildFrame* child) {}
    virtual void ChildActivated(CChildFrame* child) {}
    virtual void ChildDestroyed(CChildFrame* child) {}
    virtual void PaneActivated(CChildFrame* child, int column) {}
    // The window property that lets a second instance find this window.
    virtual void SetWindowProperty(const CString& name) {}
    virtual void RemoveWindowProperty(const CString& name) {}
    virtual void ShowWindow() {}
    // The class library's frame close: the main window goes, the program ends.
    virtual void DestroyMainWindow() {}
    virtual void CascadeChildren() {}
    virtual void TileChildren() {}
    virtual void ArrangeIcons() {}
    virtual bool IsBarVisible(UINT barId) { return true; }
    virtual void ShowBar(UINT barId, bool show) {}
};

// Frame styles: the overlapped window, and the flag that adds the active
// document's title to the frame's caption.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

class CMainFrame : public CCmdTarget {
public:
    CMainFrame();
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    void SetHost(IMainFrameHost* host) { m_host = host; }
    IMainFrameHost* GetHost() const { return m_host; }

    // Creation from resource 128: the frame's menu, then the bars (OnCreate).
    BOOL LoadFrame(UINT resourceId = 128, DWORD style = WS_OVERLAPPEDWINDOW);
    DWORD GetStyle() const { return m_dwStyle; }
    // The caption: the application's name, followed by " - " and the active
    // document's title when the style has FWS_ADDTOTITLE and a document window is active.
    CString GetTitle() const;
    virtual int OnCreate();
    void ShowWindow();

    // The menu bar: the menu by the version rule over the active document
    // and g_nOpenWindows. Every change reloads it, which drops its check marks.
    static UINT MenuForVersion(int version, int openWindows);
    void UpdateMenu();
    void SetMenu(UINT menuId);
    UINT GetMenuId() const { return m_menuId; }
    void LoadToolbar(UINT toolbarId);
    UINT GetToolbarId() const { return m_toolbarId; }
    bool IsMenuChecked(UINT id) const;
    void UpdateDeviceCatalogCheck();

    // The document windows.
    void AddChild(CChildFrame* child);
    void RemoveChild(CChildFrame* child);
    void MDIActivate(CChildFrame* child);
    CChildFrame* MDIGetActive() const { return m_active; }
    const std::vector<CChildFrame*>& GetChildren() const { return m_children; }
    void CloseActiveChild();
    void CloseActiveChildNow();
    // The active document's name, or a single blank.
    CString GetActiveDocumentName() const;
    CQUARVELDoc* GetActiveDocument() const;

    bool IsTogglingDeviceCatalog() const { return m_bTogglingDeviceCatalog; }
    void SetTogglingDeviceCatalog(bool toggling) { m_bTogglingDeviceCatalog = toggling; }

    // The close box and File > Exit: closes the document windows in turn and
    // ends the program when all of them closed.
    void OnClose();
    void OnNewConfiguration();
    void OnOpenConfiguration();
    void OnHelpTopics();
    // F1; the default processing sends the Help command when no Shift, Ctrl or Alt is down.
    void OnHelpInfo(bool modifierDown = false);

    // The routing: active view, its document, the child frame, this frame, the application.
    CCommandRouter& Router() { return m_router; }

private:
    void RegisterCommands();
    IMainFrameHost* m_host = nullptr;
    std::vector<UINT> m_indicators;
    UINT m_toolbarId = 0;
    UINT m_menuId = 0;
    DWORD m_dwStyle = WS_OVERLAPPEDWINDOW;
    std::map<UINT, bool> m_checks;
    bool m_bTogglingDeviceCatalog = false;
    bool m_bDestroyed = false;
    std::vector<CChildFrame*> m_children; // creation order
    std::vector<CChildFrame*> m_zOrder; // most recently active last
    CChildFrame* m_active = nullptr;
    CCommandRouter m_router;
};
