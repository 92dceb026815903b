/*
 * Builds a critical section in place in each Lock's State bytes.
 */
#include "support/Lock.h"

#include <windows.h>

static_assert(sizeof(CRITICAL_SECTION) <= 64, "CRITICAL_SECTION must fit the opaque area");

static CRITICAL_SECTION* Section(unsigned char* state)
{
    return reinterpret_cast<CRITICAL_SECTION*>(state);
}

Lock::Lock() { InitializeCriticalSection(Section(State)); }
Lock::~Lock() { DeleteCriticalSection(Section(State)); }
void Lock::Enter() { EnterCriticalSection(Section(State)); }
// Windows lets the owning thread enter again, so its own retry returns true and needs a matching
// Leave.
bool Lock::TryEnter() { return TryEnterCriticalSection(Section(State)) != FALSE; }
void Lock::Leave() { LeaveCriticalSection(Section(State)); }
