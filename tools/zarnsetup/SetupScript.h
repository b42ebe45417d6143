// A setup script: what the product's setup does for one edition, as the host
// runs it. Sections, one item a line (# starts a comment):
//   [properties]  NAME=VALUE, installer properties of the session
//   [files]       FOLDER = SOURCE: copies the media files SOURCE (a path
//                 below the media folder; * matches within a file name) into
//                 INSTALLDIR's FOLDER, or into a folder of its own that a
//                 [PROPERTY] names ("[TempFolder]"); "FOLDER =" makes the
//                 folder, empty
//   [registry]    ROOT\KEY\VALUE = TEXT: text values the setup writes, with
//                 [NAME] standing for the installer property NAME
//   [install]     the install's steps in order: an action of ZarnInstall,
//                 @copy-files or @write-registry
//   [uninstall]   the uninstall's steps: actions, @remove-files or
//                 @remove-registry (the values written, not their keys)
//   [keep]        names of files of drive C: that stay whatever becomes of
//                 the installation (* and ? within a name, case ignored):
//                 a rollback leaves them, a record never holds them
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ZarnSetup {

struct ScriptFiles {
    std::string folder; // below INSTALLDIR, Windows form ("bin\")
    std::string source; // below the media folder, '/' separated
};

struct SetupScript {
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::pair<std::string, std::string>> registry; // value path, text
    std::vector<ScriptFiles> files;
    std::vector<std::string> install, uninstall;
    std::vector<std::string> keep;
};

constexpr const char* kCopyFiles = "@copy-files";
constexpr const char* kRemoveFiles = "@remove-files";
constexpr const char* kWriteRegistry = "@write-registry";
constexpr const char* kRemoveRegistry = "@remove-registry";

// The text with each [NAME] replaced by the property's value.
std::string FormatWithProperties(const std::string& text,
                                 const std::vector<std::pair<std::string, std::string>>& properties);

// False with "line N: ..." in error when the text is not a script.
bool ParseSetupScript(const std::string& text, SetupScript& script, std::string& error);

// The Windows limit of a path, with its terminating zero.
constexpr size_t kMaxPath = 260;

// Whether an installer property names a folder (INSTALLDIR, SourceDir, TempFolder, ...).
bool IsDirectoryProperty(const std::string& name);
// A folder as the installer keeps it: "." and ".." resolved (".." stops at
// the drive's root), one backslash between names and at the end. False with
// a message when it is longer than Windows allows.
bool NormalizeDirectory(const std::string& name, std::string& folder, std::string& error);

// The INSTALLDIR rule every way of giving it follows; false with a message.
bool CheckInstallFolder(const std::string& folder, std::string& error);

// The media files one entry names, as (native source, file name), sorted.
std::vector<std::pair<std::string, std::string>> MediaFiles(const std::string& mediaFolder, const ScriptFiles& entry);

} // namespace ZarnSetup
