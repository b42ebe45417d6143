/*
 * Shows the document's tree and list controls in Qt. CQtTreePane and CQtListPane are QTreeViews
 * that listen to a view's control and mirror it through CQtTreeModel and CQtListModel, which read
 * texts from the control whenever Qt asks. Control notifications flow into the models as insert,
 * remove and reset pairs. User actions flow back: selection, expansion, clicks, F2 and label edits
 * go to the control or its view, which decides and then notifies the pane. An m_echo flag marks
 * changes the pane makes itself, so its signal handlers do not send them back. QtViews::Install
 * registers text metrics and the factory that makes a pane for each view.
 */
#include "QtViews.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTimer>

#include <map>

#include "ChildFrame.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "QUARVELApp.h"
#include "QUARVELView.h"
#include "QtMainWindow.h"
#include "TreeItemRef.h"

namespace {

QString Text(const CString& text)
{
    // Uses the CString's length rather than a terminating NUL, so every byte up to that length is
    // converted.
    return QString::fromUtf8(text.GetString(), text.GetLength());
}

CString Bytes(const QString& text)
{
    // The reverse of Text: the edited text goes back to the control as UTF-8 bytes.
    const QByteArray utf8 = text.toUtf8();
    return CString(utf8.constData(), utf8.size());
}

// The list's texts are measured in the font the lists are drawn with.
class CQtTextMetrics : public ITextMetrics {
public:
    int TextWidth(const CString& text) const override
    {
        // Measured in the font Qt gives QTreeView widgets, so widths computed by shared code match
        // what the panes draw.
        return QFontMetrics(QApplication::font("QTreeView")).horizontalAdvance(Text(text));
    }
};

void ActivatePane(CView* view, int column)
{
    // The frame switches panes only when this view is not already active; the column picks the
    // pane.
    auto* frame = view ? dynamic_cast<CChildFrame*>(view->GetParentFrame()) : nullptr;
    if (frame && frame->GetActiveView() != view)
        frame->ActivatePane(column);
}

} // namespace

