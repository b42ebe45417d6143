/*
 * Runs the zarnsetup command-line host. ParseOptions fills Options, and Run then drives one
 * CSetupRun through a fixed chain of steps: prefix, rollback of an interrupted install, script,
 * edition check, installer session, library load, journal, actions and finish. Each step returns
 * kGoOn or an exit code that ends the run. An action is either handled by the host (copy files,
 * write or remove registry values, remove files) or is an export of libZarnInstall.so, found with
 * dlsym and called in the shape kZarnInstallExports gives for it. Every box and dialog passes
 * through CTranscriptUiPort, which logs it and forwards it to a scripted or interactive port. An
 * install writes a journal before it changes anything and a record when it is done, and a later
 * uninstall follows that record.
 */
#include "SetupHost.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "MsiHost.h"
#include "OdbcInstaller.h"
#include "ProcessApi.h"
#include "RegKey.h"
#include "RegPath.h"
#include "InstallJournal.h"
#include "SetupScript.h"
#include "WindowsPath.h"
#include "ZarnInstallExports.h"
#include "ZarnPrefix.h"

namespace ZarnSetup {

namespace {

// Scans kZarnInstallExports in order and compares the whole name exactly, with case. It returns a
// pointer into that table, or nullptr. The entry's shape is what CallAction later uses to call the
// symbol.
const ZarnExportInfo* FindExport(const std::string& name)
{
    for (const auto& e : kZarnInstallExports)
        if (name == e.name)
            return &e;
    return nullptr;
}

// libZarnInstall.so beside the host's lib folder (bin/../lib), else beside the host.
std::string LibraryPath()
{
    // An empty program folder gives the bare file name, which dlopen then looks for on its usual
    // library search path.
    const std::string folder = ZarnProcess::ProgramFolder();
    if (folder.empty())
        return "libZarnInstall.so";
    std::error_code ec;
    const std::filesystem::path dir = folder;
    // The lib folder is tried first. For example, /opt/z/bin gives /opt/z/lib/libZarnInstall.so
    // and then /opt/z/bin/libZarnInstall.so.
    for (const auto& candidate : {dir.parent_path() / "lib" / "libZarnInstall.so", dir / "libZarnInstall.so"})
        if (std::filesystem::exists(candidate, ec))
            return candidate.string();
    // When neither file exists, the lib path is returned anyway, so the dlopen error in
    // LoadLibrary names the place the library is expected.
    return (dir.parent_path() / "lib" / "libZarnInstall.so").string();
}

// Walks the session's whole property list and returns the first exact match. An unset property and
// an empty one both come back as an empty string.
std::string Property(MSIHANDLE session, const char* name)
{
    for (const auto& [k, v] : ZMsi::Properties(session))
        if (k == name)
            return v;
    return std::string();
}

// The prefix the host runs on must be a folder that can be laid out.
bool PrefixUsable(std::string& error)
{
    // The named prefix is checked before ZarnPrefix::Root, so that a plain file given as the
    // prefix gets its own message instead of whatever Root would report.
    const char* named = std::getenv("ZARN_PREFIX");
    const std::string shown = named && *named ? std::string("the prefix ") + named : std::string("the prefix");
    std::error_code ec;
    if (named && *named && std::filesystem::exists(named, ec) && !std::filesystem::is_directory(named, ec)) {
        error = shown + " is not a folder";
        return false;
    }
    try {
        // Root may throw, for example when it cannot lay the prefix out. Its message is passed on
        // in error instead of escaping from the host.
        const std::string& root = ZarnPrefix::Root();
        // The user needs write and search permission on the root folder, because the install
        // creates files and folders below it.
        if (!std::filesystem::is_directory(root, ec) || ::access(root.c_str(), W_OK | X_OK) != 0) {
            error = shown + " is not a folder this user can write";
            return false;
        }
    } catch (const std::exception& e) {
        error = "cannot use " + shown + ": " + e.what();
        return false;
    }
    return true;
}

// Owns one installer session, opened when the struct is constructed. The destructor detaches the
// process UI port before it closes the handle; this undoes StartSession, which installs the port
// only after the session exists.
struct Session {
    MSIHANDLE handle = ZMsi::OpenSession();
    ~Session()
    {
        ZMsi::SetUiPort(nullptr);
        ZMsi::CloseSession(handle);
    }
};

} // namespace

// The exit statuses listed here are the values Run returns through kSuccess, kActionFailed and
// kHostError.
const char* Usage()
{
    return "usage: zarnsetup [--prefix DIR] [--property NAME=VALUE]... [--answers FILE] ACTION...\n"
           "       zarnsetup [--prefix DIR] [--property NAME=VALUE]... [--answers FILE] [--media DIR]\n"
           "                 --install SCRIPT | --uninstall SCRIPT\n"
           "  Loads ZarnInstall and calls each ACTION (an export of the library) in turn,\n"
           "  or runs the install or uninstall part of a setup script (setup/*.zss).\n"
           "  --media DIR            the folder the script's files are copied from (default:\n"
           "                         the build folder above this program's)\n"
           "  --prefix DIR           the emulated machine to install on (default: ZARN_PREFIX)\n"
           "  --property NAME=VALUE  sets an installer property (an empty VALUE removes it)\n"
           "  --answers FILE         answers for the message boxes and dialogs, one a line\n"
           "                         (IDOK, IDYES, ..., or: dialog NAME [field=value]... | dialog NAME cancel);\n"
           "                         every box must be answered from it; an answer left unused\n"
           "                         is a warning\n"
           "  Exit status: 0 when every action succeeded, 1 after the first that failed,\n"
           "  2 when the host could not run.\n";
}

// Walks args once, with the value lambda taking the next argument and moving i past it. Properties
// are checked and normalized at parse time, so a bad folder fails before anything runs. They are
// appended in the order given, so a name given twice ends with its last value once StartSession
// sets them in order. Bare arguments must be export names; a script and bare actions cannot be
// mixed.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // On a missing value, error names the option (for example "--answers needs a value") and
        // the caller returns false at once.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--prefix") {
            if (!value(options.prefix))
                return false;
            if (options.prefix.empty()) {
                error = "--prefix needs a folder";
                return false;
            }
        } else if (a == "--answers") {
            if (!value(options.answersFile))
                return false;
        } else if (a == "--property") {
            std::string assignment;
            if (!value(assignment))
                return false;
            const size_t eq = assignment.find('=');
            // eq == 0 rejects "=x", which has no name. "NAME=" passes with an empty value, which
            // removes the property once it is set.
            if (eq == std::string::npos || eq == 0) {
                error = "--property needs NAME=VALUE, got \"" + assignment + "\"";
                return false;
            }
            const std::string name = assignment.substr(0, eq);
            std::string value = assignment.substr(eq + 1);
            // INSTALLDIR gets its own check before it is normalized like the other directory
            // properties.
            if (name == "INSTALLDIR" && !CheckInstallFolder(value, error))
                return false;
            if (IsDirectoryProperty(name) && !NormalizeDirectory(name, value, error))
                return false;
            options.properties.emplace_back(name, value);
        } else if (a == "--install" || a == "--uninstall") {
            // A second --install or --uninstall is refused even when it names the same script, so
            // options.uninstall always matches the single script given.
            if (!options.script.empty()) {
                error = "one of --install and --uninstall, once";
                return false;
            }
            if (!value(options.script))
                return false;
            options.uninstall = a == "--uninstall";
        } else if (a == "--media") {
            if (!value(options.media))
                return false;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            if (!FindExport(a)) {
                error = "unknown action " + a + " (not an export of ZarnInstall)";
                return false;
            }
            options.actions.push_back(a);
        }
    }
    // A script picks its own steps in ReadScript, so bare actions beside it would be ignored and
    // are refused here instead.
    if (!options.script.empty() && !options.actions.empty()) {
        error = "a setup script takes no further actions";
        return false;
    }
    // A --help with nothing else passes, so the caller can print Usage.
    if (options.actions.empty() && options.script.empty() && !options.help) {
        error = "no action given";
        return false;
    }
    return true;
}

