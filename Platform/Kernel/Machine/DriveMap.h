// The drive map lives in the registry: values such as "D:" under
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\DOS Devices name
// native folders. C: and Z: keep their defaults unless a value says otherwise.
#pragma once

namespace ZarnRegistry {

// From now on the prefix maps drive letters through the registry. Every
// program (and library with a registry of its own) calls it once at start-up.
void UseRegistryDriveMap();

} // namespace ZarnRegistry
