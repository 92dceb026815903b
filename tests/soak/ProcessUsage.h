#pragma once

#include <cstdint>

// What the process holds: its resident memory and its open descriptors (on Windows its
// working set and its handles).
struct ProcessUsage {
    int64_t ResidentKb = -1;
    int32_t Descriptors = -1;

    static ProcessUsage Now();
    // True when a count that comes back to where it was means nothing was left open. Under
    // Wine a DLL that was loaded and ran leaves a few handles that are made once and kept,
    // however long it ran, so there the count is shown, not compared.
    static bool DescriptorsAreExact();
};
