// The cycles of a host that runs for months: a port opened and closed, and the library
// loaded and unloaded with a port open, with and without FreeSmsRes. Afterwards the process
// holds what it held before: descriptors (handles), threads and heap memory.
//
// The cycles run on every simulated modem at once, one host thread per port, so that a long
// run takes minutes; MORVIK_CYCLES sets their number (scripts/cycles.sh), the simulator's
// modems the number of ports.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostPlatform.h"
#include "ProcessResources.h"
#include "SimFixture.h"

namespace {

// Each thread's first cycle runs before the count starts: the first load, thread and port
// leave caches behind (the loader's, the C library's) that later cycles reuse.
constexpr int WarmUpCycles = 1;
// What the heap may hold more after the cycles than before, so that no allocation of the
// test's own that happens to be alive at the moment of counting fails it.
constexpr long long HeapSlack = 4096;

using Clock = std::chrono::steady_clock;

// One port for every modem that the simulator plays.
int PortCount()
{
    int ports = 0;
    while (ports < 32 && !SimClient::DevicePath(ports + 1).empty()) ++ports;
    return ports;
}

int CycleCount()
{
    const char* value = std::getenv("MORVIK_CYCLES");
    const int cycles = value != nullptr ? std::atoi(value) : MORVIK_DEFAULT_CYCLES;
    return cycles > 0 ? cycles : MORVIK_DEFAULT_CYCLES;
}

// Whether the file holds text at or after offset.
bool FileHoldsAfter(const std::string& path, std::streamoff offset, const std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    file.seekg(offset);
    std::stringstream rest;
    rest << file.rdbuf();
    return rest.str().find(text) != std::string::npos;
}

std::streamoff FileLength(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? static_cast<std::streamoff>(file.tellg()) : 0;
}

// The counts once they have held still for half a second: threads that a cycle let go (the
// Windows serial event threads, a thread left to end after an unload) may take a moment to
// end. until: what the counts should reach first, within 10 s.
ProcessResources Settled(const std::function<bool(const ProcessResources&)>& until = nullptr)
{
    ProcessResources last = ProcessResources::Now();
    if (until) WaitUntil([&] { return until(last = ProcessResources::Now()); }, 10000);
    int same = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (same < 10 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const ProcessResources now = ProcessResources::Now();
        same = now.Descriptors == last.Descriptors && now.Threads == last.Threads ? same + 1 : 0;
        last = now;
    }
    return last;
}

// One cycle on a port; the empty text when it went through, else what failed.
using Cycle = std::function<std::string(int port)>;

class E2eCycles : public SimFixture {
protected:
    // Runs cycles (at least one per port) spread over the ports, each port on a thread of
    // its own, after each thread's warm-up; checks what the process holds before and after.
    // heapPerCycle: what the platform's runtime is known to keep of each cycle.
    void RunCycles(const char* what, int cycles, const Cycle& cycle, long long heapPerCycle = 0)
    {
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_GT(Ports, 0);
        std::vector<std::string> failures(static_cast<size_t>(Ports));
        auto onEveryPort = [&](int perPort) {
            std::vector<std::thread> threads;
            for (int port = 0; port < Ports; ++port) {
                threads.emplace_back([&, port] {
                    std::string& failure = failures[static_cast<size_t>(port)];
                    for (int c = 0; c < perPort && failure.empty(); ++c) {
                        const std::string why = cycle(port);
                        if (!why.empty())
                            failure = "port " + std::to_string(port) + ", cycle " + std::to_string(c + 1) + ": " + why;
                    }
                });
            }
            for (std::thread& thread : threads) thread.join();
            for (const std::string& failure : failures) ASSERT_EQ("", failure);
        };

        onEveryPort(WarmUpCycles);
        ASSERT_FALSE(HasFatalFailure());
        const ProcessResources before = Settled();
        const int perPort = (cycles + Ports - 1) / Ports;
        const Clock::time_point start = Clock::now();
        onEveryPort(perPort);
        ASSERT_FALSE(HasFatalFailure());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const int done = perPort * Ports;
        const ProcessResources after = Settled([&](const ProcessResources& now) {
            return now.Threads <= before.Threads &&
                   now.Descriptors <= before.Descriptors + HostPlatform::OnceOnlyHandles();
        });

        std::printf("%s: %d cycles on %d ports in %.1f s\n  before: %s\n  after:  %s\n", what, done, Ports, seconds,
                    before.Text().c_str(), after.Text().c_str());
        std::fflush(stdout);
        EXPECT_GE(after.Descriptors, before.Descriptors) << what;
        EXPECT_LE(after.Descriptors - before.Descriptors, HostPlatform::OnceOnlyHandles()) << what;
        EXPECT_EQ(before.Threads, after.Threads) << what;
        if (before.HeapBytes >= 0 && after.HeapBytes >= 0) {
            EXPECT_LE(after.HeapBytes - before.HeapBytes, HeapSlack + heapPerCycle * done) << what;
        }
    }

