// The setup host's side of the installer stand-in: sessions and the user
// interface that custom actions show their message boxes and dialogs on.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Msi.h"

class IUiPort;

namespace ZMsi {

// A new installation session with no properties; never 0.
MSIHANDLE OpenSession();
// Ends a session; false when the handle names none.
bool CloseSession(MSIHANDLE hInstall);
// The session's properties, sorted by name (empty for a bad handle).
std::vector<std::pair<std::string, std::string>> Properties(MSIHANDLE hInstall);

// The port the custom action libraries of this process show their user
// interface on. Set by the host before it loads them; null until then.
void SetUiPort(std::shared_ptr<IUiPort> port);
std::shared_ptr<IUiPort> GetUiPort();

} // namespace ZMsi
