/*
 * Drives the end-to-end test and the start-up benchmark from environment variables.
 * InstallMessageHook replaces the UI port with one that logs, photographs and answers each message
 * box. Install either prints two timestamps and exits, or schedules a screenshot and widget dump,
 * opens the listed configurations one after another through OpenAndShoot, and polls for an exit
 * file. The hook folder is the shared channel: every part appends to events.txt, the ready file is
 * written once all opens are done, and an exit file placed there ends the program.
 */
#include "QtTestHooks.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <chrono>
#include <functional>
#include <memory>
#include <cstdio>

#include "CommandIds.h"
#include "QtMainWindow.h"
#include "QtUiPort.h"
#include "UiPort.h"

namespace {

// Opens, appends and closes on each call, so lines from all hooks land in call order; if the file
// cannot be opened the line is dropped.
void Append(const QString& path, const QString& line)
{
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + "\n").toUtf8());
}

// Gives "x y width height" with x and y in screen coordinates; a widget 800 by 600 at screen point
// (0, 25) gives "0 25 800 600".
QString Rect(QWidget* w)
{
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return QString("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height());
}

// One line a widget: kind, rectangle on the screen, accessible name or title, details.
void DumpWidgets(CQtMainWindow& window, const QString& path)
{
    QFile file(path);
    // WriteOnly truncates, so a dump replaces any earlier one at the same path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << "window\t" << Rect(&window) << "\t" << window.windowTitle() << "\n";
    QStringList titles;
    for (QAction* a : window.menuBar()->actions())
        titles << a->text();
    out << "menubar\t" << Rect(window.menuBar()) << "\t" << titles.join("|") << "\n";
    // Counts toolbar actions that are not separators: open, save, a separator and print give 3.
    int buttons = 0;
    for (QAction* a : window.ToolBar()->actions())
        buttons += a->isSeparator() ? 0 : 1;
    // The toolbar and status bar lines are written only while they are visible.
    if (window.ToolBar()->isVisible())
        out << "toolbar\t" << Rect(window.ToolBar()) << "\t" << buttons << "\n";
    if (window.statusBar()->isVisible())
        out << "statusbar\t" << Rect(window.statusBar()) << "\t\n";
    for (QMdiSubWindow* w : window.MdiArea()->subWindowList())
        if (w->isVisible())
            out << "child\t" << Rect(w) << "\t" << w->windowTitle() << "\n";
    // The panes of the active document window, with the rows they show.
    if (auto* active = dynamic_cast<CQtChildWindow*>(window.MdiArea()->currentSubWindow()))
        for (int column = 0; column < 2; ++column) {
            auto* pane = qobject_cast<QTreeView*>(active->Pane(column));
            if (!pane || !pane->model())
                continue;
            // Every row of the tree, at every level.
            std::function<int(const QModelIndex&)> count = [&](const QModelIndex& parent) {
                int n = pane->model()->rowCount(parent);
                // Adds each child's own count to the direct count; top holds the direct count, so
                // the loop does not run over the grown n. A root with 2 children, the first having
                // 3 leaf children, gives 2 + 3 + 0 + 0 + 0 = 5.
                for (int r = 0, top = n; r < top; ++r)
                    n += count(pane->model()->index(r, 0, parent));
                return n;
            };
            const int rows = count(QModelIndex());
            out << (column == 0 ? "tree\t" : "list\t") << Rect(pane) << "\t" << rows << "\t" << active->windowTitle()
                << "\n";
        }
}

// Opens the stored configuration through File > Open, its dialog answered
// with the name, and keeps a screenshot and the widget tree of the window.
void OpenAndShoot(CQtMainWindow& window, const QDir& dir, QStringList names, const std::function<void()>& done)
{
    // Recursion ends here: once every name is done, done runs once.
    if (names.isEmpty()) {
        done();
        return;
    }
    const QString name = names.takeFirst();
    // The scripted port answers the Open Configuration dialog with the name. It is installed only
    // around the Execute call, and the previous port is put back right after it.
    auto script = std::make_shared<CScriptedUiPort>();
    script->LoadScript(("dialog OpenConfig select=" + name + "\n").toStdString());
    std::shared_ptr<IUiPort> previous = UiPort::Install(script);
    window.Frame().Router().Execute(ID_FILE_OPEN_CONFIGURATION);
    UiPort::Install(previous);
    // Each text the scripted port kept is logged as a message line, like those of the hooked port.
    for (const CString& text : script->Texts())
        Append(dir.filePath("events.txt"), "message: " + QString::fromUtf8(text.GetString()));
    // Waits a second for the opened configuration to paint, grabs the whole primary screen, dumps
    // the widgets under file names that carry the configuration name, then recurses. The lambda
    // captures the shortened list by value, so each step works on its own copy.
    QTimer::singleShot(1000, &window, [&window, dir, names, done, name] {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
        shot.save(dir.filePath("config-" + name + ".png"), "PNG");
        DumpWidgets(window, dir.filePath("widgets-" + name + ".txt"));
        OpenAndShoot(window, dir, names, done);
    });
}

// Notes each box, keeps its picture once it shows and presses its default button.
class CHookedUiPort : public CQtUiPort {
public:
    explicit CHookedUiPort(const QDir& dir) : m_dir(dir) {}

    int ShowMessage(const UiMessage& message) override
    {
        // Boxes are numbered from 1 per port: message-1.png, message-2.png and so on.
        const QString name = QString("message-%1.png").arg(++m_count);
        Append(m_dir.filePath("events.txt"),
               "message: " + QString::fromLocal8Bit(message.caption.GetString()) + ": "
                   + QString::fromLocal8Bit(message.text.GetString()));
        // The box is modal only once the base ShowMessage below runs exec, so a timer polls every
        // 300 ms from inside that modal loop. The timer has no parent and deletes itself once it
        // has handled a box.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [dir = m_dir, poll, name] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks before the box shows, or while another kind of modal widget is active, do
            // nothing.
            if (!box || !box->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            box->grab().save(dir.filePath(name), "PNG");
            // Pressing the default button ends exec with that button, giving the id a user
            // pressing Enter would get; a box without one is rejected.
            if (box->defaultButton())
                box->defaultButton()->click();
            else
                box->reject();
        });
        poll->start(300);
        return CQtUiPort::ShowMessage(message);
    }

private:
    QDir m_dir;
    int m_count = 0;
};

} // namespace

