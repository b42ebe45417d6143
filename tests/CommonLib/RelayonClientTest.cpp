#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "PrefixAddress.h"
#include "PrefixTestSeam.h"
#include "RelayonClient.h"
#include "RelayonFakePeers.h"
#include "TestPrefix.h"
#include "UiPort.h"

using namespace MswRelayon;
using relayonfake::DeadPort;
using relayonfake::FakeController;
using relayonfake::FakeRelayon;

namespace {

// Holds kSuccessMarker and ends in the terminator, so a controller that sends it accepts the start
// command.
const char* const kOkReply = "<reply responseid=\"SUCCESS\"></reply>\r\n\r\n";

class RelayonClientTest : public PrefixTest {
protected:
    // Short timings so that a test waits fractions of a second, not the product's seconds.
    Internal::Settings Fast(int probePort, int controllerPort) const
    {
        Internal::Settings s;
        s.probePort = probePort;
        s.controllerPort = controllerPort;
        s.startSendLimitMs = 2000;
        // With these two values the client gives up on a silent reply after about 20 + 300 = 320
        // ms, which ReplyWithoutTerminatorEndsInTimeoutAfterTheLastByte measures.
        s.replyDelayMs = 20;
        s.byteLimitMs = 300;
        s.startSettleMs = 100;
        // EndlessReplyIsCutOffWithTimeout expects the reply to stop at exactly this many bytes.
        s.maxReplyBytes = 2048;
        s.maxReplyMs = 3000;
        return s;
    }

    static long long MsSince(std::chrono::steady_clock::time_point t)
    {
        // Counts whole milliseconds on the steady clock, which does not jump when the wall clock
        // is changed.
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
    }
};

TEST(RelayonConstants, AreTheProductsOwn)
{
    // Checks the fixed product values against literals, so any change to a port, a timing or a
    // command string fails here.
    EXPECT_EQ(kRunningProbePort, 11210);
    EXPECT_EQ(kControllerPort, 11212);
    Internal::Settings d = Internal::Defaults();
    EXPECT_EQ(d.probePort, 11210);
    EXPECT_EQ(d.controllerPort, 11212);
    EXPECT_EQ(d.startSendLimitMs, 10000);
    EXPECT_EQ(d.replyDelayMs, 1000);
    EXPECT_EQ(d.byteLimitMs, 5000);
    EXPECT_EQ(d.startSettleMs, 3000);
    EXPECT_STREQ(g_strTerminator, "\r\n\r\n");
    EXPECT_STREQ(kStartCommand,
                 "<startCommunicator productionControlAddress=\"127.0.0.1:2200\"></startCommunicator>\r\n\r\n");
    EXPECT_STREQ(kSuccessMarker, "responseid=\"SUCCESS\"");
}

// The client tells the product's ports to the socket layer before it
// connects: 127.0.0.1 at Relayon's port is the Relayon of its own prefix.
TEST_F(RelayonClientTest, TheProbeOfLoopbackReachesTheRelayonOfItsOwnPrefix)
{
    const std::string own = ZarnPrefix::LoopbackAddressText();
    ASSERT_FALSE(own.empty());
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kRunningProbePort);
    ASSERT_EQ(1, ::inet_pton(AF_INET, own.c_str(), &a.sin_addr));
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, ::listen(listener, 4));
    // The public overload uses the product's own ports, kRunningProbePort among them, instead of
    // Fast settings.
    EXPECT_TRUE(IsCommunicatorRunning("127.0.0.1"));
    ::close(listener);
    // Once the listener is closed, the same probe is refused.
    EXPECT_FALSE(IsCommunicatorRunning("127.0.0.1")) << "nothing listens there any more";
}

