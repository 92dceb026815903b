#include "support/NativeThread.h"

#include <windows.h>

#include <process.h>

#include <new>

struct NativeThread::State {
    HANDLE Handle = nullptr;
};

namespace {

struct Call {
    NativeThread::Entry Entry;
    void* Argument;
};

unsigned __stdcall Trampoline(void* argument)
{
    Call call = *static_cast<Call*>(argument);
    delete static_cast<Call*>(argument);
    return static_cast<unsigned>(call.Entry(call.Argument));
}

}  // namespace

NativeThread::NativeThread() = default;

NativeThread::~NativeThread()
{
    // _beginthreadex leaves the handle to us: it stays valid for every wait until here.
    if (Native && Native->Handle != nullptr)
        CloseHandle(Native->Handle);
}

bool NativeThread::Create(Entry entry, void* argument)
{
    try {
        auto state = std::make_shared<State>();
        Call* call = new Call{entry, argument};
        uintptr_t handle = _beginthreadex(nullptr, 0, &Trampoline, call, CREATE_SUSPENDED, nullptr);
        if (handle == 0) {
            delete call;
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

NativeThread::Termination NativeThread::Terminate()
{
    if (!Native || !TerminateThread(Native->Handle, 0))
        return Termination::Failed;
    return Termination::Done;
}

int32_t NativeThread::LastError() { return static_cast<int32_t>(GetLastError()); }
