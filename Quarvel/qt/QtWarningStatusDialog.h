// The Qt window of the unconfigured-resources warning asked before a
// configuration window closes: the list of warnings and the Yes/No question.
#pragma once

#include <QDialog>

class CdlgWarningStatus;
class QTreeWidget;

class CQtWarningStatusDialog : public QDialog {
    Q_OBJECT
public:
    explicit CQtWarningStatusDialog(CdlgWarningStatus& model, QWidget* parent = nullptr);
    int Result() const { return m_result; }
    QTreeWidget* WarningList() const { return m_list; }
    // "Yes" closes the configuration window, "No" keeps it open.
    void ClickYes();
    void ClickNo();

private:
    CdlgWarningStatus& m_model;
    QTreeWidget* m_list;
    int m_result = 2; // IDCANCEL
};

// Shows the window above for its dialog through the UI port.
void RegisterQtWarningStatusDialog();
