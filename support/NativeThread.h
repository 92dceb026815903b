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
    // True once the released thread has entered its entry (or has ended), false after the
    // time-out.
    bool WaitBegun(uint32_t milliseconds);
    // 0 when the thread has ended, 258 after the time-out, -1 when the wait failed. Under
    // the Windows loader lock, where no thread can end, 0 once it has left this module's
    // code (see WaitLeft).
    int32_t Wait(uint32_t milliseconds);
    // 0 once the thread has returned from its entry and left this module's code, though it
    // may not have ended yet (a Windows unload holds ending threads back); 258 after the
    // time-out.
    int32_t WaitLeft(uint32_t milliseconds);
    Termination Terminate();

    // The platform's error code of the last failed call on this thread.
    static int32_t LastError();

private:
    struct State;
    std::shared_ptr<State> Native;
};
