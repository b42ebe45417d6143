// State that the utility's frames, views and documents share; one value each,
// touched only on the user-interface thread.
#pragma once

extern int g_nConfigVersion;
extern int g_nOpenWindows;
extern int g_bNextIsNew;
extern int g_bCloseAccepted;
extern int g_bSaveSucceeded;
extern int g_bNewCreated;
