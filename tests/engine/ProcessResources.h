#pragma once

#include <string>

// What this process holds that a library could leak, as the platform counts it: open
// descriptors (handles on Windows), threads, resident memory, and the bytes in use on the
// heap that the library allocates from: on Linux those taken through operator new, which the
// library shares with the program (CountingAllocator); on Windows those of the C runtime's
// heaps, where the DLL's runtime takes its memory (ProcessResources_win.cpp).
struct ProcessResources {
    long Descriptors = 0;
    long Threads = 0;
    long ResidentKiB = 0;
    long long HeapBytes = -1;  // -1: the platform could not tell

    static ProcessResources Now();
    // Whether a module loaded from path is still mapped into the process.
    static bool ModuleMapped(const std::string& path);

    std::string Text() const;
};
