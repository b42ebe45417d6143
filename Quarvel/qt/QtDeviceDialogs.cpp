/*
 * Qt windows over the Ping and Test HSM dialog models, plus a wait-cursor hook and the
 * registration of both windows with the UI port. The Ping window redraws whenever the model
 * reports a change and drains the model's message sink on the GUI thread. The model's waker, which
 * a reader thread may call, only posts a custom event; event() then calls PumpMessages. The Test
 * HSM window forwards each user action to a model method, and Refresh then copies every field,
 * enable flag and read-only flag back from the model. Both windows own no data and are shown
 * modally with exec.
 */
#include "QtDeviceDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

#include "QtUiPort.h"
#include "UiPort.h"
#include "WaitCursor.h"
#include "dlgPing.h"
#include "dlgTestHSM.h"

namespace {

QString Q(const CString& s)
{
    return QString::fromUtf8(s.GetString(), s.GetLength());
}

CString C(const QString& s)
{
    return CString(s.toUtf8().toStdString());
}

// Posted by the reader thread: messages wait in the dialog's sink.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

CQtPingDialog::CQtPingDialog(CdlgPing& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(Q(model.GetWindowCaption().IsEmpty() ? CString("Ping") : model.GetWindowCaption()));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("IP Address:"), 0, 0);
    auto* ipRow = new QHBoxLayout;
    ipRow->setSpacing(2);
    for (int k = 0; k < 4; ++k) {
        m_ip[k] = new QLineEdit;
        m_ip[k]->setEnabled(false);
        m_ip[k]->setMaximumWidth(44);
        m_ip[k]->setAlignment(Qt::AlignCenter);
        // Octets are taken from the high byte down. For 0xC0A80001, the shifts 24, 16, 8 and 0
        // give 192, 168, 0 and 1. The fields are disabled, so they only display the address.
        m_ip[k]->setText(QString::number((model.m_dwIpAddress >> (24 - 8 * k)) & 0xFF));
        ipRow->addWidget(m_ip[k]);
        if (k < 3)
            ipRow->addWidget(new QLabel("."));
    }
    ipRow->addStretch();
    grid->addLayout(ipRow, 0, 1);
    grid->addWidget(new QLabel("Port Number:"), 1, 0);
    m_port = new QLineEdit(QString::number(model.m_nPort));
    m_port->setReadOnly(true);
    m_port->setMaximumWidth(80);
    grid->addWidget(m_port, 1, 1, Qt::AlignLeft);
    layout->addLayout(grid);
    m_results = new QPlainTextEdit;
    m_results->setReadOnly(true);
    m_results->setMinimumSize(520, 220);
    layout->addWidget(m_results);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_test = new QPushButton("&Test");
    m_test->setDefault(true);
    m_close = new QPushButton("Close");
    buttons->addWidget(m_test);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    // Test only calls the model. What the run changes comes back through the changed handler
    // installed below, which calls Refresh.
    connect(m_test, &QPushButton::clicked, this, [this] { m_model.OnTest(); });
    // Close goes through the model's OnOK, which may refuse. Refresh enables the button only while
    // m_bCloseEnabled holds.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_model.OnOK()) {
            m_result = IDOK;
            accept();
        }
    });
    m_model.SetChangedHandler([this] { Refresh(); });
    // The waker may run on another thread, so it only posts an event. postEvent takes ownership of
    // the event and delivers it on this window's thread, where event() pumps the messages.
    m_model.SetWaker([this] { QCoreApplication::postEvent(this, new QEvent(kWakeEvent)); });
    // The first fill, before the window shows, from whatever the model already holds.
    Refresh();
}

CQtPingDialog::~CQtPingDialog()
{
    // After this no reader thread can reach the window.
    m_model.SetWaker(nullptr);
    // The changed handler also captures this, so it is cleared as well, since the model outlives
    // the window.
    m_model.SetChangedHandler(nullptr);
}

void CQtPingDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The run started with the dialog's initialisation, before this window could be woken.
    m_model.PumpMessages();
    // Refresh follows the pump, so the window shows the state after the queued messages.
    Refresh();
}

bool CQtPingDialog::event(QEvent* e)
{
    // Wake events are consumed here and never reach QDialog; every other event takes the normal
    // path.
    if (e->type() == kWakeEvent) {
        m_model.PumpMessages();
        return true;
    }
    return QDialog::event(e);
}

void CQtPingDialog::reject()
{
    // Esc or the close box, also while a run goes on: the run stops.
    m_model.OnCancel();
    // IDCANCEL is set whatever OnCancel does, and the window always closes.
    m_result = IDCANCEL;
    QDialog::reject();
}

void CQtPingDialog::Refresh()
{
    m_test->setText(Q(m_model.m_strTestCaption));
    m_close->setEnabled(m_model.m_bCloseEnabled);
    // CR LF pairs become LF for the text edit, so "a\r\nb" shows as two lines, "a" and "b".
    const QString text = Q(m_model.m_strResults).replace("\r\n", "\n");
    // The text is replaced only when it differs, so a refresh with nothing new keeps the user's
    // scroll position. A change scrolls to the end so the newest output shows.
    if (m_results->toPlainText() != text) {
        m_results->setPlainText(text);
        m_results->verticalScrollBar()->setValue(m_results->verticalScrollBar()->maximum());
    }
    // The caption is read again on each refresh, so a caption the model sets later shows too. It
    // falls back to "Ping" while empty.
    setWindowTitle(Q(m_model.GetWindowCaption().IsEmpty() ? CString("Ping") : m_model.GetWindowCaption()));
}

