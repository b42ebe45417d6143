/*
 * Turns setup script text into a SetupScript, checks and normalizes folder-valued properties in
 * Windows form, expands [NAME] placeholders and lists the media files that a [files] entry
 * matches. ParseSetupScript reads the text line by line and tracks the current section. Each
 * property value passes CheckInstallFolder (for INSTALLDIR) and NormalizeDirectory (for names that
 * IsDirectoryProperty accepts) before it is stored. FormatWithProperties and MediaFiles work on
 * parts of a parsed script and keep no state of their own.
 */
#include "SetupScript.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <sstream>

namespace ZarnSetup {

namespace {

// Stripping "\r" as well lets CRLF text parse like LF text; a line of blanks alone gives "".
std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

bool IsDirectoryProperty(const std::string& name)
{
    // The name must be strictly longer than the tail, so "DIR" or "Folder" alone is no directory
    // property, while "INSTALLDIR" and "TempFolder" are.
    auto endsWith = [&](const char* tail) {
        const std::string t = tail;
        return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    return endsWith("DIR") || endsWith("Dir") || endsWith("Folder");
}

bool NormalizeDirectory(const std::string& name, std::string& folder, std::string& error)
{
    // An empty folder is accepted and left unchanged.
    if (folder.empty())
        return true;
    // What Windows refuses in a path: a control character, < > " | ? *, and
    // a colon anywhere but after the drive letter.
    for (size_t k = 0; k < folder.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(folder[k]);
        // Only a colon at index 1 after a letter is allowed: "C:\a" passes, while "C:\a:b" fails
        // at index 4.
        const bool driveColon = k == 1 && c == ':' && std::isalpha(static_cast<unsigned char>(folder[0]));
        if (c < 0x20 || (std::strchr("<>\"|?*:", c) && !driveColon)) {
            char shown[8];
            // Control characters are shown as hex (e.g. "0x1F", which fits the 8-byte buffer), and
            // other characters as themselves.
            std::snprintf(shown, sizeof shown, c < 0x20 ? "0x%02X" : "%c", c);
            error = name + " holds a character that Windows does not allow in a path (" + shown + "): " + folder;
            return false;
        }
    }
    std::string out;
    // Example: "C:/a/./b/../c" gives names [a, c] and becomes "C:\a\c\"; "C:\..\x" stays at the
    // root and becomes "C:\x\".
    if (folder.size() >= 2 && folder[1] == ':' && std::isalpha(static_cast<unsigned char>(folder[0]))) {
        // A drive path: its names, with "." and ".." applied, never above the root.
        std::vector<std::string> names;
        std::string name_;
        // The loop runs to k == size so that the last name is flushed without a trailing
        // separator.
        for (size_t k = 2; k <= folder.size(); ++k) {
            if (k == folder.size() || folder[k] == '\\' || folder[k] == '/') {
                if (name_ == "..") {
                    if (!names.empty())
                        names.pop_back();
                } else if (!name_.empty() && name_ != ".")
                    names.push_back(name_);
                name_.clear();
            } else
                name_ += folder[k];
        }
        out = folder.substr(0, 2) + "\\";
        for (const std::string& n : names)
            out += n + "\\";
    } else {
        // A path without a drive keeps its text as given and only gets a trailing backslash; out
        // is never empty here because folder was not empty.
        out = folder;
        if (out.back() != '\\' && out.back() != '/')
            out += '\\';
    }
    // kMaxPath counts the terminating zero, so 259 characters is the most a normalized folder may
    // have.
    if (out.size() >= kMaxPath) {
        error = name + " is longer than Windows allows (" + std::to_string(kMaxPath - 1) + " characters): " + folder;
        return false;
    }
    folder = out;
    return true;
}

bool CheckInstallFolder(const std::string& folder, std::string& error)
{
    // The folder becomes part of the installed programs' command lines,
    // where a quote would end the path early.
    if (folder.find('"') != std::string::npos) {
        error = "INSTALLDIR cannot hold a double quote (\"): " + folder;
        return false;
    }
    return true;
}

bool ParseSetupScript(const std::string& text, SetupScript& script, std::string& error)
{
    // Resetting first keeps earlier contents out; on failure the script holds whatever the lines
    // before the bad one added.
    script = SetupScript();
    std::istringstream in(text);
    std::string raw, section;
    int lineNo = 0;
    // Property check messages already sit in error and get the "line N: " prefix here.
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // A section header; "[TempFolder]... = ..." is an item of [files].
        if (line.front() == '[' && line.back() == ']' && line.find('=') == std::string::npos) {
            section = line.substr(1, line.size() - 2);
            if (section != "properties" && section != "files" && section != "registry" && section != "install"
                && section != "uninstall" && section != "keep")
                return fail("unknown section [" + section + "]");
            continue;
        }
        if (section.empty())
            return fail("\"" + line + "\" is outside any section");
        if (section == "properties") {
            const size_t eq = line.find('=');
            if (eq == std::string::npos || eq == 0)
                return fail("a property is NAME=VALUE");
            const std::string name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
            // Values of non-directory properties are stored trimmed but otherwise as written.
            std::string folder = value;
            // INSTALLDIR is checked for quotes before it is normalized, and then it is normalized
            // too, since it ends in "DIR".
            if (name == "INSTALLDIR" && !CheckInstallFolder(value, error))
                return fail(error);
            if (IsDirectoryProperty(name) && !NormalizeDirectory(name, folder, error))
                return fail(error);
            script.properties.emplace_back(name, folder);
        } else if (section == "files") {
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                return fail("a files line is FOLDER = SOURCE");
            ScriptFiles f{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
            // Any "..", even inside a name such as "a..b", is refused, as is a leading '/'.
            if ((!f.source.empty() && f.source[0] == '/') || f.source.find("..") != std::string::npos)
                return fail("a source is a path below the media folder: " + f.source);
            if (f.folder.find("..") != std::string::npos)
                return fail("a folder is a path below INSTALLDIR: " + f.folder);
            // A non-empty folder gets a trailing backslash ("bin" becomes "bin\"); an empty folder
            // stays empty.
            if (!f.folder.empty() && f.folder.back() != '\\')
                f.folder += '\\';
            script.files.push_back(f);
        } else if (section == "registry") {
            const size_t eq = line.find('=');
            const std::string path = eq == std::string::npos ? std::string() : Trim(line.substr(0, eq));
            // At least one backslash, and not as the last character: "HKLM\Software\Zarn\Path =
            // [INSTALLDIR]" passes, "HKLM" fails. A line without '=' fails here, so eq is valid
            // below.
            if (path.empty() || path.back() == '\\' || path.find('\\') == std::string::npos)
                return fail("a registry line is ROOT\\KEY\\VALUE = TEXT");
            script.registry.emplace_back(path, Trim(line.substr(eq + 1)));
        } else if (section == "keep") {
            // Keep names are stored as written, with no case folding or pattern check.
            if (line.find_first_of("/\\") != std::string::npos)
                return fail("a keep line is a file name, no folder: " + line);
            script.keep.push_back(line);
        } else {
            std::vector<std::string>& steps = section == "install" ? script.install : script.uninstall;
            const bool install = section == "install";
            // A line starting with '@' must be one of its section's two built-in steps, so
            // "@remove-files" in [install] fails. Other lines are kept as action names without any
            // check.
            if (line[0] == '@' && line != (install ? kCopyFiles : kRemoveFiles)
                && line != (install ? kWriteRegistry : kRemoveRegistry))
                return fail("unknown step " + line + " in [" + section + "]");
            steps.push_back(line);
        }
    }
    return true;
}

std::string FormatWithProperties(const std::string& text,
                                 const std::vector<std::pair<std::string, std::string>>& properties)
{
    // As the installer formats: [NAME] is the property's value, "" when it has none.
    std::string out;
    for (size_t k = 0; k < text.size();) {
        // A '[' with no later ']' is copied literally: "[A]x[B" with A=1 gives "1x[B".
        const size_t end = text[k] == '[' ? text.find(']', k) : std::string::npos;
        if (end == std::string::npos) {
            out += text[k++];
            continue;
        }
        const std::string name = text.substr(k + 1, end - k - 1);
        // An unknown name adds nothing, and a name listed twice adds both values one after the
        // other.
        for (const auto& [n, v] : properties)
            if (n == name)
                out += v;
        k = end + 1;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> MediaFiles(const std::string& mediaFolder, const ScriptFiles& entry)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (entry.source.empty())
        return out;
    const std::filesystem::path source = std::filesystem::path(mediaFolder) / entry.source;
    // Only the last path component is a pattern; the folders above it must match exactly.
    const std::string pattern = source.filename().string();
    std::error_code ec;
    // A missing folder sets ec and gives an empty list instead of throwing.
    for (const auto& item : std::filesystem::directory_iterator(source.parent_path(), ec)) {
        const std::string name = item.path().filename().string();
        // Flags 0 make the match case-sensitive and let * match a leading dot.
        if (item.is_regular_file(ec) && fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
            out.emplace_back(item.path().string(), name);
    }
    // Pairs sort by their full source path first, which gives a stable copy order.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace ZarnSetup
