// Preloaded into the real Quarvel (with_hooks.sh) by the end-to-end tests and
// the start benchmark; it sees the program through Qt alone. From the test's
// environment: QUARVEL_TEST_HOOKS=<folder> keeps a screenshot and the widget
// tree there once the window shows and the Device Catalog list is filled,
// notes each bring-to-front ("brought to front" in events.txt), notes, keeps
// (message-<n>.png) and answers with its default button each message box,
// opens the configurations QUARVEL_TEST_OPEN names (";"-separated) through
// File > Open and keeps a screenshot and the widget tree of each, writes
// "ready", and ends the program through File > Exit when <folder>/exit
// appears. QUARVEL_EXIT_ON_SHOW=1 prints the moment the window first shows
// ("shown <ns>") and the moment the work queued for after its first paint
// (the catalog read) is done and the Device Catalog list holds the rows
// ("started <ns>"), then ends the program through File > Exit.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

void Append(const QString& path, const QString& line)
{
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + "\n").toUtf8());
}

QString Rect(QWidget* w)
{
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return QString("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height());
}

// A menu text as the user reads it: "&Open...\tCtrl+O" is "Open...".
QString Plain(QString text)
{
    return text.section('\t', 0, 0).remove('&');
}

// The item of a menu of the menu bar, by the texts the user sees.
QAction* MenuItem(QMainWindow& window, const QString& menu, const QString& item)
{
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() && Plain(top->text()) == menu)
            for (QAction* a : top->menu()->actions())
                if (Plain(a->text()) == item)
                    return a;
    return nullptr;
}

// The tree and the list of the active document window (null when none).
QSplitter* ActivePanes(QMainWindow& window)
{
    auto* mdi = window.findChild<QMdiArea*>();
    QMdiSubWindow* active = mdi ? mdi->currentSubWindow() : nullptr;
    return active ? qobject_cast<QSplitter*>(active->widget()) : nullptr;
}

// One line a widget: kind, rectangle on the screen, accessible name or title, details.
void DumpWidgets(QMainWindow& window, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << "window\t" << Rect(&window) << "\t" << window.windowTitle() << "\n";
    QStringList titles;
    for (QAction* a : window.menuBar()->actions())
        titles << a->text();
    out << "menubar\t" << Rect(window.menuBar()) << "\t" << titles.join("|") << "\n";
    if (auto* toolbar = window.findChild<QToolBar*>(); toolbar && toolbar->isVisible()) {
        int buttons = 0;
        for (QAction* a : toolbar->actions())
            buttons += a->isSeparator() ? 0 : 1;
        out << "toolbar\t" << Rect(toolbar) << "\t" << buttons << "\n";
    }
    if (window.statusBar()->isVisible())
        out << "statusbar\t" << Rect(window.statusBar()) << "\t\n";
    auto* mdi = window.findChild<QMdiArea*>();
    if (!mdi)
        return;
    for (QMdiSubWindow* w : mdi->subWindowList())
        if (w->isVisible())
            out << "child\t" << Rect(w) << "\t" << w->windowTitle() << "\n";
    // The two panes of the active document window, with the rows they show.
    QSplitter* panes = ActivePanes(window);
    if (!panes)
        return;
    for (int column = 0; column < 2; ++column) {
        auto* pane = qobject_cast<QTreeView*>(panes->widget(column));
        if (!pane || !pane->model())
            continue;
        // Every row of the tree, at every level.
        std::function<int(const QModelIndex&)> count = [&](const QModelIndex& parent) {
            int n = pane->model()->rowCount(parent);
            for (int r = 0, top = n; r < top; ++r)
                n += count(pane->model()->index(r, 0, parent));
            return n;
        };
        out << (column == 0 ? "tree\t" : "list\t") << Rect(pane) << "\t" << count(QModelIndex()) << "\t"
            << mdi->currentSubWindow()->windowTitle() << "\n";
    }
}

void Say(const char* what)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%s %lld\n", what,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
}

// Sees the program's windows through an event filter on the application.
class CHooks : public QObject {
public:
    CHooks(const QString& folder, bool exitOnShow, QStringList open)
        : QObject(qApp), m_dir(folder), m_hooked(!folder.isEmpty()), m_exitOnShow(exitOnShow),
          m_open(std::move(open))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(object))
                MessageShown(box);
            else if (auto* dialog = qobject_cast<QDialog*>(object))
                DialogShown(dialog);
            else if (auto* window = qobject_cast<QMainWindow*>(object); window && !m_window && window->isWindow())
                WindowShown(window);
        } else if (object == m_window.data()) {
            if (event->type() == QEvent::Paint && !m_painted) {
                m_painted = true;
                // The program queues its after-paint work from within this
                // paint, after the first hop queued here; posted events run
                // in order, so the second hop, queued by the first, runs
                // after that work.
                QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { Started(); }); });
            } else if (event->type() == QEvent::ZOrderChange && m_hooked && m_window->isVisible()) {
                // A second start has the window raised.
                Append(m_dir.filePath("events.txt"), "brought to front");
            }
        }
        return false;
    }

    // After every event posted so far, the paints (queued last) included.
    void customEvent(QEvent*) override
    {
        const auto task = std::move(m_settled);
        m_settled = nullptr;
        if (task)
            task();
    }

