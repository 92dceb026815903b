#include "support/Platform.h"

#include <windows.h>

namespace Platform {

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }
uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
uint64_t MonotonicMs() { return GetTickCount64(); }

}  // namespace Platform