// These are the lowest-precedence values; StartSession sets them first and overrides them with
// everything after. SourceDir is the current folder in Windows form with a trailing backslash.
std::vector<std::pair<std::string, std::string>> DefaultProperties()
{
    std::error_code ec;
    std::string source = ZarnPrefix::ToWindows(std::filesystem::current_path(ec).string());
    return {
        {"INSTALLDIR", "C:\\Program Files\\Vantrell\\Zarn\\"},
        {"ProductName", "Vantrell Zarn"},
        {"SourceDir", WithBackslash(source).str()},
        {"TempFolder", ZarnPrefix::TempFolderWindows()},
    };
}

// Holds the forwarding port and a transcript stream it only writes to; the stream is never closed
// here.
CTranscriptUiPort::CTranscriptUiPort(std::shared_ptr<IUiPort> inner, FILE* transcript)
    : m_inner(std::move(inner)),
      m_out(transcript)
{
}

namespace {

// The way out of a box: its Cancel, else its No (Abort of Abort/Retry/Ignore),
// else its only button.
int WayOut(UINT type)
{
    // Picks the way out in this order. Yes/No/Cancel gives IDCANCEL, Yes/No gives IDNO and
    // Abort/Retry/Ignore gives IDABORT; a box with none of these, such as OK only, gets
    // DefaultAnswer.
    for (int answer : {IDCANCEL, IDNO, IDABORT})
        if (IsButtonOf(type, answer))
            return answer;
    return DefaultAnswer(type);
}

} // namespace

// The first script error is sticky. From then on no box reaches the inner port, and m_scriptError
// keeps the first message, which CallAction checks after each export returns.
int CTranscriptUiPort::ShowMessage(const UiMessage& message)
{
    int answer;
    if (!m_scriptError.empty()) {
        // After an answer that did not fit, the script is not followed any further.
        answer = WayOut(message.type);
    } else {
        try {
            // The inner port throws when an answer does not fit the box. The exception is turned
            // into a way-out answer and recorded, so the library under the box always gets an
            // answer back.
            answer = m_inner->ShowMessage(message);
        } catch (const std::exception& e) {
            answer = WayOut(message.type);
            m_scriptError = std::string(e.what()) + " (the box got " + AnswerName(answer) + ")";
        }
    }
    // Each box is written as "[caption] text -> ANSWER" and flushed at once, so it shows up in
    // order among the host's own "> action" lines on the same stream.
    std::fprintf(m_out, "[%s] %s -> %s\n", message.caption.GetString(), message.text.GetString(), AnswerName(answer));
    std::fflush(m_out);
    return answer;
}

// Follows the same rule as ShowMessage, but a dialog's way out is always IDCANCEL, both after an
// earlier error and on a new one.
int CTranscriptUiPort::RunDialog(CUiDialog& dialog)
{
    int answer = IDCANCEL;
    if (m_scriptError.empty()) {
        try {
            answer = m_inner->RunDialog(dialog);
        } catch (const std::exception& e) {
            m_scriptError = std::string(e.what()) + " (the dialog was cancelled)";
            answer = IDCANCEL;
        }
    }
    std::fprintf(m_out, "[dialog %s] -> %s\n", dialog.DialogName(), AnswerName(answer));
    std::fflush(m_out);
    return answer;
}

// Modeless windows are not affected by m_scriptError. They are always forwarded, and the line is
// logged after the inner port has handled the window.
void CTranscriptUiPort::ShowModeless(CUiModeless& window)
{
    m_inner->ShowModeless(window);
    std::fprintf(m_out, "[window %s] shown\n", window.DialogName());
    std::fflush(m_out);
}

void CTranscriptUiPort::UpdateModeless(CUiModeless& window)
{
    m_inner->UpdateModeless(window);
    // Logs the window's current text on each update, so a progress window leaves one transcript
    // line per change.
    std::fprintf(m_out, "[window %s] %s\n", window.DialogName(), window.CurrentText().GetString());
    std::fflush(m_out);
}

void CTranscriptUiPort::CloseModeless(CUiModeless& window)
{
    m_inner->CloseModeless(window);
    std::fprintf(m_out, "[window %s] closed\n", window.DialogName());
    std::fflush(m_out);
}

namespace {

// A folder is refused first, since opening it as a stream is not a reliable failure. The read is
// binary, so the text keeps its bytes as they are, and text is left untouched on failure.
bool ReadTextFile(const std::string& path, std::string& text)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in)
        content << in.rdbuf();
    if (!in || in.bad())
        return false;
    text = content.str();
    return true;
}

// The media folder: given, else the build folder above the host's own.
std::string MediaFolder(const Options& options)
{
    // A given media folder is made absolute against the current folder. Otherwise it defaults to
    // the parent of the program folder, for example /b/bin gives /b.
    if (!options.media.empty())
        return std::filesystem::absolute(options.media).string();
    return std::filesystem::path(ZarnProcess::ProgramFolder()).parent_path().string();
}

// A files entry's folder: below INSTALLDIR, or a folder of its own when its
// [PROPERTY] text names a drive ("[TempFolder]").
std::string InstallFolderNative(MSIHANDLE session, const std::string& folder)
{
    const std::string formatted = FormatWithProperties(folder, ZMsi::Properties(session));
    if (formatted.size() > 1 && formatted[1] == ':')
        return ZarnPrefix::ToNative(formatted);
    return ZarnPrefix::ToNative(WithBackslash(Property(session, "INSTALLDIR")).str() + formatted);
}

