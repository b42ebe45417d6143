/*
 * Shows Win32-style message requests (caption, text and MB_ flags) as a QMessageBox and turns the
 * pressed Qt button back into the ID the callers expect. ButtonsOf pairs Qt buttons with IDs for
 * the type bits; ShowMessage builds the box from those pairs, marks DefaultAnswer's button, runs
 * the box modally and maps the result. Dialogs are not shown by this port.
 */
#include "QtUiPort.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

struct Button {
    QMessageBox::StandardButton qt;
    int id;
};

// Only the MB_TYPEMASK bits pick buttons; MB_OK and any type not listed give a single OK.
std::vector<Button> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

} // namespace

int CQtUiPort::ShowMessage(const UiMessage& message)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromLocal8Bit(message.caption.GetString()));
    box.setText(QString::fromLocal8Bit(message.text.GetString()));
    switch (message.type & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const auto buttons = ButtonsOf(message.type);
    QMessageBox::StandardButtons set;
    for (const auto& b : buttons)
        set |= b.qt;
    box.setStandardButtons(set);
    // The default ID is matched against the pairs; an ID not among them leaves Qt's own choice.
    const int def = DefaultAnswer(message.type);
    for (const auto& b : buttons)
        if (b.id == def)
            box.setDefaultButton(b.qt);
    // Either flag keeps the box above other windows.
    if (message.type & (MB_SYSTEMMODAL | MB_TOPMOST))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec returns the pressed StandardButton. A result matching no pair falls back to IDOK for a
    // plain OK box and IDCANCEL for any other.
    const int pressed = box.exec();
    for (const auto& b : buttons)
        if (b.qt == pressed)
            return b.id;
    return (message.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

// Always IDCANCEL: this class runs no dialog.
int CQtUiPort::RunDialog(CUiDialog&)
{
    return IDCANCEL;
}
