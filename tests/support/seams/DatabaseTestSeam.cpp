/*
 * Sets the staging wait, in milliseconds, on the shared database seam.
 */
#include "DatabaseTestSeam.h"

void LegacyDatabaseHooks::SetStagingWait(DWORD milliseconds)
{
    DatabaseTestSeam::Get().stagingWait = milliseconds;
}