// The files of the script into INSTALLDIR; false with a message when a
// media file is missing or cannot be copied.
bool CopyScriptFiles(const SetupScript& script, const std::string& media, MSIHANDLE session, size_t& copied,
                     std::string& error)
{
    // Works through the entries in script order and stops at the first failure, leaving earlier
    // copies in place; the caller's Stop rolls them back through the journal. An entry with no
    // source only makes its folder. copied counts files across all entries.
    copied = 0;
    // Each temporary folder is wiped only once per run, even when several entries copy into it.
    // Paths are compared after lexically_normal, so "a/./b" and "a/b" count as the same folder.
    std::vector<std::filesystem::path> fresh;
    for (const ScriptFiles& entry : script.files) {
        if (entry.source.empty()) {
            std::error_code ec;
            const std::filesystem::path folder = InstallFolderNative(session, entry.folder);
            // create_directories returns false for a folder that already exists without setting
            // ec, so only ec marks a failure.
            if (!std::filesystem::create_directories(folder, ec) && ec) {
                error = "cannot create " + folder.string() + ": " + ec.message();
                return false;
            }
            continue;
        }
        const auto files = MediaFiles(media, entry);
        if (files.empty()) {
            error = "no media file matches " + entry.source + " in " + media;
            return false;
        }
        const std::filesystem::path target = InstallFolderNative(session, entry.folder);
        std::error_code ec;
        // A support folder in the private temporary folder is made anew for
        // each run: what an earlier run left there is never used.
        if (entry.folder.rfind("[TempFolder]", 0) == 0
            && std::find(fresh.begin(), fresh.end(), target.lexically_normal()) == fresh.end()) {
            std::filesystem::remove_all(target, ec);
            if (!std::filesystem::create_directory(target, ec) || ec) {
                error = "cannot create " + target.string() + ": " + ec.message();
                return false;
            }
            // Replaces the folder's permissions with owner read, write and search only. A failure
            // here is not checked.
            std::filesystem::permissions(target, std::filesystem::perms::owner_all, ec);
            fresh.push_back(target.lexically_normal());
        }
        // An error here is not reported; a folder that cannot be made surfaces as the copy_file
        // failure below.
        std::filesystem::create_directories(target, ec);
        for (const auto& [source, name] : files) {
            // Written beside and renamed over: a running program keeps its old
            // file, and a failed copy leaves the old one whole.
            const std::filesystem::path beside = target / (name + ".zarnsetup-new");
            // copy_file with default options fails when its target exists, so a leftover from an
            // earlier failed run is removed first.
            std::filesystem::remove(beside, ec);
            std::filesystem::copy_file(source, beside, ec);
            if (!ec)
                std::filesystem::rename(beside, target / name, ec);
            if (ec) {
                // Said before the part copied goes, while the disk is still as full as the copy found it.
                error = "cannot copy " + source + " to " + (target / name).string() + ": "
                    + CopyFailure(ec, source, target.string());
                std::error_code ignored;
                std::filesystem::remove(beside, ignored);
                return false;
            }
            ++copied;
        }
    }
    return true;
}

// Removes what CopyScriptFiles put there, then the folders left empty.
size_t RemoveScriptFiles(const SetupScript& script, const std::string& media, MSIHANDLE session)
{
    // Used only when no install record exists. Files are found by the names their media would give
    // now, so this needs the media folder. Every failure is ignored, and the return value counts
    // only the files actually removed.
    size_t removed = 0;
    std::error_code ec;
    for (const ScriptFiles& entry : script.files) {
        const std::filesystem::path target = InstallFolderNative(session, entry.folder);
        // An entry with no source removes no files, but its folder still goes through the pruning
        // below.
        for (const auto& [source, name] : entry.source.empty() ? decltype(MediaFiles(media, entry))() : MediaFiles(media, entry))
            if (std::filesystem::remove(target / name, ec))
                ++removed;
        // The folders left empty below and including INSTALLDIR go too; other folders stay.
        const std::filesystem::path top = std::filesystem::path(InstallFolderNative(session, "")).lexically_normal();
        std::filesystem::path folder = target.lexically_normal();
        // A path ending in a separator has an empty filename after normalization, so it steps to
        // the parent to start at the folder itself.
        if (!folder.has_filename())
            folder = folder.parent_path();
        const std::string topText = top.has_filename() ? top.string() : top.parent_path().string();
        while (folder.string().rfind(topText, 0) == 0 && std::filesystem::is_empty(folder, ec)
               && std::filesystem::remove(folder, ec))
            folder = folder.parent_path();
    }
    return removed;
}

// A text value by its full path (root, key, value name).
bool SplitValuePath(const std::string& path, HKEY& root, std::string& key, std::string& name)
{
    // Short root names are allowed (REG_PATH_SHORT_ROOTS), and the path must name a value.
    RegPath parsed;
    // The script writes no value right under a root.
    if (!ParseRegPath(path, REG_PATH_VALUE | REG_PATH_SHORT_ROOTS, parsed) || parsed.subKey.IsEmpty())
        return false;
    root = parsed.root;
    key.assign(parsed.subKey.GetString(), parsed.subKey.GetLength());
    name.assign(parsed.valueName.GetString(), parsed.valueName.GetLength());
    return true;
}

// Create opens the key and makes any missing part of it, then the formatted text is stored as a
// string value. A path that cannot be split gives ERROR_INVALID_PARAMETER.
LONG WriteRegistryText(const std::string& path, const std::string& text)
{
    HKEY root = nullptr;
    std::string key, name;
    if (!SplitValuePath(path, root, key, name))
        return ERROR_INVALID_PARAMETER;
    CRegKeyHandle handle;
    const LONG code = handle.Create(root, key.c_str(), KEY_WRITE);
    return code != ERROR_SUCCESS ? code : handle.SetString(name.c_str(), text);
}

// Opens the key instead of creating it, so removing a value does not make a missing key. The
// caller treats ERROR_FILE_NOT_FOUND as a value that is already gone.
LONG DeleteRegistryValue(const std::string& path)
{
    HKEY root = nullptr;
    std::string key, name;
    if (!SplitValuePath(path, root, key, name))
        return ERROR_INVALID_PARAMETER;
    CRegKeyHandle handle;
    const LONG code = handle.Open(root, key.c_str(), KEY_WRITE);
    return code != ERROR_SUCCESS ? code : RegDeleteValue(handle.Get(), name.c_str());
}

} // namespace

