/*
 * Qt view for the application paths dialog. The CdlgAppPaths model and its CListBoxEx hold all
 * state; these widgets forward input to them and then call CQtListBoxEx::Sync to redraw from the
 * model. The list owns an in-place line edit and a browse button as viewport children. Their key
 * and focus events go to the model's edit and button parts, with the widget receiving focus
 * translated to a FocusTarget. Drag and drop is reported to the model, which moves the entry, and
 * the toolbar buttons and OK go to the model too. RegisterAppPathsView hooks the dialog into the
 * UI port under "AppPaths".
 */
#include "QtAppPathsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "QtUiPort.h"

namespace {

// Strings pass between CString and Qt as UTF-8 in both directions.
QString Q(const CString& text)
{
    return QString::fromUtf8(text.GetString());
}

CString C(const QString& text)
{
    return CString(text.toUtf8().constData());
}

// Only keys the model handles are mapped; any other key gives 0.
UINT VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_F2:
        return VK_F2;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    default:
        return 0;
    }
}

// Losing the focus to another window (a message box, another program)
// leaves the edit as it is.
bool ToOtherWindow(const QFocusEvent* event)
{
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

} // namespace

CQtInPlaceEdit::CQtInPlaceEdit(CQtListBoxEx& list, QWidget* parent) : QLineEdit(parent), m_list(list)
{
    setTextMargins(2, 0, 0, 0);
    // Starts hidden until Sync shows it over the edited row. textEdited fires only for user
    // changes, not for setText, so Sync's own updates are not sent back to the model.
    hide();
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_list.Model().Edit().SetText(C(text)); });
}

void CQtInPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    const UINT key = VirtualKey(event->key());
    // Only Escape and Return go to the model. When it handles one, the key is swallowed and the
    // view resynced; otherwise the line edit gets the key.
    if ((key == VK_ESCAPE || key == VK_RETURN) && m_list.Model().Edit().OnKeyDown(key)) {
        m_list.Sync();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CQtInPlaceEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    m_list.Model().Edit().OnSetFocus();
}

void CQtInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    // Focus leaving for another window, or leaving while Sync has hidden the edit, is not reported
    // to the model.
    if (ToOtherWindow(event) || !isVisible()) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    // The model is told where the focus went: the edit, the button, another widget, or none.
    m_list.Model().Edit().OnKillFocus(m_list.TargetOf(QApplication::focusWidget()));
    QLineEdit::focusOutEvent(event);
    m_list.Sync();
}

CQtInPlaceButton::CQtInPlaceButton(CQtListBoxEx& list, QWidget* parent) : QToolButton(parent), m_list(list)
{
    setText("...");
    // Strong focus lets the button take focus from the edit, which the edit then reports as a move
    // to the Button target.
    setFocusPolicy(Qt::StrongFocus);
    hide();
    connect(this, &QToolButton::clicked, this, [this] {
        m_list.Model().Button().OnClicked();
        m_list.Sync();
    });
}

void CQtInPlaceButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_list.Model().Button().OnKeyDown(VK_ESCAPE)) {
        m_list.Sync();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void CQtInPlaceButton::focusOutEvent(QFocusEvent* event)
{
    QToolButton::focusOutEvent(event);
    // The base handler runs first; focus going to another window, or leaving a hidden button, is
    // not reported.
    if (ToOtherWindow(event) || !isVisible())
        return;
    m_list.Model().Button().OnKillFocus(m_list.TargetOf(QApplication::focusWidget()));
    m_list.Sync();
}

CQtListBoxEx::CQtListBoxEx(CListBoxEx& model, QWidget* parent) : QListWidget(parent), m_model(model)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The edit and button are children of the viewport, so their geometry uses the same
    // coordinates as visualItemRect.
    m_edit = new CQtInPlaceEdit(*this, viewport());
    m_button = new CQtInPlaceButton(*this, viewport());
    Sync();
}

