// The application object's File commands: open, delete, export and import of
// configuration files (registry hives of one configuration key), Copy SC App
// and Application Paths.
#include <vector>

#include "AppConfigConverter.h"
#include "AppState.h"
#include "AppVersion.h"
#include "CommandIds.h"
#include "CommonDialogs.h"
#include "ConfigListDialogs.h"
#include "ConfigLayout.h"
#include "FileApi.h"
#include "KernelObject.h"
#include "KeyNameCheck.h"
#include "MainFrame.h"
#include "MswFile.h"
#include "MswRegistry.h"
#include "QUARVELApp.h"
#include "QUARVELDoc.h"
#include "RegTransaction.h"
#include "ResourceTables.h"
#include "WinReg.h"
#include "dlgAppPaths.h"

namespace {

// Registry key paths relative to HKEY_LOCAL_MACHINE, used with the Reg* calls.
const char kAppConfigKey[] = "SOFTWARE\\Vantrell\\Zarn\\AppConfig";
const char kTempKey[] = "SOFTWARE\\Vantrell\\Zarn\\Temp";
// The same keys written out with the root name, in the form the MswRegistry helpers take.
const char kAppConfigPath[] = "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\AppConfig\\";
const char kTempPath[] = "HKEY_LOCAL_MACHINE\\Software\\Vantrell\\Zarn\\Temp";
// The subkey that CompleteVirtualReaders adds wherever it is missing.
const char kVirtualReaderKey[] = "EZIRK";

// The system's text of an error code, as the boxes show it.
CString SystemText(LONG code)
{
    // When the system has no text for the code, the fallback reads, for example, "Error 5".
    const char* text = Win32ErrorMessage(static_cast<DWORD>(code));
    if (text && *text)
        return text;
    return FormatString("Error %ld", static_cast<long>(code));
}

// A key opened here is closed on every path.
class CKey {
public:
    CKey() = default;
    ~CKey() { Close(); }
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;
    HKEY* operator&() { return &m_key; }
    // Lets the held key be passed straight to the Reg* calls, which take an HKEY.
    operator HKEY() const { return m_key; }
    void Close()
    {
        if (m_key)
            RegCloseKey(m_key);
        // Reset after closing so a later Close, or the destructor, does not close the key again.
        m_key = nullptr;
    }

private:
    HKEY m_key = nullptr;
};

// Enabled for the scope of one command, disabled again on every return.
class CPrivilegeScope {
public:
    CPrivilegeScope(CQUARVELApp& app, const char* name) : m_app(app), m_name(name) {}
    ~CPrivilegeScope()
    {
        // The privilege is disabled only if Enable ran, so a scope that never enabled it leaves
        // the token alone.
        if (m_enabled)
            m_app.EnablePrivilege(m_name, false);
    }
    CPrivilegeScope(const CPrivilegeScope&) = delete;
    CPrivilegeScope& operator=(const CPrivilegeScope&) = delete;
    void Enable()
    {
        m_enabled = true;
        m_app.EnablePrivilege(m_name, true);
    }

private:
    CQUARVELApp& m_app;
    const char* m_name;
    bool m_enabled = false;
};

// Joins a folder of either form and a file name.
CString JoinPath(const CString& folder, const CString& file)
{
    // Uses the separator the folder already ends with; otherwise '/' when the folder starts with
    // '/', else '\\'. For example, "C:\\out" with "a.cfg" gives "C:\\out\\a.cfg", and "/tmp" gives
    // "/tmp/a.cfg".
    if (folder.IsEmpty())
        return file;
    const char last = folder[folder.GetLength() - 1];
    if (last == '\\' || last == '/')
        return folder + file;
    return folder + (folder[0] == '/' ? "/" : "\\") + file;
}

// The file's name without folder and extension.
CString FileTitle(const CString& path)
{
    CString name = MswFile::GetFileName(path);
    // Also drops anything up to a forward slash, then only the last extension: "x/cfg.v1.cfg"
    // gives "cfg.v1".
    const int slash = name.ReverseFind('/');
    if (slash >= 0)
        name = name.Mid(slash + 1);
    const int dot = name.ReverseFind('.');
    return dot >= 0 ? name.Left(dot) : name;
}

bool FileExists(const CString& path)
{
    return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

// Saves the configuration of an open document as the save question's Yes does.
bool SaveOpenConfiguration(CQUARVELDoc& doc)
{
    // Version-1 documents are saved with the version-1 writer and all other versions with the
    // general one.
    return (doc.GetVersion() == 1 ? doc.SaveConfigurationV1() : doc.SaveConfiguration()) != FALSE;
}

// Creates the key and restores the file into it; the failure's text, or "".
CString CreateAndRestore(const CString& keyName, const CString& file, CPrivilegeScope& restore)
{
    CKey key;
    DWORD disposition = 0;
    // This opens the key if it already exists and creates it otherwise, with full access, because
    // the restore needs a writable key.
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                       &disposition)
        != ERROR_SUCCESS)
        return "Unable to Create Registry entry " + keyName;
    // The restore privilege is enabled only once the key exists, and it stays enabled until the
    // caller's scope ends.
    restore.Enable();
    const LONG restored = RegRestoreKey(key, file, 0);
    // An empty result means success; callers test it with IsEmpty.
    return restored == ERROR_SUCCESS ? CString() : SystemText(restored);
}

