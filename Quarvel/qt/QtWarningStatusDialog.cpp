/*
 * Builds a Qt window for a CdlgWarningStatus model, filled from the model's caption, column title
 * and width, rows and question, with Yes and No buttons. It then registers it under
 * "WarningStatus" with the Qt UI port. The port's callback runs the window modally and hands back
 * the code stored in m_result.
 */
#include "QtWarningStatusDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "QtUiPort.h"
#include "UiPort.h"
#include "dlgWarningStatus.h"

namespace {

// The length comes from the CString, so the bytes are read as UTF-8 without scanning for a
// terminator.
QString Q(const CString& s)
{
    return QString::fromUtf8(s.GetString(), s.GetLength());
}

} // namespace

CQtWarningStatusDialog::CQtWarningStatusDialog(CdlgWarningStatus& model, QWidget* parent)
    : QDialog(parent),
      m_model(model),
      m_list(new QTreeWidget)
{
    setWindowTitle(Q(model.GetWindowCaption()));
    auto* layout = new QVBoxLayout(this);
    m_list->setObjectName("WarningList");
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({Q(model.m_columnTitle)});
    m_list->setColumnWidth(0, model.m_columnWidth);
    m_list->setMinimumWidth(model.m_columnWidth + 8);
    for (const CString& row : model.m_rows.vec())
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(row)}));
    layout->addWidget(m_list);

    auto* bottom = new QHBoxLayout;
    auto* question = new QLabel(Q(model.m_question));
    question->setObjectName("WarningQuestion");
    bottom->addWidget(question, 1);
    auto* yes = new QPushButton("&Yes");
    auto* no = new QPushButton("&No");
    // Enter presses No, which keeps the configuration window open.
    no->setDefault(true);
    bottom->addWidget(yes);
    bottom->addWidget(no);
    layout->addLayout(bottom);
    connect(yes, &QPushButton::clicked, this, &CQtWarningStatusDialog::ClickYes);
    connect(no, &QPushButton::clicked, this, &CQtWarningStatusDialog::ClickNo);
}

void CQtWarningStatusDialog::ClickYes()
{
    // When the model's OnOK refuses, the window stays open and m_result keeps its earlier value.
    if (!m_model.OnOK())
        return;
    // Set before accept() so that Result() read after exec() returns IDOK.
    m_result = IDOK;
    accept();
}

void CQtWarningStatusDialog::ClickNo()
{
    m_result = IDCANCEL;
    reject();
}

void RegisterQtWarningStatusDialog()
{
    CQtUiPort::RegisterView("WarningStatus", [](CUiDialog& dialog) {
        // The cast holds only for dialogs routed to "WarningStatus". The window has no parent, and
        // exec() blocks until Yes or No closes it.
        CQtWarningStatusDialog window(static_cast<CdlgWarningStatus&>(dialog));
        window.exec();
        return window.Result();
    });
}
