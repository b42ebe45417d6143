// The main window: a QMainWindow with a real MDI area over the main frame
// model. It shows the menus, toolbar and status bar the model holds, sends
// every command through the model's router and reports activation back.
#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

#include "MainFrame.h"

class QLabel;
class QMdiArea;
class QShortcut;
class QToolBar;
class QSplitter;
class CQtSingleInstance;
class CView;

// One document window: the frame's splitter with its two panes.
class CQtChildWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    // Makes the Qt widget of a pane (the views replace the placeholders).
    using PaneFactory = std::function<QWidget*(CView* view, int column, QWidget* parent)>;
    static void SetPaneFactory(PaneFactory factory);

    CQtChildWindow(CChildFrame* frame, QWidget* parent);
    CChildFrame* Frame() const { return m_frame; }
    void Detach() { m_frame = nullptr; }
    QWidget* Pane(int column) const;
    void UpdateTitle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CChildFrame* m_frame;
    QSplitter* m_splitter;
};

class CQtMainWindow : public QMainWindow, public IMainFrameHost {
    Q_OBJECT
public:
    explicit CQtMainWindow(CMainFrame& frame, CQtSingleInstance* instance = nullptr);
    ~CQtMainWindow() override;

    CMainFrame& Frame() { return m_frame; }
    QMdiArea* MdiArea() const { return m_mdi; }
    QToolBar* ToolBar() const { return m_toolbar; }
    CQtChildWindow* WindowOf(CChildFrame* child) const;
    // Enables, disables and checks every action and shortcut by the router.
    void RefreshCommands();
    // Restored, raised and activated, then its open dialog (a second start).
    void BringToFront();
    // Runs the task once the window has been painted for the first time (at
    // once when it has been).
    void AfterFirstPaint(std::function<void()> task);

    void MenuChanged(UINT menuId) override;
    void ToolbarChanged(UINT toolbarId) override;
    void MenuCheckChanged(UINT id, bool checked) override;
    void ChildCreated(CChildFrame* child) override;
    void ChildActivated(CChildFrame* child) override;
    void ChildDestroyed(CChildFrame* child) override;
    void PaneActivated(CChildFrame* child, int column) override;
    void SetWindowProperty(const CString& name) override;
    void RemoveWindowProperty(const CString& name) override;
    void ShowWindow() override;
    void DestroyMainWindow() override;
    void CascadeChildren() override;
    void TileChildren() override;
    void ArrangeIcons() override;
    bool IsBarVisible(UINT barId) override;
    void ShowBar(UINT barId, bool show) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct CommandAction {
        UINT id;
        QPointer<QAction> action;
        bool grayed;
    };
    QAction* MakeAction(UINT id, const QString& text, bool grayed, QObject* owner);
    void Run(UINT id);
    void BuildShortcuts();
    void BuildStatusBar();
    void ForgetActions(QObject* owner);
    void RunAfterPaintTasks();

    CMainFrame& m_frame;
    CQtSingleInstance* m_instance;
    QMdiArea* m_mdi;
    QToolBar* m_toolbar;
    QLabel* m_idle;
    std::vector<CommandAction> m_actions;
    std::vector<std::pair<UINT, QShortcut*>> m_shortcuts;
    std::map<CChildFrame*, CQtChildWindow*> m_windows;
    bool m_activating = false;
    bool m_allowClose = false;
    bool m_painted = false;
    std::vector<std::function<void()>> m_afterPaint;
};
