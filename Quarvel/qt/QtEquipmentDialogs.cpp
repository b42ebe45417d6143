/*
 * Qt windows for adding or picking equipment, the document property sheet and the About box, plus
 * ShowComboBox, which mirrors a model combo box into a QComboBox. Each window reads lists and
 * selections from its model and writes the user's choices back through SetCurSel or the model's
 * handlers. The add window reruns Refresh after every model call, so changed lists and focus show.
 * The property sheet builds one tab per model page, choosing the layout by the page's dynamic
 * type. RegisterQtEquipmentDialogs binds all four windows to dialog names in the UI port and runs
 * each modally with exec.
 */
#include "QtEquipmentDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "AboutBox.h"
#include "ComboBox.h"
#include "DocPropSheet.h"
#include "EquipmentDialogs.h"
#include "QtUiPort.h"
#include "UiPort.h"

namespace {

QString Q(const CString& s)
{
    return QString::fromUtf8(s.GetString(), s.GetLength());
}

// A fixed choice list, not editable, with a minimum width in pixels; 180 by default.
QComboBox* NewList(int minimumWidth = 180)
{
    auto* combo = new QComboBox;
    combo->setEditable(false);
    combo->setMinimumWidth(minimumWidth);
    return combo;
}

QLineEdit* ReadOnlyEdit(const QString& text)
{
    auto* edit = new QLineEdit(text);
    edit->setReadOnly(true);
    return edit;
}

// The banner of the About box: the program draws its own picture.
QPixmap AboutPicture()
{
    // A 461 by 278 pixel picture, filled with a gradient along its diagonal from dark blue to a
    // lighter blue.
    QPixmap picture(461, 278);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 461, 278);
    gradient.setColorAt(0, QColor(16, 42, 92));
    gradient.setColorAt(1, QColor(38, 110, 168));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 40));
    // Faint diagonal lines every 24 pixels. Starting at -278 lets the first line run from
    // (-278,278) to (0,0), so the lower left corner is covered too. The last line starts at x 460.
    for (int k = -278; k < 461; k += 24)
        painter.drawLine(k, 278, k + 278, 0);
    painter.setPen(Qt::white);
    QFont big = painter.font();
    big.setPointSize(40);
    big.setBold(true);
    painter.setFont(big);
    painter.drawText(QRect(0, 70, 461, 80), Qt::AlignCenter, "Zarn");
    QFont small = painter.font();
    small.setPointSize(12);
    small.setBold(false);
    painter.setFont(small);
    painter.drawText(QRect(0, 150, 461, 40), Qt::AlignCenter, "Application Configuration");
    return picture;
}

} // namespace

void ShowComboBox(const CComboBox& model, QComboBox& widget)
{
    QStringList items;
    for (const CString& item : model.Items())
        items << Q(item);
    // Compares item by item and rebuilds only when the count or any text differs, so an unchanged
    // list is not cleared and refilled on every refresh.
    bool same = widget.count() == items.size();
    for (int k = 0; same && k < items.size(); ++k)
        same = widget.itemText(k) == items[k];
    if (!same) {
        widget.clear();
        widget.addItems(items);
    }
    // The selection is always taken from the model, even when the items are unchanged. A GetCurSel
    // of -1 leaves no item selected.
    widget.setCurrentIndex(model.GetCurSel());
}

