#pragma once

#include <cstdint>
#include <memory>

// One platform thread that is created held back and runs its entry once released.
class NativeThread {
public:
    using Entry = int32_t (*)(void* argument);
    enum class Termination { Done, Failed, NotOffered };

    NativeThread();
    // Gives up the reference to the thread; a thread still running goes on by itself.
    virtual ~NativeThread();
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    bool Create(Entry entry, void* argument);
    // The number that stands for the thread: nonzero once created.
    uintptr_t Number() const;
    bool Release();
    // 0 when the thread has ended, 258 after the time-out, -1 when the wait failed.
    int32_t Wait(uint32_t milliseconds);
    Termination Terminate();

    // The platform's error code of the last failed call on this thread.
    static int32_t LastError();

private:
    struct State;
    std::shared_ptr<State> Native;
};
