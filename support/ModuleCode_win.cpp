#include "support/ModuleCode.h"

#include <windows.h>

// The image this code is linked into, as the linker placed it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// From the image's own headers: GetModuleHandleEx would take the loader lock, which the
// thread that frees the library holds while it waits for the thread that calls this.
void ModuleImage(uintptr_t& begin, uintptr_t& end)
{
    // Read through a volatile: the headers go on past the one IMAGE_DOS_HEADER declared.
    const IMAGE_DOS_HEADER* volatile image = &__ImageBase;
    const IMAGE_DOS_HEADER* dos = image;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(dos) + dos->e_lfanew);
    begin = reinterpret_cast<uintptr_t>(dos);
    end = begin + nt->OptionalHeader.SizeOfImage;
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
    ModuleImage(begin, end);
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
