#pragma once

#include <cstdint>

// For the one unload that cannot wait for a thread to end: while Windows frees the library
// it holds the loader lock, and a thread that returns from its code cannot end until the
// loader lets go. What can be known is that the thread has left this module's code, which
// is what must be true before the loader unmaps it.
//
// The caller knows that the thread has made its last call from this module's code (its
// last act was a flag store, and only returns follow). The thread is then held for a moment
// and its instruction pointer read: once outside this module's image it can only be in the
// code that ends it. Waits up to timeoutMs for that; false when it was not seen.
bool AwaitThreadOutsideModule(void* thread, uint32_t timeoutMs);