namespace {

// Properties that belong to one run, not to the installation.
bool KeptInRecord(const std::string& name)
{
    // Excludes SourceDir and TempFolder, compared exactly, and any name containing PASSWORD or PWD
    // in any case. For example, "DbPwd" returns false and "INSTALLDIR" returns true.
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name != "SourceDir" && name != "TempFolder" && upper.find("PASSWORD") == std::string::npos
        && upper.find("PWD") == std::string::npos;
}

// The names of the files the script copies.
std::set<std::string> MediaNames(const SetupScript& script, const std::string& media)
{
    // Collects file names only, not folders; the set drops a name that two entries both copy.
    std::set<std::string> names;
    for (const ScriptFiles& entry : script.files)
        for (const auto& [source, name] : MediaFiles(media, entry))
            names.insert(name);
    return names;
}

// A path of the install over the Windows limit, before anything is done.
bool CheckTargetPaths(const SetupScript& script, const std::string& media, MSIHANDLE session, std::string& error)
{
    // Uses the same folder rule as InstallFolderNative but works on Windows text. A path whose
    // length reaches kMaxPath is refused before the journal is written, so nothing needs rolling
    // back.
    for (const ScriptFiles& entry : script.files) {
        std::string folder = FormatWithProperties(entry.folder, ZMsi::Properties(session));
        if (!(folder.size() > 1 && folder[1] == ':'))
            folder = WithBackslash(Property(session, "INSTALLDIR")).str() + folder;
        for (const auto& [source, name] : MediaFiles(media, entry))
            if (folder.size() + name.size() >= kMaxPath) {
                error = "the path " + folder + name + " is longer than Windows allows (" + std::to_string(kMaxPath - 1)
                    + " characters); nothing was installed";
                return false;
            }
    }
    return true;
}

// The registry can be written: one value set and removed again.
bool RegistryWritable(std::string& error)
{
    // Writes a probe value under HKEY_LOCAL_MACHINE\SOFTWARE and deletes it. The first failing
    // call's code is reported, and the uninstall ends before it removes anything.
    static const char* const probe = "zarnsetup uninstall check";
    CRegKeyHandle key;
    LONG code = key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_WRITE);
    if (code == ERROR_SUCCESS)
        code = key.SetString(probe, "1");
    if (code == ERROR_SUCCESS)
        code = RegDeleteValue(key.Get(), probe);
    if (code != ERROR_SUCCESS) {
        error = "the registry cannot be written (error " + std::to_string(code) + "); nothing was removed";
        return false;
    }
    return true;
}

// The record's files: each one that is as installed goes; one the user
// changed stays and is named. False when a removal failed.
bool RemoveRecordedFiles(const InstallRecord& record, FILE* out, FILE* err, size_t& removed)
{
    // Record paths are relative to the prefix root. A failed removal does not stop the loop: every
    // file is tried, and the result is false if any removal failed.
    bool ok = true;
    std::error_code ec;
    const std::string root = ZarnPrefix::Root();
    for (const RecordFile& f : record.files) {
        const std::string path = root + "/" + f.path;
        // symlink_status looks at the link itself, so a link whose target is gone is still
        // handled. A file that is already missing is skipped without a message.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            continue;
        // A file whose digest differs from the one recorded at install is kept, for example a
        // configuration file the user edited.
        if (FileDigest(path) != f.digest) {
            std::fprintf(out, "  kept %s: changed since the install\n", ZarnPrefix::ToWindows(path).c_str());
            continue;
        }
        if (std::filesystem::remove(path, ec))
            ++removed;
        else {
            std::fprintf(err, "zarnsetup: cannot remove %s: %s\n", ZarnPrefix::ToWindows(path).c_str(),
                         ec.message().c_str());
            ok = false;
        }
    }
    std::vector<std::string> folders = record.folders;
    // Sorting in descending order puts "a/b" before "a", so child folders are removed first. Only
    // folders that are empty go; other errors are ignored.
    std::sort(folders.rbegin(), folders.rend());
    for (const std::string& folder : folders) {
        const std::string path = root + "/" + folder;
        if (std::filesystem::is_directory(path, ec) && std::filesystem::is_empty(path, ec))
            std::filesystem::remove(path, ec);
    }
    return ok;
}

// Compares without case and without normalizing: "C:\A" and "C:\A\" are different folders here.
bool SameFolder(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A case-insensitive text prefix test. The path must be strictly longer than the folder, and an
// empty folder never matches, for example "C:\P\Z\db.mdb" is in "C:\P\Z\".
bool InFolder(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && strncasecmp(path.c_str(), folder.c_str(), folder.size()) == 0;
}

// Reads the prefix's system data source file, odbc.ini, in the prefix's ODBC folder.
OdbcIni::File SystemIni()
{
    return OdbcIni::Read(ZarnPrefix::OdbcFolder() + "/odbc.ini");
}

// Returns an empty string when the record has no such property.
std::string RecordedProperty(const InstallRecord& record, const char* name)
{
    for (const auto& [n, v] : record.properties)
        if (n == name)
            return v;
    return std::string();
}

// The data sources that an uninstall of the edition left for the database
// it kept: one whose file is still there stays and is taken up (into taken),
// whatever folder the install goes to, as the database set-up keeps an
// existing file; one whose file is gone is removed, so that the install
// registers its own. One the user pointed elsewhere since is not the
// setup's any more.
bool TakeUpLeftDataSources(const std::string& edition, const std::string& installDir, std::vector<std::string>& taken,
                           FILE* out, FILE* err)
{
    // The ini file is read once, before any data source is removed in the loop.
    const OdbcIni::File ini = SystemIni();
    for (const LeftDataSource& left : ReadLeftDataSources(edition)) {
        const std::string file = DataSourceEntry(ini, left.name, "DBQ");
        // A DBQ that no longer lies under the noted folder means the data source was pointed
        // elsewhere. It is left alone and is not taken.
        if (!InFolder(file, left.installDir))
            continue;
        taken.push_back(left.name);
        // When the install goes to the same folder, the data source is simply the installation's
        // again and needs no change.
        if (SameFolder(left.installDir, installDir))
            continue;
        std::error_code ec;
        if (std::filesystem::is_regular_file(ZarnPrefix::ToNative(file), ec)) {
            std::fprintf(out, "  the data source %s keeps its database %s of the earlier installation in %s\n",
                         left.name.c_str(), file.c_str(), left.installDir.c_str());
            continue;
        }
        // A failure ends the whole take-up. StartJournal turns it into Stop(kHostError), which
        // rolls back the journaled install.
        if (!OdbcInstaller::RemoveSystemDataSource(left.name)) {
            std::fprintf(err, "zarnsetup: cannot remove the data source %s of the earlier installation in %s\n",
                         left.name.c_str(), left.installDir.c_str());
            return false;
        }
        std::fprintf(out, "  removed the data source %s of the earlier installation in %s (its database stays)\n",
                     left.name.c_str(), left.installDir.c_str());
    }
    return true;
}

// After an uninstall: the data sources of the installation's folder, which
// stay with the database, are noted with that folder.
void NoteLeftDataSources(const std::string& edition, const InstallRecord& record, FILE* err)
{
    // The folder comes from the record's INSTALLDIR, since the session may have been told another
    // one.
    const std::string folder = RecordedProperty(record, "INSTALLDIR");
    const OdbcIni::File ini = SystemIni();
    std::vector<LeftDataSource> left = ReadLeftDataSources(edition);
    for (const std::string& name : record.dataSources) {
        if (!InFolder(DataSourceEntry(ini, name, "DBQ"), folder))
            continue;
        // Any older note with the same name is replaced, so each data source is noted once, with
        // its latest folder.
        left.erase(std::remove_if(left.begin(), left.end(), [&](const LeftDataSource& d) { return d.name == name; }),
                   left.end());
        left.push_back({name, folder});
    }
    // A failed write is only a warning; the uninstall itself has already been done.
    if (!WriteLeftDataSources(edition, left))
        std::fprintf(err, "zarnsetup: warning: cannot note the data sources left with the database\n");
}

} // namespace

