// Synchronisation objects: recursive critical sections and the single lock.
#pragma once

#include <chrono>
#include <mutex>

#include "WinTypes.h"

class CSyncObject {
public:
    virtual ~CSyncObject() = default;
    virtual BOOL Lock(DWORD timeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
};

class CCriticalSection : public CSyncObject {
public:
    // INFINITE blocks. Any other value waits up to that many milliseconds and returns FALSE on
    // timeout, so 0 is a single try.
    BOOL Lock(DWORD timeout = INFINITE) override
    {
        if (timeout == INFINITE) {
            m_mutex.lock();
            return TRUE;
        }
        return m_mutex.try_lock_for(std::chrono::milliseconds(timeout)) ? TRUE : FALSE;
    }
    BOOL Unlock() override
    {
        m_mutex.unlock();
        return TRUE;
    }

private:
    // The mutex is recursive: the owning thread may lock again, and each Lock needs its own
    // Unlock.
    std::recursive_timed_mutex m_mutex;
};

class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE) : m_object(object)
    {
        if (initialLock)
            Lock();
    }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD timeout = INFINITE)
    {
        // A second Lock through the same CSingleLock does not lock again and returns TRUE. A null
        // object gives FALSE.
        if (!m_object || m_locked)
            return m_locked;
        m_locked = m_object->Lock(timeout);
        return m_locked;
    }
    BOOL Unlock()
    {
        // Only a lock this object holds is released, so the destructor does nothing after an
        // explicit Unlock or a failed Lock.
        if (m_object && m_locked) {
            m_object->Unlock();
            m_locked = FALSE;
        }
        return TRUE;
    }
    BOOL IsLocked() const { return m_locked; }

private:
    CSyncObject* m_object;
    BOOL m_locked = FALSE;
};
