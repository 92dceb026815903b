#pragma once

// How the library is leaving the process; decides how the engine may stop at unload.
enum class UnloadKind {
    // Every thread of the library still runs and may be waited for (Linux dlclose and exit,
    // a FreeSmsRes-like shutdown).
    Ordinary,
    // Windows FreeLibrary: the loader lock is held, so a thread can finish its body but
    // cannot end; wait for bodies, never for thread objects.
    LoaderLock,
    // Windows process exit: every other thread is gone already; wait for nothing.
    ProcessExit,
};

// The kind of the unload in progress (Ordinary when none is known).
UnloadKind CurrentUnloadKind();
