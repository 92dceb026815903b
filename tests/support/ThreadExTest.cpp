/*
 * Runs small lambda bodies on a ThreadEx thread and checks both what the calls return and which
 * lines reach the process-wide trace log. A global environment opens that log before the first
 * test; a LogMark taken at the start of a test later yields the lines added since, so the tests
 * rely on running one after another in one process. Worker hands its body a Shared block through
 * which body and test signal each other. That block has shared ownership, because two tests
 * destroy the worker while its thread may still be running.
 */
#include "support/ThreadEx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "TestFiles.h"
#include "support/Platform.h"
#include "support/TraceLog.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The process-wide log, pointed at a temporary file for the whole program.
class LogEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Dir = std::make_unique<TempDir>();
        LogPath = Dir->File("MorvikOut.txt");
        const std::string settings = Dir->File("Morvik.ini");
        // Without ToFile=1 the log would stay closed, and every mark would find no messages.
        WriteFile(settings, "[OutputInfoToFile]\r\nToFile=1\r\nOverride=1\r\n");
        TraceLog::Instance().LoadSettings(LogPath.c_str(), settings.c_str());
    }
    // The directory stays until the program ends: the log keeps its file open.

    static std::unique_ptr<TempDir> Dir;
    static std::string LogPath;
};

std::unique_ptr<TempDir> LogEnvironment::Dir;
std::string LogEnvironment::LogPath;

// Registered during static initialisation, so SetUp runs ahead of the first test. GoogleTest takes
// ownership of the object and deletes it.
const auto* const Environment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

// The messages written to the log since the mark, time stamps removed.
class LogMark {
public:
    // The log size serves as a byte offset into the file, which holds as long as the log does not
    // wrap before Messages is called. Take the mark before Start, or the BEGIN line may fall in
    // front of it.
    LogMark() : Start(static_cast<size_t>(TraceLog::Instance().LogSize())) {}
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        // A line opens with a 13-character stamp such as "12:00:00(01)" plus a tab. substr throws
        // on a shorter line, so a malformed one fails the test instead of slipping through.
        for (const std::string& line : SplitLines(ReadFile(LogEnvironment::LogPath).substr(Start)))
            messages.push_back(line.substr(13));
        return messages;
    }

private:
    size_t Start;
};

// What a body shares with its test; it outlives the worker object when the test wants.
struct Shared {
    std::atomic<bool> Started{false};
    std::atomic<bool> Release{false};
    std::atomic<bool> Finished{false};
    std::atomic<uintptr_t> Handle{0};
    std::atomic<uint32_t> ThreadId{0};
    std::atomic<void*> Param{nullptr};
    // No body here returns -999, so a Result that still holds it means the body has not returned.
    std::atomic<int32_t> Result{-999};
};

class Worker : public ThreadEx {
public:
    using Body = std::function<int32_t(Worker&, Shared&)>;

    // Stores the body without starting a thread. The time limits the wait in Stop: 10 s is far
    // more than the cooperative bodies need, while a short limit lets a stuck one be given up
    // quickly.
    Worker(Body body, uint32_t stopWaitMs = 10000) : Run(std::move(body)), State(std::make_shared<Shared>())
    {
        StopWaitMs = stopWaitMs;
    }
    // Stop has to run here, while Run, State and the ThreadFun override still exist. Once this
    // destructor is done they are gone, and a running thread could still reach for them.
    ~Worker() override { Stop(); }

    int32_t ThreadFun(void* param) override
    {
        // Copies, so that a body given up may outlive this object.
        Body body = Run;
        std::shared_ptr<Shared> state = State;
        state->Param = param;
        state->Handle = ThreadHandleValue();
        state->ThreadId = Platform::CurrentThreadId();
        // Set after Param, Handle and ThreadId, so a test that has seen Started may read all
        // three.
        state->Started = true;
        int32_t result = body(*this, *state);
        // Stored before Finished, so whoever sees Finished also sees the final result.
        state->Result = result;
        state->Finished = true;
        return result;
    }

    using ThreadEx::WaitDataFlag;
    using ThreadEx::WaitExitFlag;

    Body Run;
    std::shared_ptr<Shared> State;
};

// Builds the expected log text: name "Stuck", handle 0x1a4 and rest "WAIT return! 258" give
// "ThreadEx:Stuck(0x000001a4) WAIT return! 258". The handle is cut to its low 32 bits.
std::string Line(const char* name, uintptr_t handle, const std::string& rest)
{
    char head[128];
    std::snprintf(head, sizeof head, "ThreadEx:%s(0x%08x) ", name, static_cast<unsigned>(handle));
    return head + rest;
}

// The id is printed as a signed number, so one of 2147483648 or more comes out negative.
std::string Id(const Shared& state) { return std::to_string(static_cast<int>(state.ThreadId.load())); }