TEST_F(RelayonClientTest, RunningRelayonIsSeenAndTheControllerIsLeftAlone)
{
    FakeRelayon relayon;
    FakeController controller(kOkReply);
    Internal::Settings s = Fast(relayon.Port(), controller.Port());

    // Both calls see the fake probe accept. StartCommunicator then returns true without connecting
    // to the controller and shows no message.
    EXPECT_TRUE(Internal::IsCommunicatorRunning("127.0.0.1", s));
    EXPECT_TRUE(Internal::StartCommunicator("127.0.0.1", true, s));
    EXPECT_EQ(controller.Connections(), 0);
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(RelayonClientTest, NonDottedHostNeverConnects)
{
    FakeRelayon relayon;
    FakeController controller(kOkReply);
    Internal::Settings s = Fast(relayon.Port(), controller.Port());

    // A host name is rejected before any socket is opened: the status is SocketCantCreate, reply
    // keeps its old text, and neither fake counts a connection.
    EXPECT_FALSE(Internal::IsCommunicatorRunning("localhost", s));
    CString reply = "untouched";
    EXPECT_EQ(Internal::SendCommunicatorCommand("localhost", "x\r\n\r\n", 1000, reply, s), SocketCantCreate);
    EXPECT_STREQ(reply, "untouched");
    EXPECT_EQ(relayon.Connections() + controller.Connections(), 0);
}

TEST_F(RelayonClientTest, NoControllerShowsCantCreateWithAnEmptyReply)
{
    // A stopped probe keeps its port bound but refuses connections, so StartCommunicator goes on
    // to the controller, whose port is dead.
    FakeRelayon relayon(false);
    DeadPort controller;
    Internal::Settings s = Fast(relayon.Port(), controller.Port());

    EXPECT_FALSE(Internal::StartCommunicator("127.0.0.1", true, s));
    auto records = Ui().Records();
    ASSERT_EQ(records.size(), 1u);
    // The message gives the status name and its number, then a blank line, then the reply, which
    // is empty here.
    EXPECT_STREQ(records[0].text, "Unable to start Relayon through its controller: SocketCantCreate (1)\n\n");
    EXPECT_STREQ(records[0].caption, "StartCommunicator");
    EXPECT_EQ(records[0].type, MB_SYSTEMMODAL | MB_ICONERROR);

    Ui().Clear();
    // With the second argument false the same failure shows no message.
    EXPECT_FALSE(Internal::StartCommunicator("127.0.0.1", false, s));
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(RelayonClientTest, AcceptedStartWithBlanksAroundTheMarkerSucceeds)
{
    FakeRelayon relayon(false);
    // The callback brings the fake Relayon up once the command has arrived, so the probe after the
    // reply succeeds. The spaced form of the marker still counts as success.
    FakeController controller("<reply responseid = \"SUCCESS\" ></reply>\r\n\r\n", FakeController::Mode::Reply,
                              [&relayon] { relayon.Start(); });
    Internal::Settings s = Fast(relayon.Port(), controller.Port());

    EXPECT_TRUE(Internal::StartCommunicator("127.0.0.1", true, s));
    EXPECT_EQ(controller.Connections(), 1);
    // The controller receives kStartCommand byte for byte.
    EXPECT_EQ(controller.Received(), kStartCommand);
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(RelayonClientTest, StartGoesToThisMachinesControllerAndProbesTheGivenHost)
{
    // Relayon answers on 127.0.0.2 only, the controller on 127.0.0.1 only.
    FakeRelayon relayon(false, "127.0.0.2");
    FakeController controller(kOkReply, FakeController::Mode::Reply, [&relayon] { relayon.Start(); });
    Internal::Settings s = Fast(relayon.Port(), controller.Port());

    EXPECT_FALSE(Internal::IsCommunicatorRunning("127.0.0.1", s));
    EXPECT_TRUE(Internal::StartCommunicator("127.0.0.2", true, s));
    EXPECT_EQ(controller.Connections(), 1);
    EXPECT_EQ(controller.Received(), kStartCommand);
    EXPECT_TRUE(Ui().Texts().empty());
}

TEST_F(RelayonClientTest, RefusedOrUnfulfilledStartShowsStatusOkAndTheReply)
{
    // reply is what the controller sends; shown is the text expected after the status line.
    struct Case {
        const char* reply;
        const char* shown;
    } cases[] = {
        // The controller accepts, but Relayon never comes up.
        {"<reply responseid=\"SUCCESS\"/>\r\n\r\n", "<replyresponseid=\"SUCCESS\"/>"},
        {"<reply responseid=\"FAILED\" reason=\"no licence\"/>\r\n\r\n",
         "<replyresponseid=\"FAILED\"reason=\"nolicence\"/>"},
    };
    // Fresh fakes and a cleared Ui() for each case, so one case's connections and messages never
    // reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Ui().Clear();
        FakeRelayon relayon(false);
        FakeController controller(c.reply);
        Internal::Settings s = Fast(relayon.Port(), controller.Port());

        EXPECT_FALSE(Internal::StartCommunicator("127.0.0.1", true, s));
        auto texts = Ui().Texts();
        ASSERT_EQ(texts.size(), 1u);
        // The status is SocketOk (0) because the exchange itself worked. The reply follows without
        // its blanks and line ends.
        EXPECT_EQ(texts[0], CString("Unable to start Relayon through its controller: SocketOk (0)\n\n") + c.shown);
    }
}

TEST_F(RelayonClientTest, CommandGoesOutAsGivenAndTheReplyLosesItsBlanks)
{
    // Both the two spaces and the terminator are gone from what the caller gets.
    FakeController controller("OK  done\r\n\r\n");
    DeadPort relayon;
    Internal::Settings s = Fast(relayon.Port(), controller.Port());

    CString reply;
    const CString command("<status a=\"1\"/>\r\n\r\n");
    EXPECT_EQ(Internal::SendCommunicatorCommand("127.0.0.1", command, 1000, reply, s), SocketOk);
    // The command goes out unchanged, terminator included.
    EXPECT_EQ(controller.Received(), command.str());
    EXPECT_STREQ(reply, "OKdone");
}

TEST_F(RelayonClientTest, ReplyWithoutTerminatorEndsInTimeoutAfterTheLastByte)
{
    // The reply carries only one \r\n and the socket stays open, so the terminator never arrives
    // and only the byte limit can end the read.
    FakeController controller("<reply responseid=\"SUCCESS\"/>\r\n", FakeController::Mode::ReplyAndHold);
    DeadPort relayon;
    Internal::Settings s = Fast(relayon.Port(), controller.Port());

    CString reply;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Internal::SendCommunicatorCommand("127.0.0.1", "go\r\n\r\n", 1000, reply, s), SocketTimeout);
    long long ms = MsSince(start);
    // With Fast timings the bound is 20 + 300 = 320 ms, with 20 ms of slack below and 1500 ms
    // above for a slow machine.
    EXPECT_GE(ms, s.replyDelayMs + s.byteLimitMs - 20);
    EXPECT_LT(ms, s.replyDelayMs + s.byteLimitMs + 1500);
    // The zero byte appended after the failed read shows as the blank that is removed.
    EXPECT_STREQ(reply, "<replyresponseid=\"SUCCESS\"/>");

    // StartCommunicator reports the timeout with what did arrive.
    EXPECT_FALSE(Internal::StartCommunicator("127.0.0.1", true, s));
    // Only the StartCommunicator call shows a message; SendCommunicatorCommand alone showed none.
    auto texts = Ui().Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(texts[0],
                 "Unable to start Relayon through its controller: SocketTimeout (2)\n\n"
                 "<replyresponseid=\"SUCCESS\"/>");
}

TEST_F(RelayonClientTest, EndlessReplyIsCutOffWithTimeout)
{
    // Flood sends 4096-byte chunks of 'x' until the listener stops, so the reply has no end.
    FakeController controller("", FakeController::Mode::Flood);
    DeadPort relayon;
    Internal::Settings s = Fast(relayon.Port(), controller.Port());

    CString reply;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Internal::SendCommunicatorCommand("127.0.0.1", "go\r\n\r\n", 1000, reply, s), SocketTimeout);
    EXPECT_LT(MsSince(start), s.maxReplyMs + 1000);
    // The reply is cut at exactly maxReplyBytes, 2048, and holds no space.
    EXPECT_EQ(static_cast<size_t>(reply.GetLength()), s.maxReplyBytes);
    EXPECT_EQ(reply.Find(' '), -1);

    // The total time caps a peer that sends slowly as well.
    s.maxReplyBytes = 1u << 30;
    s.maxReplyMs = 400;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(Internal::SendCommunicatorCommand("127.0.0.1", "go\r\n\r\n", 1000, reply, s), SocketTimeout);
    EXPECT_LT(MsSince(start), 400 + s.replyDelayMs + 1000);
}

TEST_F(RelayonClientTest, PeerClosingBeforeTheTerminatorEndsWithClosed)
{
    // The controller sends "<half" with no terminator, and the connection then ends.
    FakeController controller("<half");
    DeadPort relayon;
    Internal::Settings s = Fast(relayon.Port(), controller.Port());

    CString reply;
    EXPECT_EQ(Internal::SendCommunicatorCommand("127.0.0.1", "go\r\n\r\n", 1000, reply, s), SocketClosed);
    // What arrived before the close is still handed back.
    EXPECT_STREQ(reply, "<half");
}

} // namespace