void ShowNotConverted(const CString& log)
{
    CString text;
    text.LoadString(IDS_REGISTRY_NOT_CONVERTED);
    AfxMessageBox(text + log, MB_OK);
}

void WriteVirtualReader(const CString& keyPath)
{
    // The four values a virtual reader key is created with.
    MswRegistry::SetDword(keyPath + "\\Global", 0);
    MswRegistry::SetDword(keyPath + "\\Type", 1);
    MswRegistry::SetDword(keyPath + "\\Load Balancing", 1);
    MswRegistry::SetString(keyPath + "\\Devices", "");
}

bool HasSubkeyNoCase(const CStringArray& names, const char* name)
{
    for (const CString& n : names.vec())
        if (n.CompareNoCase(name) == 0)
            return true;
    return false;
}

// Every key name below the key must be one a configuration can be saved
// under again; the message names the first that is not.
bool CheckImportedNames(const CString& keyPath, CString& message)
{
    CStringArray names;
    // A key whose subkeys cannot be listed counts as having none, so it passes.
    if (!MswRegistry::ListSubkeys(names, keyPath))
        return true;
    for (const CString& n : names.vec()) {
        // CheckKeyName's own message is replaced by one that names the key, and the recursion
        // stops at the first bad name at any depth.
        if (!CheckKeyName("key", n, message)) {
            message = FormatString("The configuration file cannot be imported: it holds the key name \"%s\", which "
                                   "a configuration cannot keep (backslashes and slashes are not allowed).",
                                   n.GetString());
            return false;
        }
        if (!CheckImportedNames(keyPath + "\\" + n, message))
            return false;
    }
    return true;
}

} // namespace

void CQUARVELApp::RegisterFileCommands()
{
    // Each File command of the application object is bound to its handler; none of them is given
    // an update rule here.
    Commands().On(ID_FILE_OPEN_DIRECT, [this] { OnOpenConfiguration(); });
    Commands().On(ID_FILE_DELETE_CONFIGURATION, [this] { OnDeleteConfiguration(); });
    Commands().On(ID_FILE_EXPORT, [this] { OnExportConfiguration(); });
    Commands().On(ID_FILE_IMPORT, [this] { OnImportConfiguration(); });
    Commands().On(ID_FILE_COPY_SC_APP, [this] { OnCopyScApp(); });
    Commands().On(ID_FILE_APPLICATION_PATH, [this] { OnApplicationPath(); });
}

CQUARVELDoc* CQUARVELApp::FindOpenConfiguration(const CString& name) const
{
    return FindDocument(name, true);
}

BOOL CQUARVELApp::OpenConfiguration()
{
    // Through the command map: the menu's Open and Ctrl+O run one command.
    if (const CCommandMap::Handler* open = Commands().FindHandler(ID_FILE_OPEN_DIRECT)) {
        // The handler is copied before it runs, so the callable stays valid even if the command
        // map changes while it runs.
        const CCommandMap::Handler run = *open;
        run();
    }
    return TRUE;
}

