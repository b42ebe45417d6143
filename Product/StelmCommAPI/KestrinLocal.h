// Kestrin's calls served on this machine: what the client does when the
// server is this machine, and what the Zarn MORL service does for a client
// of another one.
#pragma once

#include <string>

#include "ComPackage.h"
#include "GeneralObj.h"
#include "KestrinSettings.h"
#include "StatusTexts.h"

namespace KestrinLocal {

// Whether the service may use this machine's registry.
MorlApiStatus Initialize();
// The general key objects of the product database that match the filter.
MorlApiStatus GetObjects(const CGeneralObj& filter, CComPackageArray<CGeneralObj, 7, 0>& objects);
// A remote setting by its registry path, as KestrinSettings keeps it.
MorlApiStatus GetSetting(const CString& valuePath, KestrinSettings::Kind kind, std::string& value);
MorlApiStatus SetSetting(const CString& valuePath, KestrinSettings::Kind kind, const std::string& value);

} // namespace KestrinLocal
