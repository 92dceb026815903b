#pragma once

// Replaces the program's operator delete: while keeping, a freed block is filled with a mark
// and kept instead of given back, so that a test can tell whether an address that the system
// still writes to lies in memory that the program has freed. Blocks beyond the first 4096
// are given back as usual.
namespace FreedMemory {

void StartKeeping();
// Gives the kept blocks back.
void StopKeeping();
// True when address lies in a block freed while keeping.
bool Holds(const void* address);

}  // namespace FreedMemory
