#include "QtUiPort.h"

#include "CommonDialogs.h"
#include "ZarnPrefix.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Button {
    QMessageBox::StandardButton qt;
    int id;
};

std::vector<Button> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

} // namespace

int CQtUiPort::ShowMessage(const UiMessage& message)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromLocal8Bit(message.caption.GetString()));
    box.setText(QString::fromLocal8Bit(message.text.GetString()));
    switch (message.type & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    const auto buttons = ButtonsOf(message.type);
    QMessageBox::StandardButtons set;
    for (const auto& b : buttons)
        set |= b.qt;
    box.setStandardButtons(set);
    const int def = DefaultAnswer(message.type);
    for (const auto& b : buttons)
        if (b.id == def)
            box.setDefaultButton(b.qt);
    if (message.type & (MB_SYSTEMMODAL | MB_TOPMOST))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const int pressed = box.exec();
    for (const auto& b : buttons)
        if (b.qt == pressed)
            return b.id;
    return (message.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

namespace {

QString Native(const CString& windowsPath)
{
    return QString::fromLocal8Bit(ZarnPrefix::ToNative(windowsPath.GetString()).c_str());
}

CString Windows(const QString& nativePath)
{
    return CString(ZarnPrefix::ToWindows(nativePath.toLocal8Bit().toStdString()));
}

// "Name (*.x)|*.x||" -> "Name (*.x);;..."
QString QtFilter(const CString& filter)
{
    QStringList parts = QString::fromLocal8Bit(filter.GetString()).split('|', Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out.join(";;");
}

int FolderView(CUiDialog& dialog)
{
    auto& folder = static_cast<CShellFolderDialog&>(dialog);
    const QString chosen = QFileDialog::getExistingDirectory(
        nullptr, QString::fromLocal8Bit(folder.m_title.GetString()).trimmed(), Native(folder.m_initialFolder));
    if (chosen.isEmpty())
        return IDCANCEL;
    folder.m_chosenPath = Windows(chosen);
    return folder.OnOK() ? IDOK : IDCANCEL;
}

int FileView(CUiDialog& dialog)
{
    auto& file = static_cast<CFileDialog&>(dialog);
    const QString title = QString::fromLocal8Bit(file.m_title.GetString());
    const QString start = Native(file.m_initialDir);
    const QString chosen = file.m_bOpenFileDialog
        ? QFileDialog::getOpenFileName(nullptr, title, start, QtFilter(file.m_filter))
        : QFileDialog::getSaveFileName(nullptr, title, start, QtFilter(file.m_filter));
    if (chosen.isEmpty())
        return IDCANCEL;
    file.m_pathName = Windows(chosen);
    return file.OnOK() ? IDOK : IDCANCEL;
}

struct Views {
    std::mutex lock;
    std::map<std::string, CQtUiPort::View> byName;
};

Views& TheViews()
{
    static Views* views = [] {
        auto* v = new Views;
        v->byName[CShellFolderDialog().DialogName()] = FolderView;
        v->byName[CFileDialog(TRUE).DialogName()] = FileView;
        return v;
    }();
    return *views;
}

} // namespace

void CQtUiPort::RegisterView(const char* dialogName, View view)
{
    Views& views = TheViews();
    std::lock_guard<std::mutex> guard(views.lock);
    views.byName[dialogName] = std::move(view);
}

int CQtUiPort::RunDialog(CUiDialog& dialog)
{
    View view;
    {
        Views& views = TheViews();
        std::lock_guard<std::mutex> guard(views.lock);
        const auto it = views.byName.find(dialog.DialogName());
        if (it != views.byName.end())
            view = it->second;
    }
    return view ? view(dialog) : IDCANCEL;
}