CQtTestHsmDialog::CQtTestHsmDialog(CdlgTestHSM& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle("Test HSM");
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel("HSM Type:"), 0, 0);
    m_type = new QComboBox;
    // The combo index is passed on as the model's HSM type, so the item order must match the
    // model's numbering, with "Custom" at index 1.
    m_type->addItems({"Thales HSM Series", "Custom"});
    top->addWidget(m_type, 0, 1);
    top->addWidget(new QLabel("Time-out Value "), 0, 2);
    m_timeOut = new QLineEdit;
    // Only digits, or nothing, can be typed. The text goes to the model as it is, with no
    // conversion to a number here.
    m_timeOut->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_timeOut));
    m_timeOut->setMaximumWidth(60);
    top->addWidget(m_timeOut, 0, 3);
    top->addWidget(new QLabel("(Sec.)"), 0, 4);
    layout->addLayout(top);

    auto* commandBox = new QGroupBox("Command Data Sent");
    auto* commandLayout = new QVBoxLayout(commandBox);
    auto* radios = new QHBoxLayout;
    m_default = new QRadioButton("Default");
    m_userDefined = new QRadioButton("User Defined");
    radios->addWidget(m_default);
    radios->addWidget(m_userDefined);
    radios->addStretch();
    commandLayout->addLayout(radios);
    m_command = new QLineEdit;
    m_command->setMinimumWidth(420);
    commandLayout->addWidget(m_command);
    layout->addWidget(commandBox);

    auto* responseBox = new QGroupBox("Response Data");
    auto* responseLayout = new QVBoxLayout(responseBox);
    m_response = new QPlainTextEdit;
    m_response->setMinimumHeight(90);
    responseLayout->addWidget(m_response);
    layout->addWidget(responseBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_test = new QPushButton("Test");
    m_test->setDefault(true);
    auto* close = new QPushButton("Close");
    buttons->addWidget(m_test);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // activated fires only on a user's choice, not on setCurrentIndex in Refresh, so refreshing
    // does not feed back into the model.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        m_model.OnHsmTypeChanged(index);
        Refresh();
    });
    // Like activated, clicked ignores setChecked from Refresh. Default sets the kind itself before
    // asking the model for the default command, while User Defined goes through OnUserDefined.
    connect(m_default, &QRadioButton::clicked, this, [this] {
        m_model.m_nCommandKind = CdlgTestHSM::kDefaultCommand;
        m_model.SetDefaultCommand();
        Refresh();
    });
    connect(m_userDefined, &QRadioButton::clicked, this, [this] {
        m_model.OnUserDefined();
        Refresh();
    });
    // Unlike textChanged, textEdited ignores setText from Refresh, so only the user's typing
    // reaches the model.
    connect(m_command, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.OnCommandChanged(C(text));
        Refresh();
    });
    connect(m_timeOut, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.m_strTimeOutText = C(text); });
    connect(m_test, &QPushButton::clicked, this, [this] { ClickTest(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    Refresh();
}

void CQtTestHsmDialog::ClickTest()
{
    // The field is copied again before OnTest, so the test uses exactly what the field shows.
    m_model.m_strTimeOutText = C(m_timeOut->text());
    m_model.OnTest();
    Refresh();
}

void CQtTestHsmDialog::Refresh()
{
    // Refresh only reads the model and never calls its actions. Together with activated, clicked
    // and textEdited, that keeps it from looping back into the handlers above.
    m_type->setCurrentIndex(m_model.m_nHsmType);
    m_default->setEnabled(m_model.m_bDefaultEnabled);
    m_userDefined->setEnabled(m_model.m_bUserDefinedEnabled);
    // Both unchecked is allowed when "Default" is cleared for the Custom type.
    m_default->setAutoExclusive(false);
    m_userDefined->setAutoExclusive(false);
    m_default->setChecked(m_model.m_nCommandKind == CdlgTestHSM::kDefaultCommand);
    m_userDefined->setChecked(m_model.m_nCommandKind == CdlgTestHSM::kUserDefined);
    m_default->setAutoExclusive(true);
    m_userDefined->setAutoExclusive(true);
    // The command is replaced only when it differs, so the cursor keeps its place while the user
    // types. The response, by contrast, is reset on every refresh.
    if (m_command->text() != Q(m_model.m_strCommand))
        m_command->setText(Q(m_model.m_strCommand));
    m_command->setEnabled(m_model.m_bCommandEnabled);
    m_command->setReadOnly(m_model.m_bCommandReadOnly);
    m_response->setPlainText(Q(m_model.m_strResponse));
    m_response->setEnabled(m_model.m_bResponseEnabled);
    m_response->setReadOnly(m_model.m_bResponseReadOnly);
    m_timeOut->setText(Q(m_model.m_strTimeOutText));
    m_test->setEnabled(m_model.m_bTestEnabled);
    // Focus moves only for the command and time-out controls; any other focus value leaves focus
    // where it is.
    if (m_model.GetFocusControl() == CdlgTestHSM::IDC_COMMAND)
        m_command->setFocus();
    else if (m_model.GetFocusControl() == CdlgTestHSM::IDC_TIMEOUT)
        m_timeOut->setFocus();
}

void InstallQtWaitCursor()
{
    // Each show pushes one override cursor and each hide pops one. Qt stacks override cursors, so
    // shows and hides must come in pairs.
    WaitCursor::SetHandler([](bool shown) {
        if (shown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

void RegisterQtDeviceDialogs()
{
    // Each view builds its window on the stack for one modal run over the dialog passed in. The
    // static_cast requires that dialogs registered as "Ping" are CdlgPing.
    CQtUiPort::RegisterView("Ping", [](CUiDialog& dialog) {
        CQtPingDialog window(static_cast<CdlgPing&>(dialog));
        window.exec();
        return window.Result();
    });
    CQtUiPort::RegisterView("TestHSM", [](CUiDialog& dialog) {
        CQtTestHsmDialog window(static_cast<CdlgTestHSM&>(dialog));
        window.exec();
        return IDCANCEL; // "Close" is its only way out
    });
}
