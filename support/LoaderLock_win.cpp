#include "support/LoaderLock_win.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>

namespace LoaderLock {

namespace {

// The PEB's LoaderLock field, the critical section that the loader holds: at the same
// place since Windows NT 4 and in Wine (the debuggers' !locks and the runtimes' loader-lock
// checks read it there). The system has no documented call that tells its owner.
constexpr size_t LoaderLockOffset = sizeof(void*) == 8 ? 0x110 : 0xA0;

// The process's PEB, from the documented process information; null when it cannot be read.
const unsigned char* ProcessBlock()
{
    using Query = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto query = ntdll != nullptr ? reinterpret_cast<Query>(reinterpret_cast<void*>(
                                              GetProcAddress(ntdll, "NtQueryInformationProcess")))
                                        : nullptr;
    PROCESS_BASIC_INFORMATION information = {};
    if (query == nullptr ||
        query(GetCurrentProcess(), ProcessBasicInformation, &information, sizeof information, nullptr) != 0)
        return nullptr;
    return reinterpret_cast<const unsigned char*>(information.PebBaseAddress);
}

// Read once, at load: asked later, GetModuleHandle and GetProcAddress would take the loader
// lock, which the thread that frees the library holds while it waits for the library's
// threads. The PEB stays where it is for the process's life.
const unsigned char* const LoadTimeProcessBlock = ProcessBlock();

}  // namespace

bool HeldByCallingThread()
{
    const unsigned char* peb = LoadTimeProcessBlock;
    if (peb == nullptr)
        return false;
    const auto* lock = *reinterpret_cast<RTL_CRITICAL_SECTION* const*>(peb + LoaderLockOffset);
    // The owner is written as the owning thread's id by the one thread that enters it: it
    // can equal this thread's id only when this thread holds the lock.
    return lock != nullptr &&
           static_cast<DWORD>(reinterpret_cast<uintptr_t>(lock->OwningThread)) == GetCurrentThreadId();
}

}  // namespace LoaderLock
