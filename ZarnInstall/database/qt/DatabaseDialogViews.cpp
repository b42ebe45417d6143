/*
 * Builds Qt views for dialog models that are known only by their names. CDatabaseDialogView lays
 * out the create database, MULTOS, server name and DB2 dialogs in template dialog units and copies
 * each model's fields into widgets. On OK it writes the widgets back and lets the model's OnOK
 * decide whether the dialog closes. Run repeats the modal loop until the model accepts or the user
 * cancels, then wipes the password field. CConvertProgressView is a modeless window that re-reads
 * its model's status on each Update. RegisterDatabaseDialogViews binds all of these to their model
 * names.
 */
#include "DatabaseDialogViews.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include <cstring>

#include "QtUiPort.h"

namespace {

// Dialog units of the templates to pixels, from the font's average
// character (a quarter of its width, an eighth of its height), as Windows
// scales templates.
struct DialogUnits {
    int baseX, baseY;
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics m(font);
        const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        // Half of the 52 letters' width over 26, rounded, which is their average width. An advance
        // of 312 pixels gives 312/26 = 12 and (12+1)/2 = 6, so X(50) = 50*6/4 = 75 pixels.
        baseX = (m.horizontalAdvance(letters) / 26 + 1) / 2;
        // The full line height; with 16 pixels, Y(14) = 14*16/8 = 28.
        baseY = m.height();
    }
    int X(int dlu) const { return dlu * baseX / 4; }
    int Y(int dlu) const { return dlu * baseY / 8; }
};

// Measures the application font again on each call, so the layout follows the current font.
int Px(int dluX)
{
    return DialogUnits(QApplication::font()).X(dluX);
}
int Py(int dluY)
{
    return DialogUnits(QApplication::font()).Y(dluY);
}

QString Q(const CString& text)
{
    return QString::fromUtf8(text.GetString());
}

CString C(const QString& text)
{
    // UTF-8 in both directions, like Q, so text round-trips between models and widgets.
    return CString(text.toUtf8().constData());
}

// Wipes the edit's text; setText also drops its undo history.
void Wipe(QLineEdit* edit)
{
    if (!edit)
        return;
    edit->setText(QString(edit->text().size(), QChar(' ')));
    edit->clear();
    edit->setModified(false);
}

} // namespace

// Makes the widget a child of the dialog, which owns and deletes it, and converts the template
// rectangle to pixels.
QWidget* CDatabaseDialogView::At(QWidget* w, int x, int y, int cx, int cy)
{
    w->setParent(this);
    w->setGeometry(Px(x), Py(y), Px(cx), Py(cy));
    return w;
}

QLabel* CDatabaseDialogView::Label(const char* text, int x, int y, int cx, int cy, Qt::Alignment align)
{
    QString t = QString::fromUtf8(text);
    // Drops each & not followed by another &, the template's mnemonic marker. "&User name:" shows
    // "User name:", and "a&&b" keeps the first & and loses the second, giving "a&b".
    auto* label = new QLabel(t.replace(QRegularExpression("&(?!&)"), ""), this);
    label->setAlignment(align | Qt::AlignTop);
    // A label taller than 10 dialog units counts as multi-line and wraps. A shorter one can only
    // widen, below.
    label->setWordWrap(cy > 10);
    At(label, x, y, cx, cy);
    // A font wider than the template's may not cut a one-line label.
    if (cy <= 10 && label->sizeHint().width() > label->width())
        label->resize(label->sizeHint().width(), label->height());
    return label;
}

