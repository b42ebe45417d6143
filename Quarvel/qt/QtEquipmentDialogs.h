// The Qt windows of the Add Equipment dialogs, the one-page property sheets
// of a configuration and an equipment, and the About box: they show what the
// models hold and hand every user action to them.
#pragma once

#include <QDialog>

class CAboutBox;
class CComboBox;
class CDocPropSheet;
class CdlgAddEquipment;
class CdlgPickEquipment;
class QComboBox;

class CQtAddEquipmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit CQtAddEquipmentDialog(CdlgAddEquipment& model, QWidget* parent = nullptr);
    int Result() const { return m_result; }

private:
    void Refresh();

    CdlgAddEquipment& m_model;
    QComboBox* m_name;
    QComboBox* m_port;
    int m_result = 2; // IDCANCEL
};

class CQtPickEquipmentDialog : public QDialog {
    Q_OBJECT
public:
    explicit CQtPickEquipmentDialog(CdlgPickEquipment& model, QWidget* parent = nullptr);
    int Result() const { return m_result; }

private:
    CdlgPickEquipment& m_model;
    QComboBox* m_name;
    int m_result = 2;
};

class CQtDocPropSheet : public QDialog {
    Q_OBJECT
public:
    explicit CQtDocPropSheet(CDocPropSheet& model, QWidget* parent = nullptr);
    int Result() const { return m_result; }

private:
    QWidget* DocumentPage();
    QWidget* EquipmentPage();

    CDocPropSheet& m_model;
    int m_result = 2;
};

class CQtAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit CQtAboutBox(CAboutBox& model, QWidget* parent = nullptr);
};

// Mirrors a list model into a combo box: its entries and selection.
void ShowComboBox(const CComboBox& model, QComboBox& widget);

// The windows above, shown for their dialogs through the UI port.
void RegisterQtEquipmentDialogs();