void CQUARVELApp::OnOpenConfiguration()
{
    // The flag is cleared while the dialog is open and set back to 1, with the version reset to 0,
    // on every path that opens nothing.
    g_bNextIsNew = 0;
    CdlgOpenConfig dialog("Open Configuration");
    if (dialog.DoModal() != IDOK) {
        g_bNextIsNew = 1;
        g_nConfigVersion = 0;
        return;
    }
    const CString name = dialog.m_strConfigName;

    // An open copy is always closed and reloaded from the registry. No discards its changes and
    // Cancel keeps it, and the save's result is not checked.
    if (CQUARVELDoc* open = FindOpenDocument(name)) {
        if (open->IsModified()) {
            const int answer = AfxMessageBox("Configuration is already Open and Modified. \nDo you wish to save it "
                                             "before reloading?",
                                             MB_YESNOCANCEL);
            if (answer == IDCANCEL) {
                g_bNextIsNew = 1;
                return;
            }
            if (answer == IDYES)
                SaveOpenConfiguration(*open);
        }
        open->OnCloseDocument();
        // The window count is kept in step by hand each time a document is closed directly.
        --g_nOpenWindows;
    }

    OpenStoredConfiguration(name, "Error Loading Configuration");
}

CQUARVELDoc* CQUARVELApp::OpenStoredConfiguration(const CString& name, const char* loadFailedText)
{
    g_bNextIsNew = 0;
    CDocTemplate* docTemplate = GetDocTemplate();
    // The template opens a new, empty document, which is then filled from the registry under the
    // given name.
    auto* doc = docTemplate ? dynamic_cast<CQUARVELDoc*>(docTemplate->OpenDocumentFile(nullptr)) : nullptr;
    if (!doc) {
        g_bNextIsNew = 1;
        return nullptr;
    }
    doc->SetConfigName(name);
    doc->LoadResponseFields();

    bool known = false;
    // A version value that is missing, not recognised or below APP_VERSION_FIRST is treated as
    // version 1.
    int version = ParseApplicationVersion(MswRegistry::GetStringValue(kAppConfigPath + name + "\\version"), &known);
    if (!known || version < APP_VERSION_FIRST)
        version = 1;
    g_nConfigVersion = version;
    doc->SetVersion(version);

    BOOL loaded;
    // Version-1 documents load through their own loader. Other versions are first marked as not
    // new and given the name as their title.
    if (version == 1) {
        loaded = doc->LoadConfigurationV1();
    } else {
        doc->SetNew(FALSE);
        doc->SetTitle(name);
        loaded = doc->LoadConfiguration();
    }
    // On a load failure the caller's text is shown, and the half-built document is closed and
    // counted out.
    if (!loaded) {
        AfxMessageBox(loadFailedText, MB_OK);
        doc->OnCloseDocument();
        --g_nOpenWindows;
        return nullptr;
    }
    doc->UpdateAllViews(nullptr);
    return doc;
}

void CQUARVELApp::OnDeleteConfiguration()
{
    CdlgOpenConfig dialog("Delete Configuration");
    if (dialog.DoModal() != IDOK)
        return;
    const CString name = dialog.m_strConfigName;
    if (AfxMessageBox("Are you sure you want to delete the configuration " + name + "?", MB_YESNO | MB_ICONQUESTION)
        == IDNO)
        return;
    if (CQUARVELDoc* open = FindOpenDocument(name)) {
        // The active window closes through the frame, which asks the save question; any other open
        // window is closed directly, with no question.
        if (m_pMainWnd && m_pMainWnd->GetActiveDocumentName() == name) {
            m_pMainWnd->CloseActiveChildNow();
            // Cancel in its save question keeps the window open: then nothing is deleted.
            if (FindOpenDocument(name) == open)
                return;
        } else {
            --g_nOpenWindows;
            open->OnCloseDocument();
        }
    }
    // The registry key is deleted only after any open window for it has been closed.
    DeleteConfigurationKey(name);
}

