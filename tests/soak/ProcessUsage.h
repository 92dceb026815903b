#pragma once

#include <cstdint>
#include <map>
#include <string>

// What the process holds: its resident memory and its open descriptors (on Windows its
// working set and its handles).
struct ProcessUsage {
    int64_t ResidentKb = -1;
    int32_t Descriptors = -1;
    // The handles by kind of object ("Event", "File", ...), where the platform tells them.
    std::map<std::string, int32_t> Kinds;

    static ProcessUsage Now();
    // True when a count that comes back to where it was means nothing was left open. Under
    // Wine a DLL that was loaded and ran leaves a few handles that are made once and kept,
    // however long it ran, so there the count is shown, not compared.
    static bool DescriptorsAreExact();
};
