/*
 * Builds the Qt main window over the main frame model. It creates the MDI area, menus, toolbar,
 * status bar, shortcuts and document windows from the resource tables, and implements the host
 * interface the frame calls back through. Every action and shortcut runs its command through the
 * frame's router. RefreshCommands then queries the router by id to enable and check them; it runs
 * after each command, each time a menu opens, and on a 500 ms timer. Document windows map
 * one-to-one to child frames in m_windows. m_activating hides activation signals the window causes
 * itself. A close goes through the frame, which calls DestroyMainWindow to let it through.
 */
#include "QtMainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListView>
#include <QMdiArea>
#include <QMenuBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include "ChildFrame.h"
#include "CommandIds.h"
#include "QUARVELDoc.h"
#include "QtIcons.h"
#include "QtSingleInstance.h"
#include "ResourceTables.h"
#include "UiPort.h"

namespace {

QString Text(const CString& text)
{
    // The conversion uses the length rather than a terminator, so the full byte count is read as
    // UTF-8.
    return QString::fromUtf8(text.GetString(), text.GetLength());
}

// Until the views exist, each pane is an empty tree or list.
QWidget* PlaceholderPane(CView*, int column, QWidget* parent)
{
    // Column 0 gets a tree and any other column a list. The view argument is not used.
    QWidget* pane = nullptr;
    if (column == 0) {
        auto* tree = new QTreeView(parent);
        tree->setHeaderHidden(true);
        pane = tree;
    } else {
        pane = new QListView(parent);
    }
    pane->setAccessibleName(column == 0 ? "Tree pane" : "List pane");
    return pane;
}

CQtChildWindow::PaneFactory& Factory()
{
    // A function-local static exists before its first use; SetPaneFactory writes through this
    // reference.
    static CQtChildWindow::PaneFactory factory = PlaceholderPane;
    return factory;
}

} // namespace

// CQtChildWindow

void CQtChildWindow::SetPaneFactory(PaneFactory factory)
{
    // An empty factory restores the placeholders. Storing an empty std::function would instead
    // throw bad_function_call when a window is built.
    Factory() = factory ? std::move(factory) : PaneFactory(PlaceholderPane);
}

CQtChildWindow::CQtChildWindow(CChildFrame* frame, QWidget* parent) : QMdiSubWindow(parent), m_frame(frame)
{
    // The window is not deleted on close: ChildDestroyed removes it and deletes it later.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    // Exactly two panes are built, by the factory current at construction; changing the factory
    // later leaves open windows as they are.
    for (int column = 0; column < 2; ++column) {
        const CChildFrame::Pane& pane = frame->GetPane(column);
        QWidget* widget = Factory()(pane.view, column, m_splitter);
        m_splitter->addWidget(widget);
    }
    const CChildFrame::Pane& tree = frame->GetPane(0);
    // The tree pane gets the frame's stored width and the list an initial 400; QSplitter scales
    // both to the space it has.
    m_splitter->setSizes({tree.cx, 400});
    setWidget(m_splitter);
    setWindowIcon(QtIcons::ForCommand(ID_OPERATIONS_PROPERTIES, 16, 16));
    UpdateTitle();
}

QWidget* CQtChildWindow::Pane(int column) const
{
    return m_splitter->widget(column);
}

void CQtChildWindow::UpdateTitle()
{
    if (!m_frame)
        return;
    CDocument* doc = m_frame->GetDocument();
    const QString title = doc ? Text(doc->GetTitle()) : QString();
    // Comparing first avoids resetting an unchanged title on every refresh.
    if (windowTitle() != title)
        setWindowTitle(title);
    setAccessibleName(title);
}

void CQtChildWindow::closeEvent(QCloseEvent* event)
{
    // The frame decides; when it closes, the main window takes this window away.
    event->ignore();
    if (m_frame)
        m_frame->OnClose();
}

// CQtMainWindow

CQtMainWindow::CQtMainWindow(CMainFrame& frame, CQtSingleInstance* instance) : m_frame(frame), m_instance(instance)
{
    setWindowTitle(Text(AfxGetAppName()));
    setObjectName("MainFrame");
    setWindowIcon(QtIcons::ForCommand(ID_OPERATIONS_ADD_EQUIPMENT, 32, 32));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("MdiArea");
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    m_toolbar = new QToolBar("Toolbar", this);
    m_toolbar->setObjectName("ToolBar");
    m_toolbar->setMovable(true); // the band's gripper
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    BuildStatusBar();
    BuildShortcuts();
    resize(800, 600);

    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        auto* child = dynamic_cast<CQtChildWindow*>(window);
        // An activation is not reported to the frame while the code itself is activating a window.
        // The same holds for a window that is not a document window, or whose frame has been
        // detached.
        if (m_activating || !child || !child->Frame())
            return;
        m_frame.MDIActivate(child->Frame());
        RefreshCommands();
    });
    // After each command, the refresh is deferred with a zero timer, so it runs once the command's
    // handler has returned to the event loop.
    m_frame.Router().m_afterCommand = [this](UINT) { QTimer::singleShot(0, this, [this] { RefreshCommands(); }); };
    // Toolbar buttons follow the state as the class library's idle update does.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, [this] { RefreshCommands(); });
    idle->start(500);
    // SetHost comes last: from here on the frame may call the host methods, and these use the
    // toolbar, MDI area and status bar built above.
    m_frame.SetHost(this);
}

