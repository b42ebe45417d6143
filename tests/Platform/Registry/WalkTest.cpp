// Walks of large trees: the listings made for a walk keep their room growing
// by multiples, and a key whose subkeys hold more values than one window of
// the listing reads every one of them back as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegStoreIdTable.h"
#include "RegTransaction.h"
#include "TestPrefix.h"
#include "TestRegistry.h"
#include "WinReg.h"

using namespace ztest::reg;

namespace {

// A walk makes room for each listed parent's few children in turn: the room
// of the whole table must not be made again every time.
TEST(WalkListingsTest, RoomMadeForEachParentGrowsByMultiples)
{
    RegStore::EntryTable<int> table;
    int moves = 0;
    const int* room = nullptr;
    int64_t id = 1;
    for (int parent = 0; parent < 10000; ++parent) {
        table.Reserve(10);
        for (int child = 0; child < 10; ++child)
            table.Put(id++, int{child});
        if (table.Find(1) != room) { // the first entry moves with the room
            room = table.Find(1);
            ++moves;
        }
    }
    EXPECT_LE(moves, 40);
    ASSERT_NE(table.Find(id - 1), nullptr);
    EXPECT_EQ(*table.Find(id - 1), 9);
    EXPECT_EQ(table.Find(id), nullptr);
}

class WideKeyWalkTest : public PrefixTest {};

// More child values than one window (65,536 rows) in one read snapshot:
// subkeys of none, one and several values (written out of name order), each
// read back whole, by name and by index.
TEST_F(WideKeyWalkTest, EverySubkeysValuesReadBackPastOneWindow)
{
    HKEY wide = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrell\\Wide");
    ASSERT_NE(wide, nullptr);
    const int keys = 34000; // 2 values each on average: 68,000 rows
    const auto valuesOf = [](int k) { return k % 7 == 0 ? 0 : k % 7 == 1 ? 5 : 2; };
    {
        CRegTransaction write;
        for (int k = 0; k < keys; ++k) {
            HKEY sub = Create(wide, ("K" + std::to_string(k)).c_str());
            ASSERT_NE(sub, nullptr);
            for (int v = valuesOf(k) - 1; v >= 0; --v)
                ASSERT_EQ(SetSz(sub, ("V" + std::to_string(v)).c_str(), std::to_string(k) + "." + std::to_string(v)),
                          ERROR_SUCCESS);
            RegCloseKey(sub);
        }
        ASSERT_EQ(write.Commit(), ERROR_SUCCESS);
    }
    CRegReadTransaction snapshot;
    ASSERT_EQ(snapshot.Status(), ERROR_SUCCESS);
    const std::vector<std::string> names = Subkeys(wide);
    ASSERT_EQ(names.size(), static_cast<size_t>(keys));
    int wrong = 0;
    for (const std::string& name : names) {
        const int k = std::stoi(name.substr(1));
        HKEY sub = nullptr;
        ASSERT_EQ(RegOpenKeyEx(wide, name.c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS);
        std::vector<std::string> expected;
        for (int v = valuesOf(k) - 1; v >= 0; --v)
            expected.push_back("V" + std::to_string(v)); // creation order
        if (ValueNames(sub) != expected)
            ++wrong;
        for (int v = 0; v < valuesOf(k); ++v)
            if (Get(sub, ("V" + std::to_string(v)).c_str()) != std::to_string(k) + "." + std::to_string(v) + '\0')
                ++wrong;
        RegCloseKey(sub);
    }
    EXPECT_EQ(wrong, 0);
    RegCloseKey(wide);
}

} // namespace
