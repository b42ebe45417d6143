// The release notes file, and the back-up and restore of the product files
// that a hot-fix replaces.
#include "Hotfixes.h"

#include "ExportGuard.h"
#include "FileApi.h"
#include "InstallerPaths.h"
#include "WindowsPath.h"
#include "InstallerProperty.h"
#include "MswFile.h"
#include "Resource.h"
#include "SettingsCatalogue.h"
#include "ZarnInstallExports.h"

namespace {

const char kReleaseNotes[] = "ZarnReleaseNotes.htm";
const char kHotfixCaption[] = "Hotfix Installation";

// A hot-fix's back-up folder, created under the binaries folder, and the files it saves there.
struct Hotfix {
    const char* folder;
    const char* const* files; // ended by an empty entry
};

// Hot-fixes C and D share one list; each list ends with the empty string that stops the loops.
const char* const kFilesA[] = {"ZarnMorlService.exe", "Feldwick.exe", "StelmCommAPI.dll", ""};
const char* const kFilesCD[] = {"ZarnMorlService.exe", "Feldwick.exe", "StelmCommAPI.dll", "Brantock.exe", ""};
const char* const kFilesDX1[] = {"ZarnAPI.DLL", ""};
const char* const kFilesF[] = {"QUARVEL.exe", ""};

const Hotfix kHotfixA{"Uninstall 3.3 HF-A", kFilesA};
const Hotfix kHotfixC{"Uninstall 3.3 HF-C", kFilesCD};
const Hotfix kHotfixD{"Uninstall 3.3 HF-D", kFilesCD};
const Hotfix kHotfixDX1{"Uninstall 3.3 HF-DX1", kFilesDX1};
const Hotfix kHotfixF{"Uninstall 3.3 HF-F", kFilesF};

// The system's text for an error code, as FormatMessage gives it.
CString SystemText(DWORD code)
{
    char* buffer = nullptr;
    CString text;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // buffer, which is why the pointer's address is passed and LocalFree releases it. Language 0
    // leaves the choice to the system. A code with no text gives an empty string.
    if (FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr)
        && buffer)
        text = buffer;
    LocalFree(buffer);
    return text;
}

// The binaries folder with its backslash; empty (with a message) when the
// setting is not there, so nothing lands at the root of a drive.
CString BinariesFolder()
{
    const CString bin = ZarnSettings::BinDir.Get();
    if (bin.IsEmpty()) {
        ShowInstallerBox("The Zarn binaries folder (BinDir) is not set, so the hot-fix files cannot be found.",
                         kHotfixCaption, 0);
        return CString();
    }
    return WithBackslash(bin);
}

// Install side: copies each listed file found in the binaries folder into the hot-fix's folder.
// The folder is created even when no file is copied.
void BackupHotfixFiles(const Hotfix& hotfix)
{
    const CString bin = BinariesFolder();
    if (bin.IsEmpty())
        return;
    const CString backup = bin + hotfix.folder + "\\";
    MswFile::CreateFolderPath(bin + hotfix.folder);
    // The check **f tests the first character, so the loop ends at the empty entry.
    for (const char* const* f = hotfix.files; **f; ++f) {
        const CString source = bin + *f;
        // The first back-up holds the originals: a second install keeps it.
        if (!FileExists(source) || FileExists(backup + *f))
            continue;
        if (!CopyFile(source, backup + *f, FALSE))
            ShowInstallerBox(source + " could not be backed-up.\nYou will not be able to uninstall the hotfix file.",
                             kHotfixCaption, 0);
    }
}

