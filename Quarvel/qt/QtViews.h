// The Qt panes of a document window: a tree over the tree pane's control and
// a report list over the list pane's. They show what the controls hold and
// report clicks, right clicks and label edits back; the views answer with the
// context menu to pop up.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QTreeView>


#include "ContextMenu.h"
#include "ListCtrl.h"
#include "TreeCtrl.h"

class CLeftView;
class CQUARVELView;
class CView;

namespace QtViews {
// The pane factory of the document windows and the text metrics of the lists.
void Install();
// The picture of a node kind (16 x 16).
QIcon NodeIcon(int kind);
// Pops a context menu up at the global position and sends the chosen command
// through the main frame's router.
void PopUp(const ContextMenu& menu, const QPoint& at, QWidget* owner);
} // namespace QtViews

// The tree control as the tree pane asks for it: the control's items are the
// model's rows (a row's internal id is the item's handle), read as drawn.
// The control tells of its changes; the model passes them on to the view.
class CQtTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    CQtTreeModel(const CTreeCtrl* tree, QObject* parent) : QAbstractItemModel(parent), m_tree(tree) {}

    QModelIndex IndexOf(HTREEITEM item) const;
    static HTREEITEM HandleOf(const QModelIndex& index);
    // The one item whose label may be edited, or 0.
    void SetEditItem(HTREEITEM item) { m_editItem = item; }

    // The control's changes, told as they happen.
    void Inserting(HTREEITEM parent, int index);
    void Inserted();
    void Deleting(HTREEITEM item);
    void Deleted();
    void Changed(HTREEITEM item);
    void StyleChanged();
    // The control goes: the model shows nothing from now on.
    void Detach();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const CTreeCtrl* m_tree;
    HTREEITEM m_editItem = 0;
    bool m_resetting = false;
};

class CQtTreePane : public QTreeView, public ITreeCtrlListener {
    Q_OBJECT
public:
    CQtTreePane(CLeftView* view, QWidget* parent);
    ~CQtTreePane() override;

    CLeftView* View() const { return m_view; }
    CQtTreeModel* Items() const { return m_model; }
    QModelIndex IndexOf(HTREEITEM item) const { return m_model->IndexOf(item); }
    static HTREEITEM HandleOf(const QModelIndex& index) { return CQtTreeModel::HandleOf(index); }
    // A right click at a point of the viewport, as the mouse gives it.
    void RightClickAt(const QPoint& viewportPos);

    void ItemInserting(HTREEITEM parent, int index) override;
    void ItemInserted(HTREEITEM item) override;
    void ItemDeleting(HTREEITEM item) override;
    void ItemDeleted(HTREEITEM item) override;
    void ItemChanged(HTREEITEM item) override;
    void SelectionChanged(HTREEITEM item) override;
    void ItemExpanded(HTREEITEM item, bool expanded) override;
    void StyleChanged() override;
    void EditLabelRequested(HTREEITEM item) override;
    void ControlDestroyed() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class CQtTreeLabelDelegate;
    void EndEdit(HTREEITEM item, const QString* text);
    // The view's open items and current item as the control has them.
    void SyncExpanded(HTREEITEM item);
    void SyncSelection();
    void Activate();

    CLeftView* m_view;
    CTreeCtrl* m_tree;
    CQtTreeModel* m_model;
    bool m_echo = false;
    int m_deleting = 0;
    HTREEITEM m_editItem = 0;
};

// The rows of a list control as the list pane asks for them: texts are made
// only for the rows it draws. The row and column counts are the ones last
// published, so that the view never asks for rows it was not told about.
class CQtListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CQtListModel(QObject* parent) : QAbstractTableModel(parent) {}

    // Publishes the control's rows (or none without a control) anew.
    void Reset(const CListCtrl* list);
    // The one row whose label may be edited, or -1.
    void SetEditRow(int row) { m_editRow = row; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const CListCtrl* m_list = nullptr;
    QStringList m_labels;
    int m_rows = 0;
    int m_editRow = -1;
};

class CQtListPane : public QTreeView, public IListCtrlListener {
    Q_OBJECT
public:
    CQtListPane(CQUARVELView* view, QWidget* parent);
    ~CQtListPane() override;

    CQUARVELView* View() const { return m_view; }
    CQtListModel* Rows() const { return m_model; }
    // A click of a mouse button at a point of the viewport.
    void ClickAt(const QPoint& viewportPos, Qt::MouseButton button);
    // Starts the label edit of a row when the list allows it.
    bool EditRow(int row);

    void ColumnsChanged() override;
    void RowsChanged() override;
    void StateChanged(int row) override;
    void EditLabelRequested(int row) override;
    void ControlDestroyed() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class CQtLabelDelegate;
    void SyncRows();
    void SyncStates();
    void Activate();
    void EndEdit(int row, const QString* text);

    CQUARVELView* m_view;
    CListCtrl* m_list;
    CQtListModel* m_model;
    bool m_echo = false;
    bool m_rowsDirty = false;
    int m_editRow = -1;
};
