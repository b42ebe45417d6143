// The one way tests reach into the SQL-DMO layer: the layer consults the seam,
// the setters below are the tests' own (defined in the tests' support library).
#pragma once

#include <atomic>

#include "ComBase.h"

struct SqlDmoTestSeam {
    std::atomic<HRESULT> createResult{S_OK}; // the class factory fails with it (S_OK: normal)
    std::atomic<HRESULT> listResult{S_OK};   // ListAvailableSQLServers fails with it (S_OK: normal)
    std::atomic<void (*)()> beforeRename{nullptr}; // called between a creation's CREATE and RENAME

    static SqlDmoTestSeam& Get();
};

namespace SQLDMO::Test {
// Makes the class factory fail with the code (S_OK: normal).
void SetCreateResult(HRESULT hr);
// Makes ListAvailableSQLServers fail with the code (S_OK: normal).
void SetListResult(HRESULT hr);
// Calls the function between a creation's CREATE and RENAME (null: none).
void SetBeforeRename(void (*call)());
} // namespace SQLDMO::Test