bool CQUARVELApp::EnablePrivilege(const char* privilege, bool enable)
{
    HANDLE token = nullptr;
    // The token is closed on every path after it has been opened.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token))
        return false;
    TOKEN_PRIVILEGES privileges{};
    if (!LookupPrivilegeValue(nullptr, privilege, &privileges.Privileges[0].Luid)) {
        AfxMessageBox(FormatString("LookupPrivilegeValue error: %u\n", GetLastError()), MB_OK);
        CloseHandle(token);
        return false;
    }
    privileges.PrivilegeCount = 1;
    // An attribute of 0 turns the one named privilege off again.
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    const BOOL adjusted = AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
    CloseHandle(token);
    return adjusted != FALSE;
}

void CQUARVELApp::OnExportConfiguration()
{
    CdlgExportConfig dialog("Export Configuration");
    if (dialog.DoModal() != IDOK)
        return;
    if (!m_folderBrowser.Browse(nullptr))
        return;
    const CString folder = m_folderBrowser.GetPath();
    if (folder.IsEmpty())
        return;
    // The flag is reset for each run, and any skipped name sets it so the success summary is not
    // shown.
    m_bExportIncomplete = false;
    for (POSITION p = dialog.m_configNames.GetHeadPosition(); p;) {
        // A false result stops the remaining names without any summary; true means carry on,
        // whether or not that name was exported.
        if (!ExportConfiguration(folder, dialog.m_configNames.GetNext(p)))
            return;
    }
    // After a name that could not be exported the summary would be untrue.
    if (!m_bExportIncomplete)
        AfxMessageBox("All the selected configurations are exported sucessfully", MB_OK);
}

bool CQUARVELApp::ExportConfiguration(const CString& folder, const CString& name)
{
    // The backup privilege is held for this one name and turned off again on every return.
    CPrivilegeScope backup(*this, SE_BACKUP_NAME);
    backup.Enable();

    // The name becomes a file name in the folder: it must not lead out of it.
    CString message;
    if (!CheckKeyName("configuration", name, message)) {
        AfxMessageBox(message + "\nThe configuration is not exported.", MB_OK);
        m_bExportIncomplete = true;
        // A name that fails the check is skipped: the export is marked incomplete but the loop
        // continues.
        return true;
    }

    if (CQUARVELDoc* open = FindOpenConfiguration(name); open && open->IsModified()) {
        const int answer = AfxMessageBox("Configuration is already Open and Modified. \nDo you wish to save it before "
                                         "exporting?",
                                         MB_YESNOCANCEL);
        // Cancel stops the whole export, and so does a Yes whose save fails.
        if (answer == IDCANCEL)
            return false;
        if (answer == IDYES && !SaveOpenConfiguration(*open))
            return false;
    }

    // The key is opened before the file is looked at, so a missing configuration stops the export
    // before any overwrite question.
    const CString keyPath = CString(kAppConfigKey) + "\\" + name;
    const CString file = JoinPath(folder, name + ".cfg");
    CKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        AfxMessageBox("Unable to Open the specified configuration.\nThis is usually an internal error", MB_OK);
        return false;
    }
    // An existing file is deleted after confirmation, because RegSaveKey fails when its target
    // file already exists.
    if (FileExists(file)) {
        if (AfxMessageBox(FormatString("File  ''%s''  already exists, do you want to overwrite it ?", file.GetString()),
                          MB_YESNO)
            == IDNO)
            return false;
        if (!DeleteFile(file)) {
            AfxMessageBox(FormatString("Could not overwrite file %s\nPlease delete file manually", file.GetString()),
                          MB_OK);
            m_bExportIncomplete = true;
            // A file that cannot be deleted skips only this name.
            return true;
        }
    }
    // RegSaveKey writes the whole configuration key, with its subkeys, into the file as a hive.
    const LONG saved = RegSaveKey(key, file, nullptr);
    if (saved != ERROR_SUCCESS) {
        AfxMessageBox(SystemText(saved), MB_OK);
        return false;
    }
    return true;
}