// Uninstall side: copies each saved file back over the installed one, then removes the saved copy.
// Listed files with no saved copy are left alone.
void RestoreHotfixFiles(const Hotfix& hotfix)
{
    const CString bin = BinariesFolder();
    if (bin.IsEmpty())
        return;
    const CString backup = bin + hotfix.folder + "\\";
    for (const char* const* f = hotfix.files; **f; ++f) {
        const CString saved = backup + *f;
        if (!FileExists(saved))
            continue;
        const CString target = bin + *f;
        // The installed file is made writable first, so a read-only file does not stop the copy
        // over it.
        MakeWritable(target);
        // The back-up copy goes only once the original is back in place.
        if (CopyFile(saved, target, FALSE))
            DeleteFile(saved);
        else
            ShowInstallerBox(target + " could not be restored.", kHotfixCaption, 0);
    }
    RemoveDirectory(bin + hotfix.folder); // only when empty
}

} // namespace

// Only the second and fourth arguments are used; a null folder is treated as an empty string.
extern "C" UINT WINAPI InstallReleaseNotes(DWORD, LPCSTR sourceFolder, DWORD, LPCSTR targetFolder, DWORD)
{
    return ZarnInstallExport::Run("InstallReleaseNotes",
                                  [&] {
                                      const CString source =
                                          WithBackslash(sourceFolder ? sourceFolder : "") + kReleaseNotes;
                                      const CString target =
                                          WithBackslash(targetFolder ? targetFolder : "") + kReleaseNotes;
                                      // The target is made writable so that an existing read-only
                                      // copy can be overwritten.
                                      MakeWritable(target);
                                      if (CopyFile(source, target, FALSE))
                                          return true;
                                      // The error is read right after CopyFile, before LoadString
                                      // and the other calls can change it.
                                      const DWORD error = GetLastError();
                                      // The paths are data: they never reach a format string.
                                      CString text;
                                      text.LoadString(IDS_RELEASE_NOTES_COPY_FAILED);
                                      // The resource text's %1 and %2 are replaced as plain text,
                                      // so a path holding % signs is shown as it is.
                                      text.Replace("%1", source);
                                      text.Replace("%2", target);
                                      ShowInstallerBox(text + " " + SystemText(error) + ":", "Release Notes", 0);
                                      return false;
                                  })
        ? 1
        : 0;
}

// The deletion's result is not checked, so a file that is already gone still gives true.
bool RemoveReleaseNotes(MSIHANDLE hInstall)
{
    CString folder;
    GetInstallerProperty(hInstall, "INSTALLDIR", folder);
    const CString target = WithBackslash(folder) + kReleaseNotes;
    MakeWritable(target);
    DeleteFile(target);
    return true;
}

// Each install action backs up its hot-fix's files, and each uninstall action restores them. All
// of them return true, so they fail only when the library start-up fails or something is thrown.
ZARN_HANDLE_ACTION(HotFixInstall, {
    BackupHotfixFiles(kHotfixA);
    return true;
})
ZARN_HANDLE_ACTION(HotFixUninstall, {
    RestoreHotfixFiles(kHotfixA);
    return true;
})
ZARN_HANDLE_ACTION(HotFix3_3_C_Install, {
    BackupHotfixFiles(kHotfixC);
    return true;
})
ZARN_HANDLE_ACTION(HotFix3_3_C_Uninstall, {
    RestoreHotfixFiles(kHotfixC);
    return true;
})
ZARN_HANDLE_ACTION(HotFix3_3_D_Install, {
    BackupHotfixFiles(kHotfixD);
    return true;
})
ZARN_HANDLE_ACTION(HotFix3_3_D_Uninstall, {
    RestoreHotfixFiles(kHotfixD);
    return true;
})
ZARN_HANDLE_ACTION(HotFix3_3_DX1_Install, {
    BackupHotfixFiles(kHotfixDX1);
    return true;
})
ZARN_HANDLE_ACTION(HotFix3_3_DX1_Uninstall, {
    RestoreHotfixFiles(kHotfixDX1);
    return true;
})
ZARN_HANDLE_ACTION(HotFix3_3_F_Install, {
    BackupHotfixFiles(kHotfixF);
    return true;
})
ZARN_HANDLE_ACTION(HotFix3_3_F_Uninstall, {
    RestoreHotfixFiles(kHotfixF);
    return true;
})
