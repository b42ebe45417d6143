// The Qt windows of the file commands' dialogs: choosing stored
// configurations (Open, Delete, Export) and naming one (Save As). They show
// what the models hold and hand every user action to them.
#pragma once

#include <QDialog>

class CConfigListDialog;
class CdlgConfigName;
class QLineEdit;
class QListWidget;

class CQtConfigListDialog : public QDialog {
    Q_OBJECT
public:
    // Export chooses several entries; Open and Delete one, a double click doing OK.
    explicit CQtConfigListDialog(CConfigListDialog& model, QWidget* parent = nullptr);
    int Result() const { return m_result; }

private:
    void SelectionToModel();
    void Ok();

    CConfigListDialog& m_model;
    QListWidget* m_list;
    int m_result = 2; // IDCANCEL
};

class CQtConfigNameDialog : public QDialog {
    Q_OBJECT
public:
    explicit CQtConfigNameDialog(CdlgConfigName& model, QWidget* parent = nullptr);
    int Result() const { return m_result; }

private:
    CdlgConfigName& m_model;
    QLineEdit* m_name;
    int m_result = 2;
};

// The windows above, shown for their dialogs through the UI port.
void RegisterQtConfigListDialogs();
