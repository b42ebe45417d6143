/*
 * Builds the Qt windows for the Open and Export configuration lists and for the configuration name
 * prompt, each over a dialog model it holds by reference. The list window copies the model's
 * entries into a QListWidget, rebuilds the model's selection from the widget on every change, and
 * lets the model's OnOK or OnDblclkList decide whether it closes. The name window writes the
 * field's text into the model just before OnOK. RegisterQtConfigListDialogs binds these windows to
 * dialog names in the UI port; each runs modally with exec and reports IDOK only when the model
 * accepted.
 */
#include "QtConfigListDialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "ConfigListDialogs.h"
#include "QtUiPort.h"
#include "UiPort.h"
#include "dlgConfigName.h"

namespace {

// Passing the length makes fromUtf8 read exactly the bytes the CString holds.
QString Q(const CString& s)
{
    return QString::fromUtf8(s.GetString(), s.GetLength());
}

// Goes back through UTF-8 bytes, so text survives a round trip with Q.
CString C(const QString& s)
{
    return CString(s.toUtf8().toStdString());
}

// Without stored configurations the model leaves its caption unset; the
// window keeps a title of its own then.
QString Caption(const CDialog& model, const char* fallback)
{
    const CString& caption = model.GetWindowCaption();
    return caption.IsEmpty() ? QString(fallback) : Q(caption);
}

} // namespace

CQtConfigListDialog::CQtConfigListDialog(CConfigListDialog& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    // Open is told apart from Export by the model's dynamic type. Any model that is not a
    // CdlgOpenConfig gets the Export title, the Export control id and multiple selection.
    auto* open = dynamic_cast<CdlgOpenConfig*>(&model);
    setWindowTitle(Caption(model, open ? "Open Configuration" : "Export Configuration"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget;
    // Names the widget after the model's control id, as in "control1001" for an id of 1001.
    m_list->setObjectName(
        QString("control%1").arg(open ? int(CdlgOpenConfig::IDC_CONFIG_LIST) : int(CdlgExportConfig::IDC_CONFIG_LIST)));
    m_list->setSelectionMode(open ? QAbstractItemView::SingleSelection : QAbstractItemView::MultiSelection);
    m_list->setMinimumSize(260, 200);
    for (const CString& entry : model.GetEntries().vec())
        m_list->addItem(Q(entry));
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    // The model keeps no selection of its own until the user makes one.
    m_model.ClearSelection();
    // Every selection change rebuilds the model's selection from the widget, so the model follows
    // the list.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &CQtConfigListDialog::SelectionToModel);
    if (open) {
        // A double click selects the item and pushes the selection first, so OnDblclkList judges
        // that entry. If it refuses, the window stays open.
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this, open](QListWidgetItem* item) {
            item->setSelected(true);
            SelectionToModel();
            if (open->OnDblclkList()) {
                m_result = IDOK;
                accept();
            }
        });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &CQtConfigListDialog::Ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Clearing first drops rows the user deselected. Rows are then visited top to bottom, so the model
// gets its selections in list order and by their text.
void CQtConfigListDialog::SelectionToModel()
{
    m_model.ClearSelection();
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->isSelected())
            m_model.Select(C(m_list->item(row)->text()));
    }
}

void CQtConfigListDialog::Ok()
{
    // The selection is pushed once more before OnOK. On refusal the window stays open and focus
    // returns to the list.
    SelectionToModel();
    if (m_model.OnOK()) {
        m_result = IDOK;
        accept();
    } else {
        m_list->setFocus();
    }
}

CQtConfigNameDialog::CQtConfigNameDialog(CdlgConfigName& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(Caption(model, "Configuration Name"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Configuration Name"));
    m_name = new QLineEdit(Q(model.m_strConfigName));
    m_name->setObjectName(QString("control%1").arg(int(CdlgConfigName::IDC_CONFIG_NAME)));
    m_name->setMaxLength(CdlgConfigName::kMaxNameLength);
    m_name->setMinimumWidth(260);
    layout->addWidget(m_name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The edited text reaches the model before OnOK, so the model judges what the field shows
        // now. Its length is already capped at kMaxNameLength by setMaxLength.
        m_model.m_strConfigName = C(m_name->text());
        m_model.GotoDlgCtrl(0);
        if (m_model.OnOK()) {
            m_result = IDOK;
            accept();
        } else if (m_model.GetFocusControl() == CdlgConfigName::IDC_CONFIG_NAME) {
            m_name->setFocus();
            m_name->selectAll();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RegisterQtConfigListDialogs()
{
    // Both list dialogs share one view. The constructor takes Open or Export behaviour from the
    // model's type, not from the registered name.
    for (const char* name : {"OpenConfig", "ExportConfig"}) {
        CQtUiPort::RegisterView(name, [](CUiDialog& dialog) {
            // Precondition: a dialog registered under these names must be a CConfigListDialog,
            // since static_cast checks nothing. The window lives on the stack for the modal run,
            // and Result is read after exec returns.
            CQtConfigListDialog window(static_cast<CConfigListDialog&>(dialog));
            window.exec();
            return window.Result();
        });
    }
    CQtUiPort::RegisterView("ConfigName", [](CUiDialog& dialog) {
        CQtConfigNameDialog window(static_cast<CdlgConfigName&>(dialog));
        window.exec();
        return window.Result();
    });
}
