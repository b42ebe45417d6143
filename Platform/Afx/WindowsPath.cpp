/*
 * Appends a backslash to the folder unless it already ends in one.
 */
#include "WindowsPath.h"

CString WithBackslash(CString folder)
{
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != '\\')
        folder += '\\';
    return folder;
}