namespace QtViews {

void Install()
{
    TextMetrics::Install(std::make_shared<CQtTextMetrics>());
    // The pane depends on the view's type: a CLeftView gets a tree pane, a CQUARVELView gets a
    // list pane, and any other view gets an empty widget that still carries the pane's accessible
    // name.
    CQtChildWindow::SetPaneFactory([](CView* view, int column, QWidget* parent) -> QWidget* {
        if (auto* tree = dynamic_cast<CLeftView*>(view))
            return new CQtTreePane(tree, parent);
        if (auto* list = dynamic_cast<CQUARVELView*>(view))
            return new CQtListPane(list, parent);
        auto* empty = new QWidget(parent);
        empty->setAccessibleName(column == 0 ? "Tree pane" : "List pane");
        return empty;
    });
}

namespace {

// A 16 by 16 icon drawn from simple shapes. Every kind not named in the switch, NODE_KEY_READER
// included, takes the card-in-slot default: green for key readers, blue for the rest.
QIcon DrawNodeIcon(int kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    switch (kind) {
    case NODE_ROOT: // the configuration: a sheet
        p.setBrush(QColor(0xFF, 0xFF, 0xF0));
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.drawLine(QPointF(5, 5), QPointF(11, 5));
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
        p.drawLine(QPointF(5, 11), QPointF(9, 11));
        break;
    case NODE_EQUIPMENT: // a machine
        p.setBrush(QColor(0x70, 0x90, 0xC0));
        p.drawRect(QRectF(1.5, 4.5, 13, 8));
        p.setBrush(QColor(0x40, 0xC0, 0x40));
        p.drawEllipse(QRectF(11, 6, 2, 2));
        p.drawLine(QPointF(3, 14.5), QPointF(13, 14.5));
        break;
    case NODE_GLOBAL_CRYPTO:
    case NODE_EQUIPMENT_CRYPTO: // a lock
        p.setBrush(kind == NODE_GLOBAL_CRYPTO ? QColor(0xD0, 0xA0, 0x20) : QColor(0xC0, 0x60, 0x30));
        p.drawRect(QRectF(3.5, 7.5, 9, 7));
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree, so 0 to 180 * 16 draws the upper half: the
        // shackle of the lock.
        p.drawArc(QRectF(5, 2, 6, 9), 0, 180 * 16);
        break;
    default: // key readers: a card in a slot
        p.setBrush(kind == NODE_KEY_READER ? QColor(0x50, 0xA0, 0x70) : QColor(0x40, 0x70, 0xB0));
        p.drawRect(QRectF(1.5, 8.5, 13, 6));
        p.setBrush(QColor(0xF0, 0xF0, 0xF0));
        p.drawRect(QRectF(4.5, 2.5, 7, 8));
        p.setBrush(QColor(0xE0, 0xC0, 0x40));
        p.drawRect(QRectF(6, 4, 3, 2));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

QIcon NodeIcon(int kind)
{
    // Drawn once a kind: the tree asks for them whenever it paints.
    static std::map<int, QIcon> icons;
    auto it = icons.find(kind);
    if (it == icons.end())
        it = icons.emplace(kind, DrawNodeIcon(kind)).first;
    return it->second;
}

void PopUp(const ContextMenu& menu, const QPoint& at, QWidget* owner)
{
    // Items with id 0 become separators; every other item keeps its command id in the action's
    // data. exec blocks until a choice or dismissal, and a choice runs through the main frame's
    // router like a menu command.
    QMenu popup(owner);
    // The object name ContextMenu<menuId> lets tests find the open menu.
    popup.setObjectName(QString("ContextMenu%1").arg(menu.menuId));
    for (const ContextMenuItem& item : menu.items) {
        if (item.id == 0) {
            popup.addSeparator();
            continue;
        }
        QAction* action = popup.addAction(Text(item.text));
        action->setData(item.id);
        action->setEnabled(item.enabled);
    }
    QAction* chosen = popup.exec(at);
    CQUARVELApp* app = QuarvelApp();
    if (chosen && app && app->GetMainFrame())
        app->GetMainFrame()->Router().Execute(chosen->data().toUInt());
}

} // namespace QtViews

// The tree's label edit: the text goes to the view, which renames the item
// itself when it accepts the text.
class CQtTreeLabelDelegate : public QStyledItemDelegate {
public:
    explicit CQtTreeLabelDelegate(CQtTreePane* pane) : QStyledItemDelegate(pane), m_pane(pane) {}
    // Writes nothing into the model. It takes the text and the edit item and clears m_editItem,
    // which tells the closeEditor handler the edit was accepted. EndEdit is then posted to run
    // after the editor has closed.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        const QString text = line ? line->text() : QString();
        const HTREEITEM item = m_pane->m_editItem;
        m_pane->m_editItem = 0;
        QTimer::singleShot(0, m_pane, [pane = m_pane, item, text] { pane->EndEdit(item, &text); });
    }

private:
    CQtTreePane* m_pane;
};

// CQtTreeModel

QModelIndex CQtTreeModel::IndexOf(HTREEITEM item) const
{
    // The handle is the index's internal id and the row comes from the control. During a root
    // reset, or once the handle is gone, an invalid index keeps Qt from reading a half-removed
    // tree.
    if (!m_tree || m_resetting || !m_tree->ItemExists(item))
        return QModelIndex();
    return createIndex(m_tree->GetIndexOf(item), 0, static_cast<quintptr>(item));
}

HTREEITEM CQtTreeModel::HandleOf(const QModelIndex& index)
{
    // An invalid index maps to handle 0.
    return index.isValid() ? static_cast<HTREEITEM>(index.internalId()) : 0;
}

void CQtTreeModel::Inserting(HTREEITEM parent, int index)
{
    // Opens the Qt insertion before the control adds the child; Inserted closes it.
    beginInsertRows(IndexOf(parent), index, index);
}

void CQtTreeModel::Inserted()
{
    endInsertRows();
}

void CQtTreeModel::Deleting(HTREEITEM item)
{
    // Deleting TVI_ROOT clears the whole tree, so a model reset replaces row removal. m_resetting
    // makes every query answer empty until Deleted ends the reset.
    if (item == TVI_ROOT) {
        beginResetModel();
        m_resetting = true;
        return;
    }
    // Parent and row are read now, while the item is still in the control.
    beginRemoveRows(IndexOf(m_tree->GetParentItem(item)), m_tree->GetIndexOf(item), m_tree->GetIndexOf(item));
}

void CQtTreeModel::Deleted()
{
    if (m_resetting) {
        m_resetting = false;
        endResetModel();
        return;
    }
    endRemoveRows();
}

void CQtTreeModel::Changed(HTREEITEM item)
{
    const QModelIndex at = IndexOf(item);
    if (at.isValid())
        emit dataChanged(at, at);
}

void CQtTreeModel::StyleChanged()
{
    // The pictures come and go with the image list: every row is drawn anew.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

// With m_tree null every query answers empty, so the view is left blank.
void CQtTreeModel::Detach()
{
    beginResetModel();
    m_tree = nullptr;
    endResetModel();
}

QModelIndex CQtTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!m_tree || m_resetting || column != 0)
        return QModelIndex();
    // Top-level rows are children of TVI_ROOT. A row with no child behind it gives an invalid
    // index.
    const HTREEITEM item = m_tree->GetChildAt(parent.isValid() ? HandleOf(parent) : TVI_ROOT, row);
    return item ? createIndex(row, 0, static_cast<quintptr>(item)) : QModelIndex();
}

QModelIndex CQtTreeModel::parent(const QModelIndex& index) const
{
    if (!m_tree || m_resetting || !index.isValid())
        return QModelIndex();
    return IndexOf(m_tree->GetParentItem(HandleOf(index)));
}

int CQtTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children.
    if (!m_tree || m_resetting || parent.column() > 0)
        return 0;
    return m_tree->GetChildCount(parent.isValid() ? HandleOf(parent) : TVI_ROOT);
}

int CQtTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CQtTreeModel::data(const QModelIndex& index, int role) const
{
    if (!m_tree || m_resetting || !index.isValid())
        return QVariant();
    const HTREEITEM item = HandleOf(index);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return Text(m_tree->GetItemText(item));
    // The control's image number is used as the node kind for NodeIcon. Without an image list, or
    // with a negative image, no icon shows.
    if (role == Qt::DecorationRole && m_tree->HasImageList()) {
        int image = -1, selected = -1;
        m_tree->GetItemImage(item, image, selected);
        if (image >= 0)
            return QtViews::NodeIcon(image);
    }
    return QVariant();
}

Qt::ItemFlags CQtTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Only the item set through SetEditItem is editable, and only while EditLabelRequested opens
    // the editor.
    if (HandleOf(index) == m_editItem)
        f |= Qt::ItemIsEditable;
    return f;
}

// CQtTreePane

CQtTreePane::CQtTreePane(CLeftView* view, QWidget* parent)
    : QTreeView(parent),
      m_view(view),
      m_tree(&view->GetTreeCtrl()),
      m_model(new CQtTreeModel(m_tree, this))
{
    setAccessibleName("Tree pane");
    setObjectName("TreePane");
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No edit triggers and no Qt context menu: edits start only through the control, and right
    // clicks go through mousePressEvent.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::NoContextMenu);
    setIconSize(QSize(16, 16));
    setItemDelegate(new CQtTreeLabelDelegate(this));
    setModel(m_model);
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint) {
                // An edit that ended without its text taken was cancelled.
                if (m_editItem == 0)
                    return;
                // Cleared before posting, so a second closeEditor does not post again. A null text
                // tells EndEdit the edit was cancelled.
                const HTREEITEM item = m_editItem;
                m_editItem = 0;
                QTimer::singleShot(0, this, [this, item] { EndEdit(item, nullptr); });
            });
    m_tree->AddListener(this);
    // Expansion is copied from the control with m_echo set, so the expanded signals are not sent
    // back to it.
    m_echo = true;
    StyleChanged();
    SyncExpanded(TVI_ROOT);
    m_echo = false;
    SyncSelection();
    // Connected after the first SyncSelection, so that sync is not echoed to the control.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (m_echo || m_deleting || !m_tree || !current.isValid())
                    return;
                // The user moved the selection (keys): the control selects as told.
                m_tree->SelectItem(HandleOf(current));
            });
    // Expansion by the user is passed on to the control; expansion the pane copies from the
    // control runs under m_echo and is not.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (!m_echo && m_tree)
            m_tree->Expand(HandleOf(index), true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (!m_echo && m_tree)
            m_tree->Expand(HandleOf(index), false);
    });
}

CQtTreePane::~CQtTreePane()
{
    // After ControlDestroyed m_tree is null and there is no control left to leave.
    if (m_tree)
        m_tree->RemoveListener(this);
}

