/*
 * Two file helpers built on file attributes: a file exists when its attributes can be read, and
 * making it writable clears only the read-only bit.
 */
#include "InstallerPaths.h"

#include "FileApi.h"

bool FileExists(const CString& path)
{
    return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

void MakeWritable(const CString& path)
{
    const DWORD attributes = GetFileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}
