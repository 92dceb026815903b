#pragma once

#include <cstdint>
#include <string>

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

// The value of an environment variable of the process, empty when it is not set (the
// process's own environment on Windows, also as changed while it runs, in UTF-8).
std::string EnvironmentText(const char* name);

// The absolute form of path when it names an existing directory; empty otherwise. Windows:
// UTF-8 in and out, and paths longer than MAX_PATH too.
std::string AbsoluteDirectory(const std::string& path);

}  // namespace Platform