// Depth-first over the whole subtree. Children of collapsed items are visited too, so their state
// is already right when the parent opens.
void CQtTreePane::SyncExpanded(HTREEITEM item)
{
    for (int i = 0; i < m_tree->GetChildCount(item); ++i) {
        const HTREEITEM child = m_tree->GetChildAt(item, i);
        if (m_tree->IsExpanded(child))
            setExpanded(IndexOf(child), true);
        SyncExpanded(child);
    }
}

void CQtTreePane::SyncSelection()
{
    if (!m_tree)
        return;
    // m_echo keeps the currentChanged handler from selecting the same item in the control again.
    m_echo = true;
    const QModelIndex selected = IndexOf(m_tree->GetSelectedItem());
    if (selected.isValid())
        setCurrentIndex(selected);
    else
        clearSelection(); // the current row stays where the keys go on from
    m_echo = false;
}

void CQtTreePane::ItemInserting(HTREEITEM parent, int index)
{
    m_model->Inserting(parent, index);
}

void CQtTreePane::ItemInserted(HTREEITEM)
{
    // Current-row changes that endInsertRows causes are kept from reaching the control.
    m_echo = true;
    m_model->Inserted();
    m_echo = false;
}

// m_deleting is a counter, so nested deletions keep it above zero until the outermost one ends.
void CQtTreePane::ItemDeleting(HTREEITEM item)
{
    // The view moves its current row off the rows that go: that is no choice
    // of the user's.
    ++m_deleting;
    m_model->Deleting(item);
}

void CQtTreePane::ItemDeleted(HTREEITEM)
{
    // The selection is taken once, after the rows are gone.
    m_model->Deleted();
    --m_deleting;
    SyncSelection();
}

void CQtTreePane::ItemChanged(HTREEITEM item)
{
    m_model->Changed(item);
}

void CQtTreePane::SelectionChanged(HTREEITEM)
{
    // While items go, the selection is taken once they have gone.
    if (!m_deleting)
        SyncSelection();
}

void CQtTreePane::ItemExpanded(HTREEITEM item, bool expanded)
{
    // Mirrors an expansion the control made; m_echo keeps it from going back.
    m_echo = true;
    setExpanded(IndexOf(item), expanded);
    m_echo = false;
}

void CQtTreePane::StyleChanged()
{
    if (!m_tree)
        return;
    // Root decoration follows the control's TVS_LINESATROOT bit.
    setRootIsDecorated((m_tree->GetStyle() & TVS_LINESATROOT) != 0);
    setItemsExpandable(true);
    m_model->StyleChanged();
}

void CQtTreePane::EditLabelRequested(HTREEITEM item)
{
    const QModelIndex index = IndexOf(item);
    // An edit starts only for an item shown in the view, and only if the view's OnBeginLabelEdit
    // agrees.
    if (!m_view || !index.isValid() || !m_view->OnBeginLabelEdit(item))
        return;
    // m_editItem tells the delegate and the closeEditor handler which item the edit belongs to.
    m_editItem = item;
    // Editable only while the editor opens: no click or key opens one.
    m_model->SetEditItem(item);
    edit(index);
    m_model->SetEditItem(0);
}

void CQtTreePane::EndEdit(HTREEITEM item, const QString* text)
{
    if (!m_view || !m_tree)
        return;
    // A null text passes a null pointer and marks a cancelled edit; otherwise the view gets UTF-8
    // bytes and decides whether to rename.
    const CString bytes = text ? Bytes(*text) : CString();
    m_view->OnEndLabelEdit(item, text ? &bytes : nullptr);
    // The item shows the control's own text again.
    if (m_tree->ItemExists(item))
        ItemChanged(item);
}

