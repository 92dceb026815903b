#pragma once

#include <cstdint>
#include <sys/types.h>

// The CPU time a process has run, read from /proc: the sum of its threads' run times
// (/proc/<pid>/task/*/schedstat, in nanoseconds, finer than the 10 ms ticks of
// /proc/<pid>/stat). A thread that ends in between takes its time with it, so this is for
// a process at rest: -1 when it is unread.
namespace ProcCpu {

int64_t RunNs(pid_t pid);

// The share of one core, in %, between two readings wallUs apart.
inline double Percent(int64_t fromNs, int64_t toNs, int64_t wallUs)
{
    return wallUs > 0 ? static_cast<double>(toNs - fromNs) / 10.0 / static_cast<double>(wallUs) : 0.0;
}

}  // namespace ProcCpu
