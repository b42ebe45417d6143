// The emulated machine: one folder (the prefix) that holds all Windows state,
// and the boundary between Windows-form paths and the file system.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ZarnPrefix {

// The prefix folder: ZARN_PREFIX, else $XDG_DATA_HOME/zarn/prefix, else
// ~/.local/share/zarn/prefix, else /tmp/zarn-<uid>/prefix. Laid out on first
// use, private to the user (mode 0700). A path becomes a prefix only when it
// does not exist or is an empty folder; an existing prefix is known by its
// mark. Anything else (a file, a link to anything but a folder of the user, a
// folder of another user or one that holds other files) is refused before
// anything is made or changed: throws std::runtime_error naming the path.
const std::string& Root();

// Root() without the throw: false with the reason in problem.
bool Usable(std::string* problem);

// The fallback's own folder: made 0700 when missing, narrowed to 0700 when
// ours; throws when it is not a folder or belongs to another user.
std::string PrivateFallbackFolder(const std::string& folder);

// Points the process at another prefix (tests give each case its own). Every
// cached handle onto prefix state must check Generation() and reopen.
void SetRoot(const std::string& folder);
uint64_t Generation();

// Drive letters (upper case) to native folders. C: is <prefix>/drive_c and Z:
// is / unless a provider says otherwise.
using DriveMapProvider = std::function<std::map<char, std::string>()>;
void SetDriveMapProvider(DriveMapProvider provider);
std::map<char, std::string> DriveMap();

// Maps a Windows-form path to a native one. A path that starts with '/' is
// native already. '\' and '/' both separate. Relative paths stay relative.
// When a component does not exist as written, a match ignoring case is used.
std::string ToNative(std::string_view path);

// True when a native path names one of the prefix's own files (its registry
// and the registry's journals, the install journal and records, its mark and
// address): anything in the prefix folder but outside the drives mapped into
// it, links in the folders on the way followed. No tool writes there through a
// path it is given.
bool IsOwnFile(std::string_view nativePath);
// The refusal of such a path, naming it as it was given.
std::string OwnFileRefusal(std::string_view shown);

// The Windows form of a native path: under a mapped drive when one holds it,
// else on Z:.
std::string ToWindows(std::string_view nativePath);

// The user's private temporary folder (mode 0700), native form with no
// trailing slash, and its Windows form with a trailing backslash.
std::string TempFolderNative();
std::string TempFolderWindows();

// The native folder that holds the prefix's ODBC ini files.
std::string OdbcFolder();

} // namespace ZarnPrefix
