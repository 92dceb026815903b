#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class NativeThread;
class ThreadFlag;

// Base class of an object that owns one named worker thread running ThreadFun.
class ThreadEx {
public:
    ThreadEx();
    virtual ~ThreadEx();
    ThreadEx(const ThreadEx&) = delete;
    ThreadEx& operator=(const ThreadEx&) = delete;

    virtual int32_t ThreadFun(void* param) = 0;

    // Starts the thread; returns once it runs this module's code (at most about 2 s), so
    // that an unload that follows can always wait for it. False when it cannot be started.
    bool Start(const char* name, void* param);
    bool Stop();
    bool SetExitFlag();
    bool SetDataFlag();

    // A thread was started and its body has not returned yet.
    bool IsRunning() const;
    // Forgets the thread without waiting for it (for unload paths where waiting is
    // impossible): the handle is cleared and the flags are set and closed; the thread, if
    // it still runs, ends by itself and then touches nothing of this object.
    void Detach();
    // For unloads that cannot wait for the thread's end: true once the thread has returned
    // from its body and left this module's code (or none runs), false after the time-out.
    bool WaitLeft(uint32_t milliseconds);
    // The number shown in the wrapper's lines for the running thread (the thread handle on
    // Windows, a per-start number elsewhere); 0 when none runs.
    uintptr_t ThreadHandleValue() const;

protected:
    // The longest wait of Stop for the thread to end.
    uint32_t StopWaitMs = 10000;

    // For the body: true when the flag was set within the time.
    bool WaitExitFlag(uint32_t milliseconds);
    bool WaitDataFlag(uint32_t milliseconds);

private:
    struct Run;
    // The start whose body runs on the calling thread (null on any other), for the body's
    // own flag waits.
    static Run* CurrentRun();
    static int32_t ThreadProc(void* argument);
    void ReleaseThread(bool mayWait = true);
    bool TellOwnBody();
    uint32_t Shown() const;

    // Set by Start before the thread runs; cleared by ThreadProc when the body has returned
    // and by Stop after its wait. The thread and the stopping thread both write it.
    std::atomic<uintptr_t> ThreadHandle;
    std::shared_ptr<ThreadFlag> ExitFlag;
    std::shared_ptr<ThreadFlag> DataFlag;
    void* ThreadParam;
    std::string ThreadName;

    // The current start's state, shared with its thread, and the reference to the thread.
    std::shared_ptr<Run> Current;
    std::unique_ptr<NativeThread> Thread;
};
