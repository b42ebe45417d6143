// The one way tests reach into the common library: MswRegistry's key layer
// and the sources of MswNet's names and addresses. The library keeps what it
// consults; installing something else is the tests' own (the tests' support
// library defines it), so the shipped library carries none.
#pragma once

#include <functional>
#include <mutex>

#include "Afx.h"

// A seam of the key layer, installed on the calling thread for its lifetime
// (an inner one hides an outer one until it goes). Without one the key layer
// makes no extra call.
struct MswRegistryTestSeam {
    // The write numbered so (1 = the first) and every one after it fail
    // without reaching the registry; 0 fails none. Writes are key creations,
    // key tree deletions and value writes of the key layer.
    int failFromWrite = 0;
    // A transaction's Commit drops its writes and fails.
    bool failCommit = false;
    // Subkeys are listed in reverse, an order no registry uses.
    bool reverseSubkeys = false;
    // ReadSubkeysWithValues declines, so callers walk the keys one by one.
    bool noReadAtOnce = false;

    int writes = 0; // writes tried
    int readSnapshots = 0; // read snapshots begun

    MswRegistryTestSeam();
    ~MswRegistryTestSeam();
    MswRegistryTestSeam(const MswRegistryTestSeam&) = delete;
    MswRegistryTestSeam& operator=(const MswRegistryTestSeam&) = delete;

    // The calling thread's seam (null when none is installed).
    static MswRegistryTestSeam*& Installed();

private:
    MswRegistryTestSeam* m_outer;
};

namespace MswNet {

// The system sources behind the names and addresses.
struct NetSources {
    std::function<CString()> hostName;
    std::function<CString()> userName;
    // IPv4 address of a name in network order; false when it does not resolve.
    std::function<bool(const CString& name, BYTE address[4])> resolve;
};

// Other sources for its lifetime, for every thread (an inner one hides an
// outer one until it goes).
class CScopedNetSources {
public:
    explicit CScopedNetSources(NetSources sources);
    ~CScopedNetSources();
    CScopedNetSources(const CScopedNetSources&) = delete;
    CScopedNetSources& operator=(const CScopedNetSources&) = delete;

    // The sources in use, read and replaced under Lock().
    static NetSources& Installed();
    static std::mutex& Lock();

private:
    NetSources m_previous;
};

} // namespace MswNet
