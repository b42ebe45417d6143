/*
 * Implements the Qt windows of the resource property and catalog device dialogs, plus a four-field
 * IP address editor. Each window holds a reference to its model. A user action calls one of the
 * model's handlers, then Refresh rereads captions, checks, enable flags and lists from the model,
 * so the window shows only what the model holds. The device dialog first copies its edit fields
 * into the model with Store, so each handler sees the current text. RegisterQtResourceDialogs
 * binds both windows to their view names in the UI port; each runs modally and returns its Result.
 */
#include "QtResourceDialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "QtUiPort.h"
#include "UiPort.h"
#include "dlgCatalogDevice.h"
#include "dlgResourceProp.h"

namespace {

QString Q(const CString& s)
{
    // Both conversions go through UTF-8, and this one uses the byte length rather than a
    // terminator.
    return QString::fromUtf8(s.GetString(), s.GetLength());
}

CString C(const QString& s)
{
    return CString(s.toUtf8().toStdString());
}

// Radios whose checks come from the model: no group may uncheck the other.
void SetChecked(QRadioButton* radio, bool checked)
{
    // Qt will not uncheck an auto-exclusive radio button through setChecked(false). Switching
    // exclusivity off for the call lets the model's false take effect.
    radio->setAutoExclusive(false);
    radio->setChecked(checked);
    radio->setAutoExclusive(true);
}

} // namespace

CQtIpAddressControl::CQtIpAddressControl(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // A field accepts empty text or a decimal from 0 to 255 with no leading zero: 7, 42 and 255
    // pass; 07 and 256 do not.
    const QRegularExpression byte("^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?$");
    for (int k = 0; k < 4; ++k) {
        m_fields[k] = new QLineEdit;
        // The validator is owned by its field.
        m_fields[k]->setValidator(new QRegularExpressionValidator(byte, m_fields[k]));
        m_fields[k]->setMaximumWidth(44);
        m_fields[k]->setAlignment(Qt::AlignCenter);
        connect(m_fields[k], &QLineEdit::textEdited, this, [this, k](const QString& text) {
            // Three digits or a dot go on to the next field, as the system's control does.
            if (k < 3 && text.size() == 3)
                m_fields[k + 1]->setFocus();
            // edited fires for every user edit, and not for SetField, because textEdited is not
            // emitted for programmatic changes.
            emit edited();
        });
        row->addWidget(m_fields[k]);
        if (k < 3)
            row->addWidget(new QLabel("."));
    }
    row->addStretch();
    setFocusProxy(m_fields[0]);
}

QString CQtIpAddressControl::Field(int index) const
{
    return m_fields[index]->text();
}

void CQtIpAddressControl::SetField(int index, const QString& text)
{
    // The text is set only when it differs, so an unchanged field keeps its cursor.
    if (m_fields[index]->text() != text)
        m_fields[index]->setText(text);
}

