// The yardstick of the start-up benchmark: a bare Qt Widgets main window of
// the same make (menu bar, toolbar, MDI area with one child, status bar),
// which says when it first shows and ends.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QListView>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* title : {"&File", "&Device", "&View", "&Window", "&Help"})
        window.menuBar()->addMenu(title)->addAction("Item");
    QToolBar* toolbar = window.addToolBar("Toolbar");
    for (int i = 0; i < 9; ++i)
        toolbar->addAction(QString::number(i));
    auto* mdi = new QMdiArea(&window);
    window.setCentralWidget(mdi);
    auto* splitter = new QSplitter;
    splitter->addWidget(new QTreeView);
    splitter->addWidget(new QListView);
    mdi->addSubWindow(splitter)->resize(600, 400);
    window.statusBar()->showMessage("Ready");
    window.resize(800, 600);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("shown %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
