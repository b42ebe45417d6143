#include "QtTestHooks.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>

#include <chrono>
#include <cstdio>

#include "CommandIds.h"
#include "QtMainWindow.h"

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

// One line a widget: kind, rectangle on the screen, accessible name or title, details.
void DumpWidgets(CQtMainWindow& window, const QString& path)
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
    int buttons = 0;
    for (QAction* a : window.ToolBar()->actions())
        buttons += a->isSeparator() ? 0 : 1;
    if (window.ToolBar()->isVisible())
        out << "toolbar\t" << Rect(window.ToolBar()) << "\t" << buttons << "\n";
    if (window.statusBar()->isVisible())
        out << "statusbar\t" << Rect(window.statusBar()) << "\t\n";
    for (QMdiSubWindow* w : window.MdiArea()->subWindowList())
        if (w->isVisible())
            out << "child\t" << Rect(w) << "\t" << w->windowTitle() << "\n";
}

} // namespace

namespace QtTestHooks {

void Install(CQtMainWindow& window)
{
    if (qEnvironmentVariableIntValue("QUARVEL_EXIT_ON_SHOW") == 1) {
        QTimer::singleShot(0, &window, [&window] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("shown %lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            window.Frame().Router().Execute(ID_APP_EXIT);
        });
        return;
    }
    const QString folder = qEnvironmentVariable("QUARVEL_TEST_HOOKS");
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    window.m_onBroughtToFront = [dir] { Append(dir.filePath("events.txt"), "brought to front"); };
    // Once painted: the screen as the X server has it, and the widget tree.
    QTimer::singleShot(1500, &window, [&window, dir] {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
        shot.save(dir.filePath("main-window.png"), "PNG");
        DumpWidgets(window, dir.filePath("widgets.txt"));
        Append(dir.filePath("ready"), "ready");
    });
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
