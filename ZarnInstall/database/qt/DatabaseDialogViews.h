// Qt windows of the installer's database dialogs. Each mirrors its model:
// the model's members fill the controls, OK copies them back and runs the
// model's rules (the dialog stays open on the field a rule names).
#pragma once

#include <QDialog>

#include "DatabaseDialogs.h"
#include "QtUiPort.h"

class QComboBox;
class QLineEdit;
class QSpinBox;
class QLabel;

// The registration calls of a Qt UI port: this program's own, or those of the
// program that loaded the installer library.
struct QtViewRegistrar {
    void (*view)(const char* dialogName, CQtUiPort::View view);
    void (*modeless)(const char* windowName, CQtUiPort::ModelessView view);
};

// Registers the views of CdlgCreateDatabase, CdlgInstallMultos,
// CdlgServerName and CdlgCreateDb2Database, and the window of
// CdlgConvertProgress, through the registrar.
void RegisterDatabaseDialogViews(const QtViewRegistrar& registrar);
// The same with this program's own Qt UI port.
inline void RegisterDatabaseDialogViews()
{
    RegisterDatabaseDialogViews({&CQtUiPort::RegisterView, &CQtUiPort::RegisterModelessView});
}

class CDatabaseDialogView : public QDialog {
public:
    // dialog: one of the three modal models (known by its name).
    explicit CDatabaseDialogView(CUiDialog& dialog);
    ~CDatabaseDialogView() override;

    // Runs until OK passes the rules or the user cancels: IDOK or IDCANCEL.
    int Run();
    // OK: the controls into the model and its rules; false keeps it open.
    bool Apply();
    // Empties the password control, so no password outlives the dialog.
    void Forget();
    QLineEdit* PasswordEdit() const { return m_password; }

private:
    QWidget* At(QWidget* w, int x, int y, int cx, int cy);
    QLabel* Label(const char* text, int x, int y, int cx, int cy, Qt::Alignment align = Qt::AlignLeft);
    void Focus(int control);

    CUiDialog& m_dialog;
    CdlgServerLogin* m_login = nullptr;
    CdlgCreateDatabase* m_create = nullptr;
    CdlgServerName* m_server = nullptr;
    CdlgCreateDb2Database* m_db2 = nullptr;
    QComboBox* m_instance = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_location = nullptr;
    QLineEdit* m_dataSize = nullptr;
    QLineEdit* m_logSize = nullptr;
    QLineEdit* m_serverName = nullptr;
    QLineEdit* m_logLocation = nullptr;
};

// The modeless conversion window: its texts and the model's status line.
class CConvertProgressView : public QDialog {
public:
    explicit CConvertProgressView(const CdlgConvertProgress& progress);
    void Update();

private:
    const CdlgConvertProgress& m_progress;
    QLabel* m_status = nullptr;
};