namespace QtTestHooks {

void InstallMessageHook()
{
    // An unset or empty variable leaves the installed port as it is.
    const QString folder = qEnvironmentVariable("QUARVEL_TEST_HOOKS");
    if (!folder.isEmpty())
        UiPort::Install(std::make_shared<CHookedUiPort>(QDir(folder)));
}

void Install(CQtMainWindow& window)
{
    // Benchmark mode prints its timestamps and exits; none of the other hooks are installed.
    if (qEnvironmentVariableIntValue("QUARVEL_EXIT_ON_SHOW") == 1) {
        const auto say = [](const char* what) {
            // Nanoseconds since the steady clock's epoch: only the difference between the two
            // printed numbers means anything.
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("%s %lld\n", what,
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            // Flushed at once, so a reader on a pipe sees each line even though the program exits
            // soon after.
            std::fflush(stdout);
        };
        // A zero-delay timer runs on the event loop's first pass after Install.
        QTimer::singleShot(0, &window, [say] { say("shown"); });
        // The start's work after the first paint (the catalog read that fills
        // the Device Catalog list) was queued first: it has run by then.
        window.AfterFirstPaint([&window, say] {
            say("started");
            // Exits through the same command as File > Exit.
            window.Frame().Router().Execute(ID_APP_EXIT);
        });
        return;
    }
    const QString folder = qEnvironmentVariable("QUARVEL_TEST_HOOKS");
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    // Each call of the window's m_onBroughtToFront adds a line to events.txt.
    window.m_onBroughtToFront = [dir] { Append(dir.filePath("events.txt"), "brought to front"); };
    // Once painted: the screen as the X server has it, and the widget tree.
    QTimer::singleShot(1500, &window, [&window, dir] {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
        shot.save(dir.filePath("main-window.png"), "PNG");
        DumpWidgets(window, dir.filePath("widgets.txt"));
        // An unset QUARVEL_TEST_OPEN gives an empty list, so OpenAndShoot writes ready at once;
        // empty parts, as in "a;;b", are dropped.
        const QStringList names = qEnvironmentVariable("QUARVEL_TEST_OPEN").split(';', Qt::SkipEmptyParts);
        OpenAndShoot(window, dir, names, [dir] { Append(dir.filePath("ready"), "ready"); });
    });
    // Parented to the window and run every 100 ms. The exit file is removed before the exit
    // command, so a leftover file cannot end the next run at once.
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, dir, poll] {
        if (!QFile::exists(dir.filePath("exit")))
            return;
        poll->stop();
        QFile::remove(dir.filePath("exit"));
        Append(dir.filePath("events.txt"), "exit");
        window.Frame().Router().Execute(ID_APP_EXIT);
    });
    poll->start(100);
}

} // namespace QtTestHooks
