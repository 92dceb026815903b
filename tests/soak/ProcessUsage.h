#pragma once

#include <cstdint>

// What the process holds: its resident memory and its open descriptors (on Windows its
// working set and its handles).
struct ProcessUsage {
    int64_t ResidentKb = -1;
    int32_t Descriptors = -1;

    static ProcessUsage Now();
};
