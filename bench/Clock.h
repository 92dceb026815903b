#pragma once

#include <chrono>
#include <cstdint>
#include <sys/resource.h>

// The clocks of a benchmark: the monotonic clock (the simulator's record stamps use the
// same one) and CPU time, both in microseconds.
namespace BenchClock {

inline int64_t NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

inline int64_t CpuUs(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto us = [](const timeval& t) { return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_usec; };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

// The CPU time of every thread but the calling one: called from the host's main thread,
// which only queues and polls, that is the library's threads (and their ended ones).
inline int64_t OtherThreadsCpuUs() { return CpuUs(RUSAGE_SELF) - CpuUs(RUSAGE_THREAD); }

}  // namespace BenchClock
