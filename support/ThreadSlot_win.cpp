/*
 * Keeps the per-thread pointer in a Win32 TLS index.
 */
#include "support/ThreadSlot.h"

#include <windows.h>

// Valid reads Index, which is initialised first because the class declares it first.
ThreadSlot::ThreadSlot() : Index(TlsAlloc()), Valid(Index != TLS_OUT_OF_INDEXES) {}

ThreadSlot::~ThreadSlot()
{
    if (Valid)
        TlsFree(Index);
}

void* ThreadSlot::Get() const { return Valid ? TlsGetValue(Index) : nullptr; }

void ThreadSlot::Set(void* value)
{
    if (Valid)
        TlsSetValue(Index, value);
}