CQtAddEquipmentDialog::CQtAddEquipmentDialog(CdlgAddEquipment& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle("Add Equipment");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = NewList();
    m_port = NewList();
    form->addRow("Equipment Name", m_name);
    form->addRow("Port Connected To", m_port);
    layout->addLayout(form);

    auto* group = new QGroupBox("Key Readers");
    auto* keys = new QGridLayout(group);
    const char* const captions[CdlgAddEquipment::kKeyReaders] = {"Key Reader - A", "Key Reader - B", "Key Reader - C",
                                                                 "Key Reader - D"};
    for (int slot = 0; slot < CdlgAddEquipment::kKeyReaders; ++slot) {
        auto* button = new QPushButton(captions[slot]);
        // With autoDefault off, Enter goes to Add, the default button, and not to a key reader
        // button that has focus.
        button->setAutoDefault(false);
        // Two buttons per row: slots 0 and 1 fill row 0, and slots 2 and 3 fill row 1.
        keys->addWidget(button, slot / 2, slot % 2);
        // slot is captured by value, so each button calls OnKeyReader with its own index. Refresh
        // then shows whatever the call changed in the lists.
        connect(button, &QPushButton::clicked, this, [this, slot] {
            m_model.OnKeyReader(slot);
            Refresh();
        });
    }
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* add = new QPushButton("Add");
    add->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // activated fires only for the user, so ShowComboBox in Refresh does not echo into the model.
    connect(m_name, &QComboBox::activated, this, [this](int index) { m_model.m_cbEquipmentName.SetCurSel(index); });
    connect(m_port, &QComboBox::activated, this, [this](int index) { m_model.m_cbComPort.SetCurSel(index); });
    // A refused Add keeps the window open and refreshes it, so the lists and the focus the model
    // chose show.
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_model.OnOK()) {
            m_result = IDOK;
            accept();
        } else {
            Refresh();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Refresh();
}

void CQtAddEquipmentDialog::Refresh()
{
    ShowComboBox(m_model.m_cbEquipmentName, *m_name);
    ShowComboBox(m_model.m_cbComPort, *m_port);
    if (m_model.GetFocusControl() == CdlgAddEquipment::IDC_EQUIPMENT_NAME)
        m_name->setFocus();
}

