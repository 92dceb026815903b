// A host that leaves without FreeSmsRes while the worker waits for a silent modem's answer,
// or while it writes to a line that takes no more output: by unloading the library
// (FreeLibrary / dlclose) and by exiting with it loaded. Each must end promptly, with the
// shutdown's lines in the log where its threads could still write them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "ChildProcess.h"
#include "HostPlatform.h"
#include "SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

long long ReadNote(const std::string& path)
{
    std::ifstream in(path);
    long long value = -1;
    in >> value;
    return value;
}

class E2eUnload : public SimFixture {
protected:
    // Runs the host in mode; returns the milliseconds from its t0 note to the end of the
    // step (t1 for unload, its exit for exit), or -1 on failure.
    long long Run(HostDir& dir, const std::string& mode, bool stalled = false)
    {
        ChildProcess child;
        std::vector<std::string> arguments = {dir.LibraryPath(), dir.Path(), mode};
        if (stalled) arguments.push_back("stalled");
        EXPECT_TRUE(child.Start(HostLibrary::NativePath(MORVIK_UNLOAD_HOST), arguments));
        const bool opened = WaitUntil(
            [&] {
                for (const std::string& line : dir.LogLines()) {
                    if (line == "Open Port 0 Success ") return true;
                }
                return false;
            },
            30000);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(Sim.SetMode(1, stalled ? "stall" : "silent"));
        std::ofstream(dir.FilePath("go")) << "go\n";
        int exitCode = -1;
        const bool ended = child.Wait(60000, exitCode);
        const long long endMs = NowMs();
        EXPECT_TRUE(ended) << mode << ": the host did not end";
        EXPECT_EQ(0, exitCode) << mode;
        const long long t0 = ReadNote(dir.FilePath("t0"));
        if (!ended || exitCode != 0 || t0 < 0) return -1;
        return (mode == "unload" ? ReadNote(dir.FilePath("t1")) : endMs) - t0;
    }
};

TEST_F(E2eUnload, UnloadingWithoutFreeSmsResStopsEverythingPromptly)
{
    HostDir dir(MORVIK_LIBRARY_FILE);
    const long long ms = Run(dir, "unload");
    std::printf("unload during a send wait: %lld ms\n", ms);
    ASSERT_GE(ms, 0);
    EXPECT_LT(ms, 5000) << "the stop must not run into its 10 s time-out";
    const std::vector<std::string> log = dir.LogLines();
    EXPECT_EQ("", MissingInOrder(log, {"Send Msg +123 [Waiting] Fail", "ATComm::ThreadFun End", "ClosePort 0 "}));
    for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find("WAIT failed")) << line;
}

TEST_F(E2eUnload, ExitingWithTheLibraryLoadedEndsPromptly)
{
    HostDir dir(MORVIK_LIBRARY_FILE);
    const long long ms = Run(dir, "exit");
    std::printf("process exit during a send wait: %lld ms\n", ms);
    ASSERT_GE(ms, 0);
    EXPECT_LT(ms, 8000) << "the exit must not wait for threads that are gone";
    const std::vector<std::string> log = dir.LogLines();
    if (HostPlatform::ExitEndsThreadsFirst()) {
        // The library's threads are gone before it hears of the exit: it closes nothing
        // itself (the system closes the device) and so logs no close.
        EXPECT_EQ(0, static_cast<int>(std::count(log.begin(), log.end(), "ClosePort 0 ")));
        EXPECT_EQ(0, static_cast<int>(std::count(log.begin(), log.end(), "ATComm::ThreadFun End")));
    } else {
        EXPECT_EQ("", MissingInOrder(log, {"Send Msg +123 [Waiting] Fail", "ATComm::ThreadFun End", "ClosePort 0 "}));
    }
    for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find("WAIT failed")) << line;
}

TEST_F(E2eUnload, UnloadingWhileALineTakesNoOutputStopsEverythingPromptly)
{
    HostDir dir(MORVIK_LIBRARY_FILE);
    const long long ms = Run(dir, "unload", true);
    std::printf("unload during a stalled write: %lld ms\n", ms);
    ASSERT_GE(ms, 0);
    EXPECT_LT(ms, 5000) << "the write must give up on the shutdown";
    const std::vector<std::string> log = dir.LogLines();
    EXPECT_EQ("", MissingInOrder(log, {"Send Msg +123 [Waiting] Fail", "ATComm::ThreadFun End", "ClosePort 0 "}));
    for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find("WAIT failed")) << line;
}

TEST_F(E2eUnload, ExitingWhileALineTakesNoOutputEndsPromptly)
{
    HostDir dir(MORVIK_LIBRARY_FILE);
    const long long ms = Run(dir, "exit", true);
    std::printf("process exit during a stalled write: %lld ms\n", ms);
    ASSERT_GE(ms, 0);
    EXPECT_LT(ms, 8000);
    for (const std::string& line : dir.LogLines()) EXPECT_EQ(std::string::npos, line.find("WAIT failed")) << line;
}

// An unload right after the first call, which started the worker thread. Under the Windows
// loader lock a thread that has not begun cannot begin (its start waits for the lock that
// the unload holds), so neither its body nor its end could be waited for: the call returns
// only once the thread runs, and the unload is as prompt as any other.
TEST_F(E2eUnload, UnloadingRightAfterTheStartIsPrompt)
{
    HostDir dir(MORVIK_LIBRARY_FILE);
    HostLibrary library;
    ASSERT_TRUE(library.Load(dir.LibraryPath())) << library.Error();
    ASSERT_EQ(1, library.Api().SetSmsDevType(0, 0));
    const long long start = NowMs();
    library.Unload();
    const long long ms = NowMs() - start;
    std::printf("unload right after the start: %lld ms\n", ms);
    EXPECT_LT(ms, 5000) << "the unload must not wait for a worker that cannot begin";
}

}  // namespace
