// The one way tests reach into the service manager: it consults the seam, the
// setter below is the tests' own (defined in the tests' support library).
#pragma once

#include <atomic>

#include "WinSvc.h"

struct ServicesTestSeam {
    std::atomic<DWORD> stopTimeoutMs{20000}; // how long ControlService waits for a stopping service before it kills it

    static ServicesTestSeam& Get();
};

// Tests shorten the wait for a stopping service.
void ZarnSetServiceStopTimeout(DWORD milliseconds);
