// Built into libZarnInstall.so only: when the setup loads the library, its
// boxes and dialogs go to the installer session's user interface, and in a
// process whose user interface is Qt windows its dialogs' views go to the
// process's Qt UI port. The rest of the start-up runs before the first action
// (EnsureZarnInstallStarted), once every static object of the library is
// constructed.
#include <memory>

#include "DriveMap.h"
#include "SessionUiPort.h"

#ifdef ZARN_INSTALL_QT_VIEWS
#include <QApplication>

#include "DatabaseDialogViews.h"
#include "ZarnInstallQtViews.h"

// Defined by the program that loads the library, when it offers them.
#pragma weak ZarnRegisterQtView
#pragma weak ZarnRegisterQtModelessView
#endif

namespace {

void RegisterQtViews()
{
#ifdef ZARN_INSTALL_QT_VIEWS
    if (ZarnRegisterQtView && ZarnRegisterQtModelessView
        && qobject_cast<QApplication*>(QCoreApplication::instance()))
        RegisterDatabaseDialogViews({&ZarnRegisterQtView, &ZarnRegisterQtModelessView});
#endif
}

struct CLibraryEntry {
    CLibraryEntry()
    {
        UiPort::Install(std::make_shared<CSessionUiPort>());
        ZarnRegistry::UseRegistryDriveMap();
        RegisterQtViews();
    }
};

CLibraryEntry s_entry;

} // namespace
