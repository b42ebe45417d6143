// The yardstick of the start-up benchmark: a bare Qt Widgets main window of
// the same make (menu bar, toolbar, MDI area with one child of a tree and a
// list, status bar), whose list shows the catalog's Crypto devices as
// Quarvel's Device Catalog list does (catalog_list.h).
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

#include <cstdio>

#include "catalog_list.h"

int main(int argc, char** argv)
{
    std::vector<CatalogList::Row> rows = CatalogList::ReadCryptoDevices();
    const size_t count = rows.size();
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
    QTreeView* list = CatalogList::MakeView(std::move(rows));
    splitter->addWidget(list);
    // Panes as large as Quarvel's.
    splitter->setSizes({196, 392});
    mdi->addSubWindow(splitter)->resize(600, 375);
    window.statusBar()->showMessage("Ready");
    window.resize(800, 600);
    new CatalogList::SayWhenPainted(list);
    window.show();
    std::printf("rows %zu\n", count);
    return app.exec();
}
