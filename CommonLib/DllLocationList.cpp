/*
 * Keeps the list of folders that hold application DLLs, built from two registry values. The fixed
 * folders come from the normalised program folder, and the user folders from a ';'-separated
 * value. The constructor, SetFolders and SetFolderText each replace the user list and then call
 * FilterUserFolders. Save writes the first fixed folder followed by the filtered user folders, so
 * the saved text holds no empty entry and no user entry equal to a fixed folder.
 */
#include "DllLocationList.h"

#include "MswRegistry.h"
#include "MswString.h"

CDllLocationList::CDllLocationList()
{
    // Normalising first keeps "\Application" from getting a doubled separator, and it lets
    // FilterUserFolders match a user entry such as "C:\Prog\" against "C:\Prog".
    const CString programFolder = NormalizeFolder(MswRegistry::GetStringValue(ZARN_BINDIR_VALUE_PATH));
    // Save writes element 0, so the Application folder must be added first.
    m_arrFixedFolders.Add(programFolder + "\\Application");
    m_arrFixedFolders.Add(programFolder);

    MswString::Split(m_arrUserFolders, MswRegistry::GetStringValue(ZARN_DLL_LOCATION_VALUE_PATH), ';');
    FilterUserFolders();
}

CDllLocationList::~CDllLocationList() = default;

CString CDllLocationList::NormalizeFolder(const CString& folder)
{
    CString text = folder;
    // Blanks and separators may alternate at the end ("a\ /"): repeat until
    // neither is left.
    for (;;) {
        const int before = text.GetLength();
        text.Trim();
        text.TrimRight("\\/");
        if (text.GetLength() == before)
            break;
    }
    return text;
}

void CDllLocationList::FilterUserFolders()
{
    // Walks backwards so RemoveAt does not shift entries still to be visited.
    for (INT_PTR i = m_arrUserFolders.GetSize() - 1; i >= 0; --i) {
        const CString folder = NormalizeFolder(m_arrUserFolders[i]);
        // Entries made only of blanks and separators are empty here and are dropped.
        bool drop = folder.IsEmpty();
        for (INT_PTR k = 0; !drop && k < m_arrFixedFolders.GetSize(); ++k)
            drop = folder.CompareNoCase(m_arrFixedFolders[k]) == 0;
        if (drop)
            m_arrUserFolders.RemoveAt(i);
        else
            m_arrUserFolders.SetAt(i, folder);
    }
}

bool CDllLocationList::SetFolders(const CStringArray& folders)
{
    m_arrUserFolders.Copy(folders);
    FilterUserFolders();
    return Save();
}

bool CDllLocationList::SetFolderText(const CString& folders)
{
    MswString::Split(m_arrUserFolders, folders, ';');
    FilterUserFolders();
    return Save();
}

bool CDllLocationList::Save()
{
    // Other readers of the value expect the application folder first.
    CString text = m_arrFixedFolders[0];
    // With user folders "a" and "b" the text is "<program folder>\Application;a;b".
    if (m_arrUserFolders.GetSize() > 0)
        text += ";" + MswString::Join(m_arrUserFolders, ";");
    return MswRegistry::SetString(ZARN_DLL_LOCATION_VALUE_PATH, text, true) != 0;
}
