// Built into libZarnInstall.so only: when the setup loads the library, its
// boxes and dialogs go to the installer session's user interface. The rest
// of the start-up runs before the first action (EnsureZarnInstallStarted),
// once every static object of the library is constructed.
#include <memory>

#include "DriveMap.h"
#include "SessionUiPort.h"

namespace {

struct CLibraryEntry {
    CLibraryEntry()
    {
        UiPort::Install(std::make_shared<CSessionUiPort>());
        ZarnRegistry::UseRegistryDriveMap();
    }
};

CLibraryEntry s_entry;

} // namespace
