#include "support/NativeThread.h"

#include <windows.h>

#include <atomic>
#include <new>

#include "support/LoaderLock_win.h"
#include "support/ModuleCode.h"

namespace {

// How far the thread has come in this module's code. Left is its very last act there.
enum Progress : int32_t { NotBegun = 0, Begun = 1, Left = 2 };

}  // namespace

// Progress lives apart from the state: a thread given up before it left still writes it, so
// it is freed only once Left, and otherwise left to the thread (a few bytes, only where a
// thread was given up).
struct NativeThread::State {
    HANDLE Handle = nullptr;
    std::atomic<int32_t>* Progress = nullptr;
    ~State()
    {
        if (Handle != nullptr)
            CloseHandle(Handle);
        if (Progress != nullptr && Progress->load() == Left)
            delete Progress;
    }
};

namespace {

struct Call {
    NativeThread::Entry Entry;
    void* Argument;
    std::atomic<int32_t>* Progress;
};

// Started with CreateThread, so that the thread returns into the system: one started with
// _beginthreadex ends in the C runtime's _endthreadex, and in a host without msvcrt.dll of its
// own the library holds the runtime's only reference, so the runtime could be unmapped with
// the library while a thread still runs its exit. The runtime sets up its per-thread data
// itself on first use and frees it at the thread's detach; what _beginthreadex adds besides
// is a filter for exceptions, which the entry's own catch stands for.
DWORD WINAPI Trampoline(void* argument)
{
    const Call call = *static_cast<Call*>(argument);
    delete static_cast<Call*>(argument);
    call.Progress->store(Begun);
    DWORD code = 0;
    try {
        code = static_cast<DWORD>(call.Entry(call.Argument));
    } catch (...) {
        code = static_cast<DWORD>(-1);
    }
    // Nothing after this but the return: see WaitLeft.
    call.Progress->store(Left);
    return code;
}

// How long a thread ended from outside is awaited: TerminateThread returns before the
// thread has ended, and its stack and the memory it used may be freed only after that.
// A thread ended from outside runs no detach, so the wait works under the loader lock too.
constexpr DWORD TerminateWaitMs = 5000;

}  // namespace

NativeThread::NativeThread() = default;

// The handle stays valid for every wait until the state goes.
NativeThread::~NativeThread() = default;

bool NativeThread::Create(Entry entry, void* argument)
{
    try {
        auto state = std::make_shared<State>();
        state->Progress = new std::atomic<int32_t>(NotBegun);
        Call* call = new Call{entry, argument, state->Progress};
        const HANDLE handle = CreateThread(nullptr, 0, &Trampoline, call, CREATE_SUSPENDED, nullptr);
        if (handle == nullptr) {
            delete call;
            state->Progress->store(Left);
            return false;
        }
        state->Handle = handle;
        Native = state;
        return true;
    } catch (...) {
        return false;
    }
}

uintptr_t NativeThread::Number() const { return Native ? reinterpret_cast<uintptr_t>(Native->Handle) : 0; }

bool NativeThread::Release() { return Native && ResumeThread(Native->Handle) != static_cast<DWORD>(-1); }

bool NativeThread::WaitBegun(uint32_t milliseconds)
{
    if (!Native)
        return false;
    // A thread starts within a fraction of a millisecond: yield to it at first, and sleep
    // (a timer tick at least) only when it is slow.
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    for (int round = 0; Native->Progress->load() == NotBegun; ++round) {
        if (WaitForSingleObject(Native->Handle, 0) == WAIT_OBJECT_0)
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        if (round < 1000)
            SwitchToThread();
        else
            Sleep(1);
    }
    return true;
}

int32_t NativeThread::Wait(uint32_t milliseconds)
{
    if (!Native) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    // Under the loader lock the thread cannot end before the caller lets the lock go: what
    // can be awaited is that it has left this module's code, and it ends by itself later.
    if (LoaderLock::HeldByCallingThread())
        return WaitLeft(milliseconds);
    return static_cast<int32_t>(WaitForSingleObject(Native->Handle, milliseconds));
}

int32_t NativeThread::WaitLeft(uint32_t milliseconds)
{
    if (!Native)
        return 258;
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (Native->Progress->load() != Left) {
        // Ended (from outside too, at process exit): it has left for good.
        if (WaitForSingleObject(Native->Handle, 1) == WAIT_OBJECT_0)
            return 0;
        if (GetTickCount64() >= deadline)
            return 258;
    }
    const ULONGLONG now = GetTickCount64();
    const uint32_t rest = now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
    return AwaitThreadOutsideModule(Native->Handle, rest) ? 0 : 258;
}

NativeThread::Termination NativeThread::Terminate()
{
    if (!Native || !TerminateThread(Native->Handle, 0))
        return Termination::Failed;
    WaitForSingleObject(Native->Handle, TerminateWaitMs);
    return Termination::Done;
}

int32_t NativeThread::LastError() { return static_cast<int32_t>(GetLastError()); }
