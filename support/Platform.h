#pragma once

#include <cstdint>

// The few operating-system services that shared code needs and that the standard
// library does not give in the same form on both targets.
namespace Platform {

// Pauses the calling thread for the given number of milliseconds.
void SleepMs(uint32_t milliseconds);

// The system's identifier of the calling thread (GetCurrentThreadId on Windows, the
// kernel thread id on Linux).
uint32_t CurrentThreadId();

// Milliseconds of a monotonic clock, for bounding waits.
uint64_t MonotonicMs();

}  // namespace Platform
