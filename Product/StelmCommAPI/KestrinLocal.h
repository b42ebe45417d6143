// Kestrin's calls served on this machine: what the client does when the
// server is this machine, and what the Zarn MORL service does for a client
// of another one.
#pragma once

#include <string>
#include <vector>

#include "KestrinClient.h"

namespace KestrinLocal {

// Whether the service may use this machine's registry.
MorlApiStatus Initialize();
// The general key objects of the product database that match the filter.
MorlApiStatus GetObjects(const Kestrin::KeyObject& filter, std::vector<Kestrin::KeyObject>& objects);
// A remote setting by its registry path, as KestrinSettings keeps it.
MorlApiStatus GetSetting(const std::string& valuePath, KestrinSettings::Kind kind, std::string& value);
MorlApiStatus SetSetting(const std::string& valuePath, KestrinSettings::Kind kind, const std::string& value);

} // namespace KestrinLocal