FocusTarget CQtListBoxEx::TargetOf(QWidget* widget) const
{
    if (!widget)
        return FocusTarget::None;
    if (widget == m_edit)
        return FocusTarget::Edit;
    if (widget == m_button)
        return FocusTarget::Button;
    return FocusTarget::Other;
}

void CQtListBoxEx::Sync()
{
    // Sync can cause focus changes whose handlers call Sync again; this flag makes those calls
    // return at once.
    if (m_syncing)
        return;
    m_syncing = true;
    // Items are rebuilt only when the count or any text differs, so an unchanged list keeps its
    // items.
    bool same = count() == m_model.GetCount();
    for (int i = 0; same && i < count(); ++i)
        same = item(i)->text() == Q(m_model.GetText(i));
    if (!same) {
        clear();
        for (int i = 0; i < m_model.GetCount(); ++i)
            addItem(Q(m_model.GetText(i)));
    }
    const int selected = m_model.GetCurSel();
    if (selected >= 0)
        setCurrentRow(selected);
    else
        clearSelection();

    const int editing = m_model.GetEditItem();
    if (editing >= 0 && m_model.Edit().IsVisible() && editing < count()) {
        QRect r = visualItemRect(item(editing));
        // The browse button gets the row height plus 4. A row 200 wide and 18 high gives a 22-wide
        // button and an edit 200-4-22 = 174 wide.
        const int buttonWidth = m_model.ShowsBrowseButton() ? r.height() + 4 : 0;
        m_edit->setGeometry(r.left() + 2, r.top() - 1, r.width() - 4 - buttonWidth, r.height() + 2);
        // Text is replaced only when it differs from the model, so what the user typed, already
        // sent to the model, is not reset.
        if (m_edit->text() != Q(m_model.Edit().GetText())) {
            m_edit->setText(Q(m_model.Edit().GetText()));
            m_edit->selectAll();
        }
        if (!m_edit->isVisible()) {
            m_edit->show();
            m_edit->selectAll();
        }
        if (m_model.Button().IsVisible()) {
            m_button->setGeometry(r.right() - 1 - buttonWidth, r.top() - 1, buttonWidth, r.height() + 2);
            m_button->show();
        } else {
            m_button->hide();
        }
        if (m_model.Edit().HasFocus() && !m_edit->hasFocus())
            m_edit->setFocus(Qt::OtherFocusReason);
    } else {
        // When the edit or button held the focus, hiding it hands the focus back to the list.
        const bool hadFocus = m_edit->hasFocus() || m_button->hasFocus();
        m_edit->hide();
        m_button->hide();
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
    }
    m_syncing = false;
}

// Pushes Qt's current row to the model only when it differs, then notifies once.
void CQtListBoxEx::TakeSelection()
{
    const int row = currentRow();
    if (row == m_model.GetCurSel())
        return;
    m_model.SetCurSel(row);
    m_model.SetCurrentItem(row);
    m_model.NotifySelChange();
}

void CQtListBoxEx::keyPressEvent(QKeyEvent* event)
{
    const UINT key = VirtualKey(event->key());
    // Alt with an arrow goes only to the model and skips Qt's own navigation.
    if ((event->modifiers() & Qt::AltModifier)
        && (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN)) {
        m_model.OnSysKeyDown(key);
        Sync();
        return;
    }
    // Qt moves the current row before the model learns it, so F2 and Delete act on the row that is
    // now current.
    QListWidget::keyPressEvent(event);
    TakeSelection();
    if (key == VK_F2 || key == VK_DELETE)
        m_model.OnKeyDown(key);
    Sync();
}

void CQtListBoxEx::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    const int row = at.isValid() ? at.row() : -1;
    // The model decides whether Qt sees the press; row is -1 over empty space. Sync runs either
    // way.
    if (m_model.OnLButtonDown(row)) {
        QListWidget::mousePressEvent(event);
        TakeSelection();
    }
    Sync();
}

void CQtListBoxEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    TakeSelection();
    const QModelIndex at = indexAt(event->position().toPoint());
    m_model.OnLButtonDblClk(at.isValid() ? at.row() : -1);
    Sync();
}

