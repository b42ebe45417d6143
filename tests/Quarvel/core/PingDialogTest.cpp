// The Ping dialog with the system's ping on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PostWaiter.h"
#include "QuarvelTestSeam.h"
#include "TestPrefix.h"
#include "dlgPing.h"

namespace {

class PingDialogTest : public PrefixTest {
protected:
    static void WaitForRecords()
    {
        for (int k = 0; k < 1000 && QuarvelTesting::LiveRedirectedProcesses() != 0; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void TearDown() override
    {
        WaitForRecords();
        EXPECT_EQ(QuarvelTesting::LiveRedirectedProcesses(), 0);
        PrefixTest::TearDown();
    }
    // Wakes WaitAndPump when the dialog's runner posts.
    void Watch(CdlgPing& dlg) { dlg.SetWaker(m_posts.Waker()); }
    // Waits for the runner's next post (up to milliseconds), then delivers what is queued.
    void WaitAndPump(CdlgPing& dlg, DWORD milliseconds)
    {
        m_posts.Wait(milliseconds);
        dlg.PumpMessages();
    }
    // Pumps until the run has ended.
    bool RunToEnd(CdlgPing& dlg, int seconds = 30)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (dlg.m_strTestCaption != "&Test" && std::chrono::steady_clock::now() < until)
            WaitAndPump(dlg, 100);
        return dlg.m_strTestCaption == "&Test";
    }

    PostWaiter m_posts;
};

TEST_F(PingDialogTest, CommandLineHoldsOnlyTheAddressWithACount)
{
    CdlgPing dlg("10.1.2.3", 1500);
    EXPECT_EQ(dlg.m_dwIpAddress, 0x0A010203u);
    EXPECT_EQ(dlg.CommandLine(), "ping -c 4 10.1.2.3");
}

TEST_F(PingDialogTest, OpeningRunsPingUntilItEnds)
{
    CdlgPing dlg("127.0.0.1", 1500);
    Watch(dlg);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_strTestCaption, "&Cancel");
    EXPECT_FALSE(dlg.m_bCloseEnabled);
    EXPECT_TRUE(dlg.IsRunning());
    ASSERT_TRUE(RunToEnd(dlg));
    EXPECT_TRUE(dlg.m_bCloseEnabled);
    EXPECT_TRUE(dlg.m_strOutput.IsEmpty()); // the results edit keeps what it shows
    const CString shown = dlg.m_strResults;
    EXPECT_EQ(shown.Left(2), "\r\n") << shown.GetString();
    EXPECT_NE(shown.Find("PING 127.0.0.1"), -1) << shown.GetString();
    EXPECT_NE(shown.Find("4 packets transmitted"), -1) << shown.GetString();
    EXPECT_EQ(dlg.OpenRuns(), 0u);
    EXPECT_TRUE(Ui().Records().empty());

    // Test again: the old output goes first.
    dlg.OnTest();
    EXPECT_TRUE(dlg.m_strResults.IsEmpty());
    ASSERT_TRUE(RunToEnd(dlg));
    EXPECT_NE(dlg.m_strResults.Find("4 packets transmitted"), -1);
}

TEST_F(PingDialogTest, CancelDropsQueuedLinesAndALateFinishLeavesTheNextRunAlone)
{
    CdlgPing dlg("127.0.0.1", 1500);
    Watch(dlg);
    dlg.OnInitDialog();
    // Lines are queued, not yet shown.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dlg.OnTest(); // Cancel
    EXPECT_EQ(dlg.m_strTestCaption, "&Test");
    EXPECT_TRUE(dlg.m_bCloseEnabled);
    EXPECT_EQ(dlg.GetWindowCaption(), "Ping");
    dlg.OnTest(); // a new run before the cancelled one has finished
    EXPECT_EQ(dlg.OpenRuns(), 2u);
    // The cancelled run's lines and finish arrive now: the new run goes on.
    for (int k = 0; k < 20 && dlg.OpenRuns() == 2; ++k)
        WaitAndPump(dlg, 100);
    EXPECT_EQ(dlg.OpenRuns(), 1u);
    EXPECT_EQ(dlg.m_strTestCaption, "&Cancel");
    EXPECT_FALSE(dlg.m_bCloseEnabled);
    ASSERT_TRUE(RunToEnd(dlg));
    // Only the new run's lines: one PING header.
    const CString shown = dlg.m_strResults;
    const int first = shown.Find("PING 127.0.0.1");
    EXPECT_NE(first, -1) << shown.GetString();
    EXPECT_EQ(shown.Find("PING 127.0.0.1", first + 1), -1) << shown.GetString();
    EXPECT_EQ(dlg.OpenRuns(), 0u);
}

TEST_F(PingDialogTest, ClosingDuringARunStopsTheChildAndFreesEverything)
{
    auto* dlg = new CdlgPing("127.0.0.1", 1500);
    Watch(*dlg);
    dlg->OnInitDialog();
    WaitAndPump(*dlg, 2000);
    EXPECT_TRUE(dlg->IsRunning());
    const auto closed = std::chrono::steady_clock::now();
    delete dlg; // Esc or the close box
    WaitForRecords();
    EXPECT_EQ(QuarvelTesting::LiveRedirectedProcesses(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(2)); // stopped, not run out
}

TEST_F(PingDialogTest, PortOutOfRangeIsReportedTheRunStartsAndCloseIsRefused)
{
    CdlgPing dlg("127.0.0.1", 80);
    dlg.OnInitDialog();
    EXPECT_TRUE(Ui().Shown("Please enter an integer between 1024 and 65535."));
    EXPECT_TRUE(dlg.IsRunning());
    dlg.OnTest(); // Cancel
    Ui().Clear();
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_TRUE(Ui().Shown("Please enter an integer between 1024 and 65535."));
    EXPECT_EQ(dlg.GetFocusControl(), static_cast<UINT>(CdlgPing::IDC_PORT));
    CdlgPing inRange("127.0.0.1", 65535);
    EXPECT_TRUE(inRange.OnOK());
}

} // namespace
