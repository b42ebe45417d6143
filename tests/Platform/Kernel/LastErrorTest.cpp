/*
 * Checks that a new thread starts with last error 0, whatever another thread set.
 */
#include <gtest/gtest.h>

#include <thread>

#include "WinTypes.h"

TEST(LastError, IsPerThread)
{
    SetLastError(5);
    DWORD other = 99;
    std::thread t([&] { other = GetLastError(); });
    t.join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), 5u);
}