void CQUARVELApp::CompleteVirtualReaders(const CString& configKeyPath)
{
    CStringArray global;
    // If the Global key cannot be listed, nothing is added at all, including under Local.
    if (!MswRegistry::ListSubkeys(global, configKeyPath + "\\Global"))
        return;
    // The EZIRK name is compared case-insensitively, so an existing key in any case is left as it
    // is.
    if (!HasSubkeyNoCase(global, kVirtualReaderKey))
        WriteVirtualReader(configKeyPath + "\\Global\\" + kVirtualReaderKey);
    CStringArray equipment;
    if (!MswRegistry::ListSubkeys(equipment, configKeyPath + "\\Local"))
        return;
    for (const CString& e : equipment.vec()) {
        const CString equipmentPath = configKeyPath + "\\Local\\" + e;
        CStringArray slots;
        // Only equipment keys whose slots can be listed get the reader added.
        if (MswRegistry::ListSubkeys(slots, equipmentPath) && !HasSubkeyNoCase(slots, kVirtualReaderKey))
            WriteVirtualReader(equipmentPath + "\\" + kVirtualReaderKey);
    }
}

bool CQUARVELApp::ConvertRegistryStructures(CString* unshownLog)
{
    const CString log = MswFile::GetTempPath() + "Quarvel.log";
    CAppConfigConverter converter(CAppConfigConverter::UTILITY);
    converter.SetLogPath(log);
    std::vector<CConvApplication> applications;
    // The converter is given a fresh list; the converted applications are not used here.
    if (converter.ConvertAll(applications))
        return true;
    // With an out-parameter, the log path is handed back and no box is shown, so the caller can
    // report it after its transaction. Without one, the box is shown here.
    if (unshownLog)
        *unshownLog = log;
    else
        ShowNotConverted(log);
    return false;
}