namespace {

// Returned by a step of the run that lets the run go on.
constexpr int kGoOn = -1;

// One run of the host: each step either lets the run go on (kGoOn) or ends
// it with its exit code. Once the journal is written, an install that stops
// is rolled back.
class CSetupRun {
public:
    // Keeps a reference to options, so the Options must outlive the run. Run holds both only for
    // the length of one call.
    CSetupRun(const Options& options, const std::shared_ptr<CTranscriptUiPort>& ui, FILE* out, FILE* err)
        : m_options(options),
          m_ui(ui),
          m_out(out),
          m_err(err)
    {
    }

    // Run calls the public steps in declaration order, each only after the previous one returned
    // kGoOn. Later steps rely on what earlier ones set, such as m_script, m_session and m_library.
    int UsePrefix();
    // An install that was cut short is undone before anything else runs.
    int RollBackInterrupted();
    int ReadScript();
    // One edition of the product a prefix: another one that sets the same
    // values of the setup is refused before anything is done.
    int RefuseAnotherEdition();
    int StartSession();
    int LoadLibrary();
    int StartJournal();
    int RunSteps();
    int Finish();

private:
    // A failed install is undone; its exit status stays what the failure gave.
    int Stop(int code);
    int RunStep(size_t step);
    int CopyFiles(const std::string& action);
    int WriteOrRemoveRegistry(const std::string& action);
    int RemoveFiles(const std::string& action);
    int CallAction(const std::string& action);
    // Needs m_session, so it may only be used from StartSession onward.
    std::string Get(const char* name) const { return Property(m_session->handle, name); }
    void Set(const std::string& name, const std::string& value)
    {
        // Under the installer's property rules, an empty value removes the property.
        MsiSetPropertyA(m_session->handle, name.c_str(), value.c_str());
    }

