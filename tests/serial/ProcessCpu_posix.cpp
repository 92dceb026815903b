#include "SerialTestSupport.h"

#include <sys/resource.h>

namespace SerialTest {

// Adds user and system time of the whole process in microseconds, then divides by 1000, dropping
// any part millisecond.
uint64_t ProcessCpuMs()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const uint64_t us = static_cast<uint64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000u +
                        static_cast<uint64_t>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return us / 1000u;
}

}  // namespace SerialTest
