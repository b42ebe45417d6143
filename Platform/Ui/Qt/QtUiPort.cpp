/*
 * Shows message boxes through QMessageBox, turning MB_ style bits into an icon and standard
 * buttons and the pressed button back into an ID answer. Modal dialogs go by name to a registered
 * View. The folder and file dialogs start with views that run a non-native QFileDialog, store the
 * chosen path in Windows form, then run the dialog's own OnOK rules. Modeless windows go by name
 * to a ModelessView whose open builds the widget. The widget stays in a table keyed by the model's
 * address until CloseModeless hides and deletes it. One mutex guards every table and is released
 * before any view code runs, so a view may register views or open other dialogs without blocking
 * on it.
 */
#include "QtUiPort.h"

#include "CommonDialogs.h"
#include "ZarnPrefix.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QMessageBox>
#include <QPushButton>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Pairs a Qt standard button with the ID answer it stands for.
struct Button {
    QMessageBox::StandardButton qt;
    int id;
};

// Only the low nibble chooses, e.g. MB_YESNO|MB_ICONQUESTION is 0x24, masked to 4, giving Yes and
// No; kinds 6 to 15 fall back to a single OK.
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
    // Bits 4 to 7 choose the icon; any other value there leaves the box without one.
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
    // All the box's buttons are combined into one flag set so that they are set in a single call.
    QMessageBox::StandardButtons set;
    for (const auto& b : buttons)
        set |= b.qt;
    box.setStandardButtons(set);
    // The default button comes from the MB_DEFBUTTON bits, e.g. MB_YESNO|MB_DEFBUTTON2 gives IDNO,
    // so No becomes the default.
    const int def = DefaultAnswer(message.type);
    for (const auto& b : buttons)
        if (b.id == def)
            box.setDefaultButton(b.qt);
    // Either flag keeps the box above other windows; no other modality bits are mapped.
    if (message.type & (MB_SYSTEMMODAL | MB_TOPMOST))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // exec returns the StandardButton that was pressed, which the loop below maps back to its ID.
    const int pressed = box.exec();
    for (const auto& b : buttons)
        if (b.qt == pressed)
            return b.id;
    // A result that matches none of the buttons reads as IDOK for a plain OK box and as IDCANCEL
    // for any other kind.
    return (message.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}

namespace {

// Maps a Windows-style path to the native form, passing through the local 8-bit encoding.
QString Native(const CString& windowsPath)
{
    return QString::fromLocal8Bit(ZarnPrefix::ToNative(windowsPath.GetString()).c_str());
}

// The reverse of Native: a native path goes back to the Windows form that the dialog models keep.
CString Windows(const QString& nativePath)
{
    return CString(ZarnPrefix::ToWindows(nativePath.toLocal8Bit().toStdString()));
}

// "Name (*.x)|*.x||" -> "Name (*.x);;..."
QString QtFilter(const CString& filter)
{
    // Empty parts are dropped and the parts are read as (description, pattern) pairs, keeping only
    // the descriptions, e.g. "Text (*.txt)|*.txt|All (*.*)|*.*||" becomes "Text (*.txt);;All
    // (*.*)"; a trailing unpaired part is dropped.
    QStringList parts = QString::fromLocal8Bit(filter.GetString()).split('|', Qt::SkipEmptyParts);
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out.join(";;");
}

// Names a file's type from its name alone. Qt's own provider reads a file to
// guess its type, and closing that descriptor would drop this process's POSIX
// locks on the file: on registry.db, SQLite's, after which another process
// takes the store for unused and removes its log under our feet.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    // The using declaration keeps the base icon(IconType) overload visible, so a generic folder or
    // file icon is returned without touching the file.
    QIcon icon(const QFileInfo& info) const override { return icon(info.isDir() ? Folder : File); }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QStringLiteral("Folder");
        // MatchExtension guesses the type from the name alone, with no content read.
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    }
};

