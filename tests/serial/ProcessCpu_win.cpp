#include "SerialTestSupport.h"

#include <windows.h>

namespace SerialTest {

// Kernel plus user time in ticks of 100 ns, so 10000 make one millisecond; a failed query gives 0.
uint64_t ProcessCpuMs()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) / 10000u;
}

}  // namespace SerialTest
