// String settings read and written from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "SettingsTestStore.h"
#include "ZarnProperty.h"

using VantrellZarn::CZarnStringProperty;

namespace {

// Clears the process-wide holder after the test, which releases the store the test installed so
// that no later test sees it.
class SettingsConcurrencyTest : public ::testing::Test {
protected:
    void TearDown() override { g_SettingsStore = CRCPtr<CSettingsStore>(); }
};

} // namespace

TEST_F(SettingsConcurrencyTest, StringSettingsStayWholeUnderConcurrentUse)
{
    auto* store = new ztest::RecordingSettingsStore;
    // Recording is off, so the store only keeps values; otherwise every one of the 2400 store
    // calls would also grow the call list.
    store->SetRecording(false);
    g_SettingsStore = CRCPtr<CSettingsStore>(store);

    // Long texts, so that a torn copy would show as a mixed text.
    const CString a(std::string(300, 'a'));
    // The two texts differ in both letter and length, so a copy that is torn or mixed cannot equal
    // either of them.
    const CString b(std::string(500, 'b'));
    CZarnStringProperty shared(2, "SharedText", true, a);
    CZarnStringProperty other(2, "OtherText", true, "");

    std::atomic<int> bad{0};
    // A seen text counts as whole only if it equals one of the two texts exactly.
    auto whole = [&](const CString& t) { return t == a || t == b; };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                CString seen;
                // Offsetting by the thread index makes the threads start on different operations,
                // so different calls overlap: thread 2 at i=3 sets, while thread 0 at i=3 reads
                // the held text.
                switch ((i + t) % 5) {
                case 0:
                    shared.Set((i & 1) ? b : a);
                    break;
                case 1:
                    seen = shared.Get();
                    break;
                case 2:
                    seen = shared.Load(a);
                    break;
                case 3:
                    seen = shared.GetHeld();
                    break;
                case 4:
                    shared.SetHeld(b);
                    // Copies one setting into another, so the read of one setting and the write of
                    // another happen while other threads change the first.
                    other.Set(shared.GetOrLoad(a));
                    seen = other.Get();
                    break;
                }
                // Case 0 and any read of a setting still empty leave seen empty, and empty texts
                // are not counted as torn.
                if (!seen.IsEmpty() && !whole(seen))
                    ++bad;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad.load(), 0);
    // After all threads have joined, both the held text and the text in the store must still be
    // one of the two whole texts.
    EXPECT_TRUE(whole(shared.Get()));
    EXPECT_TRUE(whole(shared.Reload()));
}