    const Options& m_options;
    std::shared_ptr<CTranscriptUiPort> m_ui;
    FILE* m_out;
    FILE* m_err;
    SetupScript m_script;
    // The actions to run: bare actions from the command line, or the script's install or uninstall
    // list, or the record's uninstall list.
    std::vector<std::string> m_steps;
    // The script file's stem, for example "setup/pro.zss" gives "pro". It names the install record
    // and the noted data sources.
    std::string m_edition;
    InstallRecord m_record;
    bool m_haveRecord = false;
    // True for an install or a repair, that is, any run with a script that is not an uninstall.
    bool m_install = false;
    std::unique_ptr<Session> m_session;
    std::string m_libraryPath;
    void* m_library = nullptr;
    std::string m_media;
    KeptFiles m_kept;
    // The machine state taken just before the journal. Finish compares it with the state after the
    // install to build the record.
    MachineState m_before;
    // Set only after the journal is written; Stop rolls back only when it is set.
    bool m_journaled = false;
    std::vector<std::string> m_takenDataSources;
    // The registry value paths written in this run. Finish merges them into the record so that an
    // uninstall removes them.
    std::vector<std::string> m_hostValues;
};

int CSetupRun::UsePrefix()
{
    if (!m_options.prefix.empty()) {
        std::error_code ec;
        // The path is made absolute, so a relative --prefix keeps meaning the same folder to the
        // library and to the host.
        const std::string prefix = std::filesystem::absolute(m_options.prefix, ec).string();
        // The library reads the prefix from the environment, as every process of the prefix does.
        ::setenv("ZARN_PREFIX", prefix.c_str(), 1);
        ZarnPrefix::SetRoot(prefix);
    }
    std::string unusable;
    // With --prefix given, the variable set just above is what PrefixUsable checks; otherwise it
    // checks the inherited ZARN_PREFIX.
    if (!PrefixUsable(unusable)) {
        std::fprintf(m_err, "zarnsetup: %s\n", unusable.c_str());
        return kHostError;
    }
    return kGoOn;
}

int CSetupRun::RollBackInterrupted()
{
    // This runs in every mode, plain actions included, before the script is read, so no run works
    // on a half-installed prefix.
    if (!JournalExists())
        return kGoOn;
    std::fprintf(m_out, "> rollback of an interrupted install\n");
    std::fflush(m_out);
    if (!RollBack(m_out, m_err)) {
        std::fprintf(m_err, "zarnsetup: the interrupted install could not be rolled back whole\n");
        // The run ends while the journal still exists, so the next run tries the rollback again.
        return kHostError;
    }
    return kGoOn;
}

int CSetupRun::ReadScript()
{
    m_steps = m_options.actions;
    m_edition = std::filesystem::path(m_options.script).stem().string();
    // A record is read only for a script run; a run of bare actions never has one.
    m_haveRecord = !m_options.script.empty() && ReadRecord(m_edition, m_record);
    m_install = !m_options.script.empty() && !m_options.uninstall;
    // An uninstall without a record is refused before the script is even read. It returns
    // kActionFailed and not kHostError.
    if (m_options.uninstall && !m_haveRecord) {
        std::fprintf(m_err, "zarnsetup: %s is not installed: this prefix holds no install record of it; nothing was "
                            "done\n",
                     m_edition.c_str());
        return kActionFailed;
    }
    if (m_options.script.empty())
        return kGoOn;
    // An uninstall follows what was installed: the steps its record kept.
    const bool fromRecord = m_options.uninstall && !m_record.uninstallSteps.empty();
    const char* script = m_options.script.c_str();
    std::string text, error;
    if (!ReadTextFile(m_options.script, text)) {
        if (!fromRecord) {
            std::fprintf(m_err, "zarnsetup: cannot read the setup script %s\n", script);
            return kHostError;
        }
        std::fprintf(m_out, "> the setup script %s cannot be read; the install record has what the uninstall needs\n",
                     script);
    } else if (!ParseSetupScript(text, m_script, error)) {
        if (!fromRecord) {
            std::fprintf(m_err, "zarnsetup: %s: %s\n", script, error.c_str());
            return kHostError;
        }
        std::fprintf(m_out, "> the setup script %s is not valid (%s); the install record has what the uninstall "
                            "needs\n",
                     script, error.c_str());
        // Clears whatever the failed parse left, so later steps see an empty script and not a
        // partial one.
        m_script = SetupScript();
    }
    // Recorded uninstall steps come first, then the script's uninstall list for an uninstall,
    // otherwise its install list.
    m_steps = fromRecord ? m_record.uninstallSteps : m_options.uninstall ? m_script.uninstall : m_script.install;
    for (const std::string& step : m_steps)
        if (step.find('\0') != std::string::npos) {
            // Shown whole: cut at the NUL it would name another action.
            std::string shown;
            for (const char c : step)
                shown += c == '\0' ? std::string("\\0") : std::string(1, c);
            std::fprintf(m_err, "zarnsetup: %s: the action name \"%s\" holds a NUL character\n", script, shown.c_str());
            return kHostError;
        } else if (step[0] != '@' && !FindExport(step)) {
            std::fprintf(m_err, "zarnsetup: %s: unknown action %s (not an export of ZarnInstall)\n", script,
                         step.c_str());
            return kHostError;
        }
    return kGoOn;
}

int CSetupRun::RefuseAnotherEdition()
{
    // Only an install or a repair can clash; uninstalls and bare actions pass.
    if (!m_install)
        return kGoOn;
    for (const std::string& other : RecordedEditions()) {
        InstallRecord theirs;
        // The same edition is a repair, not a clash. A record that cannot be read is skipped.
        if (other == m_edition || !ReadRecord(other, theirs))
            continue;
        for (const auto& [valuePath, text] : m_script.registry)
            if (std::find_if(theirs.hostValues.begin(), theirs.hostValues.end(), [&](const std::string& v) {
                    return strcasecmp(v.c_str(), valuePath.c_str()) == 0;
                }) != theirs.hostValues.end()) {
                const std::string product = RecordedProperty(theirs, "ProductName");
                std::fprintf(m_err,
                             "zarnsetup: another edition of %s is installed in this prefix: %s. Uninstall it "
                             "first (zarnsetup --uninstall %s.zss); nothing was installed\n",
                             product.empty() ? "the product" : product.c_str(), other.c_str(), other.c_str());
                return kActionFailed;
            }
    }
    return kGoOn;
}

int CSetupRun::StartSession()
{
    m_session = std::make_unique<Session>();
    for (const auto& [name, value] : DefaultProperties())
        Set(name, value);
    if (!m_options.script.empty()) {
        // The script's own folder holds the files the actions read from the media (release notes).
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::absolute(m_options.script, ec).parent_path();
        Set("SourceDir", WithBackslash(ZarnPrefix::ToWindows(folder.string())).str());
    }
    for (const auto& [name, value] : m_script.properties)
        Set(name, value);
    // A repair starts from what was installed; an uninstall removes what was installed, whatever it is told.
    if (m_haveRecord && m_install)
        for (const auto& [name, value] : m_record.properties)
            Set(name, value);
    for (const auto& [name, value] : m_options.properties)
        Set(name, value);
    if (m_haveRecord && m_options.uninstall) {
        std::fprintf(m_out, "> the install record of %s\n", m_record.edition.c_str());
        for (const auto& [name, value] : m_record.properties)
            Set(name, value);
    }
    // Every directory property, whatever set it, is normalized here. One that cannot be normalized
    // ends the run with kHostError before the UI port is installed.
    for (const auto& [name, value] : ZMsi::Properties(m_session->handle)) {
        std::string folder = value, error;
        if (IsDirectoryProperty(name) && NormalizeDirectory(name, folder, error)) {
            if (folder != value)
                Set(name, folder);
        } else if (IsDirectoryProperty(name)) {
            std::fprintf(m_err, "zarnsetup: %s\n", error.c_str());
            return kHostError;
        }
    }
    ZMsi::SetUiPort(m_ui);
    return kGoOn;
}

int CSetupRun::LoadLibrary()
{
    // The library stays loaded until the host ends; its static objects are
    // destroyed at exit. (Unloading earlier would drop the process-lifetime
    // state of the class library's copy inside it.)
    m_libraryPath = LibraryPath();
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and not halfway
    // through the actions. RTLD_LOCAL keeps the library's symbols out of the global namespace.
    // There is no dlclose.
    m_library = dlopen(m_libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        std::fprintf(m_err, "zarnsetup: cannot load %s: %s\n", m_libraryPath.c_str(), dlerror());
        return kHostError;
    }
    return kGoOn;
}

int CSetupRun::StartJournal()
{
    // The media folder is worked out for uninstalls too, since RemoveScriptFiles finds files by
    // their media names.
    m_media = MediaFolder(m_options);
    m_kept = KeptFiles{m_script.keep, MediaNames(m_script, m_media)};
    std::string error;
    if (m_install) {
        // The path check comes before the snapshot and the journal, so a refused install leaves
        // nothing to roll back.
        if (!CheckTargetPaths(m_script, m_media, m_session->handle, error)) {
            std::fprintf(m_err, "zarnsetup: %s\n", error.c_str());
            return kHostError;
        }
        m_before = TakeMachineState(m_kept);
        // The journal is written before any change. If writing fails, nothing has changed yet and
        // m_journaled stays false.
        if (!WriteJournal(m_before, m_kept, error)) {
            std::fprintf(m_err, "zarnsetup: %s; nothing was installed\n", error.c_str());
            return kHostError;
        }
        m_journaled = true;
    }
    // An uninstall with a record first makes sure the registry can be written; a prefix that
    // cannot be written is refused before any file goes.
    if (m_options.uninstall && m_haveRecord && !RegistryWritable(error)) {
        std::fprintf(m_err, "zarnsetup: %s\n", error.c_str());
        return kActionFailed;
    }
    // Runs after the journal is written, so a failure goes through Stop and rolls back.
    if (m_install && !TakeUpLeftDataSources(m_edition, Get("INSTALLDIR"), m_takenDataSources, m_out, m_err))
        return Stop(kHostError);
    return kGoOn;
}

int CSetupRun::Stop(int code)
{
    // Only a journaled install is rolled back. An uninstall or a run of bare actions keeps
    // whatever it has done so far.
    if (m_journaled) {
        std::fprintf(m_out, "> rollback (the install stopped)\n");
        std::fflush(m_out);
        // A failed rollback leaves the journal behind, which is what RollBackInterrupted checks
        // for at the start of the next run.
        if (!RollBack(m_out, m_err))
            std::fprintf(m_err, "zarnsetup: the rollback is not whole; the next run of zarnsetup retries it\n");
    }
    return code;
}

int CSetupRun::RunSteps()
{
    // The first step that returns anything other than kGoOn ends the loop, and its code becomes
    // the run's exit code.
    for (size_t step = 0; step < m_steps.size(); ++step) {
        const int code = RunStep(step);
        if (code != kGoOn)
            return code;
    }
    return kGoOn;
}

int CSetupRun::RunStep(size_t step)
{
    const std::string& action = m_steps[step];
    // An uninstall cut short goes on where it stopped: the record counts
    // the steps done (a check runs again each time).
    const bool resumable = m_options.uninstall && m_haveRecord;
    // The count is saved before the step runs, so it marks the steps finished before this one.
    // Step 0 never writes it, and a write failure is ignored.
    if (resumable && step > m_record.uninstallDone) {
        m_record.uninstallDone = step;
        std::string ignored;
        WriteRecord(m_record, ignored);
    }
    if (resumable && step < m_record.uninstallDone && action.rfind("Check", 0) != 0) {
        std::fprintf(m_out, "> %s (done by the uninstall that was cut short)\n", action.c_str());
        return kGoOn;
    }
    std::fprintf(m_out, "> %s\n", action.c_str());
    std::fflush(m_out);
    if (action == kCopyFiles)
        return CopyFiles(action);
    if (action == kWriteRegistry || action == kRemoveRegistry)
        return WriteOrRemoveRegistry(action);
    if (action == kRemoveFiles)
        return RemoveFiles(action);
    return CallAction(action);
}

int CSetupRun::CopyFiles(const std::string& action)
{
    size_t copied = 0;
    std::string error;
    // A copy failure stops the run. During an install, Stop rolls back the files already copied.
    if (!CopyScriptFiles(m_script, m_media, m_session->handle, copied, error)) {
        std::fprintf(m_err, "zarnsetup: %s\n", error.c_str());
        return Stop(kHostError);
    }
    std::fprintf(m_out, "< %s copied %zu files\n", action.c_str(), copied);
    return kGoOn;
}

int CSetupRun::WriteOrRemoveRegistry(const std::string& action)
{
    const bool write = action == kWriteRegistry;
    const auto properties = ZMsi::Properties(m_session->handle);
    size_t done = 0;
    bool failed = false;
    std::vector<std::string> paths;
    // An uninstall with a record removes exactly the values recorded as written. Otherwise the
    // script's list is used, for writing or removing.
    if (!write && m_haveRecord)
        paths = m_record.hostValues;
    else
        for (const auto& item : m_script.registry)
            paths.push_back(item.first);
    for (const std::string& valuePath : paths) {
        std::string text;
        // The loop does not break, so when a path is listed twice the last text wins. The text is
        // unused when removing.
        for (const auto& item : m_script.registry)
            if (item.first == valuePath)
                text = FormatWithProperties(item.second, properties);
        const LONG code = write ? WriteRegistryText(valuePath, text) : DeleteRegistryValue(valuePath);
        if (code == ERROR_SUCCESS) {
            ++done;
            if (write)
                m_hostValues.push_back(valuePath);
        } else if (write) {
            std::fprintf(m_err, "zarnsetup: cannot write %s (error %ld)\n", valuePath.c_str(), static_cast<long>(code));
            return Stop(kHostError);
        } else if (code != ERROR_FILE_NOT_FOUND) {
            std::fprintf(m_err, "zarnsetup: cannot remove %s (error %ld)\n", valuePath.c_str(),
                         static_cast<long>(code));
            failed = true;
        }
    }
    std::fprintf(m_out, "< %s %s %zu values\n", action.c_str(), write ? "wrote" : "removed", done);
    if (failed) {
        std::fprintf(m_err, "zarnsetup: %s failed; the remaining actions were not run\n", action.c_str());
        return kActionFailed;
    }
    return kGoOn;
}

int CSetupRun::RemoveFiles(const std::string& action)
{
    size_t removed = 0;
    bool ok = true;
    // With a record, files are checked by digest and changed ones are kept. Without one, the
    // script's media names decide what goes.
    if (m_haveRecord)
        ok = RemoveRecordedFiles(m_record, m_out, m_err, removed);
    else
        removed = RemoveScriptFiles(m_script, m_media, m_session->handle);
    std::fprintf(m_out, "< %s removed %zu files\n", action.c_str(), removed);
    if (!ok) {
        std::fprintf(m_err, "zarnsetup: %s failed; the remaining actions were not run\n", action.c_str());
        return kActionFailed;
    }
    return kGoOn;
}

int CSetupRun::CallAction(const std::string& action)
{
    const ZarnExportInfo* info = FindExport(action);
    // A step with no table entry stops the run even when the library has a symbol of that name,
    // since without the entry its shape is unknown.
    void* symbol = dlsym(m_library, action.c_str());
    if (!info || !symbol) {
        std::fprintf(m_err, "zarnsetup: %s has no export %s\n", m_libraryPath.c_str(), action.c_str());
        return Stop(kHostError);
    }
    const MSIHANDLE session = m_session->handle;
    bool ok = false;
    long result = 0;
    // The shape decides the signature cast to and how success is read. Handle and Database succeed
    // on 1, and Flag's bool is logged as 1 or 0. ReleaseNotes gets SourceDir and INSTALLDIR from
    // the session.
    switch (info->shape) {
    case ZarnExportShape::Handle:
        result = reinterpret_cast<ZarnHandleAction>(symbol)(session);
        ok = result == 1;
        break;
    case ZarnExportShape::Flag:
        ok = reinterpret_cast<ZarnFlagAction>(symbol)();
        result = ok ? 1 : 0;
        break;
    case ZarnExportShape::Database: {
        bool converted = false;
        result = reinterpret_cast<ZarnDatabaseAction>(symbol)(session, &converted, false);
        ok = result == 1;
        if (converted)
            std::fprintf(m_out, "  (converted a 1.x database)\n");
        break;
    }
    case ZarnExportShape::ReleaseNotes: {
        const std::string source = Get("SourceDir");
        const std::string target = Get("INSTALLDIR");
        result = reinterpret_cast<ZarnReleaseNotesAction>(symbol)(0, source.c_str(), 0, target.c_str(), 0);
        ok = result == 1;
        break;
    }
    }
    std::fprintf(m_out, "< %s returned %ld\n", action.c_str(), result);
    std::fflush(m_out);
    // Only a journaled install tells the journal an action has returned.
    if (m_journaled)
        ActionReturned();
    // An answers mismatch is checked before the action's own result. Even an action that returned
    // success then ends the run with kHostError, because its boxes got way-out answers and not the
    // scripted ones.
    if (!m_ui->ScriptError().empty()) {
        std::fprintf(m_err, "zarnsetup: answers do not fit: %s\n", m_ui->ScriptError().c_str());
        return Stop(kHostError);
    }
    if (!ok) {
        std::fprintf(m_err, "zarnsetup: %s failed; the remaining actions were not run\n", action.c_str());
        return Stop(kActionFailed);
    }
    return kGoOn;
}

int CSetupRun::Finish()
{
    // Only an uninstall that had a record notes the data sources left with the database and then
    // deletes the record.
    if (m_options.uninstall && m_haveRecord) {
        NoteLeftDataSources(m_edition, m_record, m_err);
        RemoveRecord(m_edition);
    }
    // Uninstalls and bare actions end here; only an install or a repair builds a record.
    if (!m_install)
        return kSuccess;
    // On a repair, the old record is passed to MakeRecord along with the state before and after.
    InstallRecord done = MakeRecord(m_before, TakeMachineState(m_kept), m_haveRecord ? &m_record : nullptr);
    done.edition = m_edition;
    // A new record takes the script's uninstall steps with the done count at 0, so a later
    // uninstall starts from the first step.
    done.uninstallSteps = m_script.uninstall;
    done.uninstallDone = 0;
    done.properties.clear();
    for (const auto& [name, value] : ZMsi::Properties(m_session->handle))
        if (KeptInRecord(name))
            done.properties.emplace_back(name, value);
    for (const std::string& v : m_hostValues)
        if (std::find(done.hostValues.begin(), done.hostValues.end(), v) == done.hostValues.end())
            done.hostValues.push_back(v);
    // The data sources taken up are the installation's again.
    const std::set<std::string> registered = DataSourceNames(SystemIni());
    // A taken data source joins the record only if it is still registered and not already listed.
    for (const std::string& name : m_takenDataSources)
        if (registered.count(name)
            && std::find(done.dataSources.begin(), done.dataSources.end(), name) == done.dataSources.end())
            done.dataSources.push_back(name);
    std::string error;
    // The record is written before FinishJournal, so a failed write can still roll back. After
    // FinishJournal nothing is undone.
    if (!WriteRecord(done, error)) {
        std::fprintf(m_err, "zarnsetup: %s\n", error.c_str());
        return Stop(kHostError);
    }
    FinishJournal();
    // A database of an earlier folder that stays the installation's is
    // still noted with its folder, for the installs after the next uninstall.
    std::vector<LeftDataSource> stillLeft;
    const OdbcIni::File ini = SystemIni();
    const std::string installDir = Get("INSTALLDIR");
    // Only taken data sources from another folder whose DBQ still lies under that folder stay
    // noted. Every other note of this edition is dropped, and a write failure here is ignored.
    for (const LeftDataSource& left : ReadLeftDataSources(m_edition))
        if (std::find(m_takenDataSources.begin(), m_takenDataSources.end(), left.name) != m_takenDataSources.end()
            && !SameFolder(left.installDir, installDir) && InFolder(DataSourceEntry(ini, left.name, "DBQ"), left.installDir))
            stillLeft.push_back(left);
    WriteLeftDataSources(m_edition, stillLeft);
    return kSuccess;
}

} // namespace

