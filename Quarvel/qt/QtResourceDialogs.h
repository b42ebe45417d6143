// The Qt windows of the Resource Properties and catalog device dialogs, and
// the IP address control: four numeric fields, a blank one is not 0.
#pragma once

#include <QDialog>
#include <QWidget>

class CdlgCatalogDevice;
class CdlgResourceProp;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

class CQtIpAddressControl : public QWidget {
    Q_OBJECT
public:
    explicit CQtIpAddressControl(QWidget* parent = nullptr);
    // Each field's text: "" when blank, else 0..255.
    QString Field(int index) const;
    void SetField(int index, const QString& text);

signals:
    void edited();

private:
    QLineEdit* m_fields[4];
};

class CQtResourcePropDialog : public QDialog {
    Q_OBJECT
public:
    explicit CQtResourcePropDialog(CdlgResourceProp& model, QWidget* parent = nullptr);
    int Result() const { return m_result; }
    QTreeWidget* AvailableList() const { return m_lists[0]; }
    QTreeWidget* AssignedList() const { return m_lists[1]; }

private:
    void Refresh();
    void Clicked(int which, int row);

    CdlgResourceProp& m_model;
    QTreeWidget* m_lists[2];
    QGroupBox* m_mapping;
    QRadioButton* m_global;
    QRadioButton* m_local;
    QPushButton* m_assign;
    QPushButton* m_unassign;
    QPushButton* m_test;
    QLabel* m_ipLabel;
    QLabel* m_portLabel;
    QLabel* m_ipDetails;
    QLabel* m_portDetails;
    QLabel* m_title;
    int m_result = 2; // IDCANCEL
    bool m_refreshing = false;
};

class CQtCatalogDeviceDialog : public QDialog {
    Q_OBJECT
public:
    explicit CQtCatalogDeviceDialog(CdlgCatalogDevice& model, QWidget* parent = nullptr);
    int Result() const { return m_result; }
    CQtIpAddressControl* IpControl() const { return m_ip; }
    void ClickOk(); // also for tests

private:
    // The controls into the model's texts, before any of its actions.
    void Store();
    void Refresh();
    void Focus();

    CdlgCatalogDevice& m_model;
    QLineEdit* m_name;
    QRadioButton* m_keyReader;
    QRadioButton* m_hsm;
    QRadioButton* m_tcpip;
    QRadioButton* m_pcsc;
    QComboBox* m_readers;
    CQtIpAddressControl* m_ip;
    QLineEdit* m_port;
    QPushButton* m_testDevice;
    QPushButton* m_getLmk;
    QLabel* m_lmkLabel;
    QLabel* m_lmkValue;
    QPushButton* m_ok;
    int m_result = 2; // IDCANCEL
};

// Both windows, shown for their dialogs through the UI port.
void RegisterQtResourceDialogs();
