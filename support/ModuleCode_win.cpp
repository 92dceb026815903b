#include "support/ModuleCode.h"

#include <windows.h>

namespace {

void Anchor() {}

bool ModuleImage(uintptr_t& begin, uintptr_t& end)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&Anchor), &module))
        return false;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(module) + dos->e_lfanew);
    begin = reinterpret_cast<uintptr_t>(module);
    end = begin + nt->OptionalHeader.SizeOfImage;
    return true;
}

// The thread's instruction pointer, read while it is held; false when it cannot be read.
bool InstructionPointer(HANDLE thread, uintptr_t& ip)
{
    if (SuspendThread(thread) == static_cast<DWORD>(-1))
        return false;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    const BOOL read = GetThreadContext(thread, &context);
    ResumeThread(thread);
    if (!read)
        return false;
#if defined(_WIN64)
    ip = static_cast<uintptr_t>(context.Rip);
#else
    ip = static_cast<uintptr_t>(context.Eip);
#endif
    return true;
}

}  // namespace

bool AwaitThreadOutsideModule(void* thread, uint32_t timeoutMs)
{
    uintptr_t begin = 0;
    uintptr_t end = 0;
    if (!ModuleImage(begin, end))
        return false;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        uintptr_t ip = 0;
        // A thread that has ended already has left for good too.
        if (WaitForSingleObject(static_cast<HANDLE>(thread), 0) == WAIT_OBJECT_0)
            return true;
        if (InstructionPointer(static_cast<HANDLE>(thread), ip) && (ip < begin || ip >= end))
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(1);
    }
}
