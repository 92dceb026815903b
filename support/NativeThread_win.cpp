#include "support/NativeThread.h"

#include <windows.h>

#include <process.h>

#include <atomic>
#include <new>

#include "support/ModuleCode.h"

// Left is set by the thread as its very last act in this module's code. It lives apart from
// the state: a thread given up before it got there still writes it, so it is freed only
// once set, and otherwise left to the thread (a few bytes, only where a thread was given up).
struct NativeThread::State {
    HANDLE Handle = nullptr;
    std::atomic<int32_t>* Left = nullptr;
    ~State()
    {
        if (Handle != nullptr)
            CloseHandle(Handle);
        if (Left != nullptr && Left->load() != 0)
            delete Left;
    }
};

namespace {

struct Call {
    NativeThread::Entry Entry;
    void* Argument;
    std::atomic<int32_t>* Left;
};

unsigned __stdcall Trampoline(void* argument)
{
    const Call call = *static_cast<Call*>(argument);
    delete static_cast<Call*>(argument);
    const unsigned code = static_cast<unsigned>(call.Entry(call.Argument));
    // Nothing after this but the return: see WaitLeft.
    call.Left->store(1);
    return code;
}

}  // namespace

NativeThread::NativeThread() = default;

// _beginthreadex leaves the handle to us: it stays valid for every wait until the state goes.
NativeThread::~NativeThread() = default;

bool NativeThread::Create(Entry entry, void* argument)
{
    try {
        auto state = std::make_shared<State>();
        state->Left = new std::atomic<int32_t>(0);
        Call* call = new Call{entry, argument, state->Left};
        uintptr_t handle = _beginthreadex(nullptr, 0, &Trampoline, call, CREATE_SUSPENDED, nullptr);
        if (handle == 0) {
            delete call;
            state->Left->store(1);
            return false;
        }
        state->Handle = reinterpret_cast<HANDLE>(handle);
        Native = state;
        return true;
    } catch (...) {
        return false;
    }
}

uintptr_t NativeThread::Number() const { return Native ? reinterpret_cast<uintptr_t>(Native->Handle) : 0; }

bool NativeThread::Release() { return Native && ResumeThread(Native->Handle) != static_cast<DWORD>(-1); }

int32_t NativeThread::Wait(uint32_t milliseconds)
{
    if (!Native) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return static_cast<int32_t>(WaitForSingleObject(Native->Handle, milliseconds));
}

int32_t NativeThread::WaitLeft(uint32_t milliseconds)
{
    if (!Native)
        return 258;
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (Native->Left->load() == 0) {
        if (WaitForSingleObject(Native->Handle, 0) == WAIT_OBJECT_0)
            return 0;  // ended from outside, at process exit
        if (GetTickCount64() >= deadline)
            return 258;
        Sleep(1);
    }
    const ULONGLONG now = GetTickCount64();
    const uint32_t rest = now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
    return AwaitThreadOutsideModule(Native->Handle, rest) ? 0 : 258;
}

NativeThread::Termination NativeThread::Terminate()
{
    if (!Native || !TerminateThread(Native->Handle, 0))
        return Termination::Failed;
    return Termination::Done;
}

int32_t NativeThread::LastError() { return static_cast<int32_t>(GetLastError()); }
