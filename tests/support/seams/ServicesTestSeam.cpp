/*
 * Sets the service stop timeout, in milliseconds, on the shared services seam.
 */
#include "ServicesTestSeam.h"

void ZarnSetServiceStopTimeout(DWORD milliseconds)
{
    ServicesTestSeam::Get().stopTimeoutMs = milliseconds;
}
