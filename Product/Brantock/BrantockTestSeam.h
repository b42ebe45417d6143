// The one way tests reach into Brantock: the server counts its reservations
// into the seam for tests to read, and the class registration that the
// setup's service step writes is the tests' to write and remove (the tests'
// support library defines both calls), so the shipped library carries none.
#pragma once

#include <atomic>
#include <cstddef>

#include "ComObject.h"

struct BrantockTestSeam {
    std::atomic<size_t> reservations{0}; // held now; all instances of the process share them

    static BrantockTestSeam& Get();

    // The class key below HKEY_CLASSES_ROOT\CLSID with its local server, as the
    // service step writes it; without it every creation fails with
    // REGDB_E_CLASSNOTREG.
    static HRESULT Register();
    static HRESULT Unregister();
};
