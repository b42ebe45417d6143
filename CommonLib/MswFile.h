// File helpers: the temporary folder, whole text files, log lines, file names
// and folder paths. Paths are Windows-form (mapped through the prefix's drive
// map) or native when they start with '/'. Nothing here shows a message.
#pragma once

#include "Afx.h"

namespace MswFile {

// The user's private temporary folder, Windows form, with its trailing backslash.
CString GetTempPath();

// Reads the whole file in text mode (CR LF read as LF). False when the file
// cannot be read or holds a zero byte; the text then holds what came before.
bool ReadText(CString& text, CString path);

// Appends the text (and "\n" when asked) in text mode, so every line ends in
// CR LF. The file is created when missing (readable by the user only), never
// followed through a symbolic link, and must be a plain file.
bool AppendText(const CString& path, const CString& text, bool addNewline);

// The part after the last '\', '/' or ':' (the whole path when it has none).
CString GetFileName(const CString& path);

// Creates every missing level of the folder path (never a drive or root).
// True only when a folder is there at the end.
bool CreateFolderPath(const CString& path);

} // namespace MswFile