void CQtListBoxEx::startDrag(Qt::DropActions actions)
{
    // A zero answer to BEGIN_DRAG vetoes the drag.
    if (m_model.OnDragNotify(CListBoxEx::BEGIN_DRAG, currentRow()) == 0)
        return;
    QListWidget::startDrag(actions);
    // If the model still holds a drag item once Qt's drag ends, it is told to cancel.
    if (m_model.GetDragItem() >= 0)
        m_model.OnDragNotify(CListBoxEx::CANCEL_DRAG, -1);
    Sync();
}

// A point below a row's vertical centre inserts after that row, above it inserts before, and
// outside any row appends. For row 3 spanning y 54 to 71, the centre is 62, so y 65 gives 4 and y
// 60 gives 3.
int CQtListBoxEx::InsertionIndex(const QPoint& at) const
{
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return count();
    const QRect r = visualRect(index);
    return at.y() > r.center().y() ? index.row() + 1 : index.row();
}

void CQtListBoxEx::dragMoveEvent(QDragMoveEvent* event)
{
    QListWidget::dragMoveEvent(event);
    m_model.OnDragNotify(CListBoxEx::DRAGGING, InsertionIndex(event->position().toPoint()));
}

void CQtListBoxEx::dropEvent(QDropEvent* event)
{
    // The model moves the entry; the view only shows the result.
    m_model.OnDragNotify(CListBoxEx::DROPPED, InsertionIndex(event->position().toPoint()));
    // The base handler is not called, so Qt inserts nothing. Reporting a copy keeps Qt's move drag
    // from removing the source row after the drop.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    Sync();
}

void CQtListBoxEx::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    Sync();
}

CQtAppPathsDialog::CQtAppPathsDialog(CdlgAppPaths& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    // An empty model caption falls back to the class default.
    setWindowTitle(Q(model.GetWindowCaption().IsEmpty() ? CString(CdlgAppPaths::kCaption) : model.GetWindowCaption()));
    auto* layout = new QVBoxLayout(this);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(new QLabel(CdlgAppPaths::kBarCaption, this), 1);
    const QStyle::StandardPixmap icons[4] = {QStyle::SP_FileDialogNewFolder, QStyle::SP_DialogDiscardButton,
                                             QStyle::SP_ArrowUp, QStyle::SP_ArrowDown};
    m_list = new CQtListBoxEx(model.GetList(), this);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(this);
        button->setIcon(style()->standardIcon(icons[i]));
        // Tooltips are numbered from 1, while the Button enum starts at 0.
        button->setToolTip(CListBoxExButtonBar::ToolTipText(i + 1));
        button->setAutoRaise(true);
        // Taking the focus ends an open edit first, as a click beside it does.
        button->setFocusPolicy(Qt::StrongFocus);
        const auto which = static_cast<CListBoxExButtonBar::Button>(i);
        connect(button, &QToolButton::clicked, this, [this, which] {
            m_model.GetButtonBar().OnButton(which);
            m_list->Sync();
        });
        barRow->addWidget(button);
        m_bar[i] = button;
    }
    layout->addLayout(barRow);
    layout->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CQtAppPathsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 260);
    m_list->Sync();
}

void CQtAppPathsDialog::accept()
{
    // The model validates; if it refuses, the dialog stays open and shows any change the model
    // made.
    if (m_model.OnOK())
        QDialog::accept();
    else
        m_list->Sync();
}

int CQtAppPathsDialog::Run()
{
    // Maps the Qt result to IDOK or IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void RegisterAppPathsView()
{
    CQtUiPort::RegisterView("AppPaths", [](CUiDialog& dialog) {
        // A dialog of any other type is cancelled without showing anything.
        auto* model = dynamic_cast<CdlgAppPaths*>(&dialog);
        if (!model)
            return IDCANCEL;
        CQtAppPathsDialog view(*model, QApplication::activeWindow());
        return view.Run();
    });
}
