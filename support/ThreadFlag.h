#pragma once

#include <cstdint>
#include <memory>

// An event for a worker thread: manual reset (stays set) or automatic reset (one waiter
// takes it). Not set when created.
class ThreadFlag {
public:
    // None when the platform cannot create the event.
    static std::shared_ptr<ThreadFlag> Create(bool manualReset);

    virtual ~ThreadFlag();
    ThreadFlag(const ThreadFlag&) = delete;
    ThreadFlag& operator=(const ThreadFlag&) = delete;

    bool Set();
    // True when the flag was set within the time.
    bool Wait(uint32_t milliseconds);

private:
    ThreadFlag();
    struct State;
    State* Native;
};