TEST(ThreadEx, StopOfAWrapperNeverStartedWritesNothing)
{
    LogMark mark;
    Worker worker([](Worker&, Shared&) { return 0; });
    EXPECT_TRUE(worker.Stop());
    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(worker.SetExitFlag());
    EXPECT_FALSE(worker.SetDataFlag());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_THAT(mark.Messages(), IsEmpty());
}

TEST(ThreadEx, BodyThatReturnedBeforeStopGetsNoWaitLine)
{
    LogMark mark;
    int param = 0;
    Worker worker([](Worker&, Shared&) { return 7; });
    ASSERT_TRUE(worker.Start("Quick", &param));
    // The thread must have ended before Stop is called; otherwise Stop might have to wait and
    // would add its WAIT lines.
    ASSERT_TRUE(WaitFor([&] { return !worker.IsRunning(); }, 10000));
    Shared& state = *worker.State;
    EXPECT_EQ(state.Param.load(), &param);
    EXPECT_NE(state.Handle.load(), 0u);
    EXPECT_TRUE(worker.SetExitFlag());  // the flags stay until Stop

    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(worker.SetExitFlag());
    EXPECT_FALSE(worker.SetDataFlag());
    EXPECT_THAT(mark.Messages(), ElementsAre(Line("Quick", state.Handle, "BEGIN at ThreadProc Id:" + Id(state)),
                                             Line("Quick", state.Handle, "END at ThreadProc Id:" + Id(state))));
}

TEST(ThreadEx, BodyEndingDuringTheWait)
{
    LogMark mark;
    Worker worker([](Worker& self, Shared&) {
        // Stop sets both flags before it waits.
        bool data = self.WaitDataFlag(10000);
        bool exit = self.WaitExitFlag(10000);
        Platform::SleepMs(200);  // ends while Stop waits, not before it looks
        return data && exit ? 1 : 0;
    });
    ASSERT_TRUE(worker.Start("AtComm", nullptr));
    ASSERT_TRUE(WaitFor([&] { return worker.State->Started.load(); }, 10000));
    EXPECT_TRUE(worker.IsRunning());
    const Shared& state = *worker.State;
    // The owner and the body must see the same handle value while the thread runs, since the
    // expected log lines are built from it.
    EXPECT_EQ(worker.ThreadHandleValue(), state.Handle.load());

    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.State->Result.load(), 1);  // both flags reached the body
    // END stands before the last line because the thread finishes while Stop is waiting. The last
    // line carries handle 0, not the thread's: the handle is already cleared when it is written.
    EXPECT_THAT(mark.Messages(), ElementsAre(Line("AtComm", state.Handle, "BEGIN at ThreadProc Id:" + Id(state)),
                                             Line("AtComm", state.Handle, "WAIT for Exiting!"),
                                             Line("AtComm", state.Handle, "END at ThreadProc Id:" + Id(state)),
                                             Line("AtComm", 0, "WAIT return! 0")));
}

TEST(ThreadEx, StuckBodyIsGivenUpAfterTheWait)
{
    LogMark mark;
    auto worker = std::make_unique<Worker>(
        [](Worker&, Shared& state) {
            // The body uses only the Shared block and never the worker, which is destroyed while
            // this loop may still be spinning.
            while (!state.Release)
                Platform::SleepMs(5);
            return 0;
        },
        300);
    std::shared_ptr<Shared> state = worker->State;
    ASSERT_TRUE(worker->Start("Stuck", nullptr));
    ASSERT_TRUE(WaitFor([&] { return state->Started.load(); }, 10000));

    const uint64_t before = Platform::MonotonicMs();
    EXPECT_TRUE(worker->Stop());
    // Stop must have used up its 300 ms; 290 leaves 10 ms for differences between clocks.
    EXPECT_GE(Platform::MonotonicMs() - before, 290u);
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_FALSE(worker->SetExitFlag());

    // The object may go at once: the given-up thread no longer touches it.
    worker.reset();
    state->Release = true;
    WaitFor([&] { return state->Finished.load(); }, 1000);  // never, where the thread was ended
    // Leaves time for a stray END line, which the count of four below would then catch.
    Platform::SleepMs(50);

    std::vector<std::string> messages = mark.Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], Line("Stuck", state->Handle, "BEGIN at ThreadProc Id:" + Id(*state)));
    EXPECT_EQ(messages[1], Line("Stuck", state->Handle, "WAIT for Exiting!"));
    // The error number may differ from run to run, so only its form is checked: at least one
    // character, all of them digits or a minus sign.
    const std::string s = Line("Stuck", state->Handle, "WAIT failed!S Error:");
    EXPECT_EQ(messages[2].substr(0, s.size()), s);
    const std::string error = messages[2].substr(s.size());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find_first_not_of("-0123456789"), std::string::npos) << messages[2];
    // After a wait in vain the line still shows the thread's handle and gives 258, where a wait
    // that succeeded shows handle 0 and result 0.
    EXPECT_EQ(messages[3], Line("Stuck", state->Handle, "WAIT return! 258"));
}

