// The Qt windows of the Ping and Test HSM dialogs: they show what the dialog
// models hold and hand every user action to them.
#pragma once

#include <QDialog>

class CdlgPing;
class CdlgTestHSM;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CQtPingDialog : public QDialog {
    Q_OBJECT
public:
    explicit CQtPingDialog(CdlgPing& model, QWidget* parent = nullptr);
    ~CQtPingDialog() override;

    // The model's result for how the window ended.
    int Result() const { return m_result; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void Refresh();

    CdlgPing& m_model;
    QLineEdit* m_ip[4];
    QLineEdit* m_port;
    QPlainTextEdit* m_results;
    QPushButton* m_test;
    QPushButton* m_close;
    int m_result = 2; // IDCANCEL
};

class CQtTestHsmDialog : public QDialog {
    Q_OBJECT
public:
    explicit CQtTestHsmDialog(CdlgTestHSM& model, QWidget* parent = nullptr);

    void ClickTest(); // also for tests

private:
    void Refresh();

    CdlgTestHSM& m_model;
    QComboBox* m_type;
    QRadioButton* m_default;
    QRadioButton* m_userDefined;
    QLineEdit* m_command;
    QPlainTextEdit* m_response;
    QLineEdit* m_timeOut;
    QPushButton* m_test;
    bool m_refreshing = false;
};

// Sets the wait cursor handler of the class library to Qt's override cursor.
void InstallQtWaitCursor();

// The Ping and Test HSM windows, shown for their dialogs through the UI port.
void RegisterQtDeviceDialogs();
