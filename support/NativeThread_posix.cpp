#include "support/NativeThread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Shared by the object and its thread, so that a thread given up can still finish alone.
struct NativeThread::State {
    std::mutex Guard;
    std::condition_variable Changed;
    bool Released = false;
    bool Cancelled = false;
    bool Begun = false;
    bool Done = false;
    std::thread Thread;
    uintptr_t Number = 0;
};

namespace {

// POSIX has no thread handles: each created thread gets the next number of a process-wide
// count, so that the lines of two runs are never confused.
std::atomic<uint32_t> LastNumber{0};

uintptr_t NextNumber()
{
    uint32_t number;
    do {
        number = ++LastNumber;
    } while (number == 0);
    return number;
}

}  // namespace

NativeThread::NativeThread() = default;

NativeThread::~NativeThread()
{
    if (!Native || !Native->Thread.joinable())
        return;
    bool done;
    {
        std::lock_guard<std::mutex> hold(Native->Guard);
        if (!Native->Released) {
            Native->Cancelled = true;
            Native->Released = true;
        }
        done = Native->Done || Native->Cancelled;
    }
    Native->Changed.notify_all();
    // A thread that has not ended cannot be stopped safely on POSIX: it is left to end alone.
    if (done && Native->Thread.get_id() != std::this_thread::get_id())
        Native->Thread.join();
    else
        Native->Thread.detach();
}

bool NativeThread::Create(Entry entry, void* argument)
{
    try {
        auto state = std::make_shared<State>();
        // No suspended threads here: the new thread waits at a gate until Release.
        state->Thread = std::thread([state, entry, argument] {
            {
                std::unique_lock<std::mutex> hold(state->Guard);
                state->Changed.wait(hold, [&] { return state->Released; });
                if (state->Cancelled)
                    return;
                state->Begun = true;
            }
            state->Changed.notify_all();
            entry(argument);
            {
                std::lock_guard<std::mutex> hold(state->Guard);
                state->Done = true;
            }
            state->Changed.notify_all();
        });
        state->Number = NextNumber();
        Native = state;
        return true;
    } catch (...) {
        return false;
    }
}

uintptr_t NativeThread::Number() const { return Native ? Native->Number : 0; }

bool NativeThread::Release()
{
    if (!Native)
        return false;
    {
        std::lock_guard<std::mutex> hold(Native->Guard);
        Native->Released = true;
    }
    Native->Changed.notify_all();
    return true;
}

bool NativeThread::WaitBegun(uint32_t milliseconds)
{
    if (!Native)
        return false;
    std::unique_lock<std::mutex> hold(Native->Guard);
    return Native->Changed.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                    [this] { return Native->Begun || Native->Done; });
}

int32_t NativeThread::Wait(uint32_t milliseconds)
{
    if (!Native) {
        errno = ESRCH;
        return -1;
    }
    std::unique_lock<std::mutex> hold(Native->Guard);
    if (Native->Changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return Native->Done; }))
        return 0;
    errno = ETIMEDOUT;
    return 258;
}

// A thread that has ended has left; POSIX unloads can always wait for that.
int32_t NativeThread::WaitLeft(uint32_t milliseconds) { return Wait(milliseconds) == 0 ? 0 : 258; }

NativeThread::Termination NativeThread::Terminate() { return Termination::NotOffered; }

int32_t NativeThread::LastError() { return errno; }
