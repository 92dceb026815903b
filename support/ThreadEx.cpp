#include "support/ThreadEx.h"

#include <atomic>

#include "support/Lock.h"
#include "support/NativeThread.h"
#include "support/Platform.h"
#include "support/ThreadFlag.h"
#include "support/ThreadSlot.h"
#include "support/TraceLog.h"

// What one start shares with its thread. Once Abandoned is set the thread no longer touches
// its owner: the owner may then be started again or destroyed.
struct ThreadEx::Run {
    ThreadEx* Owner = nullptr;
    std::string Name;
    void* Param = nullptr;
    uintptr_t Number = 0;  // set before the thread is let go
    std::shared_ptr<ThreadFlag> ExitFlag;
    std::shared_ptr<ThreadFlag> DataFlag;
    // Held by the thread while it writes its BEGIN or END line; set under it, read anywhere.
    Lock Gate;
    std::atomic<bool> Abandoned{false};
};

namespace {

// How long Start waits for its thread to begin: far longer than a thread takes to start.
constexpr uint32_t BeginWaitMs = 2000;

// The start whose body runs on the calling thread. Built by the first ThreadEx's
// construction, so that it outlives every ThreadEx that lives as long as the library.
ThreadSlot& RunSlot()
{
    static ThreadSlot slot;
    return slot;
}

// Built at load, on the loading thread, as the trace log is (see TraceLog.cpp).
ThreadSlot& LoadTimeSlot = RunSlot();

}  // namespace

ThreadEx::ThreadEx() : ThreadHandle(0), ThreadParam(nullptr) { RunSlot(); }

ThreadEx::Run* ThreadEx::CurrentRun() { return static_cast<Run*>(RunSlot().Get()); }

ThreadEx::~ThreadEx() { Stop(); }

uint32_t ThreadEx::Shown() const { return static_cast<uint32_t>(ThreadHandle.load()); }

bool ThreadEx::Start(const char* name, void* param)
{
    // A running thread stays the one this object owns.
    if (ThreadHandle.load() != 0)
        return false;
    try {
        // A finished thread, or the flags of a failed start, are released before anything
        // new is created, so that a retried start leaks nothing.
        ReleaseThread();
        ExitFlag.reset();
        DataFlag.reset();

        ThreadParam = param;
        ThreadName = name != nullptr ? name : "";
        ExitFlag = ThreadFlag::Create(true);
        if (!ExitFlag)
            return false;
        DataFlag = ThreadFlag::Create(false);
        if (!DataFlag)
            return false;

        auto run = std::make_shared<Run>();
        run->Owner = this;
        run->Name = ThreadName;
        run->Param = ThreadParam;
        run->ExitFlag = ExitFlag;
        run->DataFlag = DataFlag;
        auto thread = std::make_unique<NativeThread>();
        auto* argument = new std::shared_ptr<Run>(run);
        if (!thread->Create(&ThreadEx::ThreadProc, argument)) {
            delete argument;
            return false;
        }
        run->Number = thread->Number();
        Current = run;
        Thread = std::move(thread);
        ThreadHandle.store(run->Number);
        if (!Thread->Release()) {
            // A thread that cannot be let go would only hold up the next Stop.
            ThreadHandle.store(0);
            Thread->Terminate();
            ReleaseThread();
            return false;
        }
        // Back to the caller only once the thread runs this module's code: a Windows unload
        // holds the loader lock, and a thread that has not begun by then cannot begin until
        // the library is gone, so it could neither be waited for nor stopped safely. A
        // thread that is slower than the bound still counts as started.
        (void)Thread->WaitBegun(BeginWaitMs);
        return true;
    } catch (...) {
        return false;
    }
}

int32_t ThreadEx::ThreadProc(void* argument)
{
    std::shared_ptr<Run> run = std::move(*static_cast<std::shared_ptr<Run>*>(argument));
    delete static_cast<std::shared_ptr<Run>*>(argument);
    ThreadEx* self = run->Owner;
    {
        LockHolder hold(run->Gate);
        // Given up before it began (a very short stop wait): the body does not run.
        if (run->Abandoned)
            return 0;
        TraceLog::Instance().Print("ThreadEx:%s(0x%08x) BEGIN at ThreadProc Id:%d", run->Name.c_str(), self->Shown(),
                                   static_cast<int>(Platform::CurrentThreadId()));
    }
    RunSlot().Set(run.get());
    int32_t result = self->ThreadFun(run->Param);
    RunSlot().Set(nullptr);
    {
        LockHolder hold(run->Gate);
        if (!run->Abandoned) {
            TraceLog::Instance().Print("ThreadEx:%s(0x%08x) END at ThreadProc Id:%d", run->Name.c_str(),
                                       self->Shown(), static_cast<int>(Platform::CurrentThreadId()));
            // Only its own number: after a Detach the owner may already run a new thread.
            uintptr_t own = run->Number;
            self->ThreadHandle.compare_exchange_strong(own, 0);
        }
    }
    return result;
}