CDatabaseDialogView::CDatabaseDialogView(CUiDialog& dialog) : m_dialog(dialog)
{
    const char* name = dialog.DialogName();
    // Each flag picks one layout. Create and MULTOS share the login fields, so m_login is set for
    // both, while m_create is set only for create.
    const bool create = std::strcmp(name, "CdlgCreateDatabase") == 0;
    const bool multos = std::strcmp(name, "CdlgInstallMultos") == 0;
    // The models come from a loaded library: known by name, not by type.
    if (create || multos)
        m_login = static_cast<CdlgServerLogin*>(&dialog);
    if (create)
        m_create = static_cast<CdlgCreateDatabase*>(&dialog);
    if (std::strcmp(name, "CdlgServerName") == 0)
        m_server = static_cast<CdlgServerName*>(&dialog);
    if (std::strcmp(name, "CdlgCreateDb2Database") == 0)
        m_db2 = static_cast<CdlgCreateDb2Database*>(&dialog);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto button = [this](const char* text, int x, int y, bool isDefault) {
        QString t = QString::fromUtf8(text);
        auto* b = new QPushButton(t, this);
        At(b, x, y, 50, 14);
        b->setDefault(isDefault);
        b->setAutoDefault(isDefault);
        return b;
    };

    // The create dialog is taller (155 against 89) to fit the location and size rows under the
    // login, and its buttons move down to 134.
    if (m_login) {
        setWindowTitle(create ? "Create Database" : "Install Multos Database Tables");
        setFixedSize(Px(187), Py(create ? 155 : 89));
        Label("SQL Server &Instance", 7, 7, 62 + 40, 8);
        m_instance = new QComboBox(this);
        m_instance->setEditable(true);
        At(m_instance, 7, 17, 173, 13);
        // The editable combo lists the model's choices but shows the model's current instance even
        // when it is not among them.
        for (const CString& choice : m_login->m_instanceChoices)
            m_instance->addItem(Q(choice));
        m_instance->setEditText(Q(m_login->m_instance));
        Label("&User name:", 7, 35, 60, 8);
        m_user = new QLineEdit(Q(m_login->m_userName), this);
        At(m_user, 7, 44, 84, 14);
        Label("&Password:", 97, 35, 60, 8);
        m_password = new QLineEdit(this);
        m_password->setEchoMode(QLineEdit::Password);
        m_password->setText(Q(m_login->m_password));
        At(m_password, 97, 44, 83, 14);
        const int buttons = create ? 134 : 68;
        QPushButton* ok = button("O&K", 7, buttons, true);
        QPushButton* cancel = button("&Cancel", 130, buttons, false);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    if (m_create) {
        Label("Database and Log &File Location:", 7, 63, 140, 8);
        m_location = new QLineEdit(Q(m_create->m_location), this);
        At(m_location, 7, 75, 154, 14);
        auto* browse = new QPushButton("...", this);
        At(browse, 164, 75, 16, 14);
        // The typed location goes to the model before OnBrowse, so the browse starts from it, and
        // the model's answer is written back afterwards.
        connect(browse, &QPushButton::clicked, this, [this] {
            m_create->m_location = C(m_location->text());
            m_create->OnBrowse();
            m_location->setText(Q(m_create->m_location));
        });
        auto size = [this](const char* label, int x, const CString& text, QLineEdit*& edit) {
            Label(label, x, 96, 85, 8);
            edit = new QLineEdit(Q(text), this);
            // Accepts only digits, including empty text; the edit itself does no range check.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
            At(edit, x, 107, 70, 14);
            auto* spin = new QSpinBox(this);
            spin->setRange(kMinFileSizeMB, kMaxFileSizeMB);
            spin->setFixedWidth(Px(8) + 2);
            At(spin, x + 70, 107, 8, 14);
            spin->setFixedWidth(Px(8) + 2);
            bool number = false;
            const int value = Q(text).trimmed().toInt(&number);
            // Text that is not a number starts the spin at kMinFileSizeMB, but the edit keeps that
            // text.
            spin->setValue(number ? value : kMinFileSizeMB);
            // Only the spin writes to the edit; typing in the edit does not move the spin.
            connect(spin, &QSpinBox::valueChanged, edit, [edit](int v) { edit->setText(QString::number(v)); });
        };
        size("Initial Database &Size (MB):", 7, m_create->m_dataSizeText, m_dataSize);
        size("Initial &Log File Size (MB):", 101, m_create->m_logSizeText, m_logSize);
    }
    if (m_server) {
        setWindowTitle("Enter Server Name");
        setFixedSize(Px(226), Py(106));
        Label("This installation must connect to the server.", 7, 8, 195, 8);
        Label("The Database Server is on a remote computer with this &name:", 7, 20, 215, 8);
        m_serverName = new QLineEdit(Q(m_server->m_serverName), this);
        m_serverName->setMaxLength(kMaxDialogText);
        At(m_serverName, 20, 33, 120, 14);
        QPushButton* ok = button("OK", 87, 85, true);
        QPushButton* cancel = button("Cancel", 169, 85, false);
        cancel->hide(); // Escape still cancels
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    if (m_db2) {
        setWindowTitle("Create Zarn Database in DB2");
        setFixedSize(Px(187), Py(118));
        Label("&User name:", 7, 7, 60, 8);
        m_user = new QLineEdit(Q(m_db2->m_userName), this);
        // The DB2 user name is shown read-only.
        m_user->setEnabled(false);
        At(m_user, 7, 17, 84, 14);
        // The password is kept, never shown.
        auto folder = [this](const char* label, int y, const CString& text, QLineEdit*& edit, CString& member,
                             bool database) {
            Label(label, 7, y, 140, 8);
            edit = new QLineEdit(Q(text), this);
            edit->setMaxLength(kMaxDialogText);
            At(edit, 7, y + 10, 154, 14);
            auto* browse = new QPushButton("...", this);
            At(browse, 164, y + 10, 16, 14);
            QLineEdit* e = edit;
            // member refers to the model's m_location or m_logLocation, so the typed text reaches
            // the model before the browse and its answer comes back into the edit.
            connect(browse, &QPushButton::clicked, this, [this, e, &member, database] {
                member = C(e->text());
                if (database)
                    m_db2->OnBrowseDatabase();
                else
                    m_db2->OnBrowseLogFile();
                e->setText(Q(member));
            });
        };
        folder("&Database Location:", 36, m_db2->m_location, m_location, m_db2->m_location, true);
        folder("Log &File Location:", 64, m_db2->m_logLocation, m_logLocation, m_db2->m_logLocation, false);
        QPushButton* ok = button("O&K", 7, 97, true);
        QPushButton* cancel = button("&Cancel", 130, 97, false);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        m_location->setFocus();
    }
    if (m_instance)
        m_instance->setFocus();
    if (m_serverName)
        m_serverName->setFocus();
}

CDatabaseDialogView::~CDatabaseDialogView()
{
    Forget();
}

void CDatabaseDialogView::Focus(int control)
{
    QWidget* w = nullptr;
    switch (control) {
    case IDC_DATA_SIZE:
        w = m_dataSize;
        break;
    case IDC_LOG_SIZE:
        w = m_logSize;
        break;
    case IDC_LOCATION:
        w = m_location;
        break;
    default:
        // Any other control id falls back to the instance combo; in dialogs without one, w stays
        // null and focus does not move.
        w = m_instance;
        break;
    }
    if (w) {
        w->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->selectAll();
    }
}

bool CDatabaseDialogView::Apply()
{
    if (m_server) {
        m_server->m_serverName = C(m_serverName->text());
        // The server name and DB2 dialogs return their model's answer directly; only the
        // login-based dialogs reach the shared OnOK below.
        return m_server->OnOK();
    }
    if (m_db2) {
        m_db2->m_location = C(m_location->text());
        m_db2->m_logLocation = C(m_logLocation->text());
        return m_db2->OnOK();
    }
    if (m_create) {
        // Every field is written before OnOK, so the model checks what is on screen.
        m_create->m_location = C(m_location->text());
        m_create->m_logSizeText = C(m_logSize->text());
        m_create->m_dataSizeText = C(m_dataSize->text());
    }
    if (m_login) {
        m_login->m_instance = C(m_instance->currentText());
        m_login->m_password = C(m_password->text());
        m_login->m_userName = C(m_user->text());
    }
    if (m_dialog.OnOK())
        return true;
    // When the model refuses, it names the offending control, which gets focus with its text
    // selected for retyping.
    if (m_login)
        Focus(m_login->GetFocusControl());
    return false;
}

void CDatabaseDialogView::Forget()
{
    Wipe(m_password);
}

int CDatabaseDialogView::Run()
{
    int result = IDCANCEL;
    // Each accepted exec runs Apply. A refusal reopens the dialog with the fields as typed, while
    // Cancel or Escape leaves the loop with IDCANCEL.
    while (exec() == QDialog::Accepted) {
        if (Apply()) {
            result = IDOK;
            break;
        }
    }
    // The server name in the field counts however the dialog ends.
    if (result == IDCANCEL && m_server)
        m_server->m_serverName = C(m_serverName->text());
    // The password field is wiped on every exit, after the model has taken its copy.
    Forget();
    return result;
}

CConvertProgressView::CConvertProgressView(const CdlgConvertProgress& progress) : m_progress(progress)
{
    setWindowTitle("Zarn Install");
    QFont f = font();
    f.setPointSize(12);
    setFont(f);
    const DialogUnits u(f);
    // Uses units from this window's 12-point font rather than Px and Py, because its font differs
    // from the application's.
    setFixedSize(u.X(173), u.Y(98));
    auto label = [this, u](const QString& text, int x, int y, int cx, int cy, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        l->setGeometry(u.X(x), u.Y(y), u.X(cx), u.Y(cy));
        l->setAlignment(align | Qt::AlignTop);
        l->setWordWrap(true);
        return l;
    };
    label(CdlgConvertProgress::kWaitText, 7, 3, 159, 8, Qt::AlignHCenter);
    label(QString::fromUtf8(CdlgConvertProgress::kExplanation), 7, 15, 159, 48, Qt::AlignLeft);
    m_status = label(QString(), 7, 68, 159, 23, Qt::AlignHCenter);
    Update();
}

void CConvertProgressView::Update()
{
    // Reads the model through a stored reference, so the model must outlive the view.
    m_status->setText(Q(m_progress.Status()));
}

void RegisterDatabaseDialogViews(const QtViewRegistrar& registrar)
{
    // One runner serves all four names; the view's constructor picks the layout from the dialog's
    // name.
    auto run = [](CUiDialog& dialog) {
        CDatabaseDialogView view(dialog);
        return view.Run();
    };
    registrar.view("CdlgCreateDatabase", run);
    registrar.view("CdlgInstallMultos", run);
    registrar.view("CdlgServerName", run);
    registrar.view("CdlgCreateDb2Database", run);
    CQtUiPort::ModelessView progress;
    // The update hook casts the widget back to CConvertProgressView, so it expects widgets made by
    // this open.
    progress.open = [](CUiModeless& window) -> QWidget* {
        return new CConvertProgressView(static_cast<CdlgConvertProgress&>(window));
    };
    progress.update = [](QWidget* widget, CUiModeless&) { static_cast<CConvertProgressView*>(widget)->Update(); };
    registrar.modeless("CdlgConvertProgress", progress);
}