int Run(const Options& options, const std::shared_ptr<CTranscriptUiPort>& ui, FILE* out, FILE* err)
{
    // The run and its session live only for this call. When run goes out of scope, Session's
    // destructor detaches the UI port and closes the handle.
    CSetupRun run(options, ui, out, err);
    // Finish is reached only when all eight steps returned kGoOn.
    for (int (CSetupRun::*step)() : {&CSetupRun::UsePrefix, &CSetupRun::RollBackInterrupted, &CSetupRun::ReadScript,
                                     &CSetupRun::RefuseAnotherEdition, &CSetupRun::StartSession,
                                     &CSetupRun::LoadLibrary, &CSetupRun::StartJournal, &CSetupRun::RunSteps}) {
        const int code = (run.*step)();
        if (code != kGoOn)
            return code;
    }
    return run.Finish();
}

int Main(const Options& options, std::shared_ptr<IUiPort> interactive, FILE* out, FILE* err)
{
    std::shared_ptr<CScriptedUiPort> scripted;
    std::shared_ptr<IUiPort> inner = interactive;
    // A scripted port is made when an answers file is given or no interactive port exists. Without
    // a file it holds no answers and is not strict.
    if (!options.answersFile.empty() || !inner) {
        scripted = std::make_shared<CScriptedUiPort>();
        if (!options.answersFile.empty()) {
            std::error_code ec;
            // The file is read like ReadTextFile, with a folder refused first, but each failure
            // gets its own message and exit code.
            if (std::filesystem::is_directory(options.answersFile, ec)) {
                std::fprintf(err, "zarnsetup: %s is a folder, not an answers file\n", options.answersFile.c_str());
                return kHostError;
            }
            std::ifstream in(options.answersFile, std::ios::binary);
            std::ostringstream text;
            if (in)
                text << in.rdbuf();
            if (!in || in.bad()) {
                std::fprintf(err, "zarnsetup: cannot read %s\n", options.answersFile.c_str());
                return kHostError;
            }
            std::string error;
            if (!scripted->LoadScript(text.str(), &error)) {
                std::fprintf(err, "zarnsetup: %s: %s\n", options.answersFile.c_str(), error.c_str());
                return kHostError;
            }
            // Given answers, every box must be answered from them.
            scripted->SetStrict(true);
        }
        inner = scripted;
    }
    auto ui = std::make_shared<CTranscriptUiPort>(inner, out);
    // The transcript port becomes the process port for the whole run. The previous one is put back
    // when Run returns, whatever its code.
    auto previous = UiPort::Install(ui);
    int code = Run(options, ui, out, err);
    UiPort::Install(previous);
    // Unused answers are reported after any code except kHostError. The "warning:" prefix appears
    // only on success, and the exit code is never changed here.
    if (scripted && scripted->PendingAnswers() > 0 && code != kHostError) {
        // After a failed action the answers of the actions not run stay
        // unused; after a success they are only a warning: what was done
        // stays done, and it is no failure.
        std::fprintf(err, "zarnsetup: %s%s: line %d: an answer that was not used (%zu unused in all)%s\n",
                     code == kSuccess ? "warning: " : "", options.answersFile.c_str(), scripted->FirstPendingLine(),
                     scripted->PendingAnswers(), code == kSuccess ? "; every action succeeded" : "");
    }
    return code;
}

} // namespace ZarnSetup
