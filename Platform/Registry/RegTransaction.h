// A registry transaction: every registry write of the calling thread from the
// object's construction until Commit() lands together or not at all. Destroyed
// without a successful Commit() (an exception, an early return) it rolls back;
// a crash leaves nothing of it in the store. Scopes nest: an inner scope that
// rolls back undoes only its own writes.
#pragma once

#include <cstdint>

#include "WinTypes.h"

class CRegTransaction {
public:
    CRegTransaction();
    ~CRegTransaction();
    CRegTransaction(const CRegTransaction&) = delete;
    CRegTransaction& operator=(const CRegTransaction&) = delete;

    // ERROR_SUCCESS when the transaction could be started.
    LONG Status() const { return m_status; }
    bool IsActive() const { return m_active; }
    // Makes the writes durable; returns a Win32 error code.
    LONG Commit();
    // Undoes the writes now (the destructor does it otherwise).
    void Rollback();

private:
    LONG m_status;
    bool m_active = false;
    uint64_t m_epoch = 0;
    int m_depth = 0;
};

// A read snapshot: every registry read of the calling thread from the object's
// construction until its destruction sees the store as it was at one moment,
// whatever other processes write meanwhile, and costs one SQLite transaction
// instead of one per call. Inside a CRegTransaction it adds nothing. A write
// made while it is open is durable when it returns; the reads after it see a
// fresh snapshot. Scopes nest.
class CRegReadTransaction {
public:
    CRegReadTransaction();
    ~CRegReadTransaction();
    CRegReadTransaction(const CRegReadTransaction&) = delete;
    CRegReadTransaction& operator=(const CRegReadTransaction&) = delete;

    // ERROR_SUCCESS when the snapshot could be taken; reads work without it.
    LONG Status() const { return m_status; }

private:
    LONG m_status;
    bool m_active = false;
    uint64_t m_epoch = 0;
};