void CQUARVELApp::OnImportConfiguration()
{
    // The default extension is "reg" but the filter offers only .cfg files.
    CFileDialog dialog(TRUE, "reg", nullptr, OFN_HIDEREADONLY, "reg files (*.cfg)|*.cfg||");
    dialog.m_title = "Import Configuration";
    if (dialog.DoModal() != IDOK)
        return;
    const CString file = dialog.GetPathName();
    const CString name = FileTitle(file);

    // The title becomes a key name below AppConfig.
    CString message;
    if (!CheckKeyName("configuration", name, message)) {
        AfxMessageBox(FormatString("The file name \"%s\" cannot be a configuration name: names must not be empty, "
                                   "\".\" or \"..\", and backslashes and slashes are not allowed.",
                                   name.GetString()),
                      MB_OK);
        return;
    }
    // An open configuration is never overwritten, and neither is one of the same name that has not
    // been imported yet.
    if (FindOpenConfiguration(name)) {
        AfxMessageBox(
            FormatString("Configuration \"%s\" is in use. Please close the configuration and try importing again.",
                         name.GetString()),
            MB_OK);
        return;
    }

    const CString keyName = CString(kAppConfigKey) + "\\" + name;
    const CString keyPath = kAppConfigPath + name;
    bool replacing = false;
    {
        // The probe key is closed at the end of this block, before the transaction starts.
        CKey existing;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &existing) == ERROR_SUCCESS) {
            if (AfxMessageBox(
                    FormatString("Configuration ''%s'' already exists, do you want to overwrite ?", name.GetString()),
                    MB_YESNO)
                == IDNO)
                return;
            replacing = true;
        }
    }

    // Nothing enables the privilege until CreateAndRestore runs, and the scope disables it on
    // every return after that.
    CPrivilegeScope restore(*this, SE_RESTORE_NAME);
    // The old configuration goes only when the new one has been taken whole:
    // every step below writes in one transaction, and the boxes are shown
    // once it has been committed or rolled back.
    CString failure;
    CString notConvertedLog;
    bool converted = true;
    {
        CRegTransaction transaction;
        // If no transaction can be started, nothing has been written yet.
        if (transaction.Status() != ERROR_SUCCESS) {
            AfxMessageBox(SystemText(transaction.Status()), MB_OK);
            return;
        }
        // A Temp key left by an interrupted import would be converted again.
        MswRegistry::DeleteKeyTree(kTempPath);
        if (replacing) {
            CKey parent;
            LONG e = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAppConfigKey, 0, KEY_ALL_ACCESS, &parent);
            // Only the old configuration's own subtree below AppConfig is removed.
            if (e == ERROR_SUCCESS)
                e = RegDeleteTree(parent, name);
            if (e != ERROR_SUCCESS)
                failure = FormatString("Unable to overwrite registry, Please delete the registry key %s \nand then "
                                       "try importing the file",
                                       keyName.GetString());
        }
        // The first failure stops every later step, because each one runs only while failure is
        // still empty.
        if (failure.IsEmpty())
            failure = CreateAndRestore(keyName, file, restore);

        // A restored key with no "version" value is taken to be the old layout. The restored copy
        // is removed and, if its AppVersion is one of the names for versions 1 to 3, the file is
        // restored again under Temp and converted from there.
        if (failure.IsEmpty() && MswRegistry::GetStringValue(keyPath + "\\version").IsEmpty()) {
            const CString oldVersion = MswRegistry::GetStringValue(keyPath + "\\AppVersion");
            MswRegistry::DeleteKeyTree(keyPath);
            if (oldVersion != GetApplicationVersionName(1) && oldVersion != GetApplicationVersionName(2)
                && oldVersion != GetApplicationVersionName(3)) {
                failure.LoadString(IDS_INVALID_CONFIGURATION);
            } else {
                failure = CreateAndRestore(CString(kTempKey) + "\\" + name, file, restore);
                if (failure.IsEmpty()) {
                    converted = ConvertRegistryStructures(&notConvertedLog);
                    // Temp is removed after the conversion whatever its result.
                    MswRegistry::DeleteKeyTree(kTempPath);
                }
            }
        } else if (failure.IsEmpty() && !CheckImportedNames(keyPath, message)) {
            failure = message;
        }

        // The virtual readers are added only when no step failed and the conversion, if any,
        // succeeded.
        if (failure.IsEmpty() && converted)
            CompleteVirtualReaders(CString("HKEY_LOCAL_MACHINE\\") + keyName);
        if (failure.IsEmpty()) {
            // Commit is tried only when no step failed, and a failed commit becomes the failure
            // shown below.
            const LONG committed = transaction.Commit();
            if (committed != ERROR_SUCCESS)
                failure = SystemText(committed);
        }
    }
    // The boxes come after the transaction block has ended, so none is shown while it is still
    // open.
    if (!failure.IsEmpty()) {
        AfxMessageBox(failure, MB_OK);
        return;
    }
    // Reached only after a commit. A failed conversion is reported here with its log, and the
    // catalog is not reloaded.
    if (!converted) {
        ShowNotConverted(notConvertedLog);
        return;
    }
    // The catalog is reloaded from the registry before the success box.
    LoadDeviceCatalog();
    EnablePrivilege(SE_RESTORE_NAME, false);
    AfxMessageBox(FormatString("The configation file ''%s.cfg'' has been sucessfully imported", name.GetString()),
                  MB_OK);
}

void CQUARVELApp::OnCopyScApp()
{
    CFileDialog dialog(TRUE, "*.*", nullptr, OFN_FILEMUSTEXIST | OFN_NOLONGNAMES | OFN_EXTENSIONDIFFERENT,
                       "SC App Files (*.dll)|*.dll||");
    dialog.m_title = "Copy SC Application Files";
    dialog.m_initialDir = "C:";
    if (dialog.DoModal() != IDOK)
        return;
    const CString source = dialog.GetPathName();
    // The copy keeps the chosen file's name and goes into the application folder.
    const CString target = JoinPath(m_strApplicationDir, dialog.GetFileName());
    if (FileExists(target)) {
        if (AfxMessageBox("File Already Exists. Do you want to over write", MB_YESNO) == IDNO)
            return;
        // The result of the delete is not checked. If the file is still there, the copy below,
        // which fails when the target exists, shows the error box.
        DeleteFile(target);
    }
    if (!CopyFile(source, target, TRUE))
        AfxMessageBox("Failed to copy the file - Internal error", MB_OK);
}

void CQUARVELApp::OnApplicationPath()
{
    CdlgAppPaths dialog;
    dialog.DoModal();
}
