#include "AppState.h"

// The counters start at zero and the flags start at 1.
int g_nConfigVersion = 0;
int g_nOpenWindows = 0;
int g_bNextIsNew = 1;
int g_bCloseAccepted = 1;
int g_bSaveSucceeded = 1;
int g_bNewCreated = 1;
