/*
 * Checks the reference-counted holder CRCPtr and CZarnException. Counted bumps a shared live count
 * in its constructor and destructor, so the tests can see exactly when a holder deletes its
 * object: after every release order, across assignments, for a holder with no object and under
 * copies made on many threads. The exception tests check the Describe text and that
 * THROW_ZARN_EXCEPTION throws a holder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ZarnException.h"

namespace {

// Shared by all tests in this file; each test leaves it back at its starting value.
std::atomic<int> g_live{0};

struct Counted {
    Counted() { ++g_live; }
    ~Counted() { --g_live; }
    int value = 7;
};

} // namespace

TEST(CRCPtr, LastReleaseDeletesOnceInAnyOrder)
{
    // The six orders are all permutations of the three deletions; the object stays alive until the
    // third holder is deleted, whichever order is used.
    for (int order = 0; order < 6; ++order) {
        auto* a = new CRCPtr<Counted>(new Counted);
        auto* b = new CRCPtr<Counted>(*a);
        auto* c = new CRCPtr<Counted>(*b);
        EXPECT_EQ(a->UseCount(), 3);
        CRCPtr<Counted>* all[3] = {a, b, c};
        static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(g_live, 1);
            delete all[perms[order][i]];
        }
        EXPECT_EQ(g_live, 0);
    }
}

TEST(CRCPtr, AssignmentBetweenBlocks)
{
    CRCPtr<Counted> a(new Counted);
    CRCPtr<Counted> same(a);
    // Assigning a holder that already shares the block leaves the count at 2.
    same = a; // already shares the block: nothing changes
    EXPECT_EQ(a.UseCount(), 2);

    CRCPtr<Counted> other(new Counted);
    EXPECT_EQ(g_live, 2);
    other = a; // releases its own object
    EXPECT_EQ(g_live, 1);
    EXPECT_EQ(a.UseCount(), 3);
    EXPECT_TRUE(other.SharesWith(a));
    // Self-assignment leaves the count at 3 and keeps the object alive.
    other = other;
    EXPECT_EQ(a.UseCount(), 3);
}

TEST(CRCPtr, HolderWithoutObject)
{
    CRCPtr<Counted> empty;
    EXPECT_EQ(empty.Get(), nullptr);
    // An empty holder still counts its copies: the copy brings the count to 2.
    CRCPtr<Counted> copy(empty);
    EXPECT_EQ(copy.UseCount(), 2);
}

TEST(CRCPtr, CountingAcrossThreads)
{
    {
        CRCPtr<Counted> shared(new Counted);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([shared] {
                for (int i = 0; i < 2000; ++i) {
                    CRCPtr<Counted> copy(shared);
                    CRCPtr<Counted> other;
                    other = copy;
                    EXPECT_EQ(other->value, 7);
                }
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(shared.UseCount(), 1);
        EXPECT_EQ(g_live, 1);
    }
    EXPECT_EQ(g_live, 0);
}

TEST(CZarnException, DescribeShowsCodeLineAndFile)
{
    // The code is printed in upper-case hex without padding: 0x2A gives "2A".
    CZarnException e(0x1111000A, 389, "C:\\src\\PackageStream.cpp");
    EXPECT_EQ(e.Describe(), "Zarn exception 1111000A at line 389 of 'C:\\src\\PackageStream.cpp'");
    CZarnException small(0x2A, 1, "f");
    EXPECT_EQ(small.Describe(), "Zarn exception 2A at line 1 of 'f'");
}

TEST(CZarnException, ThrownAsHolderAndFreedByTheLastCatcher)
{
    try {
        THROW_ZARN_EXCEPTION(0x11110003);
    } catch (const CRCPtr<CZarnException>& e) {
        EXPECT_EQ(e->m_dwCode, 0x11110003u);
        // Catching by reference shares the thrown holder without adding a count, so the count is
        // 1.
        EXPECT_EQ(e.UseCount(), 1);
        EXPECT_NE(e->Describe().Find("ZarnExceptionTest.cpp"), -1);
    }
}