CQtMainWindow::~CQtMainWindow()
{
    // The widgets below go after this part of the object: they must not call back.
    disconnect(m_mdi, nullptr, this, nullptr);
    m_frame.Router().m_afterCommand = nullptr;
    if (m_frame.GetHost() == this)
        m_frame.SetHost(nullptr);
    // Each document window forgets its frame, so a close arriving afterwards does not call into
    // it.
    for (auto& [child, window] : m_windows)
        window->Detach();
}

void CQtMainWindow::BuildStatusBar()
{
    m_idle = new QLabel(ResourceTables::IdleMessage(), this);
    statusBar()->setObjectName("StatusBar");
    statusBar()->addWidget(m_idle, 1);
    for (UINT id : ResourceTables::StatusIndicators()) {
        // A separator entry gets no pane.
        if (id == ID_SEPARATOR)
            continue;
        // The lock keys' state is not known here: the panes keep their place, grayed.
        auto* indicator = new QLabel(ResourceTables::IndicatorText(id), this);
        indicator->setObjectName(QString("Indicator%1").arg(id));
        indicator->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        indicator->setEnabled(false);
        indicator->setAlignment(Qt::AlignCenter);
        // The label is 8 pixels wider than its text needs, as padding inside the sunken frame.
        indicator->setMinimumWidth(indicator->sizeHint().width() + 8);
        statusBar()->addPermanentWidget(indicator);
    }
}

void CQtMainWindow::BuildShortcuts()
{
    for (const Accelerator& a : ResourceTables::Accelerators()) {
        // QKeySequence parses the accelerator's key text. WindowShortcut makes the shortcut fire
        // anywhere in the main window, document windows included.
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(a.keys)), this);
        shortcut->setContext(Qt::WindowShortcut);
        const UINT id = a.id;
        connect(shortcut, &QShortcut::activated, this, [this, id] { Run(id); });
        // The id is kept with the shortcut so RefreshCommands can disable the shortcut while its
        // command is disabled.
        m_shortcuts.emplace_back(id, shortcut);
    }
    // F1: Help Topics, then the Help command when no modifier is down.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        // Only plain F1 refreshes the commands afterwards. Shift, Ctrl or Alt with F1 pass true
        // below.
        m_frame.OnHelpInfo(false);
        RefreshCommands();
    });
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        auto* withModifier = new QShortcut(QKeySequence(m | Qt::Key_F1), this);
        connect(withModifier, &QShortcut::activated, this, [this] { m_frame.OnHelpInfo(true); });
    }
}

QAction* CQtMainWindow::MakeAction(UINT id, const QString& text, bool grayed, QObject* owner)
{
    // The menu or toolbar owns the action. m_actions holds only a QPointer, which turns null when
    // the owner deletes the action.
    auto* action = new QAction(text, owner);
    action->setStatusTip(Text(ResourceTables::StatusText(id)));
    const CString tip = ResourceTables::ToolTip(id);
    if (!tip.IsEmpty())
        action->setToolTip(Text(tip));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { Run(id); });
    // A grayed entry stays disabled whatever the router reports.
    m_actions.push_back(CommandAction{id, action, grayed});
    return action;
}

void CQtMainWindow::ForgetActions(QObject* owner)
{
    // Entries whose action is gone are always removed. Entries owned by owner go too; with nullptr
    // only the dead ones go, because MakeAction always gives an owner.
    m_actions.erase(
        std::remove_if(m_actions.begin(), m_actions.end(),
                       [owner](const CommandAction& c) { return !c.action || c.action->parent() == owner; }),
        m_actions.end());
}

void CQtMainWindow::Run(UINT id)
{
    // The router is the gate: a disabled command does nothing.
    m_frame.Router().Execute(id);
}

