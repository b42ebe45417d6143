// The second yardstick of the start-up benchmark: a plain Qt main window
// whose only content is a list as large as Quarvel's Device Catalog list,
// showing the catalog's Crypto devices as that list does (catalog_list.h).
#include <QApplication>
#include <QMainWindow>
#include <QTreeView>

#include <cstdio>

#include "catalog_list.h"

int main(int argc, char** argv)
{
    std::vector<CatalogList::Row> rows = CatalogList::ReadCryptoDevices();
    const size_t count = rows.size();
    QApplication app(argc, argv);
    QMainWindow window;
    auto* central = new QWidget;
    QTreeView* list = CatalogList::MakeView(std::move(rows), central);
    list->setGeometry(0, 0, 392, 347);
    window.setCentralWidget(central);
    window.resize(800, 600);
    new CatalogList::SayWhenPainted(list);
    window.show();
    std::printf("rows %zu\n", count);
    return app.exec();
}
