// The Application Paths window: the editable folder list with its in-place
// edit and "..." button, and the bar of New, Delete, Move Up and Move Down,
// over the dialog model that holds every rule.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include "dlgAppPaths.h"

class CQtListBoxEx;

class CQtInPlaceEdit : public QLineEdit {
public:
    CQtInPlaceEdit(CQtListBoxEx& list, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CQtListBoxEx& m_list;
};

class CQtInPlaceButton : public QToolButton {
public:
    CQtInPlaceButton(CQtListBoxEx& list, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CQtListBoxEx& m_list;
};

class CQtListBoxEx : public QListWidget {
public:
    CQtListBoxEx(CListBoxEx& model, QWidget* parent = nullptr);

    CListBoxEx& Model() { return m_model; }
    // Shows what the model holds: entries, selection, the in-place controls.
    void Sync();
    FocusTarget TargetOf(QWidget* widget) const;
    CQtInPlaceEdit* InPlaceEdit() const { return m_edit; }
    CQtInPlaceButton* InPlaceButton() const { return m_button; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The user's selection went to the model.
    void TakeSelection();
    int InsertionIndex(const QPoint& at) const;

    CListBoxEx& m_model;
    CQtInPlaceEdit* m_edit;
    CQtInPlaceButton* m_button;
    bool m_syncing = false;
};

class CQtAppPathsDialog : public QDialog {
public:
    explicit CQtAppPathsDialog(CdlgAppPaths& model, QWidget* parent = nullptr);
    // Modal; IDOK when the model's OK rules passed.
    int Run();
    CQtListBoxEx* List() const { return m_list; }
    QToolButton* BarButton(CListBoxExButtonBar::Button button) const { return m_bar[button]; }

    void accept() override;

private:
    CdlgAppPaths& m_model;
    CQtListBoxEx* m_list;
    QToolButton* m_bar[4] = {};
};

// Registers the window with the UI port under the dialog's name.
void RegisterAppPathsView();
