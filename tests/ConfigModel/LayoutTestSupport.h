// Test support for the configuration stores: the registry's test seam, and a
// dump of a key tree in enumeration order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LayoutRegistry.h"
#include "MswRegistryTestSeam.h"

namespace ztest {

// The key tree below a full key path, one line per key and value, in the
// registry's enumeration order: "[relative key]" then "  name = TYPE:data".
std::string DumpKey(const CString& keyPath);

} // namespace ztest
