// The one way tests reach into the Winsock layer: the layer keeps what they
// set and read in the seam; the functions below are the tests' own (defined
// in the tests' support library).
#pragma once

#include <atomic>

#include "WinSock2.h"

struct WinsockTestSeam {
    std::atomic<WORD> grantedVersion{0}; // what WSAStartup grants (0: the usual rule)
    std::atomic<int> startups{0};        // WSAStartup calls not yet matched by WSACleanup

    static WinsockTestSeam& Get();
};

// The version WSAStartup grants from now on (0: the usual rule).
void WsaSetGrantedVersionForTest(WORD version);
// Number of WSAStartup calls not yet matched by WSACleanup.
int WsaStartupCount();