void CQtMainWindow::MenuChanged(UINT menuId)
{
    const MenuResource* menu = ResourceTables::FindMenu(menuId);
    QMenuBar* bar = menuBar();
    // A reload: new menus, without the old check marks.
    for (QAction* a : bar->actions())
        if (QMenu* m = a->menu()) {
            // The old menu's entries are dropped before deleteLater, because their QPointers stay
            // set until the deletion actually runs.
            ForgetActions(m);
            m->deleteLater();
        }
    bar->clear();
    // An unknown menu id leaves the bar empty.
    if (!menu)
        return;
    for (const MenuPopup& popup : menu->popups) {
        // The bar shows the raw title, while the object name uses its plain text.
        QMenu* m = bar->addMenu(QString::fromUtf8(popup.title));
        m->setObjectName(Text(ResourceTables::PlainText(popup.title)));
        m->setToolTipsVisible(false);
        for (const MenuItem& item : popup.items) {
            if (item.IsSeparator()) {
                m->addSeparator();
                continue;
            }
            m->addAction(MakeAction(item.id, QString::fromUtf8(item.text), item.grayed, m));
        }
        // Each menu refreshes its items just before it opens, so the states are current between
        // timer ticks.
        connect(m, &QMenu::aboutToShow, this, [this] { RefreshCommands(); });
    }
    RefreshCommands();
}

void CQtMainWindow::ToolbarChanged(UINT toolbarId)
{
    ForgetActions(m_toolbar);
    // Only actions the toolbar owns are deleted; clear() then takes off any others.
    for (QAction* a : m_toolbar->actions())
        if (a->parent() == m_toolbar)
            a->deleteLater();
    m_toolbar->clear();
    const ToolbarResource* toolbar = ResourceTables::FindToolbar(toolbarId);
    if (!toolbar)
        return;
    m_toolbar->setIconSize(QSize(toolbar->buttonWidth, toolbar->buttonHeight));
    for (UINT id : toolbar->buttons) {
        if (id == ID_SEPARATOR) {
            m_toolbar->addSeparator();
            continue;
        }
        // Toolbar actions are never grayed, and their tooltip doubles as their text.
        QAction* action = MakeAction(id, Text(ResourceTables::ToolTip(id)), false, m_toolbar);
        action->setIcon(QtIcons::ForCommand(id, toolbar->buttonWidth, toolbar->buttonHeight));
        m_toolbar->addAction(action);
    }
    RefreshCommands();
}

void CQtMainWindow::MenuCheckChanged(UINT id, bool checked)
{
    for (const CommandAction& c : m_actions)
        if (c.action && c.id == id && c.action->parent() != m_toolbar) {
            c.action->setCheckable(true);
            c.action->setChecked(checked);
        }
}

void CQtMainWindow::RefreshCommands()
{
    CCommandRouter& router = m_frame.Router();
    // One router query per id is cached for this pass, so an id that is on a menu, the toolbar and
    // a shortcut is queried once.
    std::map<UINT, CCmdUI> states;
    auto state = [&](UINT id) -> const CCmdUI& {
        auto it = states.find(id);
        if (it == states.end())
            it = states.emplace(id, router.Query(id)).first;
        return it->second;
    };
    ForgetActions(nullptr); // drops the actions already deleted
    for (const CommandAction& c : m_actions) {
        const CCmdUI& ui = state(c.id);
        c.action->setEnabled(ui.m_bEnabled && !c.grayed);
        if (c.action->parent() == m_toolbar)
            continue;
        // A check of 0 or more sets the mark, and only a value above 0 checks it. A negative check
        // leaves the mark alone, except for the device catalog item, which takes the frame's own
        // check state.
        if (ui.m_nCheck >= 0) {
            c.action->setCheckable(true);
            c.action->setChecked(ui.m_nCheck > 0);
        } else if (c.id == ID_WINDOW_DEVICE_CATALOG) {
            c.action->setCheckable(true);
            c.action->setChecked(m_frame.IsMenuChecked(c.id));
        }
    }
    for (auto& [id, shortcut] : m_shortcuts)
        shortcut->setEnabled(state(id).m_bEnabled);
    for (auto& [child, window] : m_windows)
        window->UpdateTitle();
    const QString title = Text(m_frame.GetTitle());
    if (windowTitle() != title)
        setWindowTitle(title);
}

CQtChildWindow* CQtMainWindow::WindowOf(CChildFrame* child) const
{
    auto it = m_windows.find(child);
    return it == m_windows.end() ? nullptr : it->second;
}

void CQtMainWindow::ChildCreated(CChildFrame* child)
{
    // The window is created without a parent; addSubWindow reparents it into the MDI area.
    auto* window = new CQtChildWindow(child, nullptr);
    window->setObjectName("DocumentWindow");
    m_windows[child] = window;
    // The guard keeps the activation that addSubWindow triggers from being reported back to the
    // frame.
    m_activating = true;
    m_mdi->addSubWindow(window);
    m_activating = false;
    // Before the main window is laid out the area has no size yet: go by the window's.
    const QSize area = m_mdi->isVisible() ? m_mdi->size() : size() - QSize(0, 100);
    window->resize(std::max(360, area.width() * 3 / 4), std::max(240, area.height() * 3 / 4));
}

