// The console runner against real child processes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "PostWaiter.h"
#include "QuarvelTestSeam.h"
#include "RedirectedProcess.h"
#include "WinError.h"

namespace {

// One message as pumped; for WEXO_LINE, line holds a copy of the heap CString whose pointer came
// in wParam.
struct Posted {
    UINT message;
    CString line; // WEXO_LINE
    WPARAM wParam;
    LPARAM lParam;
};

// Runs the command line and collects what the runner posts, up to FINISHED.
class ChildRun {
public:
    // The shared sink lets the runner keep posting after this object has stopped reading. The
    // waker is installed before Start so that the first post already wakes Wait.
    explicit ChildRun(const CString& commandLine, LPARAM user = 7) : m_sink(std::make_shared<CMessageSink>())
    {
        m_sink->SetWaker(m_posts.Waker());
        m_record = new CRedirectedProcess(commandLine, m_sink, user);
        m_started = CRedirectedProcess::Start(m_record);
        // On a failed start the record pointer is dropped here; the run still posts FINISHED,
        // which the missing-program test collects.
        if (!m_started)
            m_record = nullptr;
    }
    ~ChildRun()
    {
        // Revoking first makes later posts be disposed of instead of queued, and the wait then
        // lets the runner free its record before the object goes.
        m_sink->Revoke();
        WaitForRecords();
    }

