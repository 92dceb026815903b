/*
 * Counts down allocations per thread and makes them fail on demand. The replaced operator new
 * forms go through Allocate: the throwing ones turn its null into std::bad_alloc, the nothrow ones
 * pass it on.
 */
#include "FailingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

thread_local int Countdown = 0;  // 0: off; else allocations left before failing, plus one

void* Allocate(std::size_t size)
{
    // After FailFrom(3) two allocations succeed (3 to 2, 2 to 1) and the third reaches 0 and
    // fails. At 0 the test stops before the decrement.
    if (Countdown > 0 && --Countdown == 0) {
        Countdown = 1;  // every later one fails as well
        return nullptr;
    }
    // malloc(0) may return null, which the callers would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace FailingAllocator {

void FailFrom(int n) { Countdown = n; }
void Stop() { Countdown = 0; }

}  // namespace FailingAllocator

void* operator new(std::size_t size)
{
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* operator new[](std::size_t size)
{
    void* p = Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
