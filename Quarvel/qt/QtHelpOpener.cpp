/*
 * Opens help files with the desktop's xdg-open and installs that function as the help system's
 * opener.
 */
#include "QtHelpOpener.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "HtmlHelp.h"
#include "ZarnPrefix.h"

namespace QtHelpOpener {

bool Open(const CString& file, const CString& topic)
{
    const QString native = QString::fromStdString(ZarnPrefix::ToNative(file.GetString()));
    // The path is converted to its native form first, so the file check and the launched path name
    // the same file.
    if (!QFileInfo(native).isFile())
        return false;
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty())
        return false;
    // The desktop's opener cannot address a topic inside the file.
    return QProcess::startDetached(opener, {QFileInfo(native).absoluteFilePath()});
}

void Install()
{
    HtmlHelp::SetOpener(&Open);
}

} // namespace QtHelpOpener