    // Collects until FINISHED (true) or the time is up.
    bool Collect(int seconds = 20)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            // A time-out only loops back to check the deadline; nothing is pumped without a post.
            if (!m_posts.Wait(100))
                continue;
            bool finished = false;
            // One pump delivers every queued message in order. The receiver owns each line's
            // CString and, on FINISHED, the record itself, just as the window does.
            m_sink->Pump([&](UINT m, WPARAM w, LPARAM l) {
                Posted p{m, CString(), w, l};
                if (m == WEXO_LINE) {
                    auto* line = reinterpret_cast<CString*>(w);
                    p.line = *line;
                    delete line;
                } else if (m == WEXO_FINISHED) {
                    finished = true;
                    delete m_record; // the window frees the record now
                    m_record = nullptr;
                }
                m_posted.push_back(p);
            });
            // The method returns right after the pump that held FINISHED, so m_posted ends with
            // it.
            if (finished)
                return true;
        }
        return false;
    }

    std::vector<CString> Lines() const
    {
        std::vector<CString> lines;
        for (const Posted& p : m_posted)
            if (p.message == WEXO_LINE)
                lines.push_back(p.line);
        return lines;
    }

    // The poll runs at most 500 times with a 10 ms sleep, about five seconds in all.
    static void WaitForRecords()
    {
        for (int k = 0; k < 500 && QuarvelTesting::LiveRedirectedProcesses() != 0; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::shared_ptr<CMessageSink> m_sink;
    PostWaiter m_posts;
    CRedirectedProcess* m_record = nullptr;
    bool m_started = false;
    std::vector<Posted> m_posted;
};

// Children of this process that are zombies.
int Zombies()
{
    int count = 0;
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    // Each stat line is read as pid, name, state and parent pid. Entries that are not processes
    // fail to open or parse and are not counted, and neither are processes whose parent is not
    // this one.
    while (dirent* e = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string pid, name, state, ppid;
        if (stat >> pid >> name >> state >> ppid && ppid == self && state == "Z")
            ++count;
    }
    closedir(proc);
    return count;
}

TEST(RedirectedProcessTest, MessagesAreRegisteredUnderTheirNames)
{
    // Registered window messages are always numbered from 0xC000 upward.
    EXPECT_GE(WEXO_FINISHED, 0xC000u);
    EXPECT_EQ(WEXO_LINE, RegisterWindowMessage("WEXO_LINE-{D741F7E1-9F58-11d5-A043-006067718D04}"));
    EXPECT_NE(WEXO_LINE, WEXO_FINISHED);
    EXPECT_NE(WEXO_LINE, WEXO_PROCESS_HANDLE);
}

// How output bytes become lines.
TEST(RedirectedProcessTest, LineSplitting)
{
    const std::string longLine(3000, 'x');
    struct Case {
        const char* name;
        CString command;
        std::vector<CString> lines;
    };
    // Worked cases: "one\r\ntwo\r\n" gives "one" and "two", because only a CR directly before a LF
    // is dropped, so "a\r\r\n" keeps one CR. After a zero byte, the rest of that chunk is lost,
    // "ef" included.
    const Case cases[] = {
        {"lines", "printf \"one\\ntwo\\n\"", {"one", "two"}},
        {"no final line feed", "printf \"one\\ntwo\"", {"one", "two"}},
        {"CR LF loses the CR", "printf \"one\\r\\ntwo\\r\\n\"", {"one", "two"}},
        {"bare CR stays", "printf \"a\\rb\\n\"", {"a\rb"}},
        {"only one CR goes", "printf \"a\\r\\r\\n\"", {"a\r"}},
        {"empty lines", "printf \"\\n\\nx\\n\"", {"", "", "x"}},
        {"a zero byte ends the chunk", "printf \"ab\\000cd\\nef\\n\"", {"ab"}},
        {"standard error too", "sh -c \"echo out; echo err >&2\"", {"out", "err"}},
        {"a line longer than one read", CString("sh -c \"printf '") + longLine.c_str() + "\\n'\"", {CString(longLine)}},
        {"CR and LF in two reads", "sh -c \"printf 'a\\r'; sleep 0.2; printf '\\nb\\n'\"", {"a", "b"}},
        {"nothing", "true", {}},
    };
    // Each case uses a fresh run with the default user value 7, which every posted message must
    // carry in lParam.
    for (const Case& c : cases) {
        ChildRun run(c.command);
        ASSERT_TRUE(run.m_started) << c.name;
        ASSERT_TRUE(run.Collect()) << c.name;
        EXPECT_EQ(run.Lines(), c.lines) << c.name;
        // PROCESS_HANDLE first, FINISHED last with 0 for the broken pipe.
        ASSERT_GE(run.m_posted.size(), 2u) << c.name;
        EXPECT_EQ(run.m_posted.front().message, WEXO_PROCESS_HANDLE) << c.name;
        EXPECT_EQ(run.m_posted.back().message, WEXO_FINISHED) << c.name;
        EXPECT_EQ(run.m_posted.back().wParam, 0u) << c.name;
        for (const Posted& p : run.m_posted)
            EXPECT_EQ(p.lParam, 7) << c.name;
    }
}

TEST(RedirectedProcessTest, MissingProgramFinishesWithFileNotFoundAndNoLine)
{
    ChildRun run("no-such-program-here --x");
    // The start fails, yet a single FINISHED is still posted, with ERROR_FILE_NOT_FOUND in wParam,
    // and no PROCESS_HANDLE or line comes before it.
    EXPECT_FALSE(run.m_started);
    ASSERT_TRUE(run.Collect(5));
    ASSERT_EQ(run.m_posted.size(), 1u);
    EXPECT_EQ(run.m_posted[0].message, WEXO_FINISHED);
    EXPECT_EQ(run.m_posted[0].wParam, static_cast<WPARAM>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(QuarvelTesting::LiveRedirectedProcesses(), 0);
}

TEST(RedirectedProcessTest, NoShellReadsTheCommandLine)
{
    // The words are split with quotes grouping but nothing expanded, so "$HOME", ";" and the
    // backquotes reach echo as they are and "a b" is one argument.
    ChildRun run("echo $HOME ; `id` \"a b\"");
    ASSERT_TRUE(run.Collect());
    EXPECT_EQ(run.Lines(), std::vector<CString>{"$HOME ; `id` a b"});
}

TEST(RedirectedProcessTest, StopEndsAGrandchildThatHoldsThePipe)
{
    // The shell's child keeps the pipe open; only ending the group breaks it.
    ChildRun run("sh -c \"echo started; sleep 60 & sleep 60\"");
    ASSERT_TRUE(run.m_started);
    ASSERT_TRUE(run.m_posts.Wait(5000));
    // This pump handles only lines, polling up to 100 times at 100 ms until "started" has arrived.
    for (int k = 0; k < 100 && run.Lines().empty(); ++k) {
        run.m_posts.Wait(100);
        run.m_sink->Pump([&](UINT m, WPARAM w, LPARAM l) {
            Posted p{m, CString(), w, l};
            if (m == WEXO_LINE) {
                p.line = *reinterpret_cast<CString*>(w);
                delete reinterpret_cast<CString*>(w);
            }
            run.m_posted.push_back(p);
        });
    }
    ASSERT_EQ(run.Lines(), std::vector<CString>{"started"});
    const auto stopped = std::chrono::steady_clock::now();
    // Stop ends the whole group, so FINISHED comes within five seconds, although both sleeps would
    // run for 60.
    EXPECT_TRUE(CRedirectedProcess::Stop(run.m_record));
    ASSERT_TRUE(run.Collect(10));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    EXPECT_EQ(run.m_posted.back().message, WEXO_FINISHED);
    EXPECT_EQ(run.m_posted.back().wParam, 0u);
}

TEST(RedirectedProcessTest, NoZombieIsLeft)
{
    {
        ChildRun run("sh -c \"exit 3\"");
        ASSERT_TRUE(run.Collect());
    }
    int zombies = 0;
    // The run has been destroyed by now; the check polls up to 100 times at 20 ms for any zombie
    // child to be reaped.
    for (int k = 0; k < 100 && (zombies = Zombies()) != 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(zombies, 0);
}

TEST(RedirectedProcessTest, RevokedSinkInMidRunFreesLinesAndRecord)
{
    auto* run = new ChildRun("sh -c \"while :; do echo line; done\"");
    ASSERT_TRUE(run->m_started);
    ASSERT_TRUE(run->m_posts.Wait(5000));
    // The window goes: late lines and the finished message are disposed of.
    CRedirectedProcess* record = run->m_record;
    // The record is taken away from the ChildRun so that nothing there deletes it; after Stop and
    // the revoke, the runner itself must free it.
    run->m_record = nullptr;
    EXPECT_TRUE(CRedirectedProcess::Stop(record));
    run->m_sink->Revoke();
    // After the revoke, a pump delivers nothing and returns a count of 0.
    EXPECT_EQ(run->m_sink->Pump([](UINT, WPARAM, LPARAM) { ADD_FAILURE() << "delivered after the revoke"; }), 0u);
    delete run; // waits for the run to free its record
    EXPECT_EQ(QuarvelTesting::LiveRedirectedProcesses(), 0);
}

} // namespace