void CQtTreePane::keyPressEvent(QKeyEvent* event)
{
    // F2 goes through the control's EditLabel for the selected item rather than any Qt edit
    // trigger.
    if (event->key() == Qt::Key_F2 && m_tree) {
        m_tree->EditLabel(m_tree->GetSelectedItem());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CQtTreePane::ControlDestroyed()
{
    // The control is going away: both pointers are dropped and the model empties, so later events
    // find nothing to act on.
    m_tree = nullptr;
    m_view = nullptr;
    m_model->Detach();
}

void CQtTreePane::Activate()
{
    ActivatePane(m_view, 0);
}

void CQtTreePane::RightClickAt(const QPoint& viewportPos)
{
    if (!m_view)
        return;
    Activate();
    // Over empty space the hit is 0; the view decides whether any menu is shown.
    const HTREEITEM hit = HandleOf(indexAt(viewportPos));
    const std::optional<ContextMenu> menu = m_view->OnRightClick(hit);
    if (menu)
        QtViews::PopUp(*menu, viewport()->mapToGlobal(viewportPos), this);
}

void CQtTreePane::mousePressEvent(QMouseEvent* event)
{
    // Without a view the press goes on to the parent widget.
    if (!m_view) {
        event->ignore();
        return;
    }
    Activate();
    // A right press never reaches QTreeView, so it does not move the selection.
    if (event->button() == Qt::RightButton) {
        RightClickAt(event->position().toPoint());
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CQtTreePane::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // Focus by keyboard or any other means also makes this the active pane.
    Activate();
}

// The list's label edit: the text goes to the view, never into the row.
class CQtLabelDelegate : public QStyledItemDelegate {
public:
    explicit CQtLabelDelegate(CQtListPane* pane) : QStyledItemDelegate(pane), m_pane(pane) {}
    // Like the tree's delegate but keyed by row: setting m_editRow to -1 marks the edit as
    // accepted, and EndEdit runs later with the text.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        const QString text = line ? line->text() : QString();
        const int row = index.row();
        m_pane->m_editRow = -1;
        // After the editor is gone: the answer may fill the list anew.
        QTimer::singleShot(0, m_pane, [pane = m_pane, row, text] { pane->EndEdit(row, &text); });
    }

private:
    CQtListPane* m_pane;
};

// CQtListModel

void CQtListModel::Reset(const CListCtrl* list)
{
    // Copies only the column labels and the row count. A list with no columns still gets one
    // unnamed column.
    beginResetModel();
    m_list = list;
    m_labels.clear();
    m_rows = 0;
    if (list) {
        for (int c = 0; c < list->GetColumnCount(); ++c)
            m_labels << Text(list->GetColumn(c).text);
        m_rows = list->GetItemCount();
    }
    if (m_labels.isEmpty())
        m_labels << QString();
    endResetModel();
}

int CQtListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CQtListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_labels.size());
}

QVariant CQtListModel::data(const QModelIndex& index, int role) const
{
    // Rows past the list's current count answer empty, which covers the gap between a change in
    // the list and the next reset.
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !m_list || !index.isValid()
        || index.row() >= m_list->GetItemCount())
        return QVariant();
    return Text(m_list->GetItemText(index.row(), index.column()));
}

QVariant CQtListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_labels.size())
        return QVariant();
    return m_labels[section];
}

Qt::ItemFlags CQtListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Only column 0 of m_editRow is editable.
    if (index.row() == m_editRow && index.column() == 0)
        f |= Qt::ItemIsEditable;
    return f;
}

// CQtListPane

CQtListPane::CQtListPane(CQUARVELView* view, QWidget* parent)
    : QTreeView(parent),
      m_view(view),
      m_list(&view->GetListCtrl()),
      m_model(new CQtListModel(this))
{
    setAccessibleName("List pane");
    setObjectName("ListPane");
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The last column is not stretched, so the widths copied from the list hold.
    header()->setStretchLastSection(false);
    setItemDelegate(new CQtLabelDelegate(this));
    setModel(m_model);
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint) {
                // An edit that ended without its text taken was cancelled.
                if (m_editRow < 0)
                    return;
                const int row = m_editRow;
                m_editRow = -1;
                QTimer::singleShot(0, this, [this, row] { EndEdit(row, nullptr); });
            });
    // Each move of the current row that the pane did not make itself is sent to the list as a
    // click on that row.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (m_echo || !m_list || !current.isValid())
                    return;
                m_list->ClickRow(current.row());
            });
    m_list->AddListener(this);
    // The first sync of rows, selection and widths.
    ColumnsChanged();
}

CQtListPane::~CQtListPane()
{
    if (m_list)
        m_list->RemoveListener(this);
}

void CQtListPane::ColumnsChanged()
{
    if (!m_list)
        return;
    // Rows are reset before widths are set, because the view has the columns only after the reset.
    SyncRows();
    m_echo = true;
    for (int c = 0; c < m_list->GetColumnCount(); ++c)
        setColumnWidth(c, m_list->GetColumn(c).width);
    m_echo = false;
}