void CQtMainWindow::ChildActivated(CChildFrame* child)
{
    CQtChildWindow* window = WindowOf(child);
    if (!window)
        return;
    m_activating = true;
    // A hidden window is shown before it is made active.
    if (!window->isVisible())
        window->show();
    m_mdi->setActiveSubWindow(window);
    m_activating = false;
    window->UpdateTitle();
}

void CQtMainWindow::ChildDestroyed(CChildFrame* child)
{
    CQtChildWindow* window = WindowOf(child);
    // The map entry is erased first, whether or not the frame had a window.
    m_windows.erase(child);
    if (!window)
        return;
    // The window is detached before removal, so a close during teardown cannot call a frame that
    // is going away.
    window->Detach();
    m_activating = true;
    m_mdi->removeSubWindow(window);
    m_activating = false;
    window->hide();
    // The window is deleted once control returns to the event loop.
    window->deleteLater();
}

void CQtMainWindow::PaneActivated(CChildFrame* child, int column)
{
    if (CQtChildWindow* window = WindowOf(child))
        if (QWidget* pane = window->Pane(column))
            pane->setFocus();
}

void CQtMainWindow::SetWindowProperty(const CString& name)
{
    // The instance listens under the given name, and a second start then brings this window to the
    // front.
    if (m_instance)
        m_instance->Listen(name, [this] { BringToFront(); });
}

void CQtMainWindow::RemoveWindowProperty(const CString&)
{
    if (m_instance)
        m_instance->StopListening();
}

void CQtMainWindow::ShowWindow()
{
    show();
    activateWindow();
    RefreshCommands();
}

void CQtMainWindow::BringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // An open modal dialog is raised over the main window too, so it stays on top.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void CQtMainWindow::DestroyMainWindow()
{
    // The flag is set before close(), so closeEvent accepts instead of asking the frame again.
    m_allowClose = true;
    // A hidden window is not closed here; the flag alone lets its next close through.
    if (isVisible())
        close();
}

void CQtMainWindow::AfterFirstPaint(std::function<void()> task)
{
    if (m_painted) {
        task();
        return;
    }
    m_afterPaint.push_back(std::move(task));
    // A window the window system never has painted still gets its tasks run.
    QTimer::singleShot(1000, this, [this] {
        if (!m_painted)
            RunAfterPaintTasks();
    });
}

void CQtMainWindow::RunAfterPaintTasks()
{
    m_painted = true;
    // The tasks are swapped out before they run, so each runs only once, even if the paint and the
    // one-second timer both reach here.
    std::vector<std::function<void()>> tasks;
    tasks.swap(m_afterPaint);
    for (const auto& task : tasks)
        task();
}

void CQtMainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (m_painted)
        return;
    // The flag is set at once, so later paints do nothing. An AfterFirstPaint call made before the
    // queued tasks run has its task run at once.
    m_painted = true;
    // Once this paint has reached the screen.
    QTimer::singleShot(0, this, [this] { RunAfterPaintTasks(); });
}

void CQtMainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_allowClose)
        m_frame.OnClose(); // calls DestroyMainWindow when everything closed
    // The flag is read again, because OnClose may have set it by calling DestroyMainWindow.
    if (m_allowClose)
        event->accept();
    else
        event->ignore();
}

void CQtMainWindow::CascadeChildren()
{
    m_mdi->cascadeSubWindows();
}

void CQtMainWindow::TileChildren()
{
    m_mdi->tileSubWindows();
}

void CQtMainWindow::ArrangeIcons()
{
    // Minimised windows line up along the bottom edge.
    int x = 0;
    // Only minimised windows move, left to right in subWindowList order, each with its bottom on
    // the viewport's bottom edge.
    for (QMdiSubWindow* w : m_mdi->subWindowList()) {
        if (!w->isMinimized())
            continue;
        const QSize size = w->size();
        w->move(x, m_mdi->viewport()->height() - size.height());
        x += size.width();
    }
}

bool CQtMainWindow::IsBarVisible(UINT barId)
{
    // Visibility is taken relative to this window, so a bar still reads as shown while the main
    // window itself is hidden.
    if (barId == ID_VIEW_TOOLBAR)
        return m_toolbar->isVisibleTo(this);
    if (barId == ID_VIEW_STATUS_BAR)
        return statusBar()->isVisibleTo(this);
    // Any other bar id reads as hidden, and ShowBar ignores it.
    return false;
}

void CQtMainWindow::ShowBar(UINT barId, bool show)
{
    if (barId == ID_VIEW_TOOLBAR)
        m_toolbar->setVisible(show);
    else if (barId == ID_VIEW_STATUS_BAR)
        statusBar()->setVisible(show);
}
