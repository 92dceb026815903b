#include "ProcessUsage.h"

#include <windows.h>
#include <psapi.h>

ProcessUsage ProcessUsage::Now()
{
    ProcessUsage usage;
    PROCESS_MEMORY_COUNTERS counters{};
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        usage.ResidentKb = static_cast<int64_t>(counters.WorkingSetSize / 1024);
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles)) usage.Descriptors = static_cast<int32_t>(handles);
    return usage;
}
