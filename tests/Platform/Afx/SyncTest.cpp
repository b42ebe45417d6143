/*
 * Checks that CCriticalSection can be locked again by the thread holding it and that a timed lock
 * from another thread gives up.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Afx.h"

TEST(CCriticalSection, IsRecursive)
{
    CCriticalSection cs;
    CSingleLock outer(&cs, TRUE);
    CSingleLock inner(&cs, TRUE);
    EXPECT_TRUE(outer.IsLocked());
    EXPECT_TRUE(inner.IsLocked());
}

TEST(CCriticalSection, TimedLockGivesUpWhileHeld)
{
    CCriticalSection cs;
    CSingleLock held(&cs, TRUE);
    // Starts TRUE so the check fails unless Lock(20) really returns FALSE.
    BOOL got = TRUE;
    std::thread t([&] {
        CSingleLock other(&cs);
        got = other.Lock(20);
    });
    t.join();
    EXPECT_FALSE(got);
}
