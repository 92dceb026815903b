#include "engine/UnloadKind.h"

#include <windows.h>

#include <atomic>

namespace {
std::atomic<int> DetachKind{static_cast<int>(UnloadKind::Ordinary)};
}

UnloadKind CurrentUnloadKind() { return static_cast<UnloadKind>(DetachKind.load()); }

// The C runtime calls this before it runs the library's static destructors, which hold the
// engine: they learn here whether the process is exiting (lpReserved set) or the library is
// being freed.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH) {
        DetachKind.store(static_cast<int>(reserved != nullptr ? UnloadKind::ProcessExit : UnloadKind::LoaderLock));
    }
    return TRUE;
}