bool ThreadEx::SetDataFlag()
{
    if (!DataFlag)
        return false;
    bool done = DataFlag->Set();
    if (!done)
        TraceLog::Instance().Print("ThreadEx:%s(0x%08x) SET data flag!Err:%d", ThreadName.c_str(), Shown(),
                                   NativeThread::LastError());
    return done;
}

bool ThreadEx::SetExitFlag()
{
    SetDataFlag();
    if (!ExitFlag)
        return false;
    bool done = ExitFlag->Set();
    if (!done)
        TraceLog::Instance().Print("ThreadEx:%s(0x%08x) SET exit flag!Err:%d", ThreadName.c_str(), Shown(),
                                   NativeThread::LastError());
    return done;
}

bool ThreadEx::Stop()
{
    // Called by the body itself: waiting on itself would time out and then end the very
    // thread that asked. The body is only told to end; the owner's own Stop releases it.
    if (TellOwnBody())
        return true;
    SetExitFlag();
    if (ThreadHandle.load() != 0) {
        TraceLog& log = TraceLog::Instance();
        log.Print("ThreadEx:%s(0x%08x) WAIT for Exiting!", ThreadName.c_str(), Shown());
        int32_t result = Thread ? Thread->Wait(StopWaitMs) : -1;
        if (result == -1) {
            log.Print("ThreadEx:%s(0x%08x) WAIT failed!F Error:%d", ThreadName.c_str(), Shown(),
                      NativeThread::LastError());
        } else if (result != 0) {
            int32_t error = NativeThread::LastError();
            log.Print("ThreadEx:%s(0x%08x) WAIT failed!S Error:%d", ThreadName.c_str(), Shown(), error);
            {
                LockHolder hold(Current->Gate);
                Current->Abandoned = true;
            }
            // Where threads cannot be ended from outside, the thread is left to end alone.
            if (Thread->Terminate() == NativeThread::Termination::Failed)
                log.Print("ThreadEx:%s(0x%08x) WAIT failed!T Error:%d", ThreadName.c_str(), Shown(),
                          NativeThread::LastError());
        }
        log.Print("ThreadEx:%s(0x%08x) WAIT return! %d", ThreadName.c_str(), Shown(), static_cast<int>(result));
        ThreadHandle.store(0);
    }
    ReleaseThread();
    ExitFlag.reset();
    DataFlag.reset();
    return true;
}

void ThreadEx::Detach()
{
    if (TellOwnBody())
        return;
    // Set first, so that a body waiting on a flag still learns that it should end.
    if (DataFlag)
        DataFlag->Set();
    if (ExitFlag)
        ExitFlag->Set();
    ThreadHandle.store(0);
    ReleaseThread(false);
    ExitFlag.reset();
    DataFlag.reset();
}

bool ThreadEx::TellOwnBody()
{
    Run* own = CurrentRun();
    if (own == nullptr || own->Owner != this)
        return false;
    own->DataFlag->Set();
    own->ExitFlag->Set();
    return true;
}

void ThreadEx::ReleaseThread(bool mayWait)
{
    // Once given up, the gate is not taken again: a thread ended from outside may have died
    // holding it.
    if (Current && !Current->Abandoned.load()) {
        // Without waiting, a thread caught in its BEGIN or END line finishes that line.
        bool held = true;
        if (mayWait)
            Current->Gate.Enter();
        else
            held = Current->Gate.TryEnter();
        Current->Abandoned = true;
        if (held)
            Current->Gate.Leave();
    }
    Thread.reset();
    Current.reset();
}

bool ThreadEx::WaitLeft(uint32_t milliseconds) { return !Thread || Thread->WaitLeft(milliseconds) == 0; }

bool ThreadEx::IsRunning() const { return ThreadHandle.load() != 0; }

uintptr_t ThreadEx::ThreadHandleValue() const { return ThreadHandle.load(); }

bool ThreadEx::WaitExitFlag(uint32_t milliseconds)
{
    Run* own = CurrentRun();
    std::shared_ptr<ThreadFlag> flag = (own != nullptr && own->Owner == this) ? own->ExitFlag : ExitFlag;
    return flag && flag->Wait(milliseconds);
}

bool ThreadEx::WaitDataFlag(uint32_t milliseconds)
{
    Run* own = CurrentRun();
    std::shared_ptr<ThreadFlag> flag = (own != nullptr && own->Owner == this) ? own->DataFlag : DataFlag;
    return flag && flag->Wait(milliseconds);
}