private:
    QMainWindow* Window() const { return qobject_cast<QMainWindow*>(m_window.data()); }

    void WhenSettled(std::function<void()> task)
    {
        m_settled = std::move(task);
        QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
    }

    void MessageShown(QMessageBox* box)
    {
        if (!m_hooked)
            return;
        Append(m_dir.filePath("events.txt"), "message: " + box->windowTitle() + ": " + box->text());
        const QString name = QString("message-%1.png").arg(++m_messages);
        // Within the box's own event loop, which has begun by then.
        QTimer::singleShot(0, box, [this, box, name] {
            box->grab().save(m_dir.filePath(name), "PNG");
            if (box->defaultButton())
                box->defaultButton()->click();
            else
                box->reject();
        });
    }

    // File > Open's list of stored configurations: the one being opened is
    // chosen and OK pressed.
    void DialogShown(QDialog* dialog)
    {
        if (m_opening.isEmpty())
            return;
        const QString name = m_opening;
        m_opening.clear();
        QTimer::singleShot(0, dialog, [this, dialog, name] {
            auto* list = dialog->findChild<QListWidget*>();
            const QList<QListWidgetItem*> items =
                list ? list->findItems(name, Qt::MatchExactly) : QList<QListWidgetItem*>();
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            if (items.isEmpty() || !buttons || !buttons->button(QDialogButtonBox::Ok)) {
                Append(m_dir.filePath("events.txt"), "message: File > Open listed no configuration " + name);
                dialog->reject();
                return;
            }
            list->setCurrentItem(items.first());
            buttons->button(QDialogButtonBox::Ok)->click();
        });
    }

    void WindowShown(QMainWindow* window)
    {
        m_window = window;
        if (m_exitOnShow) {
            // Where the program's start returns to the event loop.
            QTimer::singleShot(0, this, [] { Say("shown"); });
            return;
        }
        if (!m_hooked)
            return;
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll] {
            if (!QFile::exists(m_dir.filePath("exit")) || !m_window)
                return;
            poll->stop();
            QFile::remove(m_dir.filePath("exit"));
            Append(m_dir.filePath("events.txt"), "exit");
            Run("File", "Exit");
        });
        poll->start(100);
    }

    // The work after the first paint has run.
    void Started()
    {
        QMainWindow* window = Window();
        if (!window)
            return;
        if (m_exitOnShow) {
            // That work filled the Device Catalog list, whose pane takes the
            // rows into its model later: the start is done once it has them
            // (an empty catalog never says it).
            QSplitter* panes = ActivePanes(*window);
            auto* list = panes ? qobject_cast<QAbstractItemView*>(panes->widget(1)) : nullptr;
            QAbstractItemModel* model = list ? list->model() : nullptr;
            if (!model) {
                std::fprintf(stderr, "quarvel hooks: no Device Catalog list\n");
                Run("File", "Exit");
                return;
            }
            const auto filled = [this, model] {
                if (m_said || model->rowCount() == 0)
                    return;
                m_said = true;
                Say("started");
                Run("File", "Exit");
            };
            connect(model, &QAbstractItemModel::modelReset, this, filled);
            connect(model, &QAbstractItemModel::rowsInserted, this, filled);
            filled();
        } else if (m_hooked) {
            WhenSettled([this] {
                Shoot("main-window.png", "widgets.txt");
                OpenNext();
            });
        }
    }

    // The screen as the X server has it, and the widget tree.
    void Shoot(const QString& picture, const QString& widgets)
    {
        QMainWindow* window = Window();
        if (!window)
            return;
        window->repaint();
        QScreen* screen = QGuiApplication::primaryScreen();
        const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
        shot.save(m_dir.filePath(picture), "PNG");
        DumpWidgets(*window, m_dir.filePath(widgets));
    }

    void OpenNext()
    {
        if (m_open.isEmpty()) {
            Append(m_dir.filePath("ready"), "ready");
            return;
        }
        const QString name = m_open.takeFirst();
        // Out of the handler: File > Open waits in its dialog's event loop.
        QTimer::singleShot(0, this, [this, name] {
            m_opening = name;
            Run("File", "Open...");
            if (!m_opening.isEmpty()) {
                Append(m_dir.filePath("events.txt"), "message: File > Open showed no dialog");
                m_opening.clear();
            }
            WhenSettled([this, name] {
                Shoot("config-" + name + ".png", "widgets-" + name + ".txt");
                OpenNext();
            });
        });
    }

    void Run(const QString& menu, const QString& item)
    {
        QMainWindow* window = Window();
        QAction* action = window ? MenuItem(*window, menu, item) : nullptr;
        if (!action || !action->isEnabled()) {
            Append(m_dir.filePath("events.txt"), "message: no enabled " + menu + " > " + item);
            return;
        }
        action->trigger();
    }

    const QDir m_dir;
    const bool m_hooked;
    const bool m_exitOnShow;
    QStringList m_open;
    // A QWidget: it is seen in its destructor too, when it is no QMainWindow any more.
    QPointer<QWidget> m_window;
    bool m_painted = false;
    bool m_said = false; // "started"
    int m_messages = 0;
    QString m_opening; // the configuration File > Open is to choose
    std::function<void()> m_settled;
};

void InstallHooks()
{
    // The programs Quarvel starts run without the hooks.
    qunsetenv("LD_PRELOAD");
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QString folder = qEnvironmentVariable("QUARVEL_TEST_HOOKS");
    const bool exitOnShow = qEnvironmentVariableIntValue("QUARVEL_EXIT_ON_SHOW") == 1;
    if (folder.isEmpty() && !exitOnShow)
        return;
    new CHooks(folder, exitOnShow, qEnvironmentVariable("QUARVEL_TEST_OPEN").split(';', Qt::SkipEmptyParts));
}

} // namespace

// Run as the program makes its QApplication.
Q_COREAPP_STARTUP_FUNCTION(InstallHooks)
