/*
 * Sets the version that startup grants, and reads the startup count.
 */
#include "WinsockTestSeam.h"

void WsaSetGrantedVersionForTest(WORD version)
{
    WinsockTestSeam::Get().grantedVersion = version;
}

int WsaStartupCount()
{
    return WinsockTestSeam::Get().startups.load();
}
