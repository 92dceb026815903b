#pragma once

// Replaces the program's operator new so that allocations on one thread can be made to
// fail. A library loaded into the process that shares the C++ runtime (the Linux shared
// library) allocates through it too.
namespace FailingAllocator {

// From the n-th allocation on this thread onwards (1: the next one), every allocation fails.
void FailFrom(int n);
void Stop();

}  // namespace FailingAllocator
