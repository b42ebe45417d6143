// The Ping and Test HSM windows, driven as a user would, with a PNG of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Brantock.h"
#include "BrantockTestSeam.h"
#include "FakeHsm.h"
#include "QtDeviceDialogs.h"
#include "QtAppTestSupport.h"
#include "QuarvelTestSeam.h"
#include "TestPrefix.h"
#include "dlgPing.h"
#include "dlgTestHSM.h"

namespace {

// Fixture running the device dialogs on an offscreen Qt platform.
class DeviceDialogsQtTest : public PrefixTest {
protected:
    static void SetUpTestSuite() { OffscreenQt(); }
};

TEST_F(DeviceDialogsQtTest, PingWindowShowsTheRunAndEnds)
{
    CdlgPing model("127.0.0.1", 1500);
    model.OnInitDialog(); // as DoModal does
    {
        CQtPingDialog window(model);
        window.show();
        // While the ping runs this button reads &Cancel and Close is disabled; when the run ends
        // the button becomes &Test.
        QPushButton* test = FindButton(window, "&Cancel");
        ASSERT_NE(test, nullptr);
        ASSERT_NE(FindButton(window, "Close"), nullptr);
        EXPECT_FALSE(FindButton(window, "Close")->isEnabled());
        // Polls every 50 ms for up to 30 seconds until the run ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (test->text() != "&Test" && std::chrono::steady_clock::now() < until)
            QTest::qWait(50);
        ASSERT_EQ(test->text(), "&Test");
        EXPECT_TRUE(FindButton(window, "Close")->isEnabled());
        auto* results = window.findChild<QPlainTextEdit*>();
        ASSERT_NE(results, nullptr);
        // The output pane holds the summary line; the whole output is printed if it is missing.
        EXPECT_TRUE(results->toPlainText().contains("4 packets transmitted")) << results->toPlainText().toStdString();
        SaveWindowShot(window, "ping-dialog.png");
        FindButton(window, "Close")->click();
        EXPECT_EQ(window.Result(), IDOK);
    }
}

TEST_F(DeviceDialogsQtTest, PingWindowClosedDuringTheRun)
{
    // The model is on the heap so it can be deleted after the window closes and before the process
    // count is checked.
    auto* model = new CdlgPing("127.0.0.1", 1500);
    model->OnInitDialog();
    {
        CQtPingDialog window(*model);
        window.show();
        QTest::qWait(300);
        // Escape during the run cancels the dialog and stops the run.
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_EQ(window.Result(), IDCANCEL);
        EXPECT_FALSE(model->IsRunning());
    }
    delete model;
    // Waits up to 500 × 10 ms, five seconds, for every redirected process to end.
    for (int k = 0; k < 500 && QuarvelTesting::LiveRedirectedProcesses() != 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(QuarvelTesting::LiveRedirectedProcesses(), 0);
    QTest::qWait(50); // late wake-ups for the closed window go nowhere
}

TEST_F(DeviceDialogsQtTest, TestHsmWindowSendsTheDefaultCommand)
{
    ASSERT_EQ(BrantockTestSeam::Register(), S_OK);
    // The fake HSM listens on a local port that the dialog is given.
    ztest::FakeHsm hsm;
    CdlgTestHSM model("HSM1", "127.0.0.1", hsm.Port());
    model.OnInitDialog();
    CQtTestHsmDialog window(model);
    window.show();
    QTest::qWait(50);
    auto edits = window.findChildren<QLineEdit*>();
    bool commandShown = false;
    for (auto* e : edits)
        commandShown |= e->text() == "\\x00\\x12SDFGJA123456789012" && e->isReadOnly();
    EXPECT_TRUE(commandShown);
    window.ClickTest();
    auto* response = window.findChild<QPlainTextEdit*>();
    ASSERT_NE(response, nullptr);
    // The response is checked right after ClickTest, with no wait.
    EXPECT_EQ(response->toPlainText(), "\\x00\\x08SDFGJB00");
    // The fake saw exactly one request.
    EXPECT_EQ(hsm.Requests().size(), 1u);
    SaveWindowShot(window, "test-hsm-dialog.png");
}

} // namespace
