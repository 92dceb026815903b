/*
 * Builds the event from a mutex, a condition variable and a flag that Set raises and Wait tests
 * under the same mutex.
 */
#include "support/ThreadFlag.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

struct ThreadFlag::State {
    std::mutex Guard;
    std::condition_variable Changed;
    bool Signalled = false;
    bool ManualReset = false;
};

ThreadFlag::ThreadFlag() : Native(nullptr) {}

ThreadFlag::~ThreadFlag() { delete Native; }

std::shared_ptr<ThreadFlag> ThreadFlag::Create(bool manualReset)
{
    try {
        std::shared_ptr<ThreadFlag> flag(new ThreadFlag);
        // If this throws, the flag's destructor deletes a null Native, which is harmless.
        flag->Native = new State;
        flag->Native->ManualReset = manualReset;
        return flag;
    } catch (...) {
        return nullptr;
    }
}

bool ThreadFlag::Set()
{
    {
        std::lock_guard<std::mutex> hold(Native->Guard);
        Native->Signalled = true;
    }
    Native->Changed.notify_all();
    return true;
}

bool ThreadFlag::Wait(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> hold(Native->Guard);
    // The predicate covers a Set that came before the wait, and spurious wake-ups.
    if (!Native->Changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return Native->Signalled; }))
        return false;
    // Cleared with the mutex still held, so of all the waiters woken by one Set only one returns
    // true.
    if (!Native->ManualReset)
        Native->Signalled = false;
    return true;
}
