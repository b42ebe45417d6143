// Path helpers the installer's actions share.
#pragma once

#include "Afx.h"

bool FileExists(const CString& path);
// Clears the read-only attribute of an existing file, so it can be replaced.
void MakeWritable(const CString& path);