    // One copy of the library per port, each in a directory of its own: each thread loads
    // and unloads its own copy.
    void MakeCopies()
    {
        for (int port = 0; port < Ports; ++port) Copies.push_back(std::make_unique<HostDir>(MORVIK_LIBRARY_FILE));
    }

    // Under Wine a load after a port's use hangs (HostPlatform.h): there the cycle starts the
    // engine (its worker and its log) without a port and unloads at once, while the worker
    // has only just begun.
    std::string LoadOpenUnload(int port, bool freeFirst)
    {
        const HostDir& dir = *Copies[static_cast<size_t>(port)];
        {
            HostLibrary library;
            // One load or unload at a time, as a host does them (the ports' exchanges still
            // overlap): a copy is often mapped where another was just unmapped, and the lock
            // tells ThreadSanitizer that the two never meet.
            std::unique_lock<std::mutex> turn(LoaderTurn);
            if (!library.Load(dir.LibraryPath())) return "load: " + library.Error();
            turn.unlock();
            const MorvikApi& api = library.Api();
            if (HostPlatform::ReloadsAfterAPortWasUsed()) {
                if (api.OpenSms(port) != 1) return "OpenSms gave 0, code " + std::to_string(api.GetSmsError());
            } else {
                if (api.SetSmsDevType(port, 0) != 1) return std::string("SetSmsDevType gave 0");
            }
            if (freeFirst && api.FreeSmsRes() != 1) return std::string("FreeSmsRes gave 0");
            turn.lock();
            library.Unload();
        }
        if (ProcessResources::ModuleMapped(dir.LibraryPath())) return "the library is still mapped after its unload";
        return std::string();
    }

    const int Ports = PortCount();
    std::vector<std::unique_ptr<HostDir>> Copies;
    std::mutex LoaderTurn;
};

const char* WithWhat() { return HostPlatform::ReloadsAfterAPortWasUsed() ? "a port open" : "the engine running"; }

TEST_F(E2eCycles, OpeningAndClosingAPortLeavesNothingBehind)
{
    MorvikHost host(MORVIK_LIBRARY_FILE);
    ASSERT_TRUE(host.Loaded()) << host.LoadError();
    const std::string log = host.Dir().LogPath();
    RunCycles("open/close", CycleCount(), [&](int port) {
        // The close is the worker's: the next opening waits for its line in the log.
        const std::streamoff from = FileLength(log);
        if (host->OpenSms(port) != 1) return "OpenSms gave 0, code " + std::to_string(host->GetSmsError());
        if (host->CloseSms(port) != 1) return std::string("CloseSms gave 0");
        const std::string closed = "\tClosePort " + std::to_string(port) + " \r\n";
        if (!WaitUntil([&] { return FileHoldsAfter(log, from, closed); }, 30000)) return std::string("no ClosePort line");
        return std::string();
    });
}

TEST_F(E2eCycles, LoadingAndUnloadingWithFreeSmsResLeavesNothingBehind)
{
    MakeCopies();
    const std::string what = std::string("load, ") + WithWhat() + ", FreeSmsRes, unload";
    RunCycles(what.c_str(), CycleCount(), [&](int port) { return LoadOpenUnload(port, true); },
              HostPlatform::HeapKeptPerLoad());
}

TEST_F(E2eCycles, LoadingAndUnloadingWithAPortOpenLeavesNothingBehind)
{
    MakeCopies();
    const std::string what = std::string("load, ") + WithWhat() + ", unload";
    RunCycles(what.c_str(), CycleCount(), [&](int port) { return LoadOpenUnload(port, false); },
              HostPlatform::HeapKeptPerLoad());
}

}  // namespace