TEST(ThreadEx, RestartsAfterStopAndAfterABodyThatFinished)
{
    LogMark mark;
    Worker worker([](Worker&, Shared&) { return 0; });
    // Rounds 0, 2 and 4 end with Stop, so rounds 1 and 3 start from a stopped worker and rounds 2
    // and 4 from a finished body that nobody stopped.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(worker.Start("Again", nullptr));
        ASSERT_TRUE(WaitFor([&] { return !worker.IsRunning(); }, 10000));
        if (i % 2 == 0)
            worker.Stop();  // the other rounds start again straight from a finished body
    }
    worker.Stop();
    std::vector<std::string> messages = mark.Messages();
    ASSERT_EQ(messages.size(), 10u);
    // Five rounds give BEGIN and END in strict turn, so a new thread never logs its BEGIN ahead of
    // the previous thread's END.
    for (size_t i = 0; i < messages.size(); ++i)
        EXPECT_THAT(messages[i], ::testing::HasSubstr(i % 2 == 0 ? ") BEGIN at ThreadProc" : ") END at ThreadProc"));
}

TEST(ThreadEx, StartWhileRunningIsRefused)
{
    Worker worker([](Worker& self, Shared&) { return self.WaitExitFlag(10000) ? 1 : 0; });
    ASSERT_TRUE(worker.Start("Once", nullptr));
    ASSERT_TRUE(WaitFor([&] { return worker.State->Started.load(); }, 10000));
    const uintptr_t handle = worker.ThreadHandleValue();
    EXPECT_FALSE(worker.Start("Twice", nullptr));
    // A refused Start must leave the first thread's handle and flags alone: the exit flag set next
    // still has to reach the first body.
    EXPECT_EQ(worker.ThreadHandleValue(), handle);
    EXPECT_TRUE(worker.SetExitFlag());
    EXPECT_TRUE(worker.Stop());
}

TEST(ThreadEx, DetachForgetsTheThreadWithoutWaiting)
{
    LogMark mark;
    auto worker = std::make_unique<Worker>([](Worker& self, Shared& state) {
        bool told = self.WaitExitFlag(10000);  // Detach sets the flags before it lets go
        while (!state.Release)
            Platform::SleepMs(5);
        return told ? 1 : 0;
    });
    std::shared_ptr<Shared> state = worker->State;
    ASSERT_TRUE(worker->Start("Loose", nullptr));
    ASSERT_TRUE(WaitFor([&] { return state->Started.load(); }, 10000));

    const uint64_t before = Platform::MonotonicMs();
    worker->Detach();
    // The body cannot end before Release is set further down, so a Detach that waited for it would
    // not return this quickly.
    EXPECT_LT(Platform::MonotonicMs() - before, 1000u);
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_FALSE(worker->SetExitFlag());
    // The destructor calls Stop once more; with the thread forgotten, that must neither wait nor
    // log.
    worker.reset();

    state->Release = true;
    EXPECT_TRUE(WaitFor([&] { return state->Finished.load(); }, 10000));
    Platform::SleepMs(50);
    // The detached body does finish, yet no END line follows its BEGIN.
    EXPECT_THAT(mark.Messages(), ElementsAre(Line("Loose", state->Handle, "BEGIN at ThreadProc Id:" + Id(*state))));
}

TEST(ThreadEx, StopFromTheBodyItselfOnlyTellsItToEnd)
{
    LogMark mark;
    Worker worker([](Worker& self, Shared&) {
        const uint64_t before = Platform::MonotonicMs();
        bool stopped = self.Stop();
        bool told = self.WaitExitFlag(0);
        // A Stop that waited for its own thread would take the full 10 s limit, so less than 1 s
        // proves it did not wait. The exit flag must still be readable afterwards, with a wait of
        // 0 ms.
        return stopped && told && Platform::MonotonicMs() - before < 1000 ? 1 : 0;
    });
    ASSERT_TRUE(worker.Start("Self", nullptr));
    ASSERT_TRUE(WaitFor([&] { return !worker.IsRunning(); }, 10000));
    // This call from outside completes the stop; as the body has already returned, no WAIT line
    // appears.
    EXPECT_TRUE(worker.Stop());
    const Shared& state = *worker.State;
    EXPECT_EQ(state.Result.load(), 1);
    EXPECT_THAT(mark.Messages(), ElementsAre(Line("Self", state.Handle, "BEGIN at ThreadProc Id:" + Id(state)),
                                             Line("Self", state.Handle, "END at ThreadProc Id:" + Id(state))));
}

}  // namespace
