#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "GatewayContext.h"

// Sends the rows of one port: claims a few, hands them to the library one at a time (so
// that a port with nothing in hand is the one that claims, and a dead gateway leaves at most
// one row per port that may have gone), waits for each outcome and writes it in the row.
class PortRunner {
public:
    PortRunner(GatewayContext& context, int port);
    ~PortRunner();
    PortRunner(const PortRunner&) = delete;
    PortRunner& operator=(const PortRunner&) = delete;

    void Start();
    void Join();
    // Something may be due: look at the queue now.
    void Wake();
    // The library's outcome of a message of this port.
    void Deliver(const LibraryOutcome& outcome);
    // Nothing handed to the library is still waiting for its outcome.
    bool Idle() const { return !Busy.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    bool OpenPort();
    void AskState();
    void Rest(const std::string& why);
    void SendRow(const ClaimedRow& row);
    std::optional<LibraryOutcome> AwaitOutcome();
    // Writes the row's end; keeps trying while the database is away, until the stop's bound.
    void Write(int64_t id, const RowResult& result);
    void ReleaseBatch();
    void Pause(std::chrono::milliseconds time);
    void StorageTrouble(const StorageError& error);

    GatewayContext& Context;
    const int Number;
    std::thread Thread;
    std::atomic<bool> Busy{false};

    std::mutex Lock;
    std::condition_variable Changed;
    bool Woken = false;                      // guarded by Lock
    int32_t AwaitedTag = 0;                  // guarded by Lock
    std::optional<LibraryOutcome> Arrived;   // guarded by Lock

    // The runner's own thread only:
    std::deque<ClaimedRow> Batch;
    bool Open = false;
    Clock::time_point RestUntil{};
    Clock::time_point NextStateQuery{};
    int TemporaryInARow = 0;
};