CQtPickEquipmentDialog::CQtPickEquipmentDialog(CdlgPickEquipment& model, QWidget* parent)
    : QDialog(parent),
      m_model(model)
{
    setWindowTitle("Add Equipment");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = NewList(220);
    form->addRow("Equipment Name", m_name);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // Filled once; the only later action is OK, so no refresh is needed.
    ShowComboBox(m_model.m_cbEquipmentName, *m_name);

    connect(m_name, &QComboBox::activated, this, [this](int index) { m_model.m_cbEquipmentName.SetCurSel(index); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_model.OnOK()) {
            m_result = IDOK;
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CQtDocPropSheet::CQtDocPropSheet(CDocPropSheet& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(Q(model.GetCaption()));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget;
    // A CDocProp page gets the document form, a CTambletPropPage the equipment form, and any other
    // page an empty widget. Each tab takes the page's caption.
    for (int k = 0; k < model.GetPageCount(); ++k) {
        CPropertyPage* page = model.GetPage(k);
        QWidget* widget = nullptr;
        if (dynamic_cast<CDocProp*>(page))
            widget = DocumentPage();
        else if (dynamic_cast<CTambletPropPage*>(page))
            widget = EquipmentPage();
        else
            widget = new QWidget;
        tabs->addTab(widget, Q(page->GetCaption()));
    }
    layout->addWidget(tabs);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    // Apply starts disabled and has no handler connected here.
    buttons->button(QDialogButtonBox::Apply)->setEnabled(false);
    // Help is added only when m_pPage exists and its flags hold PSP_HASHELP; no handler is
    // connected for it here.
    const bool help = model.m_pPage && (model.m_pPage->m_psp.dwFlags & PSP_HASHELP);
    if (help)
        buttons->addButton(QDialogButtonBox::Help);
    layout->addWidget(buttons);
    // OK closes only when the model accepts. Cancel rejects without calling the model.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_model.OnOK()) {
            m_result = IDOK;
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QWidget* CQtDocPropSheet::DocumentPage()
{
    // Precondition: m_pPage must be a CDocProp, since static_cast checks nothing. Every field is
    // read-only and copied once.
    auto& page = static_cast<CDocProp&>(*m_model.m_pPage);
    auto* widget = new QWidget;
    auto* form = new QFormLayout(widget);
    form->addRow("File Name", ReadOnlyEdit(Q(page.m_strFileName)));
    form->addRow("Number of Tamblet", ReadOnlyEdit(QString::number(page.m_nEquipmentCount)));
    form->addRow("Zarn Application Version", ReadOnlyEdit(Q(page.m_strVersion)));
    widget->setMinimumWidth(360);
    return widget;
}

QWidget* CQtDocPropSheet::EquipmentPage()
{
    // Precondition: m_pPage must be a CTambletPropPage. The lambdas below capture the page by
    // reference, so it must outlive this window.
    auto& page = static_cast<CTambletPropPage&>(*m_model.m_pPage);
    auto* widget = new QWidget;
    auto* form = new QFormLayout(widget);
    auto* name = NewList();
    ShowComboBox(page.m_cbEquipmentName, *name);
    auto* port = NewList();
    ShowComboBox(page.m_cbComPort, *port);
    form->addRow("Equipment Name", name);
    form->addRow("Number of Devices", ReadOnlyEdit(QString::number(page.m_nDeviceCount)));
    form->addRow("Port Connected To", port);
    widget->setMinimumWidth(360);
    // Choosing a name only moves the model's selection. Choosing a port also runs OnSelChangePort.
    // Nothing refreshes these widgets afterwards.
    connect(name, &QComboBox::activated, this, [&page](int index) { page.m_cbEquipmentName.SetCurSel(index); });
    connect(port, &QComboBox::activated, this, [&page](int index) {
        page.m_cbComPort.SetCurSel(index);
        page.OnSelChangePort();
    });
    return widget;
}

CQtAboutBox::CQtAboutBox(CAboutBox& model, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(" ");
    auto* layout = new QVBoxLayout(this);
    // No margins at the top and sides, so the picture reaches the window's edges, and 8 pixels at
    // the bottom.
    layout->setContentsMargins(0, 0, 0, 8);
    auto* picture = new QLabel;
    picture->setPixmap(AboutPicture());
    layout->addWidget(picture);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 0);
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    bottom->addWidget(icon);
    auto* texts = new QVBoxLayout;
    // The three texts come from the model by control id. Each label is named "control" plus its
    // id, as in the other windows.
    for (UINT id : {model.m_nProductNameId, model.m_nProductLineId, model.m_nVersionId}) {
        auto* label = new QLabel(Q(model.ControlText(id)));
        label->setObjectName(QString("control%1").arg(id));
        texts->addWidget(label);
    }
    bottom->addLayout(texts, 1);
    auto* ok = new QPushButton("&OK");
    ok->setDefault(true);
    bottom->addWidget(ok, 0, Qt::AlignBottom);
    layout->addLayout(bottom);
    // OK only accepts and does not consult the model.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void RegisterQtEquipmentDialogs()
{
    // Each view builds its window on the stack for one modal run. The static_cast requires that
    // the dialog registered under that name has the matching model type.
    CQtUiPort::RegisterView("AddEquipment", [](CUiDialog& dialog) {
        CQtAddEquipmentDialog window(static_cast<CdlgAddEquipment&>(dialog));
        window.exec();
        return window.Result();
    });
    CQtUiPort::RegisterView("PickEquipment", [](CUiDialog& dialog) {
        CQtPickEquipmentDialog window(static_cast<CdlgPickEquipment&>(dialog));
        window.exec();
        return window.Result();
    });
    CQtUiPort::RegisterView("DocPropSheet", [](CUiDialog& dialog) {
        CQtDocPropSheet window(static_cast<CDocPropSheet&>(dialog));
        window.exec();
        return window.Result();
    });
    CQtUiPort::RegisterView("About", [](CUiDialog& dialog) {
        CQtAboutBox window(static_cast<CAboutBox&>(dialog));
        window.exec();
        return IDOK; // the result is ignored
    });
}
