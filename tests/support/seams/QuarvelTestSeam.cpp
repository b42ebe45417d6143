/*
 * Bumps the serial port list generation, reads the build and live-process counters, and resets the
 * application globals to fixed starting values.
 */
#include "QuarvelTestSeam.h"

#include "AppState.h"

namespace QuarvelTesting {

void ForgetSerialPortList()
{
    ++QuarvelTestSeam::Get().serialPortListGeneration;
}

int SerialPortListBuilds()
{
    return QuarvelTestSeam::Get().serialPortListBuilds.load();
}

int LiveRedirectedProcesses()
{
    return QuarvelTestSeam::Get().liveRedirectedProcesses.load();
}

void ResetAppState()
{
    g_nConfigVersion = 0;
    g_nOpenWindows = 0;
    g_bNextIsNew = 1;
    g_bCloseAccepted = 1;
    g_bSaveSucceeded = 1;
    g_bNewCreated = 1;
}

} // namespace QuarvelTesting
