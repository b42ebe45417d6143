// The one way tests reach into MswRegistry's key layer: a seam installed on
// the calling thread for its lifetime (an inner one hides an outer one until
// it goes). Without one the key layer makes no extra call. The module keeps
// the thread's seam; installing one is the tests' own (the tests' support
// library defines it), so the shipped library carries none.
#pragma once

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
