// What the two yardstick windows show of the device catalog, with the least
// work for it: the rows of the Device Catalog list as Quarvel first shows
// them (its Crypto devices: name, IP address, port number), read with one
// query from the prefix's registry.db, in a plain table model under a list of
// the size of Quarvel's. The program says "started <ns>" once that list has
// been painted with its rows, and ends.
#pragma once

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "least_work_read.h"

namespace CatalogList {

struct Row {
    std::string name, address;
    uint32_t port = 0;
};

// The Crypto devices of the catalog in $ZARN_PREFIX/registry.db, on a
// connection opened for this read; empty when there are none.
inline std::vector<Row> ReadCryptoDevices()
{
    std::vector<Row> rows;
    const char* prefix = std::getenv("ZARN_PREFIX");
    if (!prefix)
        return rows;
    LeastWork::Registry registry(std::string(prefix) + "/registry.db");
    if (!registry.Open())
        return rows;
    registry.Begin();
    const int64_t devices = registry.DevicesKey();
    if (const int64_t crypto = devices ? registry.Child(devices, "CRYPTO") : 0)
        registry.EachDeviceValue(crypto, [&](int64_t, std::string_view name, std::string_view data, int index) {
            if (index <= 0)
                rows.push_back(Row{std::string(name), std::string(), 0});
            // Values by position: the address (a string with its zero), then the port.
            if (index == 0 && !data.empty())
                rows.back().address.assign(data.data(), data.size() - 1);
            else if (index == 1 && data.size() == sizeof(uint32_t))
                std::memcpy(&rows.back().port, data.data(), sizeof(uint32_t));
        });
    registry.End();
    return rows;
}

// The rows' texts are made as they are drawn.
class Model : public QAbstractTableModel {
public:
    explicit Model(std::vector<Row> rows, QObject* parent = nullptr) : QAbstractTableModel(parent), m_rows(std::move(rows))
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const Row& row = m_rows[static_cast<size_t>(index.row())];
        switch (index.column()) {
        case 0:
            return QString::fromStdString(row.name);
        case 1:
            return QString::fromStdString(row.address);
        default:
            return QString::number(row.port);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const labels[] = {"Crypto Name", "IP Address", "Port Number"};
        return section >= 0 && section < 3 ? QString(labels[section]) : QVariant();
    }

private:
    std::vector<Row> m_rows;
};

// The list as Quarvel's looks: no root decoration, rows of one height,
// columns 100 pixels wide, the first row chosen.
inline QTreeView* MakeView(std::vector<Row> rows, QWidget* parent = nullptr)
{
    auto* view = new QTreeView(parent);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setStretchLastSection(false);
    view->setModel(new Model(std::move(rows), view));
    for (int c = 0; c < 3; ++c)
        view->setColumnWidth(c, 100);
    view->setCurrentIndex(view->model()->index(0, 0));
    return view;
}

// Says "started" after the list's first paint, and ends the program.
class SayWhenPainted : public QObject {
public:
    explicit SayWhenPainted(QTreeView* view) : QObject(view) { view->viewport()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            object->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("started %lld\n", static_cast<long long>(
                                                  std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool m_painted = false;
};

} // namespace CatalogList
