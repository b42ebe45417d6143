/*
 * Checks the answers of the folder and file dialogs against the file system before they are
 * accepted. SetField fills the answer, and OnOK refuses one that fails, with file errors shown in
 * a message box.
 */
#include "CommonDialogs.h"

#include <sys/stat.h>

#include "ZarnPrefix.h"

namespace {

bool IsFolder(const CString& path)
{
    struct stat st;
    // An empty path is never a folder. Other paths go through ZarnPrefix::ToNative before stat.
    return !path.IsEmpty() && stat(ZarnPrefix::ToNative(path.GetString()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const CString& path)
{
    struct stat st;
    return !path.IsEmpty() && stat(ZarnPrefix::ToNative(path.GetString()).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

CString FolderOf(const CString& path)
{
    // Cuts at the last separator of either kind: C:\a\b.txt gives C:\a, and a bare name gives an
    // empty string.
    int cut = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    return cut < 0 ? CString() : path.Left(cut);
}

} // namespace

bool CShellFolderDialog::SetField(const char* name, const CString& value)
{
    const CString field(name);
    if (field == "path")
        m_chosenPath = value;
    else if (field == "name")
        m_displayName = value;
    else
        return false;
    return true;
}

bool CShellFolderDialog::OnOK()
{
    if (!IsFolder(m_chosenPath))
        return false;
    if (m_displayName.IsEmpty()) {
        CString p = m_chosenPath;
        p.TrimRight("\\/");
        const int cut = std::max(p.ReverseFind('\\'), p.ReverseFind('/'));
        m_displayName = p.Mid(cut + 1);
    }
    return true;
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                         const char* filter)
    : m_bOpenFileDialog(openFileDialog),
      m_defaultExt(defaultExt),
      m_filter(filter),
      m_flags(flags),
      m_pathName(fileName)
{
}

bool CFileDialog::SetField(const char* name, const CString& value)
{
    if (CString(name) != "path")
        return false;
    m_pathName = value;
    return true;
}

bool CFileDialog::OnOK()
{
    if (m_pathName.IsEmpty())
        return false;
    if ((m_flags & OFN_FILEMUSTEXIST) && !IsFile(m_pathName)) {
        AfxMessageBox(
            FormatString("%s\nFile not found.\nPlease verify the correct file name was given.", m_pathName.GetString()),
            MB_OK | MB_ICONWARNING);
        return false;
    }
    // A bare file name has no folder part, so the path check is skipped for it.
    if ((m_flags & OFN_PATHMUSTEXIST) && !FolderOf(m_pathName).IsEmpty() && !IsFolder(FolderOf(m_pathName))) {
        AfxMessageBox(
            FormatString("%s\nPath does not exist.\nPlease verify the correct path was given.", m_pathName.GetString()),
            MB_OK | MB_ICONWARNING);
        return false;
    }
    const CString ext = GetFileExt();
    // TrimLeft drops the leading '*' and '.' characters, so a default of *.txt compares as txt,
    // ignoring case. A name ending in .TXT sets no flag, and one ending in .csv sets
    // OFN_EXTENSIONDIFFERENT.
    if (!m_defaultExt.IsEmpty() && ext.CompareNoCase(CString(m_defaultExt).TrimLeft("*.")) != 0)
        m_flags |= OFN_EXTENSIONDIFFERENT;
    return true;
}

int CFileDialog::DoModal()
{
    return UiPort::Get().RunDialog(*this);
}

CString CFileDialog::GetFileName() const
{
    // A drive colon cuts too: C:file.txt gives file.txt.
    const int cut =
        std::max(m_pathName.ReverseFind('\\'), std::max(m_pathName.ReverseFind('/'), m_pathName.ReverseFind(':')));
    return m_pathName.Mid(cut + 1);
}

CString CFileDialog::GetFileExt() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    // Only the last dot counts: archive.tar.gz gives gz, and a name with no dot gives an empty
    // string.
    return dot >= 0 ? name.Mid(dot + 1) : CString();
}
