/*
 * Runs the shell folder dialog through UiPort::Get().RunDialog and turns the chosen path into a
 * normalised folder path. CFolderBrowser keeps its title and the last accepted choice. Browse
 * overwrites m_path only when the dialog returns IDOK and the normalised path is non-empty and
 * shorter than kMaxText. MswFile::BrowseForFolder does the same checks without keeping state and
 * without setting m_fileSystemOnly. Normalised handles both drive paths and paths that start with
 * '/'.
 */
#include "FolderBrowser.h"

#include "CommonDialogs.h"

namespace {

// Titles and display names are cut to kMaxText - 1 characters, and a path of kMaxText characters
// or more is refused.
const int kMaxText = 260;

// A folder path without its trailing separator, except for a drive root.
CString Normalised(CString path)
{
    // A native folder stays native: turned into "\tmp\x" it would name a folder of drive C:.
    if (!path.IsEmpty() && path[0] == '/') {
        // "/tmp/x//" becomes "/tmp/x", and "/" on its own stays as it is.
        while (path.GetLength() > 1 && path[path.GetLength() - 1] == '/')
            path = path.Left(path.GetLength() - 1);
        return path;
    }
    path.Replace('/', '\\');
    // Keeping at least three characters leaves "C:\" intact, while "C:\dir\\" becomes "C:\dir".
    while (path.GetLength() > 3 && path[path.GetLength() - 1] == '\\')
        path = path.Left(path.GetLength() - 1);
    // A bare drive such as "C:" gets its separator back, so every drive root reads "C:\".
    if (path.GetLength() == 2 && path[1] == ':')
        path += '\\';
    return path;
}

} // namespace

CFolderBrowser::CFolderBrowser(HWND owner, const char* title)
    : m_owner(owner),
      m_title(CString(title ? title : "").Left(kMaxText - 1))
{
}

bool CFolderBrowser::Browse(const char* initialFolder)
{
    CShellFolderDialog dialog;
    dialog.m_title = m_title;
    dialog.m_initialFolder = initialFolder ? initialFolder : "";
    dialog.m_fileSystemOnly = true;
    if (UiPort::Get().RunDialog(dialog) != IDOK)
        return false;
    // The display name is stored before the path check, so a refused path still updates
    // GetDisplayName.
    m_displayName = dialog.m_displayName.Left(kMaxText - 1);
    const CString path = Normalised(dialog.m_chosenPath);
    // A refused path returns false and keeps the earlier m_path.
    if (path.IsEmpty() || path.GetLength() >= kMaxText)
        return false;
    m_path = path;
    return true;
}

namespace MswFile {

CString BrowseForFolder(const CString& initialFolder, const CString& title, HWND)
{
    CShellFolderDialog dialog;
    dialog.m_title = title;
    dialog.m_initialFolder = initialFolder;
    if (UiPort::Get().RunDialog(dialog) != IDOK)
        return CString();
    const CString path = Normalised(dialog.m_chosenPath);
    // A path that is too long gives "", the same result as a cancel.
    return path.GetLength() < kMaxText ? path : CString();
}

} // namespace MswFile
