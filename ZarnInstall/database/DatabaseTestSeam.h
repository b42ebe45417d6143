// The one way tests reach into the database actions: they consult the seam,
// the setter below is the tests' own (defined in the tests' support library).
#pragma once

#include <atomic>

#include "WinTypes.h"

struct DatabaseTestSeam {
    std::atomic<DWORD> stagingWait{10000}; // the pause after the old database is dropped, in ms

    static DatabaseTestSeam& Get();
};

namespace LegacyDatabaseHooks {
// Tests shorten the pause after the old database is dropped.
void SetStagingWait(DWORD milliseconds);
} // namespace LegacyDatabaseHooks