void CQtListPane::RowsChanged()
{
    // A filler sets many cells in a row: the rows are shown once it is done.
    if (m_rowsDirty)
        return;
    // Many calls before the event loop runs again lead to one SyncRows; m_rowsDirty stays true
    // until it runs.
    m_rowsDirty = true;
    QTimer::singleShot(0, this, [this] { SyncRows(); });
}

void CQtListPane::SyncRows()
{
    // Cleared first, even when the list is gone, so later changes can schedule a new sync.
    m_rowsDirty = false;
    if (!m_list)
        return;
    m_echo = true;
    // Only the row count is taken: the texts are read as rows are drawn.
    m_model->Reset(m_list);
    m_echo = false;
    SyncStates();
}

void CQtListPane::SyncStates()
{
    // Skipped while a resync is pending, since the model's row count may lag the list.
    if (!m_list || m_rowsDirty)
        return;
    m_echo = true;
    // The row GetNextItem returns for LVIS_FOCUSED becomes current without being selected; the
    // selection then holds only the selected row. A -1 gives an invalid index and leaves that part
    // unset.
    const int selected = m_list->GetNextItem(-1, LVNI_SELECTED);
    const int focused = m_list->GetNextItem(-1, LVIS_FOCUSED);
    const QModelIndex current = m_model->index(focused, 0);
    if (current.isValid())
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    selectionModel()->clearSelection();
    const QModelIndex chosen = m_model->index(selected, 0);
    if (chosen.isValid())
        selectionModel()->select(chosen, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_echo = false;
}

void CQtListPane::StateChanged(int)
{
    SyncStates();
}

void CQtListPane::EditLabelRequested(int row)
{
    EditRow(row);
}

void CQtListPane::ControlDestroyed()
{
    m_list = nullptr;
    m_view = nullptr;
    m_model->Reset(nullptr);
}

void CQtListPane::Activate()
{
    ActivatePane(m_view, 1);
}

void CQtListPane::ClickAt(const QPoint& viewportPos, Qt::MouseButton button)
{
    if (!m_view)
        return;
    Activate();
    const QModelIndex index = indexAt(viewportPos);
    // Every press is a click on the list, with -1 over empty space; a right press then asks the
    // view for a menu for that row.
    const int row = index.isValid() ? index.row() : -1;
    m_list->ClickRow(row);
    if (button != Qt::RightButton)
        return;
    const std::optional<ContextMenu> menu = m_view->OnRightClick(row);
    if (menu)
        QtViews::PopUp(*menu, viewport()->mapToGlobal(viewportPos), this);
}

bool CQtListPane::EditRow(int row)
{
    // False when the view refuses or the row is not in the model; true once the editor has been
    // opened.
    if (!m_view || !m_view->OnBeginLabelEdit(row))
        return false;
    const QModelIndex index = m_model->index(row, 0);
    if (!index.isValid())
        return false;
    // m_editRow tells the delegate and the closeEditor handler which row the edit belongs to.
    m_editRow = row;
    // Editable only while the editor opens: no click or key opens one.
    m_model->SetEditRow(row);
    edit(index);
    m_model->SetEditRow(-1);
    return true;
}

void CQtListPane::EndEdit(int row, const QString* text)
{
    if (!m_view)
        return;
    const CString bytes = text ? Bytes(*text) : CString();
    // A null text marks a cancelled edit. The rows are reset afterwards because the view's answer
    // may have changed the list.
    m_view->OnEndLabelEdit(row, text ? &bytes : nullptr);
    // The row shows the list's own text again.
    SyncRows();
}

void CQtListPane::mousePressEvent(QMouseEvent* event)
{
    if (!m_view) {
        event->ignore();
        return;
    }
    // Presses never reach QTreeView, so the view does not select on its own; what shows is what
    // SyncStates copies from the list.
    ClickAt(event->position().toPoint(), event->button());
    event->accept();
}

void CQtListPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on a row starts a label edit if the view allows it; one over empty space is
    // swallowed.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        EditRow(index.row());
    event->accept();
}

void CQtListPane::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2 && m_list) {
        // F2 edits the row GetNextItem returns for LVIS_FOCUSED.
        EditRow(m_list->GetNextItem(-1, LVIS_FOCUSED));
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CQtListPane::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // Focus by any means makes this the active pane.
    Activate();
}