QString AskForPath(const QString& title, const QString& start, const QString& filter, QFileDialog::FileMode mode,
                   QFileDialog::AcceptMode accept)
{
    // A single static provider is shared by every dialog and outlives each of them.
    static NameOnlyIconProvider provider;
    QFileDialog dialog(nullptr, title, start, filter);
    // The Qt dialog is forced, because the icon provider set next is not used by a native dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&provider);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    // An empty string means cancelled or nothing picked; both callers read it as IDCANCEL.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

int FolderView(CUiDialog& dialog)
{
    // The cast holds only because this view is registered just under the name that
    // CShellFolderDialog reports.
    auto& folder = static_cast<CShellFolderDialog&>(dialog);
    const QString chosen = AskForPath(QString::fromLocal8Bit(folder.m_title.GetString()).trimmed(),
                                      Native(folder.m_initialFolder), QString(), QFileDialog::Directory,
                                      QFileDialog::AcceptOpen);
    if (chosen.isEmpty())
        return IDCANCEL;
    folder.m_chosenPath = Windows(chosen);
    // When the OK rules refuse, the result is IDCANCEL; the chooser is not shown again.
    return folder.OnOK() ? IDOK : IDCANCEL;
}

int FileView(CUiDialog& dialog)
{
    auto& file = static_cast<CFileDialog&>(dialog);
    const QString title = QString::fromLocal8Bit(file.m_title.GetString());
    const QString start = Native(file.m_initialDir);
    // An open dialog accepts only existing files, while a save dialog accepts any name.
    const QString chosen = file.m_bOpenFileDialog
        ? AskForPath(title, start, QtFilter(file.m_filter), QFileDialog::ExistingFile, QFileDialog::AcceptOpen)
        : AskForPath(title, start, QtFilter(file.m_filter), QFileDialog::AnyFile, QFileDialog::AcceptSave);
    if (chosen.isEmpty())
        return IDCANCEL;
    file.m_pathName = Windows(chosen);
    return file.OnOK() ? IDOK : IDCANCEL;
}

// Views by dialog name, modeless views by window name, and the open modeless windows, all under
// one lock.
struct Views {
    std::mutex lock;
    std::map<std::string, CQtUiPort::View> byName;
    std::map<std::string, CQtUiPort::ModelessView> modelessByName;
    // The open modeless windows and their views.
    std::map<CUiModeless*, std::pair<QWidget*, CQtUiPort::ModelessView>> open;
};

Views& TheViews()
{
    // Built once on first use and never freed, so lookups still work while other statics are
    // destroyed; the two built-in names come from default-built dialog objects.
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
    // A later registration replaces the earlier view for the same name.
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
    // The view is copied under the lock and run after it is released; a name with no view is
    // cancelled without showing anything.
    return view ? view(dialog) : IDCANCEL;
}

void CQtUiPort::RegisterModelessView(const char* windowName, ModelessView view)
{
    Views& views = TheViews();
    std::lock_guard<std::mutex> guard(views.lock);
    views.modelessByName[windowName] = std::move(view);
}

void CQtUiPort::ShowModeless(CUiModeless& window)
{
    ModelessView view;
    {
        Views& views = TheViews();
        std::lock_guard<std::mutex> guard(views.lock);
        const auto it = views.modelessByName.find(window.DialogName());
        // Nothing happens when the name has no view or when this model already has an open window.
        if (it == views.modelessByName.end() || views.open.count(&window))
            return;
        view = it->second;
    }
    // An empty open function or a null widget leaves nothing recorded, so later updates and closes
    // do nothing.
    QWidget* widget = view.open ? view.open(window) : nullptr;
    if (!widget)
        return;
    {
        Views& views = TheViews();
        std::lock_guard<std::mutex> guard(views.lock);
        // The view is stored next to its widget, so updates use the view the window was opened
        // with even after re-registration.
        views.open[&window] = {widget, view};
    }
    widget->show();
    // Processing events here lets the new window paint before the caller's work resumes on this
    // thread.
    QApplication::processEvents();
}

void CQtUiPort::UpdateModeless(CUiModeless& window)
{
    std::pair<QWidget*, ModelessView> entry{nullptr, {}};
    {
        Views& views = TheViews();
        std::lock_guard<std::mutex> guard(views.lock);
        const auto it = views.open.find(&window);
        if (it == views.open.end())
            return;
        entry = it->second;
    }
    if (entry.second.update)
        entry.second.update(entry.first, window);
    QApplication::processEvents();
}

void CQtUiPort::CloseModeless(CUiModeless& window)
{
    QWidget* widget = nullptr;
    {
        Views& views = TheViews();
        std::lock_guard<std::mutex> guard(views.lock);
        const auto it = views.open.find(&window);
        if (it == views.open.end())
            return;
        widget = it->second.first;
        // The entry is erased under the lock; the widget, owned by the table since open, is
        // destroyed afterwards.
        views.open.erase(it);
    }
    widget->hide();
    delete widget;
    QApplication::processEvents();
}
