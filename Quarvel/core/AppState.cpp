#include "AppState.h"

int g_nConfigVersion = 0;
int g_nOpenWindows = 0;
int g_bNextIsNew = 1;
int g_bCloseAccepted = 1;
int g_bSaveSucceeded = 1;
int g_bNewCreated = 1;

void ResetAppState()
{
    g_nConfigVersion = 0;
    g_nOpenWindows = 0;
    g_bNextIsNew = 1;
    g_bCloseAccepted = 1;
    g_bSaveSucceeded = 1;
    g_bNewCreated = 1;
}
