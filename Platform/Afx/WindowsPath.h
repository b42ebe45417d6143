// Text of the Windows-form paths the system keeps in its data.
#pragma once

#include "AfxString.h"

// The folder with a trailing backslash (an empty folder becomes "\").
CString WithBackslash(CString folder);
