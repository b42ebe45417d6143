// Finding a file by its bare name in a list of folders: the one search that
// CreateProcess and LoadLibraryEx make on PATH.
//
// Windows searches differently for the two, and so do they: CreateProcess
// looks only on PATH (here never in the current folder), with ".exe" forms of
// the name; LoadLibraryEx looks in the program's folder and the current folder
// before PATH. Each caller puts those folders of its own in front; PATH
// itself is read here, by one rule.
#pragma once

#include <string>
#include <vector>

namespace ZarnPath {

// The folders of a PATH value, in order. Only absolute folders count: an
// empty or relative entry would name whatever folder the program runs in,
// which neither search takes from PATH. A null value gives none.
std::vector<std::string> PathFolders(const char* pathValue);

// The first folder/name, in the folders' order, that is a regular file, as a
// native path; empty when there is none. Both go through the drive map (a
// native folder stays as it is); a relative folder is taken from the current
// folder.
std::string FindInFolders(const std::vector<std::string>& folders, const std::string& name);

} // namespace ZarnPath
