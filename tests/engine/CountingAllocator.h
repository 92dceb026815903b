#pragma once

// Replaces the program's operator new and delete with ones that count the bytes in use. A
// library loaded into the process that shares the C++ runtime (the Linux shared library)
// allocates through them too, so the count shows what it holds; the C library's own caches
// (the loader's, the threads') are not in it.
namespace CountingAllocator {

long long BytesInUse();

}  // namespace CountingAllocator