CQtResourcePropDialog::CQtResourcePropDialog(CdlgResourceProp& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel;
    layout->addWidget(m_title);

    m_mapping = new QGroupBox("Mapping Method");
    auto* mapping = new QHBoxLayout(m_mapping);
    m_global = new QRadioButton("Global ");
    m_local = new QRadioButton("Local");
    mapping->addWidget(m_global);
    mapping->addWidget(m_local);
    mapping->addStretch();
    layout->addWidget(m_mapping);

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel("Available"), 0, 0);
    lists->addWidget(new QLabel("Assigned"), 0, 2);
    // k is 0 for the Available list and 1 for the Assigned list. They sit in grid columns 0 and 2,
    // with the move buttons in column 1.
    for (int k = 0; k < 2; ++k) {
        const CdlgResourceProp::ListState& state =
            model.List(k ? CdlgResourceProp::IDC_ASSIGNED : CdlgResourceProp::IDC_AVAILABLE);
        auto* list = new QTreeWidget;
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setColumnCount(static_cast<int>(state.columns.size()));
        QStringList headings;
        for (const auto& c : state.columns)
            headings << Q(c.heading);
        list->setHeaderLabels(headings);
        for (size_t c = 0; c < state.columns.size(); ++c)
            list->setColumnWidth(static_cast<int>(c), state.columns[c].width * 3 / 2);
        list->setMinimumSize(220, 180);
        m_lists[k] = list;
        lists->addWidget(list, 1, k * 2);
        // A click reports the row's index; Clicked ignores clicks while Refresh is rebuilding the
        // lists.
        connect(list, &QTreeWidget::itemClicked, this,
                [this, k, list](QTreeWidgetItem* item) { Clicked(k, list->indexOfTopLevelItem(item)); });
    }
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    m_assign = new QPushButton(">>");
    m_unassign = new QPushButton("<<");
    moves->addWidget(m_assign);
    moves->addWidget(m_unassign);
    moves->addStretch();
    lists->addLayout(moves, 1, 1);
    layout->addLayout(lists);

    auto* details = new QGroupBox("Device Details");
    auto* grid = new QGridLayout(details);
    m_ipLabel = new QLabel;
    m_portLabel = new QLabel;
    m_ipDetails = new QLabel;
    m_portDetails = new QLabel;
    m_ipLabel->setMinimumWidth(90);
    grid->addWidget(m_ipLabel, 0, 0);
    grid->addWidget(m_ipDetails, 0, 1);
    grid->addWidget(m_portLabel, 1, 0);
    grid->addWidget(m_portDetails, 1, 1);
    m_test = new QPushButton("Test Selected Device");
    grid->addWidget(m_test, 0, 2, 2, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(details);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Each radio calls the model and then refreshes, so a choice the model does not take is
    // reverted by SetChecked.
    connect(m_global, &QRadioButton::clicked, this, [this] {
        m_model.OnGlobal();
        Refresh();
    });
    connect(m_local, &QRadioButton::clicked, this, [this] {
        m_model.OnLocal();
        Refresh();
    });
    connect(m_assign, &QPushButton::clicked, this, [this] {
        m_model.OnAssign();
        Refresh();
    });
    connect(m_unassign, &QPushButton::clicked, this, [this] {
        m_model.OnUnassign();
        Refresh();
    });
    connect(m_test, &QPushButton::clicked, this, [this] { m_model.OnTestDevice(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        // The dialog closes only when the model accepts; otherwise it stays open as the model left
        // it.
        if (m_model.OnOK()) {
            m_result = IDOK;
            accept();
        }
    });
    // Cancel rejects without asking the model, so the result stays at its initial value.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Refresh();
}

void CQtResourcePropDialog::Clicked(int which, int row)
{
    if (m_refreshing)
        return;
    const UINT id = which ? CdlgResourceProp::IDC_ASSIGNED : CdlgResourceProp::IDC_AVAILABLE;
    std::vector<int> selected;
    // The model first gets every selected row, sorted ascending, and then the clicked row on its
    // own.
    for (auto* item : m_lists[which]->selectedItems())
        selected.push_back(m_lists[which]->indexOfTopLevelItem(item));
    std::sort(selected.begin(), selected.end());
    m_model.SelectRows(id, selected);
    if (which)
        m_model.OnClickAssigned(row);
    else
        m_model.OnClickAvailable(row);
    Refresh();
}

void CQtResourcePropDialog::Refresh()
{
    // While this flag is set, Clicked does nothing.
    m_refreshing = true;
    setWindowTitle(Q(m_model.GetWindowCaption()));
    m_title->setText(Q(m_model.m_strResourceTitle));
    m_mapping->setVisible(m_model.m_bMappingVisible);
    m_global->setEnabled(m_model.m_bGlobalEnabled);
    m_local->setEnabled(m_model.m_bLocalEnabled);
    SetChecked(m_global, m_model.m_bGlobalChecked);
    SetChecked(m_local, m_model.m_bLocalChecked);
    for (int k = 0; k < 2; ++k) {
        const auto& state = m_model.List(k ? CdlgResourceProp::IDC_ASSIGNED : CdlgResourceProp::IDC_AVAILABLE);
        QTreeWidget* list = m_lists[k];
        // Each list is rebuilt in full every time, and each row's selected flag restores its
        // selection.
        list->clear();
        for (const auto& row : state.rows) {
            QStringList columns;
            // A type column is filled only when the model has more than one column, so the row's
            // cells match the headings set in the constructor.
            if (state.columns.size() > 1)
                columns << Q(row.type);
            columns << Q(row.deviceName);
            auto* item = new QTreeWidgetItem(columns);
            list->addTopLevelItem(item);
            item->setSelected(row.selected);
        }
        list->setEnabled(state.enabled);
    }
    m_assign->setEnabled(m_model.m_bAssignEnabled);
    m_unassign->setEnabled(m_model.m_bUnassignEnabled);
    m_test->setEnabled(m_model.m_bTestEnabled);
    m_ipLabel->setText(Q(m_model.m_strIpLabel));
    m_portLabel->setText(Q(m_model.m_strPortLabel));
    m_ipDetails->setText(Q(m_model.m_strIpDetails));
    m_portDetails->setText(Q(m_model.m_strPortDetails));
    m_refreshing = false;
}

CQtCatalogDeviceDialog::CQtCatalogDeviceDialog(CdlgCatalogDevice& model, QWidget* parent)
    : QDialog(parent),
      m_model(model)
{
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("Device Name:"));
    m_name = new QLineEdit;
    m_name->setMaxLength(CdlgCatalogDevice::kMaxNameLength + 1); // the model says when it is too long
    m_name->setMinimumWidth(260);
    nameRow->addWidget(m_name);
    layout->addLayout(nameRow);

    auto* radios = new QHBoxLayout;
    auto* device = new QGroupBox("Device");
    auto* deviceLayout = new QHBoxLayout(device);
    m_keyReader = new QRadioButton("Key Reader");
    m_hsm = new QRadioButton("HSM ");
    deviceLayout->addWidget(m_keyReader);
    deviceLayout->addWidget(m_hsm);
    auto* type = new QGroupBox("Type");
    auto* typeLayout = new QHBoxLayout(type);
    m_tcpip = new QRadioButton("TCP/IP ");
    m_pcsc = new QRadioButton("PC/SC");
    typeLayout->addWidget(m_tcpip);
    typeLayout->addWidget(m_pcsc);
    radios->addWidget(device);
    radios->addWidget(type);
    layout->addLayout(radios);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("PC/SC Reader:"), 0, 0);
    m_readers = new QComboBox;
    m_readers->setMinimumWidth(220);
    grid->addWidget(m_readers, 0, 1);
    grid->addWidget(new QLabel("IP Address:"), 1, 0);
    m_ip = new CQtIpAddressControl;
    grid->addWidget(m_ip, 1, 1);
    grid->addWidget(new QLabel("Port Number:"), 2, 0);
    m_port = new QLineEdit;
    // The port field takes digits only, in any number; the model checks the range.
    m_port->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_port));
    m_port->setMaximumWidth(80);
    grid->addWidget(m_port, 2, 1, Qt::AlignLeft);
    m_lmkLabel = new QLabel("LMK Check Value:");
    m_lmkValue = new QLabel("n/a");
    grid->addWidget(m_lmkLabel, 3, 0);
    grid->addWidget(m_lmkValue, 3, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    m_testDevice = new QPushButton("Test Device");
    m_getLmk = new QPushButton("Get LMK Check Value");
    buttons->addWidget(m_testDevice);
    buttons->addWidget(m_getLmk);
    buttons->addStretch();
    m_ok = new QPushButton("Add");
    m_ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // act wraps a model handler in a fixed order: store the edits, call the handler, reread the
    // model, then move focus where the model asks. Every radio and both device buttons go through
    // it.
    auto act = [this](void (CdlgCatalogDevice::*handler)()) {
        return [this, handler] {
            Store();
            (m_model.*handler)();
            Refresh();
            Focus();
        };
    };
    connect(m_keyReader, &QRadioButton::clicked, this, act(&CdlgCatalogDevice::OnKeyReader));
    connect(m_hsm, &QRadioButton::clicked, this, act(&CdlgCatalogDevice::OnHsm));
    connect(m_tcpip, &QRadioButton::clicked, this, act(&CdlgCatalogDevice::OnTcpip));
    connect(m_pcsc, &QRadioButton::clicked, this, act(&CdlgCatalogDevice::OnPcsc));
    connect(m_testDevice, &QPushButton::clicked, this, act(&CdlgCatalogDevice::OnTestDevice));
    connect(m_getLmk, &QPushButton::clicked, this, act(&CdlgCatalogDevice::OnGetLmkCheckValue));
    connect(m_ok, &QPushButton::clicked, this, [this] { ClickOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The reader list is filled once; afterwards only its selected index follows the model.
    for (INT_PTR i = 0; i < m_model.m_Readers.GetSize(); ++i)
        m_readers->addItem(Q(m_model.m_Readers[i]));
    m_name->setText(Q(m_model.m_strNameEdit));
    m_port->setText(Q(m_model.m_strPortEdit));
    for (int k = 0; k < 4; ++k)
        m_ip->SetField(k, Q(m_model.m_ipFields[k]));
    Refresh();
}

void CQtCatalogDeviceDialog::Store()
{
    m_model.m_strNameEdit = C(m_name->text());
    m_model.m_strPortEdit = C(m_port->text());
    for (int k = 0; k < 4; ++k)
        m_model.m_ipFields[k] = C(m_ip->Field(k));
    // With an empty reader list, currentIndex is -1, and that is what the model receives.
    m_model.m_nReader = m_readers->currentIndex();
}

void CQtCatalogDeviceDialog::ClickOk()
{
    Store();
    const bool ok = m_model.OnOK();
    // Refresh runs on both outcomes, so anything the model changed while rejecting is shown before
    // focus moves.
    Refresh();
    if (ok) {
        m_result = IDOK;
        accept();
    } else {
        Focus();
    }
}

void CQtCatalogDeviceDialog::Focus()
{
    // Only these four controls take focus from the model; any other answer leaves focus where it
    // is.
    switch (m_model.GetFocusControl()) {
    case CdlgCatalogDevice::IDC_DEVICE_NAME:
        m_name->setFocus();
        m_name->selectAll();
        break;
    case CdlgCatalogDevice::IDC_IPADDRESS:
        m_ip->setFocus();
        break;
    case CdlgCatalogDevice::IDC_PORT:
        m_port->setFocus();
        m_port->selectAll();
        break;
    case CdlgCatalogDevice::IDC_READERS:
        m_readers->setFocus();
        break;
    default:
        break;
    }
    m_model.GotoDlgCtrl(0);
}

void CQtCatalogDeviceDialog::Refresh()
{
    setWindowTitle(Q(m_model.GetWindowCaption()));
    m_ok->setText(Q(m_model.m_strOkCaption));
    SetChecked(m_keyReader, m_model.m_bKeyReaderChecked);
    SetChecked(m_hsm, m_model.m_bHsmChecked);
    SetChecked(m_tcpip, m_model.m_bTcpipChecked);
    SetChecked(m_pcsc, m_model.m_bPcscChecked);
    m_keyReader->setEnabled(m_model.m_bKindEnabled);
    m_hsm->setEnabled(m_model.m_bKindEnabled);
    m_tcpip->setEnabled(m_model.m_bTcpipEnabled);
    m_pcsc->setEnabled(m_model.m_bPcscEnabled);
    m_readers->setEnabled(m_model.m_bReadersEnabled);
    // The index is set only when it differs, so a matching selection is not reset.
    if (m_readers->currentIndex() != m_model.m_nReader)
        m_readers->setCurrentIndex(m_model.m_nReader);
    m_ip->setEnabled(m_model.m_bIpEnabled);
    m_port->setEnabled(m_model.m_bPortEnabled);
    m_getLmk->setEnabled(m_model.m_bGetLmkEnabled);
    m_lmkLabel->setEnabled(m_model.m_bGetLmkEnabled);
    m_lmkValue->setText(Q(m_model.m_strLmkShown));
}

void RegisterQtResourceDialogs()
{
    CQtUiPort::RegisterView("ResourceProp", [](CUiDialog& dialog) {
        // The cast is unchecked, so the port must call this view only with a CdlgResourceProp.
        CQtResourcePropDialog window(static_cast<CdlgResourceProp&>(dialog));
        // exec runs the window modally, and Result is read after it returns, while the window is
        // still on the stack.
        window.exec();
        return window.Result();
    });
    CQtUiPort::RegisterView("CatalogDevice", [](CUiDialog& dialog) {
        // The same rule holds here: this view may only receive a CdlgCatalogDevice.
        CQtCatalogDeviceDialog window(static_cast<CdlgCatalogDevice&>(dialog));
        window.exec();
        return window.Result();
    });
}
